#pragma once
// What the benchmarks count of what a run left on disk.

#include <cstddef>
#include <filesystem>
#include <system_error>

namespace quarn::bench {

// The regular files below the folder, at any depth.
inline std::size_t count_files(const std::filesystem::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) ++n;
    return n;
}

}  // namespace quarn::bench
