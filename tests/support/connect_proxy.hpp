#pragma once
// A loopback HTTP proxy that only tunnels: it answers CONNECT host:port with "HTTP/1.1 200 Connection
// established" and then copies bytes both ways between the client and that port of 127.0.0.1, whatever the
// host is called (so a name no resolver knows, proxied.test, reaches the test's server only through the proxy).
// Any other request is refused. Stopped in its destructor.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarn::test {

class ConnectProxy {
public:
    ConnectProxy();  // listens on a free port of 127.0.0.1 at once
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The targets of the tunnels asked for so far ("host:port"), in order.
    std::vector<std::string> tunnels() const;

private:
    void accept_loop();
    void serve(int client);
    void tunnel(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> sockets_;
    std::vector<std::string> tunnels_;
};

}  // namespace quarn::test
