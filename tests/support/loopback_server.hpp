#pragma once
// In-process fake servers on 127.0.0.1 for tests: any free port, only the routes a test registers, a log of
// every request, stopped in the destructor. HTTPS uses a CA made at test time (TestCa), which the launcher
// trusts through QUARN_EXTRA_CA.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

namespace quarn::test {

// A throw-away certificate authority and a server certificate for 127.0.0.1, ::1 and localhost.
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
    std::multimap<std::string, std::string> headers;  // as httplib gives them
    std::string body;

    std::string header(const std::string& name) const;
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

    void start();  // binds a free port on 127.0.0.1 and serves on a thread
    int port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:PORT" (https for TLS)
    std::string url(const std::string& path) const { return base_url() + path; }

    std::vector<LoggedRequest> requests() const;
    std::size_t request_count(const std::string& path) const;

private:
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
