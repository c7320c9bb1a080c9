#pragma once
// Programs that tests drive over two pipes: quarn-ipc (through IpcClient) and the loopback stack.

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarn::test {

// A program started with its standard input and output on pipes of this process; its standard error is ours.
struct PipedChild {
    pid_t pid = -1;
    int in_fd = -1;   // writes to its standard input
    int out_fd = -1;  // reads its standard output
};

// Starts command[0] (a path) with the arguments after it and `envp` (null: this process's environment). Throws
// std::runtime_error when it cannot start.
PipedChild start_piped(std::vector<std::string> command, char* const* envp = nullptr);

// quarn-test-stack as a child: its line of settings, then serving until its standard input closes, which the
// destructor does before it waits for the stack to end.
class TestStack {
public:
    TestStack(const std::string& program, std::vector<std::string> args = {});
    ~TestStack();
    TestStack(const TestStack&) = delete;
    TestStack& operator=(const TestStack&) = delete;

    pid_t pid() const { return child_.pid; }

    nlohmann::json info;

private:
    PipedChild child_;
};

}  // namespace quarn::test
