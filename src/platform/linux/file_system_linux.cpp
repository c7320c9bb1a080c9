#include "platform/file_system.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

EntryStatus status_from(const fs::path& path, const fs::file_status& status, const std::error_code& ec) {
    EntryStatus out;
    out.type = status.type();
    if (ec && out.type != fs::file_type::not_found) {
        out.type = fs::file_type::none;
        out.error = ec;
        return out;
    }
    if (out.type == fs::file_type::regular) {
        std::error_code size_ec;
        auto size = fs::file_size(path, size_ec);
        if (!size_ec) out.size = size;
    }
    return out;
}

}  // namespace

EntryStatus entry_status(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    return status_from(path, status, ec);
}

EntryStatus own_entry_status(const fs::path& path) {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    return status_from(path, status, ec);
}

std::error_code create_folders(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return ec;
}

std::error_code list_folder(const fs::path& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto own = it->symlink_status(ec);
        if (ec) break;
        entries.push_back({it->path().filename(), own.type()});
    }
    return ec;
}

std::error_code resolve_links(const fs::path& path, fs::path& resolved) {
    std::error_code ec;
    resolved = fs::weakly_canonical(path, ec);
    return ec;
}

}  // namespace quarn
