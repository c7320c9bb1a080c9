#include <windows.h>

#include <mutex>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/process_start.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows_command_line.hpp"

namespace quarn {

namespace {

class HandleReadPipe final : public ReadPipe {
public:
    explicit HandleReadPipe(win::Handle h) : h_(std::move(h)) {}

    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        DWORD got = 0;
        DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        if (ReadFile(h_.get(), buffer, want, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
        // The child closed its end (it ended): that is the end of the stream, not an error.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }

private:
    win::Handle h_;
};

class WindowsChild final : public ChildProcess {
public:
    WindowsChild(win::Handle process, DWORD pid, win::Handle out, win::Handle err)
        : process_(std::move(process)), pid_(pid), out_(std::move(out)), err_(std::move(err)) {}

    std::uint32_t pid() const override { return pid_; }
    std::unique_ptr<ReadPipe> take_stdout() override { return take(out_); }
    std::unique_ptr<ReadPipe> take_stderr() override { return take(err_); }

    WaitOutcome wait() override {
        WaitOutcome outcome;
        if (!process_) {
            outcome.error = win::system_message(ERROR_INVALID_HANDLE);
            return outcome;
        }
        DWORD code = 0;
        if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_.get(), &code)) {
            outcome.error = win::system_message(GetLastError());
            return outcome;
        }
        process_.reset();
        outcome.waited = true;
        // Exit codes are 32 unsigned bits; crash statuses (0xC0000005 ...) come out negative, as Windows shows them.
        outcome.exit_code = static_cast<int>(code);
        return outcome;
    }

private:
    static std::unique_ptr<ReadPipe> take(win::Handle& h) {
        if (!h) return nullptr;
        return std::make_unique<HandleReadPipe>(std::move(h));
    }

    win::Handle process_;
    DWORD pid_;
    win::Handle out_;
    win::Handle err_;
};

// The job of the children that end with the launcher: it kills them once no handle to it is left, and the
// launcher holds the only one until it ends, however it ends. Null when it cannot be made.
HANDLE launcher_job() {
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (!made) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE{};
        }
        return made;
    }();
    return job;
}

// An inheritable copy of one of the launcher's own standard handles (none when it has none).
win::Handle inheritable_copy(DWORD which) {
    HANDLE own = GetStdHandle(which);
    win::Handle copy;
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return copy;
    DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), copy.out(), 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

struct PipeEnds {
    win::Handle read;   // the launcher's, not inherited
    win::Handle write;  // the child's, inheritable
};

bool make_pipe(PipeEnds& ends) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(ends.read.out(), ends.write.out(), &inherit, 0)) return false;
    return SetHandleInformation(ends.read.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// Inheritable handles exist only while a start holds this lock, so one child never gets another's pipe end
// (a leaked write end would keep that pipe open until the wrong child ends). The handle list says the same
// to the system.
std::mutex start_lock;

}  // namespace

StartOutcome ProcessLauncher::start() const {
    std::filesystem::path resolved = program;
    if (resolved.is_relative() && resolved.has_parent_path()) {
        std::error_code ec;
        resolved = std::filesystem::absolute(resolved, ec);
        if (ec) return {nullptr, win::system_message(ERROR_BAD_PATHNAME)};
    }
    auto line = windows_command_line(path_to_text(resolved), args);
    if (!line) return {nullptr, win::system_message(ERROR_INVALID_PARAMETER)};
    // No application name: a bare program name is searched for the way Windows searches for it.
    return win::start_process(nullptr, win::widen(*line), *this);
}

StartOutcome win::start_process(const wchar_t* application, std::wstring command_line,
                                const ProcessLauncher& settings) {
    StartOutcome outcome;
    auto fail = [&outcome](DWORD code) {
        outcome.error = win::system_message(code);
        return std::move(outcome);
    };
    const auto& working_dir = settings.working_dir;
    const auto stdin_mode = settings.stdin_mode;
    const auto stdout_mode = settings.stdout_mode;
    const auto stderr_mode = settings.stderr_mode;

    std::lock_guard<std::mutex> lock(start_lock);

    win::Handle child_in;
    if (stdin_mode == StdinMode::null_device) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        child_in = win::Handle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, 0, nullptr));
        if (!child_in) return fail(GetLastError());
    } else {
        child_in = inheritable_copy(STD_INPUT_HANDLE);
    }
    PipeEnds out, err;
    win::Handle child_out, child_err;
    if (stdout_mode == OutputMode::pipe) {
        if (!make_pipe(out)) return fail(GetLastError());
        child_out = std::move(out.write);
    } else {
        child_out = inheritable_copy(STD_OUTPUT_HANDLE);
    }
    if (stderr_mode == OutputMode::pipe) {
        if (!make_pipe(err)) return fail(GetLastError());
        child_err = std::move(err.write);
    } else {
        child_err = inheritable_copy(STD_ERROR_HANDLE);
    }

    std::vector<HANDLE> inherited;
    for (auto* h : {&child_in, &child_out, &child_err})
        if (*h) inherited.push_back(h->get());

    SIZE_T attr_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<char> attr_storage(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
    bool have_list = !inherited.empty() && InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) &&
                     UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                               inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_in.get();
    startup.StartupInfo.hStdOutput = child_out.get();
    startup.StartupInfo.hStdError = child_err.get();
    if (have_list) startup.lpAttributeList = attrs;

    HANDLE job = nullptr;
    if (settings.ends_with_launcher) {
        job = launcher_job();
        if (!job) return fail(ERROR_NOT_SUPPORTED);
    }

    // A child for the job starts suspended, so it runs no instruction outside it.
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                  (job ? CREATE_SUSPENDED : 0);
    PROCESS_INFORMATION info{};
    BOOL started = CreateProcessW(application, command_line.data(), nullptr, nullptr, !inherited.empty(), flags, nullptr,
                                  working_dir.empty() ? nullptr : working_dir.c_str(), &startup.StartupInfo, &info);
    DWORD start_error = GetLastError();
    if (have_list) DeleteProcThreadAttributeList(attrs);
    if (!started) return fail(start_error);

    win::Handle thread(info.hThread);
    win::Handle process(info.hProcess);
    if (job) {
        if (!AssignProcessToJobObject(job, process.get())) {
            DWORD assign_error = GetLastError();
            TerminateProcess(process.get(), 1);
            return fail(assign_error);
        }
        ResumeThread(thread.get());
    }
    outcome.process = std::make_unique<WindowsChild>(std::move(process), info.dwProcessId, std::move(out.read),
                                                     std::move(err.read));
    return outcome;
}

}  // namespace quarn
