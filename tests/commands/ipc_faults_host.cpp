// Linked into quarn-ipc-faults beside quarn-ipc's own main: installs a fault of the file layer from the
// environment before main runs.
//   QUARN_FILE_FAULT=kill:N   ends the process with SIGKILL at the N-th call of the file layer
//   QUARN_FILE_FAULT=full:N   answers a full disk at the N-th call that can take space
//   QUARN_FILE_FAULT_REACHED  a file made at that call (holding the call and its path), by raw system calls,
//                             so the test knows the fault struck
// Calls are counted from the start of the process; the host touches no file before its first command.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_faults.hpp"

namespace quarn {
namespace {

enum class Mode { kill, full };

struct Plan {
    Mode mode = Mode::kill;
    unsigned long long at = 0;
    std::string reached;
};

Plan plan;
std::atomic<unsigned long long> counted{0};

const char* call_name(FileCall call) {
    switch (call) {
        case FileCall::create_folder: return "create_folder";
        case FileCall::create_file: return "create_file";
        case FileCall::write: return "write";
        case FileCall::sync: return "sync";
        case FileCall::close: return "close";
        case FileCall::copy: return "copy";
        case FileCall::rename: return "rename";
        case FileCall::remove: return "remove";
        case FileCall::link: return "link";
        case FileCall::set_attributes: return "set_attributes";
    }
    return "?";
}

bool takes_space(FileCall call) {
    switch (call) {
        case FileCall::create_folder:
        case FileCall::create_file:
        case FileCall::write:
        case FileCall::copy:
        case FileCall::rename:
        case FileCall::link: return true;
        default: return false;
    }
}

// Outside the file layer, so the record is never a counted call itself.
void record_reached(FileCall call, const std::filesystem::path& path) {
    if (plan.reached.empty()) return;
    int fd = ::open(plan.reached.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string what = std::string(call_name(call)) + " " + path.string() + "\n";
    [[maybe_unused]] auto written = ::write(fd, what.data(), what.size());
    ::fsync(fd);
    ::close(fd);
}

std::error_code strike(FileCall call, const std::filesystem::path& path) {
    if (plan.mode == Mode::full && !takes_space(call)) return {};
    if (++counted != plan.at) return {};
    record_reached(call, path);
    if (plan.mode == Mode::kill) {
        ::kill(::getpid(), SIGKILL);
        ::pause();
    }
    return std::make_error_code(std::errc::no_space_on_device);
}

[[noreturn]] void refuse(const char* spec) {
    std::fprintf(stderr, "quarn-ipc-faults: QUARN_FILE_FAULT must be kill:N or full:N (N from 1), not \"%s\"\n", spec);
    std::_Exit(2);
}

const bool installed = [] {
    const char* spec = std::getenv("QUARN_FILE_FAULT");
    if (spec == nullptr || *spec == '\0') return false;
    const char* colon = std::strchr(spec, ':');
    if (colon == nullptr) refuse(spec);
    std::string mode(spec, colon);
    if (mode == "kill") plan.mode = Mode::kill;
    else if (mode == "full") plan.mode = Mode::full;
    else refuse(spec);
    char* end = nullptr;
    plan.at = std::strtoull(colon + 1, &end, 10);
    if (plan.at == 0 || end == colon + 1 || *end != '\0') refuse(spec);
    if (const char* reached = std::getenv("QUARN_FILE_FAULT_REACHED")) plan.reached = reached;
    set_file_fault_hook(strike);
    return true;
}();

}  // namespace
}  // namespace quarn
