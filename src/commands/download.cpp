/*
 * Downloads one URL into a file under the data folder and reports progress as it goes.
 * download_file_with_clock resolves the destination and clears stale temporary files, then streams
 * the answer. on_head checks the status and opens a PartFile; on_data writes each piece and, when
 * a length was announced, emits a DownloadProgress payload. Either callback records its reason for
 * stopping in failure, and only a complete transfer is committed into place.
 */
#include "commands/download.hpp"

#include <cmath>

#include "lib/data_dir.hpp"
#include "lib/http_client.hpp"
#include "lib/http_status.hpp"
#include "lib/os_error.hpp"
#include "lib/part_file.hpp"
#include "lib/path_rules.hpp"
#include "platform/file_system.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEventName = "download-progress";
constexpr const char* kStepName = "Загрузка сборки";

}  // namespace

DownloadProgress::DownloadProgress(std::uint64_t total, std::chrono::steady_clock::time_point started)
    : total_(total), sample_(started, 0) {}

json DownloadProgress::on_piece(std::uint64_t length, std::chrono::steady_clock::time_point now) {
    bytes_ += length;
    // Rounded percent of the total: 512 of 1024 bytes gives 50. More bytes than announced, say
    // 1536 of 1024, gives 150, since the clamp only keeps the value within the 32-bit range.
    double share = std::round(static_cast<double>(bytes_) / static_cast<double>(total_) * 100.0);
    auto percent = static_cast<std::uint32_t>(std::clamp(share, 0.0, 4294967295.0));

    json speed = nullptr;
    json eta = nullptr;
    if (auto interval = sample_.read(now, bytes_)) {
        if (auto per_second = bytes_per_second(*interval)) {
            speed = *per_second;
            // Remaining bytes divided by the rate: 3000 left at 1000 per second gives 3. Once the
            // total is reached or passed, the eta is 0.
            if (*per_second > 0) eta = (bytes_ >= total_ ? 0 : total_ - bytes_) / *per_second;
        }
    }
    return json{{"bytes", bytes_},
                {"eta", eta},
                {"percent", percent},
                {"speed", speed},
                {"steps", json::array({json{{"name", kStepName}, {"percent", percent}, {"status", "active"}}})},
                {"total", total_}};
}

Result<std::string> download_file(AppHandle app, std::string url, std::string dest_path) {
    return download_file_with_clock(std::move(app), std::move(url), std::move(dest_path), steady_monotonic_clock());
}

Result<std::string> download_file_with_clock(AppHandle app, std::string url, std::string dest_path,
                                             const MonotonicClock& clock) {
    auto dest = data_path_from_page(dest_path);
    if (!dest) return std::move(dest).error();
    // A folder that cannot be made is the real reason the file cannot be created ("Permission denied",
    // not the missing folder's "No such file or directory").
    std::error_code no_folder;
    // no_folder is set only when the parent was missing and could not be made; on_head then
    // reports it instead of the open's error.
    if (!path_exists(dest->parent_path())) no_folder = create_folders(dest->parent_path());

    // What a transfer killed before its end left beside the destination goes now.
    remove_stale_parts_of(*dest);

    HttpRequest request;
    request.url = url;
    PartFile file(*dest);
    std::optional<DownloadProgress> progress;
    std::optional<std::string> failure;  // our own reason for stopping the transfer
    std::uint64_t total = 0;

    auto on_head = [&](const HttpResponseHead& head) {
        if (!is_success_status(head.status)) {
            failure = http_status_error(head.status);
            return false;
        }
        total = head.content_length.value_or(0);
        if (auto err = file.open()) {
            failure = os_error_text(no_folder ? no_folder : err);
            return false;
        }
        progress.emplace(total, clock());
        return true;
    };
    auto on_data = [&](std::string_view piece) {
        if (auto err = file.write(piece)) {
            failure = os_error_text(err);
            return false;
        }
        // total stays 0 when no length was announced, so no event is sent then and
        // DownloadProgress never divides by a zero total.
        if (total > 0 && app) app->emit(kEventName, to_json_text(progress->on_piece(piece.size(), clock())));
        return true;
    };

    // Any way out before the commit removes the temporary file and leaves the destination as it was.
    auto head = build_http_client().stream(request, on_head, on_data);
    // Our own reason is checked first, because a callback that stopped the transfer is the real
    // cause of any error the client returns.
    if (failure) return make_error(*failure);
    if (!head) return std::move(head).error();
    if (auto err = file.commit(true)) return make_error(os_error_text(err));
    return dest_path;
}

void remove_stale_downloads() { remove_stale_parts_in(launcher_data_dir() / "temp"); }

}  // namespace quarn
