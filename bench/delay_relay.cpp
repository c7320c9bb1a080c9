/*
 * Relays each loopback connection accepted on its own port to the upstream port, holding every
 * chunk until it is due. Each connection gets four threads: one reader per direction stamps each
 * chunk with its due time and queues it in that direction's Pipe, and a matching writer waits for
 * the time and sends it on. An empty chunk carries the sender's close to the other side.
 * break_all, called on a failed send and by the destructor, shuts both sockets and wakes the
 * writers so every thread can return and be joined.
 */
#include "delay_relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>

#include "socket_io.hpp"

namespace quarn::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Without this, small chunks could be held back and merged by the kernel, adding delay beyond what
// the relay chooses.
void no_delay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One direction of a connection: what was read waits in the queue until it is due.
struct Pipe {
    struct Chunk {
        Clock::time_point due;
        std::string bytes;  // empty: the sender closed its side
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk> queue;
    // Set only by break_all; a writer that sees it returns at once, dropping whatever is still
    // queued.
    bool broken = false;
};

}  // namespace

struct DelayRelay::Connection {
    int client = -1, server = -1;
    Pipe up, down;  // client to server, server to client
    ~Connection() {
        ::close(client);
        ::close(server);
    }
    // Shutting the sockets makes a blocked recv return, so the readers finish too.
    void break_all() {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        for (Pipe* pipe : {&up, &down}) {
            std::lock_guard lock(pipe->mutex);
            pipe->broken = true;
            pipe->changed.notify_all();
        }
    }
};

namespace {

void read_side(DelayRelay::Connection& c, int from, Pipe& pipe, std::chrono::milliseconds delay,
               std::chrono::milliseconds first_extra) {
    std::string buffer(256 * 1024, '\0');
    bool first = true;
    while (true) {
        ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
        // The clock is read after the bytes arrive; with delay 20 ms and first_extra 40 ms the
        // first chunk is due 60 ms after it arrived, and every later one 20 ms after.
        const auto due = Clock::now() + delay + (first ? first_extra : std::chrono::milliseconds(0));
        first = false;
        std::lock_guard lock(pipe.mutex);
        // A close or a read error becomes an empty chunk, which the writer takes as the end of the
        // stream.
        pipe.queue.push_back({due, n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : std::string()});
        pipe.changed.notify_all();
        if (n <= 0 || pipe.broken) return;
    }
    (void)c;
}

void write_side(DelayRelay::Connection& c, int to, Pipe& pipe) {
    std::unique_lock lock(pipe.mutex);
    while (true) {
        pipe.changed.wait(lock, [&] { return pipe.broken || !pipe.queue.empty(); });
        if (pipe.broken) return;
        const auto due = pipe.queue.front().due;
        // The writer always waits on the front chunk, so chunks leave in arrival order even when a
        // later one is due sooner. This returns true only when broken; a timeout means the chunk
        // is due.
        if (pipe.changed.wait_until(lock, due, [&] { return pipe.broken; })) return;
        Pipe::Chunk chunk = std::move(pipe.queue.front());
        pipe.queue.pop_front();
        // The lock is released while sending so the reader can keep queueing.
        lock.unlock();
        if (chunk.bytes.empty()) {
            ::shutdown(to, SHUT_WR);
            return;
        }
        if (!test::send_all(to, chunk.bytes.data(), chunk.bytes.size())) {
            c.break_all();
            return;
        }
        lock.lock();
    }
}

}  // namespace

DelayRelay::DelayRelay(int upstream_port, std::chrono::milliseconds delay)
    : upstream_port_(upstream_port), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the relay cannot listen on loopback");
    // No port was set before bind, so the kernel picked a free one; getsockname reads it back.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

DelayRelay::~DelayRelay() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& c : connections_) c->break_all();
    }
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    for (auto& pump : pumps_) pump.join();
}

void DelayRelay::accept_loop() {
    while (true) {
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        auto c = std::make_shared<Connection>();
        c->client = client;
        c->server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in upstream{};
        upstream.sin_family = AF_INET;
        upstream.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        upstream.sin_port = htons(static_cast<std::uint16_t>(upstream_port_));
        // Dropping c here closes both sockets, so that client loses its connection.
        if (::connect(c->server, reinterpret_cast<sockaddr*>(&upstream), sizeof upstream) != 0) continue;
        no_delay(c->client);
        no_delay(c->server);
        std::lock_guard lock(mutex_);
        // Checked under the lock so every connection the destructor did not break is never
        // registered.
        if (stopping_) return;
        connections_.push_back(c);
        const auto handshake = 2 * delay_;  // SYN and SYN-ACK a real link would carry first
        pumps_.emplace_back([c, d = delay_, handshake] { read_side(*c, c->client, c->up, d, handshake); });
        pumps_.emplace_back([c] { write_side(*c, c->server, c->up); });
        pumps_.emplace_back([c, d = delay_] { read_side(*c, c->server, c->down, d, std::chrono::milliseconds(0)); });
        pumps_.emplace_back([c] { write_side(*c, c->client, c->down); });
    }
}

}  // namespace quarn::bench
