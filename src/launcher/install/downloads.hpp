#pragma once
// The network helpers of the game installation and the Java provisioning. Each request builds its own client;
// its connections are reused through the ConnectionPool of the thread that sends it, when that thread uses one.
//
// Every file enters its final path only when complete: the body streams to a temporary file beside the target,
// is hashed while written, and is renamed into place after every check has passed. A failed or cut transfer
// leaves nothing at the final path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "launcher/progress/progress_tracker.hpp"
#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

// What a document says about a file. Both parts are optional.
struct FileCheck {
    std::optional<std::string> sha1;    // the downloaded bytes must have this digest (hex, any case)
    std::optional<std::uint64_t> size;  // a cached file of another size is fetched again; a download must match
};

// The most a fetched document may hold. The largest real ones (an asset index, the version manifest, a runtime
// manifest) stay under 1 MB; a body past this is taken as broken.
inline constexpr std::size_t kMaxDocumentBytes = 64u << 20;

// GET url and parse the body as JSON (keys in byte order). Fails with the HTTP client's text, "HTTP {status
// reason} {url}", or "error decoding response body" for a body that cannot be read, is not JSON (nesting
// deeper than the JSON reader's limit included) or runs past kMaxDocumentBytes (read no further).
Result<json> fetch_json(const std::string& url);

// Whether the cache holds the file: anything at the path, except a regular file whose size differs from the
// check's size.
bool cached_file_usable(const std::filesystem::path& path, const FileCheck& check);

// Called after each piece of a body was written: bytes received so far and the declared length (0: none).
using ChunkObserver = std::function<void(std::uint64_t received, std::uint64_t total)>;

// GET url into path unless the cache already holds it (see cached_file_usable; an unusable file is removed
// first). Every received piece is added to the tracker's byte counter before it is written. Fails with the HTTP
// client's text, "HTTP {status reason} {url}", an I/O text, or a digest/size mismatch text; in every failure
// nothing is left at path.
Result<void> download_to_file(const std::string& url, const std::filesystem::path& path, ProgressTracker& tracker,
                              const FileCheck& check = {}, const ChunkObserver& on_chunk = {});

// download_to_file with its failure dropped (the object stays missing and the next launch tries again).
void download_quietly(const std::string& url, const std::filesystem::path& path, ProgressTracker& tracker,
                   const FileCheck& check = {});

// download_to_file that emits `message` after every piece while the length is known, with a percent moving from
// `start` to `end`: min(end, start + trunc((end - start) * received / total)).
Result<void> download_with_progress(const std::string& url, const std::filesystem::path& path,
                                    ProgressTracker& tracker, const std::string& message, std::uint32_t start,
                                    std::uint32_t end, const FileCheck& check = {});

// The percent of download_with_progress for one piece.
std::uint32_t transfer_percent(std::uint32_t start, std::uint32_t end, std::uint64_t received, std::uint64_t total);

// Texts of a download whose bytes differ from what the document says.
std::string digest_mismatch_text(const std::string& url, const std::string& expected, const std::string& actual);
std::string size_mismatch_text(const std::string& url, std::uint64_t expected, std::uint64_t actual);

}  // namespace quarn
