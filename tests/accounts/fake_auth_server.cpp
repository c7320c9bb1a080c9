#include "fake_auth_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <httplib.h>

extern char** environ;

namespace quarn::test {

namespace {

httplib::Client control_client(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    return client;
}

void expect_status(const httplib::Result& r, const char* what) {
    // A null result (no connection or a timeout) and any status from 300 up, redirects included,
    // both count as failure.
    if (!r || r->status >= 300) throw std::runtime_error(std::string("fake auth server: ") + what + " failed");
}

}  // namespace

FakeAuthServer::FakeAuthServer(const std::vector<std::string>& switches) {
    int out[2];
    // Only the dup2 copy on fd 1 reaches the child; closing the parent's write end below lets the
    // read loop see EOF once the child exits.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string node = QUARN_NODE_PATH;
    std::string script = std::string(QUARN_TEST_FIXTURES) + "/stack/auth-server.mjs";
    // Port 0 lets the script bind any free port, which it then prints.
    std::vector<std::string> args = {node, script, "--host", "127.0.0.1", "--port", "0"};
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so QUARN_NODE_PATH must name the node binary itself.
    int rc = posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start node");
    }
    // The first line of its output is the port; key generation takes a moment.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reading stops at the first newline, the 30-second deadline, EOF or a read error; any bytes
    // after the newline are dropped.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[64];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // atoi takes the leading digits, so "41237\n" gives 41237; text without leading digits gives 0
    // and fails the check.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        // The destructor will not run for a throwing constructor, so the child is killed and
        // reaped here.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("fake auth server did not report its port");
    }
}

FakeAuthServer::~FakeAuthServer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string FakeAuthServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

nlohmann::json FakeAuthServer::add_user(const std::string& username, const std::string& password,
                                        const std::string& name) {
    auto client = control_client(port_);
    auto r = client.Post("/__users", nlohmann::json{{"username", username}, {"password", password}, {"name", name}}.dump(),
                         "application/json");
    expect_status(r, "adding a user");
    // parse throws if the body is not valid JSON.
    return nlohmann::json::parse(r->body);
}

void FakeAuthServer::fault(const nlohmann::json& fault) {
    auto client = control_client(port_);
    expect_status(client.Post("/__fault", fault.dump(), "application/json"), "setting a fault");
}

void FakeAuthServer::clear_faults() {
    auto client = control_client(port_);
    expect_status(client.Delete("/__fault"), "clearing faults");
}

nlohmann::json FakeAuthServer::log() const {
    auto client = control_client(port_);
    auto r = client.Get("/__log");
    expect_status(r, "reading the log");
    return nlohmann::json::parse(r->body);
}

void FakeAuthServer::clear_log() {
    auto client = control_client(port_);
    expect_status(client.Delete("/__log"), "clearing the log");
}

}  // namespace quarn::test
