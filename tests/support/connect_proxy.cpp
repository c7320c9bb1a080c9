#include "connect_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "socket_io.hpp"

namespace quarn::test {

namespace {

void reply(int fd, const std::string& text) { send_all(fd, text.data(), text.size()); }

int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// sin_port stays 0, so the kernel picks a free port, which getsockname then reads back.
ConnectProxy::ConnectProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, SOMAXCONN) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once port_ is set.
    acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
    stopping_ = true;
    acceptor_.join();  // its poll wakes within 100 ms
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // shutdown rather than close wakes workers blocked in poll or recv without freeing
        // descriptor numbers they still use.
        for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
        // Joined outside the lock, because workers take the mutex themselves.
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
    // All workers are joined, so sockets_ can no longer change here.
    for (int fd : sockets_) ::close(fd);
    ::close(listener_);
}

std::vector<std::string> ConnectProxy::tunnels() const {
    std::lock_guard lock(mutex_);
    return tunnels_;
}

void ConnectProxy::accept_loop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms timeout lets the loop see stopping_ even while no client connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        workers_.emplace_back([this, client] { serve(client); });
    }
}

void ConnectProxy::serve(int client) {
    tunnel(client);
    ::shutdown(client, SHUT_RDWR);  // closed with the proxy: its number cannot be reused while a worker runs
}

void ConnectProxy::tunnel(int client) {
    std::string head;
    char buf[16384];
    // Reads until the blank line that ends the head, up to 64 KiB, polling so that stopping_ is
    // still seen.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping_) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    // "CONNECT host:port HTTP/1.1": every host is taken to be this machine.
    const std::string line = head.substr(0, head.find("\r\n"));
    // The search starts after the 8 characters of "CONNECT ". For "CONNECT proxied.test:443
    // HTTP/1.1", target_end is 24 and colon is 20, giving port 443 and target proxied.test:443.
    const auto target_end = line.find(' ', 8);
    const auto colon = line.rfind(':', target_end);
    // colon < 8 rejects a colon that lies outside the target.
    if (line.rfind("CONNECT ", 0) != 0 || target_end == std::string::npos || colon == std::string::npos || colon < 8) {
        reply(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const int port = std::atoi(line.c_str() + colon + 1);
    {
        std::lock_guard lock(mutex_);
        // Recorded before connecting, so a target that refuses the connection is still listed.
        tunnels_.push_back(line.substr(8, target_end - 8));
    }
    int server = connect_loopback(port);
    if (server < 0) {
        reply(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Listed so that the destructor's shutdown also wakes this worker while it waits on the
        // server side.
        sockets_.push_back(server);
    }
    reply(client, "HTTP/1.1 200 Connection established\r\nProxy-Agent: loopback\r\n\r\n");
    // Whatever the client sent after its CONNECT head already belongs to the tunnel.
    const std::string rest = head.substr(head.find("\r\n\r\n") + 4);
    if (!rest.empty()) send_all(server, rest.data(), rest.size());
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stopping_) {
        if (::poll(ends, 2, 100) <= 0) continue;
        bool closed = false;
        for (int i = 0; i < 2; ++i) {
            if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(ends[i].fd, buf, sizeof buf, 0);
            // A read of zero or less, or a failed forward, ends the tunnel in both directions.
            if (n <= 0 || !send_all(ends[1 - i].fd, buf, static_cast<std::size_t>(n))) closed = true;
        }
        if (closed) break;
    }
    ::shutdown(server, SHUT_RDWR);
}

}  // namespace quarn::test
