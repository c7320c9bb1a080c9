#pragma once
// A TCP relay on 127.0.0.1 in front of a loopback server that holds every byte for a fixed delay before passing
// it on, in each direction, and makes a new connection's first request wait one round trip more (the handshake
// a real link would cost): a slow link without a netem qdisc, which needs privileges these machines lack.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarn::bench {

class DelayRelay {
public:
    DelayRelay(int upstream_port, std::chrono::milliseconds delay);
    ~DelayRelay();  // closes every connection and joins its threads
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    struct Connection;

private:
    void accept_loop();

    int upstream_port_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> pumps_;
};

}  // namespace quarn::bench
