#pragma once
// Whole writes on a blocking socket, for the loopback relays of the tests and benchmarks.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

namespace quarn::test {

// False once the peer is gone (no SIGPIPE); true when every byte went out.
inline bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace quarn::test
