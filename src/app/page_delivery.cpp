/*
 * Queues events and steps from any thread under one mutex and drains them on the window's thread.
 * Pushing asks for one wake-up; flush then runs steps as they come to the front, joins the events
 * before the next step into one batch and sends it. batch_out_ stops further sending until
 * batch_done, and pending_bytes_ counts only queued events, so waiting sources are let go as
 * batches leave. close drops the events but keeps the steps.
 */
#include "app/page_delivery.hpp"

namespace quarn {

PageDelivery::PageDelivery(Limits limits, std::function<void()> wake, std::function<bool(std::string)> send)
    : limits_(limits), wake_(std::move(wake)), send_(std::move(send)) {}

void PageDelivery::wake_if_idle(std::unique_lock<std::mutex>& lock) {
    // While a batch is out, batch_done() flushes; otherwise one wake-up covers everything queued until then.
    if (batch_out_ || wake_asked_) return;
    wake_asked_ = true;
    // The lock is released before wake_, so the callback may take it again.
    lock.unlock();
    wake_();
}

void PageDelivery::push_event(std::string entry, bool may_wait) {
    std::unique_lock lock(mutex_);
    if (may_wait) room_.wait(lock, [&] { return closed_ || pending_bytes_ < limits_.pending_bytes; });
    if (closed_) return;
    // Steps are not counted, so only events make a source wait.
    pending_bytes_ += entry.size();
    queue_.push_back(Item{std::move(entry), {}});
    wake_if_idle(lock);
}

void PageDelivery::push_step(std::function<void()> step) {
    std::unique_lock lock(mutex_);
    queue_.push_back(Item{{}, std::move(step)});
    wake_if_idle(lock);
}

void PageDelivery::flush() {
    std::unique_lock lock(mutex_);
    wake_asked_ = false;
    while (!batch_out_ && !queue_.empty()) {
        if (queue_.front().step) {
            auto step = std::move(queue_.front().step);
            queue_.pop_front();
            lock.unlock();
            step();
            lock.lock();
            continue;
        }
        std::string batch;
        // A batch may pass the limit by one entry: at 190 KiB with a 192 KiB limit, a 10 KiB entry
        // is added and the batch ends at 200 KiB; an entry larger than the limit goes alone.
        while (!queue_.empty() && !queue_.front().step && (batch.empty() || batch.size() < limits_.batch_bytes)) {
            if (!batch.empty()) batch += ',';
            batch += queue_.front().entry;
            pending_bytes_ -= queue_.front().entry.size();
            queue_.pop_front();
        }
        // Room was freed when the entries left the queue, so waiting sources may push again.
        room_.notify_all();
        batch_out_ = true;
        lock.unlock();
        bool taken = send_(std::move(batch));
        lock.lock();
        // A batch that was not taken is dropped, and the loop goes on to the next item.
        if (!taken) batch_out_ = false;
    }
}

void PageDelivery::batch_done() {
    {
        std::lock_guard lock(mutex_);
        batch_out_ = false;
    }
    flush();
}

void PageDelivery::close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    // Steps stay, so a command's answer is never lost when the page goes.
    std::erase_if(queue_, [](const Item& item) { return !item.step; });
    pending_bytes_ = 0;
    batch_out_ = false;  // no page is left to answer for the batch that is out
    room_.notify_all();
    if (!queue_.empty()) wake_if_idle(lock);
}

}  // namespace quarn
