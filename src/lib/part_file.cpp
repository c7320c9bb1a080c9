#include "lib/part_file.hpp"

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// The temporary name starts with at most this many units of the target's name (bytes on Linux, UTF-16 units
// on Windows), so that a target name near the system's limit of 255 still leaves room for the suffix.
constexpr std::size_t kNameStemLimit = 64;

// Whether the unit continues a character begun before it (a UTF-8 continuation byte, a trailing surrogate).
// Only the system's own unit is ever asked about.
template <typename Unit>
bool continues_character(Unit c) {
    if constexpr (sizeof(Unit) == 1) return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    else return c >= 0xDC00 && c <= 0xDFFF;
}

// The name's first units, never cut inside a character.
fs::path::string_type name_stem(const fs::path::string_type& name) {
    if (name.size() <= kNameStemLimit) return name;
    std::size_t end = kNameStemLimit;
    while (end > 0 && continues_character(name[end])) --end;
    return name.substr(0, end);
}

// Whether the name is one that part_path_for gives, ".<stem>.<16 hexadecimal digits>-<counter>.part", for a
// target whose stem is `stem` (any stem when empty).
bool is_part_name(const fs::path::string_type& name, const fs::path::string_type& stem) {
    const auto tail = fs::path(".part").native();
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    auto body = name.substr(0, name.size() - tail.size());
    auto dash = body.rfind('-');
    if (dash == fs::path::string_type::npos || dash + 1 == body.size() || dash < 18) return false;
    auto is_digit = [](auto c) { return c >= '0' && c <= '9'; };
    auto is_hex = [&](auto c) { return is_digit(c) || (c >= 'a' && c <= 'f'); };
    for (std::size_t i = dash + 1; i < body.size(); ++i)
        if (!is_digit(body[i])) return false;
    for (std::size_t i = dash - 16; i < dash; ++i)
        if (!is_hex(body[i])) return false;
    if (body[dash - 17] != '.' || body[0] != '.') return false;
    return stem.empty() || (dash - 18 == stem.size() && body.compare(1, stem.size(), stem) == 0);
}

void remove_stale_parts(const fs::path& folder, const fs::path::string_type& stem) {
    std::vector<FolderEntry> entries;
    if (list_folder(folder, entries)) return;
    for (const auto& entry : entries)
        if (entry.own_type == fs::file_type::regular && is_part_name(entry.name.native(), stem))
            remove_unused_file(folder / entry.name);  // one in use stays
}

}  // namespace

void remove_stale_parts_of(const fs::path& target) {
    remove_stale_parts(target.parent_path(), name_stem(target.filename().native()));
}

void remove_stale_parts_in(const fs::path& folder) { remove_stale_parts(folder, {}); }

// A random stamp per process and a counter per file.
fs::path part_path_for(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t stamp = [] {
        std::random_device random;
        return (std::uint64_t{random()} << 32) ^ random();
    }();
    fs::path name(".");
    name += name_stem(target.filename().native());  // native: a Windows name need not fit the narrow code page
    name += fmt::format(".{:016x}-{}.part", stamp, counter++);
    return target.parent_path() / name;
}

PartFile::PartFile(fs::path target) : target_(std::move(target)), path_(part_path_for(target_)) {}

PartFile::~PartFile() {
    file_.close();
    if (created_ && !committed_) remove_file(path_);
}

std::error_code PartFile::open() {
    auto ec = file_.create(path_);
    if (!ec) created_ = true;
    return ec;
}

std::error_code PartFile::write(std::string_view bytes) { return file_.write(bytes); }

std::error_code PartFile::commit(bool durable) {
    std::error_code ec;
    if (durable) ec = file_.sync();
    if (auto closed = file_.close(); !ec) ec = closed;
    if (!ec) ec = rename_over(path_, target_);
    if (!ec) committed_ = true;
    return ec;
}

}  // namespace quarn
