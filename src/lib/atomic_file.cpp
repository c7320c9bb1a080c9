#include "lib/atomic_file.hpp"

#include <random>

#include <fmt/format.h>

#include "lib/os_error.hpp"
#include "platform/output_file.hpp"

namespace quarn {

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    // A fresh name each time, so two launchers writing at once never share a temporary file.
    std::random_device random;
    auto temp = path;
    temp += fmt::format(".{:08x}.tmp", random());

    OutputFile file;
    std::error_code ec = file.create(temp);
    if (!ec) ec = file.write(bytes);
    if (!ec) ec = file.sync();
    if (auto closed = file.close(); !ec) ec = closed;
    if (!ec) std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return make_error(os_error_text(ec));
    }
    return {};
}

}  // namespace quarn
