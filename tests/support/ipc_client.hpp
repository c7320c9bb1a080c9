#pragma once
// Drives the real backend through quarn-ipc: one JSON request a line in, one JSON line per answer or event out.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarn::test {

class IpcClient {
public:
    // Starts quarn-ipc with the current environment plus `env` (a null value removes a variable); `command`
    // starts another host in its place (a program and its arguments, such as wine and quarn-ipc.exe).
    explicit IpcClient(std::map<std::string, std::optional<std::string>> env = {},
                       std::vector<std::string> command = {});
    ~IpcClient();
    IpcClient(const IpcClient&) = delete;
    IpcClient& operator=(const IpcClient&) = delete;

    // Sends a request and returns its id.
    int send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
    int send_raw(const std::string& cmd, const std::string& base64_bytes);
    void send_line(const std::string& line);

    // Waits for the answer to `id` (events seen meanwhile are kept). Throws on time-out.
    nlohmann::json wait_answer(int id, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // send + wait_answer.
    nlohmann::json call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Every line read so far, in order (answers and events).
    const std::vector<nlohmann::json>& lines() const { return lines_; }
    std::vector<nlohmann::json> events(const std::string& name) const;
    // Reads until an event of that name has arrived `count` times in total. Throws on time-out.
    void wait_event(const std::string& name, std::size_t count = 1,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

    void close_input();
    // Ends the host at once with SIGKILL, as a crash or the task manager would, and waits for it; answers
    // whether the answer to `id` had arrived by then.
    bool kill_now(int id);
    struct Killed {
        bool reached;   // `ready` held before the kill
        bool answered;  // the answer to `id` had arrived
    };
    // Lets the host run in short slices, stopped between them, until `ready` holds of what it has left on disk;
    // then kills it while still stopped, so the step cannot end between the look and the kill. Gives up after
    // `patience`.
    Killed kill_when(int id, const std::function<bool()>& ready,
                     std::chrono::milliseconds patience = std::chrono::seconds(20));
    // Waits for the process to end and returns its exit code (-1 when ended by a signal or on time-out).
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    bool read_line(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int in_fd_ = -1, out_fd_ = -1;
    int next_id_ = 1;
    std::string pending_;
    std::vector<nlohmann::json> lines_;
};

}  // namespace quarn::test
