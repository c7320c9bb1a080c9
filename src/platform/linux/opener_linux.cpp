#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "platform/opener.hpp"

extern char** environ;

namespace quarn {

namespace {

// Starts xdg-open with the target as its one argument; no shell reads it. The child is reaped on a detached
// thread, since the launcher never waits for the browser or file manager it starts.
std::optional<std::string> xdg_open(const std::string& target) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::error_code(rc, std::generic_category()).message();
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

class XdgOpener : public Opener {
public:
    std::optional<std::string> open_url(const std::string& url) override { return xdg_open(url); }

    std::optional<std::string> show_folder(const std::filesystem::path& folder) override {
        // An absolute path never starts with "-", so xdg-open cannot take it for an option.
        std::error_code ec;
        auto absolute = std::filesystem::absolute(folder, ec);
        return xdg_open((ec ? folder : absolute).string());
    }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() { return std::make_unique<XdgOpener>(); }

}  // namespace quarn
