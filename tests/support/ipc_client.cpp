/*
 * Starts quarn-ipc (or another given command) as a child process with piped standard input and
 * output, and exchanges one JSON object per line with it. Requests carry increasing ids. Every
 * output line is parsed and kept in lines_, so answers and events read while waiting for one thing
 * stay available to later waits and searches. read_line is the only reader. kill_now, kill_when
 * and wait_exit control the process with signals and set pid_ to -1 once they have reaped it.
 */
#include "ipc_client.hpp"

#include "piped_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quarn::test {

IpcClient::IpcClient(std::map<std::string, std::optional<std::string>> env, std::vector<std::string> command) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        // Entries without '=' are dropped.
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : env) {
        if (v) vars[k] = *v;
        else vars.erase(k);
    }
    std::vector<std::string> flat;
    for (auto& [k, v] : vars) flat.push_back(k + "=" + v);
    std::vector<char*> envp;
    // envp points into flat's strings, so flat must stay alive until start_piped has used them.
    for (auto& s : flat) envp.push_back(s.data());
    envp.push_back(nullptr);

    if (command.empty()) command.push_back(QUARN_IPC_PATH);
    const PipedChild child = start_piped(std::move(command), envp.data());
    pid_ = child.pid;
    in_fd_ = child.in_fd;
    out_fd_ = child.out_fd;
    // With SIGPIPE ignored, writing to a dead child makes write fail and send_line throw, instead
    // of ending the test process.
    signal(SIGPIPE, SIG_IGN);
}

IpcClient::~IpcClient() {
    // Closing input first gives the host end-of-file; if it has still not exited, it is killed and
    // reaped.
    close_input();
    if (pid_ > 0) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (out_fd_ >= 0) ::close(out_fd_);
}

void IpcClient::send_line(const std::string& line) {
    std::string data = line + "\n";
    const char* p = data.data();
    std::size_t left = data.size();
    // Loops because write may accept only part of the data.
    while (left > 0) {
        ssize_t n = ::write(in_fd_, p, left);
        if (n <= 0) throw std::runtime_error("write to quarn-ipc failed");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

int IpcClient::send(const std::string& cmd, const nlohmann::json& args) {
    // Ids start at 1 and are shared by send and send_raw.
    int id = next_id_++;
    send_line(nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
    return id;
}

int IpcClient::send_raw(const std::string& cmd, const std::string& base64_bytes) {
    int id = next_id_++;
    send_line(nlohmann::json{{"id", id}, {"cmd", cmd}, {"raw", base64_bytes}}.dump());
    return id;
}

// Returns true once per complete line and false on deadline, end of file or read error; a partial
// line waits in pending_. A line that is not JSON makes parse throw.
bool IpcClient::read_line(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            lines_.push_back(nlohmann::json::parse(line));
            return true;
        }
        // Rounds up, so a deadline 0.4 ms away still polls for 1 ms instead of 0.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{out_fd_, POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
        // On poll time-out or interruption, the loop goes round again and the deadline check ends
        // it.
        if (r <= 0) continue;
        char buf[65536];
        ssize_t n = ::read(out_fd_, buf, sizeof buf);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

nlohmann::json IpcClient::wait_answer(int id, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t seen = 0;
    for (;;) {
        // Starts from the first line, so answers read by earlier calls are found; each line is
        // checked once per call.
        for (; seen < lines_.size(); ++seen)
            if (lines_[seen].contains("id") && lines_[seen]["id"] == id) return lines_[seen];
        if (!read_line(deadline)) throw std::runtime_error("no answer from quarn-ipc for id " + std::to_string(id));
    }
}

nlohmann::json IpcClient::call(const std::string& cmd, const nlohmann::json& args, std::chrono::milliseconds timeout) {
    return wait_answer(send(cmd, args), timeout);
}

std::vector<nlohmann::json> IpcClient::events(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (const auto& l : lines_)
        if (l.contains("event") && l["event"] == name) out.push_back(l["payload"]);
    return out;
}

void IpcClient::wait_event(const std::string& name, std::size_t count, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // events() counts all lines read so far, so `count` is a total, not a number of new events.
    while (events(name).size() < count)
        if (!read_line(deadline)) throw std::runtime_error("event did not arrive: " + name);
}

void IpcClient::close_input() {
    if (in_fd_ >= 0) {
        ::close(in_fd_);
        in_fd_ = -1;
    }
}

bool IpcClient::kill_now(int id) {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Drains until no line arrives within 20 ms, so answers already written are kept.
    while (read_line(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
    }
    return std::any_of(lines_.begin(), lines_.end(), [&](const auto& l) { return l.contains("id") && l["id"] == id; });
}

IpcClient::Killed IpcClient::kill_when(int id, const std::function<bool()>& ready, std::chrono::milliseconds patience) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + patience;
    bool reached = false;
    while (pid_ > 0) {
        kill(pid_, SIGSTOP);
        int status = 0;
        // After SIGSTOP, waitpid with WUNTRACED reports either the stop or an exit that came
        // first.
        if (waitpid(pid_, &status, WUNTRACED) == pid_ && !WIFSTOPPED(status)) {
            pid_ = -1;  // it ended on its own
            break;
        }
        // `ready` is checked while the child is stopped, so the disk cannot change between the
        // check and the kill.
        if ((reached = ready()) || clock::now() >= deadline) break;
        kill(pid_, SIGCONT);
        // The slice doubles as reading, so the host never blocks on a full pipe.
        auto slice_end = clock::now() + std::chrono::microseconds(300);
        // Runs for about 300 µs while reading its output, then stops again.
        while (read_line(slice_end)) {
        }
    }
    return {reached, kill_now(id)};
}

int IpcClient::wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status;
        // On time-out the child is left running with pid_ unchanged; the destructor kills it
        // later.
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // Drain what is left so lines() holds the whole output.
            while (read_line(std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) {
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // Keep reading so the child never blocks on a full pipe.
        read_line(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }
    return -1;
}

}  // namespace quarn::test
