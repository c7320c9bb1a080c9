/*
 * Drains a child's output pipe into one string, 8 KiB at a time, until end of stream or error.
 */
#include "platform/process.hpp"

namespace quarn {

std::string read_to_end(ReadPipe& pipe) {
    std::string bytes;
    char buffer[8192];
    for (;;) {
        auto n = pipe.read(buffer, sizeof buffer);
        if (n <= 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace quarn
