#include "lib/atomic_file.hpp"

#include <vector>

#include "lib/os_error.hpp"
#include "lib/part_file.hpp"
#include "platform/file_system.hpp"
#include "platform/shared_input_file.hpp"

namespace quarn {

namespace {

// Whether the file at the path (itself, not a link) holds exactly these bytes.
bool holds_exactly(const std::filesystem::path& path, std::string_view bytes) {
    const EntryStatus status = own_entry_status(path);
    if (!status.is_file() || status.size != bytes.size()) return false;
    SharedInputFile file;
    if (!file.open(path)) return false;
    std::vector<char> buffer(64 * 1024);
    while (true) {
        const std::ptrdiff_t n = file.read(buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) return bytes.empty();
        const auto piece = static_cast<std::size_t>(n);
        if (piece > bytes.size() || bytes.substr(0, piece) != std::string_view(buffer.data(), piece)) return false;
        bytes.remove_prefix(piece);
    }
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    // A launch stores the same documents again and again; bytes already on the disk need no second wait for it.
    if (holds_exactly(path, bytes)) return {};
    PartFile file(path);
    std::error_code ec = file.open();
    if (!ec) ec = file.write(bytes);
    if (!ec) ec = file.commit(true);
    if (ec) return make_error(os_error_text(ec));
    return {};
}

}  // namespace quarn
