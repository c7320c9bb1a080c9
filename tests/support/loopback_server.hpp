#pragma once
// In-process fake servers on 127.0.0.1 for tests: any free port, only the routes a test registers, a log of
// every request, stopped in the destructor. HTTPS uses a CA made at test time (TestCa), which the launcher
// trusts through QUARN_EXTRA_CA.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

namespace quarn::test {

// A throw-away certificate authority and a server certificate for 127.0.0.1, ::1, localhost and proxied.test
// (a name that only a test proxy resolves, to loopback).
class TestCa {
public:
    TestCa();  // writes ca.pem, server.pem and server.key into its own temporary folder
    ~TestCa();
    const std::filesystem::path& ca_pem() const { return ca_pem_; }
    const std::filesystem::path& server_pem() const { return server_pem_; }
    const std::filesystem::path& server_key() const { return server_key_; }

private:
    std::filesystem::path dir_, ca_pem_, server_pem_, server_key_;
};

struct LoggedRequest {
    std::string method;
    std::string path;  // with the query
    int remote_port = 0;
    std::multimap<std::string, std::string> headers;  // as httplib gives them
    std::string body;  // empty for requests whose body the handler reads (httplib reads it after logging)

    std::string header(const std::string& name) const;
};

// The ways a real network stops answering, served on demand.
enum class Fault {
    stall,      // the head and half the body, then silence
    blackhole,  // the request is read and never answered
    trickle,    // the head, then a few single bytes `gap` apart, then the rest: slow, never silent for long
};

// A fault's silence lasts until its server stops (at most a minute), so no test waits on it for ever.
class Silence {
public:
    // Waits until released or `limit` has passed; answers whether it was released.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    void release();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

class LoopbackServer {
public:
    // Plain HTTP.
    LoopbackServer();
    // HTTPS with the certificate of `ca`.
    explicit LoopbackServer(const TestCa& ca);
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register routes before start(), or at any time (httplib serves registrations made later too).
    httplib::Server& raw() { return *server_; }
    void get(const std::string& pattern, httplib::Server::Handler handler);
    void post(const std::string& pattern, httplib::Server::Handler handler);
    void put(const std::string& pattern, httplib::Server::Handler handler);
    // Serves fixed bytes at an exact path.
    void serve(const std::string& path, std::string body, std::string content_type = "application/octet-stream",
               int status = 200);
    // Answers `method` at the exact path with status 200 and `body`, broken by the fault (trickle: its first
    // bytes come one at a time, `gap` apart).
    void serve_fault(const std::string& method, const std::string& path, Fault fault, std::string body,
                     std::chrono::milliseconds gap = std::chrono::milliseconds(300));
    // The same for a handler that has its own routes (as the game mirror does).
    void answer_with_fault(httplib::Response& res, Fault fault, std::shared_ptr<const std::string> body,
                           const char* content_type, std::chrono::milliseconds gap = std::chrono::milliseconds(300));

    void start();  // binds a free port on 127.0.0.1 and serves on a thread
    int port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:PORT" (https for TLS)
    std::string url(const std::string& path) const { return base_url() + path; }

    std::vector<LoggedRequest> requests() const;
    std::size_t request_count(const std::string& path) const;
    // The distinct client connections that sent requests so far (by their remote port).
    std::size_t connection_count() const;

private:
    std::shared_ptr<Silence> silence_ = std::make_shared<Silence>();
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> log_;
};

// A JSON text of `levels` lists nested in one another, as a hostile or broken host might serve it.
std::string deeply_nested_json(std::size_t levels = 100000);

}  // namespace quarn::test
