// A tiny program the process tests start. What it does is chosen by its first argument:
//   args ...            prints each further argument as hex of its UTF-8 bytes, one per line
//   streams CODE        partial lines on both pipes, then exits with CODE
//   big BYTES           BYTES on stdout and on stderr, interleaved in 4 KiB chunks
//   probe               its pid, working folder, whether stdin is at its end, whether it has a console window
//   exit HEX            exits with the 32-bit code HEX
//   sleep MS            sleeps, then exits with 0
// With QUARN_CHILD_RECORD set, whatever the arguments, it writes them to that file, one a line, and exits
// with %QUARN_CHILD_EXIT%: it then stands in for an installer.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/sha1.hpp"
#include "platform/windows/wide_text.hpp"

namespace {

void put(DWORD which, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring env(const wchar_t* name) {
    wchar_t value[4096];
    DWORD n = GetEnvironmentVariableW(name, value, 4096);
    return std::wstring(value, n < 4096 ? n : 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using quarn::win::narrow_lossy;
    if (!env(L"QUARN_CHILD_RECORD").empty()) {
        std::string text;
        for (int i = 1; i < argc; ++i) text += narrow_lossy(argv[i]) + "\n";
        HANDLE file = CreateFileW(env(L"QUARN_CHILD_RECORD").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
        return _wtoi(env(L"QUARN_CHILD_EXIT").c_str());
    }
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i) put(STD_OUTPUT_HANDLE, quarn::hex_text(narrow_lossy(argv[i])) + "\n");
        return 0;
    }
    if (mode == L"streams" && argc > 2) {
        put(STD_OUTPUT_HANDLE, "out1\n");
        put(STD_ERROR_HANDLE, "err1\n");
        put(STD_OUTPUT_HANDLE, "out-partial");
        put(STD_ERROR_HANDLE, "err-partial");
        return _wtoi(argv[2]);
    }
    if (mode == L"big" && argc > 2) {
        long remaining = _wtol(argv[2]);
        std::string chunk(4096, 'o'), err_chunk(4096, 'e');
        for (; remaining > 0; remaining -= 4096) {
            std::size_t n = remaining < 4096 ? static_cast<std::size_t>(remaining) : 4096;
            put(STD_OUTPUT_HANDLE, chunk.substr(0, n));
            put(STD_ERROR_HANDLE, err_chunk.substr(0, n));
        }
        return 0;
    }
    if (mode == L"probe") {
        wchar_t cwd[MAX_PATH];
        DWORD cwd_length = GetCurrentDirectoryW(MAX_PATH, cwd);
        char byte;
        DWORD got = 1;
        BOOL read_ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
        put(STD_OUTPUT_HANDLE, "pid=" + std::to_string(GetCurrentProcessId()) + "\n");
        put(STD_OUTPUT_HANDLE, "cwd=" + narrow_lossy(std::wstring(cwd, cwd_length)) + "\n");
        put(STD_OUTPUT_HANDLE, std::string("stdin=") + (read_ok && got == 0 ? "end" : "data") + "\n");
        put(STD_OUTPUT_HANDLE, std::string("window=") + (GetConsoleWindow() == nullptr ? "none" : "shown") + "\n");
        put(STD_OUTPUT_HANDLE, "env=" + narrow_lossy(env(L"QUARN_PROCESS_TEST")) + "\n");
        return 0;
    }
    if (mode == L"exit" && argc > 2) {
        ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 16)));
    }
    if (mode == L"sleep" && argc > 2) {
        Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        return 0;
    }
    put(STD_ERROR_HANDLE, "unknown mode\n");
    return 100;
}
