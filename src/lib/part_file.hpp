#pragma once
// A file written under a temporary name beside its target and renamed over it by commit(): until then the target
// stays as it was, and a PartFile dropped without a commit removes what it wrote. The one way this program puts
// a whole file in place (downloads, cached files, whole-file stores). The temporary name is the target's name
// (its first 64 units when longer), a per-process stamp and a counter: `.<name>.<stamp>-<n>.part`.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/output_file.hpp"

namespace quarn {

// A temporary name beside the target that no other writer of this process or another uses at the same time.
std::filesystem::path part_path_for(const std::filesystem::path& target);

// Removes the temporary files that writers killed before their commit left beside `target`, leaving those
// still being written (by another launcher, say).
void remove_stale_parts_of(const std::filesystem::path& target);
// The same for every temporary file in the folder.
void remove_stale_parts_in(const std::filesystem::path& folder);

class PartFile {
public:
    explicit PartFile(std::filesystem::path target);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the temporary file; the operating system's error when it cannot.
    std::error_code open();
    bool is_open() const { return file_.is_open(); }
    // Writes every byte.
    std::error_code write(std::string_view bytes);
    // Closes the file and renames it over the target. `durable` first waits until the bytes are on the disk
    // (stores a player would miss after a power cut; caches are fetched again instead).
    std::error_code commit(bool durable);

private:
    std::filesystem::path target_, path_;
    OutputFile file_;
    bool created_ = false, committed_ = false;
};

}  // namespace quarn
