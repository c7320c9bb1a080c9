#pragma once
// The downloads of one step, at most ten in flight: transfers start in the order they were added, each as soon
// as a slot is free (not in closed batches), and the step waits for them in its own order to report. The
// workers' requests reuse connections through the connection pool of the thread that made the window, or
// through one of the window's own.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/http_client.hpp"

namespace quarn {

inline constexpr std::size_t kTransfersInFlight = 10;

class TransferWindow {
public:
    explicit TransferWindow(std::size_t width = kTransfersInFlight);
    // Transfers that have not started are dropped; the ones in flight are waited for.
    ~TransferWindow();
    TransferWindow(const TransferWindow&) = delete;
    TransferWindow& operator=(const TransferWindow&) = delete;

    // Queues a transfer and answers its ticket. The transfer answers whether it succeeded; one that throws failed.
    std::size_t add(std::function<bool()> transfer);
    // Blocks until the ticket's transfer has ended and answers its outcome.
    bool wait(std::size_t ticket);

private:
    void work();

    std::size_t width_;
    std::unique_ptr<ConnectionPool> own_pool_;
    ConnectionPool* pool_;
    std::mutex mutex_;
    std::condition_variable queued_, ended_;
    std::vector<std::function<bool()>> transfers_;
    std::vector<char> ended_flags_, succeeded_;
    std::size_t next_ = 0;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quarn
