#include "lib/part_file.hpp"

#include <atomic>
#include <cstdint>
#include <random>

#include <fmt/format.h>

#include "platform/file_removal.hpp"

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

// A name beside the target that no other writer of this process or another uses at the same time: a random
// stamp per process and a counter per file.
fs::path temporary_path_for(const fs::path& target) {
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

}  // namespace

PartFile::PartFile(fs::path target) : target_(std::move(target)), path_(temporary_path_for(target_)) {}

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
