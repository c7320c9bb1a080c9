#pragma once
// The downloads of one step, at most ten in flight: transfers start in the order they were added, each as soon
// as a slot is free (not in closed batches), and the step waits for them in its own order to report. Large files
// jump the queue into up to half of the slots, so a big file near the end of a step does not run on alone after
// everything else has ended, while small ones keep flowing through the other half. The workers' requests reuse
// connections through the connection pool of the thread that made the window, or through one of the window's
// own.
//
// A step that cannot go on without every file and names its first failure in its own order drops what comes
// after a failure: nothing added after the failed transfer starts any more, while every earlier one runs on,
// since one of them may fail too and be the one to name. Once the step has its answer, the window's end (or
// cancel) ends the requests still in flight at once (their temporary files go), so a failed launch answers
// without waiting for a slow or silent host.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/http_client.hpp"

namespace quarn {

inline constexpr std::size_t kTransfersInFlight = 10;
inline constexpr std::uint64_t kLargeTransfer = 1 << 20;  // bytes from which a file counts as large

enum class OnFailure { go_on, drop_later };
enum class TransferEnd { succeeded, failed, cancelled };

class TransferWindow {
public:
    explicit TransferWindow(std::size_t width = kTransfersInFlight, OnFailure on_failure = OnFailure::go_on);
    // Cancels what is still queued or in flight and waits for the workers, which end at once.
    ~TransferWindow();
    TransferWindow(const TransferWindow&) = delete;
    TransferWindow& operator=(const TransferWindow&) = delete;

    // Queues a transfer of `size` bytes (when the document gives one) and answers its ticket. The transfer
    // answers whether it succeeded; one that throws failed. Added after a cancellation (or, with drop_later, after
    // an earlier transfer failed), it never starts.
    std::size_t add(std::function<bool()> transfer, std::optional<std::uint64_t> size = std::nullopt);
    // Blocks until the ticket's transfer has ended and answers how: a transfer that had not succeeded when the
    // window was cancelled, or that was dropped after an earlier failure, counts as cancelled, not failed.
    TransferEnd wait(std::size_t ticket);
    // Starts nothing more and ends the requests in flight.
    void cancel();

private:
    void work();
    void cancel_locked();
    void drop_from_locked(std::size_t first);  // queued tickets from `first` on never start

    std::size_t width_;
    OnFailure on_failure_;
    std::unique_ptr<ConnectionPool> own_pool_;
    ConnectionPool* pool_;
    Cancellation cancellation_;
    std::mutex mutex_;
    std::condition_variable queued_, ended_;
    std::vector<std::function<bool()>> transfers_;
    std::vector<std::optional<TransferEnd>> ends_;
    std::deque<std::size_t> small_, large_;  // tickets not started yet
    std::size_t large_in_flight_ = 0;
    std::optional<std::size_t> first_failed_;  // with drop_later: nothing after it starts
    bool closing_ = false, cancelled_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quarn
