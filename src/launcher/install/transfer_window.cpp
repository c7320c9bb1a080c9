/*
 * Runs queued transfers on worker threads. add starts workers on demand, up to the width, and each
 * worker loops: it takes a ticket from the large or small queue under the mutex, runs the transfer
 * unlocked, then records how it ended and wakes the waiters. Tickets index transfers_ and ends_,
 * which only grow, so a ticket stays valid for the window's life. Cancelling marks the queued
 * tickets cancelled, signals the Cancellation each worker installed on its thread, and wakes the
 * waiters. The destructor also sets closing_ so idle workers return, then joins them.
 */
#include "launcher/install/transfer_window.hpp"

#include <algorithm>

namespace quarn {

TransferWindow::TransferWindow(std::size_t width, OnFailure on_failure)
    : width_(width == 0 ? 1 : width), on_failure_(on_failure), pool_(ConnectionPool::current()) {
    if (!pool_) {
        own_pool_ = std::make_unique<ConnectionPool>();
        pool_ = own_pool_.get();
    }
}

TransferWindow::~TransferWindow() {
    {
        std::lock_guard lock(mutex_);
        // closing_ is set under the mutex before the notify, so no waiting worker misses it.
        closing_ = true;
        cancel_locked();
    }
    queued_.notify_all();
    // Each join blocks until that worker has returned from its current transfer.
    for (auto& worker : workers_) worker.join();
}

std::size_t TransferWindow::add(std::function<bool()> transfer, std::optional<std::uint64_t> size) {
    std::lock_guard lock(mutex_);
    const std::size_t ticket = transfers_.size();
    transfers_.push_back(std::move(transfer));
    // Every ticket gets an empty end slot at the same index as its transfer.
    ends_.emplace_back();
    if (cancelled_ || first_failed_) {
        // Tickets grow, so with an earlier failure this one comes after it.
        ends_[ticket] = TransferEnd::cancelled;
        return ticket;
    }
    (size && *size >= kLargeTransfer ? large_ : small_).push_back(ticket);
    // A worker per transfer, up to the width; they stay for the window's life.
    if (workers_.size() < width_) workers_.emplace_back([this] { work(); });
    queued_.notify_one();
    return ticket;
}

TransferEnd TransferWindow::wait(std::size_t ticket) {
    std::unique_lock lock(mutex_);
    // The predicate covers ends that were recorded before the wait began, as well as spurious
    // wakeups.
    ended_.wait(lock, [&] { return ends_[ticket].has_value(); });
    return *ends_[ticket];
}

void TransferWindow::cancel() {
    std::lock_guard lock(mutex_);
    cancel_locked();
}

void TransferWindow::cancel_locked() {
    if (cancelled_) return;
    cancelled_ = true;
    drop_from_locked(0);
    cancellation_.cancel();
    ended_.notify_all();
}

void TransferWindow::drop_from_locked(std::size_t first) {
    for (auto* queue : {&small_, &large_}) {
        std::erase_if(*queue, [&](std::size_t ticket) {
            // Tickets before the failure stay queued, so they still run.
            if (ticket < first) return false;
            ends_[ticket] = TransferEnd::cancelled;
            transfers_[ticket] = nullptr;
            return true;
        });
    }
}

void TransferWindow::work() {
    UseConnectionPool use(pool_);
    UseCancellation cancel_with(&cancellation_);
    std::unique_lock lock(mutex_);
    while (true) {
        queued_.wait(lock, [&] { return closing_ || !small_.empty() || !large_.empty(); });
        if (closing_) return;
        const bool take_large =
            !large_.empty() && (small_.empty() || large_in_flight_ < std::max<std::size_t>(1, width_ / 2));
        auto& queue = take_large ? large_ : small_;
        const std::size_t ticket = queue.front();
        queue.pop_front();
        if (take_large) ++large_in_flight_;
        // The function is moved out and then cleared after it runs, so its captures are released
        // then and not kept in transfers_.
        std::function<bool()> transfer = std::move(transfers_[ticket]);
        lock.unlock();
        bool ok = false;
        try {
            ok = transfer();
        } catch (...) {
        }
        transfer = nullptr;
        lock.lock();
        if (take_large) --large_in_flight_;
        if (ok) {
            ends_[ticket] = TransferEnd::succeeded;
        } else if (cancelled_) {
            ends_[ticket] = TransferEnd::cancelled;
        } else {
            ends_[ticket] = TransferEnd::failed;
            // Before this worker looks at the queue again: no later transfer may start.
            if (on_failure_ == OnFailure::drop_later && (!first_failed_ || ticket < *first_failed_)) {
                first_failed_ = ticket;
                drop_from_locked(ticket + 1);
            }
        }
        ended_.notify_all();
    }
}

}  // namespace quarn
