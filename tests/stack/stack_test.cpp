#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "piped_child.hpp"

namespace quarn {
namespace {

// Whether something accepts connections on 127.0.0.1:port.
bool listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // not a process
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            out.push_back(std::stoi(name));
    }
    return out;
}

// Killed outright (kill -9: nothing of the stack runs after it), the stack still takes its authentication server
// (a process of its own) with it: none is left holding its port for the next run.
TEST(TestStack, ItsAuthenticationServerEndsWithIt) {
    std::vector<pid_t> helpers;
    int port = 0;
    {
        test::TestStack stack(QUARN_TEST_STACK);
        const std::string auth = stack.info["env"]["QUARN_AUTH_SERVER"];
        port = std::stoi(auth.substr(auth.rfind(':') + 1));
        ASSERT_TRUE(listening(port)) << auth;
        helpers = children_of(stack.pid());
        ASSERT_FALSE(helpers.empty());
        ASSERT_EQ(::kill(stack.pid(), SIGKILL), 0);
        ::waitpid(stack.pid(), nullptr, 0);
    }
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {  // the kernel ends it at once; a loaded machine takes a moment
        gone = !listening(port);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the authentication server still serves";
    if (!gone)
        for (pid_t helper : helpers) ::kill(helper, SIGKILL);  // still ours: it outlived the stack
}

}  // namespace
}  // namespace quarn
