/*
 * Starts child processes with their standard input and output on pipes. start_piped makes the two
 * pipes, spawns the program with their child ends as descriptors 0 and 1, and hands back the
 * parent ends. TestStack uses it to read the stack's first JSON line within a minute, then closes
 * its output. It keeps stdin open until destruction, when closing it tells the stack to end.
 */
#include "piped_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace quarn::test {

PipedChild start_piped(std::vector<std::string> command, char* const* envp) {
    int to_child[2], from_child[2];
    // O_CLOEXEC keeps these pipes out of the child. The dup2 actions still place the right ends on
    // 0 and 1, because the copies they make do not carry the flag.
    if (pipe2(to_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&fa, from_child[1], 1);
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    PipedChild child;
    // posix_spawn takes command[0] as a path and does no PATH search; without envp the child
    // inherits this process's environment.
    const int failed = posix_spawn(&child.pid, command.at(0).c_str(), &fa, nullptr, argv.data(), envp ? envp : environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(to_child[0]);
    ::close(from_child[1]);
    if (failed != 0) {
        ::close(to_child[1]);
        ::close(from_child[0]);
        throw std::runtime_error("spawn " + command[0]);
    }
    child.in_fd = to_child[1];
    child.out_fd = from_child[0];
    return child;
}

TestStack::TestStack(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    child_ = start_piped(std::move(args));
    // Its first line, within a minute (a loaded machine builds the mirror slowly).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::string line;
    char c;
    pollfd pfd{child_.out_fd, POLLIN, 0};
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // On a timeout or poll error the loop ends with a partial line, which then fails to parse.
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
        if (::read(child_.out_fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    ::close(child_.out_fd);
    child_.out_fd = -1;
    // A line that is not valid JSON kills and reaps the child before the parse error is rethrown,
    // so no stray stack is left running.
    try {
        info = nlohmann::json::parse(line);
    } catch (...) {
        ::kill(child_.pid, SIGKILL);
        ::close(child_.in_fd);
        waitpid(child_.pid, nullptr, 0);
        throw;
    }
}

TestStack::~TestStack() {
    ::close(child_.in_fd);
    int status;
    waitpid(child_.pid, &status, 0);
}

}  // namespace quarn::test
