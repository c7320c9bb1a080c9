/*
 * Network helpers for installation. fetch_json streams a document into memory under a size cap.
 * download_to_file checks the cache state, streams the body into a part file beside the target
 * while counting and hashing it, then checks size and digest before committing the file to its
 * final path. download_quietly and download_with_progress wrap it, the second turning bytes
 * received into a percent through transfer_percent.
 */
#include "launcher/install/downloads.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "launcher/install/cache_folders.hpp"
#include "platform/sha1.hpp"
#include "lib/http_client.hpp"
#include "lib/http_status.hpp"
#include "lib/json_text.hpp"
#include "lib/os_error.hpp"
#include "lib/part_file.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDigestMismatch = "SHA-1 mismatch for {}: expected {}, got {}";
constexpr const char* kSizeMismatch = "size mismatch for {}: expected {} bytes, got {}";

}  // namespace

std::string digest_mismatch_text(const std::string& url, const std::string& expected, const std::string& actual) {
    return fmt::format(kDigestMismatch, url, expected, actual);
}

std::string size_mismatch_text(const std::string& url, std::uint64_t expected, std::uint64_t actual) {
    return fmt::format(kSizeMismatch, url, expected, actual);
}

Result<json> fetch_json(const std::string& url) {
    HttpRequest request;
    request.url = url;
    std::string body;
    bool too_long = false;
    // The head callback refuses a non-success status so its body is not read; the status still
    // comes back in head and is reported below.
    auto head = build_http_client().stream(
        request, [](const HttpResponseHead& h) { return is_success_status(h.status); },
        [&](std::string_view piece) {
            // A body that never ends is cut here rather than read until memory runs out.
            if (piece.size() > kMaxDocumentBytes - body.size()) {
                // Comparing against the room left avoids the sum body.size() + piece.size(); body
                // never exceeds the limit, so the subtraction cannot wrap.
                too_long = true;
                return false;
            }
            body.append(piece);
            return true;
        });
    // Checked first, so a cut body answers the decoding text whatever the stream answered.
    if (too_long) return make_error(kBodyReadError);
    if (!head) return std::move(head).error();
    if (!is_success_status(head->status)) return make_error(http_status_error(head->status, url));
    // The strict reader, with its nesting limit: a deeper document is undecodable like any other.
    auto value = parse_json_text(body);
    if (!value) return make_error(kBodyReadError);
    return value;
}

namespace {

enum class Cached { usable, missing, wrong_size };

// Only a regular file is size-checked: a folder at the path counts as usable, and a check without
// a size accepts any file.
Cached cached_state(const fs::path& path, const FileCheck& check) {
    auto status = entry_status(path);
    if (!status.exists()) return Cached::missing;
    if (check.size && status.is_file() && status.size != *check.size) return Cached::wrong_size;
    return Cached::usable;
}

}  // namespace

bool cached_file_usable(const fs::path& path, const FileCheck& check) {
    return cached_state(path, check) == Cached::usable;
}

Result<void> download_to_file(const std::string& url, const fs::path& path, ProgressTracker& tracker,
                              const FileCheck& check, const ChunkObserver& on_chunk) {
    switch (cached_state(path, check)) {
        case Cached::usable:
            return {};
        case Cached::wrong_size: {
            // Not trusted: it goes, so a failed fetch cannot leave it to a later launch.
            remove_file(path);
            break;
        }
        case Cached::missing:
            // Only a missing file needs its folders made.
            if (path.has_parent_path()) ensure_dir(path.parent_path());
            break;
    }

    // The part file is opened only once a success head arrives, so an error status creates no
    // temporary file.
    PartFile part(path);
    std::optional<std::error_code> io_failure;
    bool opened = false;
    Sha1 sha;
    std::uint64_t received = 0;
    std::uint64_t total = 0;

    HttpRequest request;
    request.url = url;
    auto head = build_http_client().stream(
        request,
        [&](const HttpResponseHead& h) {
            if (!is_success_status(h.status)) return false;
            // Without a declared length total stays 0, and download_with_progress then emits
            // nothing.
            total = h.content_length.value_or(0);
            if (auto ec = part.open()) {
                io_failure = ec;
                return false;
            }
            opened = true;
            return true;
        },
        [&](std::string_view piece) {
            // The tracker counts a piece before it is written, so its byte counter includes a
            // piece whose write fails.
            received += piece.size();
            tracker.add_downloaded(piece.size());
            if (auto ec = part.write(piece)) {
                io_failure = ec;
                return false;
            }
            // Hashing follows a successful write, so the digest covers exactly the bytes in the
            // part file.
            if (check.sha1) sha.update(piece);
            if (on_chunk) on_chunk(received, total);
            return true;
        });
    // An I/O failure answers its OS text before the stream's own result is consulted.
    if (io_failure) return make_error(os_error_text(*io_failure));
    if (!head) return std::move(head).error();
    if (!is_success_status(head->status)) return make_error(http_status_error(head->status, url));
    if (!opened) {
        // A success status whose head never reached us (cannot happen with a well-behaved client): write nothing.
        return make_error(kBodyReadError);
    }
    // Size is checked before the digest; either mismatch returns before the commit.
    if (check.size && received != *check.size) return make_error(size_mismatch_text(url, *check.size, received));
    if (check.sha1) {
        auto digest = sha.hex_digest();
        if (!same_digest(digest, *check.sha1)) return make_error(digest_mismatch_text(url, *check.sha1, digest));
    }
    // Only here does the file reach its final path.
    if (auto ec = part.commit(false)) return make_error(os_error_text(ec));
    return {};
}

void download_quietly(const std::string& url, const fs::path& path, ProgressTracker& tracker, const FileCheck& check) {
    (void)download_to_file(url, path, tracker, check);
}

std::uint32_t transfer_percent(std::uint32_t start, std::uint32_t end, std::uint64_t received, std::uint64_t total) {
    // An inverted range gives span 0, and the clamp below then answers end.
    const double span = end < start ? 0.0 : static_cast<double>(end - start);
    // Example: start 10, end 30, 500 of 1000 bytes gives 20 × 0.5 = 10, so 20. Callers need total
    // above 0; download_with_progress checks it.
    const double product = std::max(0.0, span * static_cast<double>(received) / static_cast<double>(total));
    const double value = static_cast<double>(start) + std::trunc(product);
    // Clamps a body longer than declared: 1200 of 1000 bytes with start 10, end 30 gives 34,
    // answered as 30.
    return static_cast<std::uint32_t>(std::min(value, static_cast<double>(end)));
}

Result<void> download_with_progress(const std::string& url, const fs::path& path, ProgressTracker& tracker,
                                    const std::string& message, std::uint32_t start, std::uint32_t end,
                                    const FileCheck& check) {
    return download_to_file(url, path, tracker, check, [&](std::uint64_t received, std::uint64_t total) {
        if (total > 0) tracker.emit(message, transfer_percent(start, end, received, total));
    });
}

}  // namespace quarn
