#include "launcher/install/transfer_window.hpp"

#include <algorithm>

namespace quarn {

TransferWindow::TransferWindow(std::size_t width) : width_(width == 0 ? 1 : width), pool_(ConnectionPool::current()) {
    if (!pool_) {
        own_pool_ = std::make_unique<ConnectionPool>();
        pool_ = own_pool_.get();
    }
}

TransferWindow::~TransferWindow() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    queued_.notify_all();
    for (auto& worker : workers_) worker.join();
}

std::size_t TransferWindow::add(std::function<bool()> transfer, std::optional<std::uint64_t> size) {
    std::lock_guard lock(mutex_);
    transfers_.push_back(std::move(transfer));
    ended_flags_.push_back(0);
    succeeded_.push_back(0);
    (size && *size >= kLargeTransfer ? large_ : small_).push_back(transfers_.size() - 1);
    // A worker per transfer, up to the width; they stay for the window's life.
    if (workers_.size() < width_) workers_.emplace_back([this] { work(); });
    queued_.notify_one();
    return transfers_.size() - 1;
}

bool TransferWindow::wait(std::size_t ticket) {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return ended_flags_[ticket] != 0; });
    return succeeded_[ticket] != 0;
}

void TransferWindow::work() {
    UseConnectionPool use(pool_);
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
        ended_flags_[ticket] = 1;
        succeeded_[ticket] = ok ? 1 : 0;
        ended_.notify_all();
    }
}

}  // namespace quarn
