#include "lib/part_file.hpp"

#include <atomic>
#include <cstdint>
#include <random>

#include <fmt/format.h>

namespace quarn {

namespace fs = std::filesystem;

namespace {

// A name beside the target that no other writer of this process or another uses at the same time: a random
// stamp per process and a counter per file.
fs::path temporary_path_for(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t stamp = [] {
        std::random_device random;
        return (std::uint64_t{random()} << 32) ^ random();
    }();
    fs::path name(".");
    name += target.filename().native();  // native: a Windows name need not fit the narrow code page
    name += fmt::format(".{:016x}-{}.part", stamp, counter++);
    return target.parent_path() / name;
}

}  // namespace

PartFile::PartFile(fs::path target) : target_(std::move(target)), path_(temporary_path_for(target_)) {}

PartFile::~PartFile() {
    file_.close();
    if (created_ && !committed_) {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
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
    if (!ec) fs::rename(path_, target_, ec);
    if (!ec) committed_ = true;
    return ec;
}

}  // namespace quarn
