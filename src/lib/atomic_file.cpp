#include "lib/atomic_file.hpp"

#include "lib/os_error.hpp"
#include "lib/part_file.hpp"

namespace quarn {

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    PartFile file(path);
    std::error_code ec = file.open();
    if (!ec) ec = file.write(bytes);
    if (!ec) ec = file.commit(true);
    if (ec) return make_error(os_error_text(ec));
    return {};
}

}  // namespace quarn
