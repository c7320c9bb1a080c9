#pragma once
// download_file: one GET into a file under the data folder, with a "download-progress" event after every
// received piece while the answer announces its length.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "lib/json_read.hpp"
#include "lib/rate_sampler.hpp"
#include "lib/result.hpp"
#include "lib/shell.hpp"

namespace quarn {

// The progress of one download: percent of the announced total, and speed and eta over sampling intervals
// of at least 0.2 s. speed and eta are null in every event that does not close such an interval.
class DownloadProgress {
public:
    DownloadProgress(std::uint64_t total, std::chrono::steady_clock::time_point started);

    // Counts a received piece and answers the event payload (keys in byte order).
    json on_piece(std::uint64_t length, std::chrono::steady_clock::time_point now);

private:
    std::uint64_t total_;
    std::uint64_t bytes_ = 0;
    RateSampler sample_;
};

// Refuses a destination outside the data folder before any request. The body goes to a temporary file
// beside the destination, renamed into place once complete: a failed download leaves the destination as it
// was, and a status outside 200-299 ("HTTP 404 Not Found") touches no file. Temporary files that an earlier
// transfer of the same destination left when it was killed are removed first. Answers dest_path as passed.
Result<std::string> download_file(AppHandle app, std::string url, std::string dest_path);
Result<std::string> download_file_with_clock(AppHandle app, std::string url, std::string dest_path,
                                             const MonotonicClock& clock);

// At start-up: removes the temporary files of transfers killed before their end from the data folder's temp
// folder, leaving any that another launcher is writing.
void remove_stale_downloads();

}  // namespace quarn
