/*
 * Workers sleep on wake_ until run hands over a vector of jobs, then claim indices through next_
 * under the mutex and run each job with the lock released. The worker whose job ends the batch
 * signals finished_, which run waits on before clearing the batch. The destructor raises stopping_
 * and joins every worker.
 */
#include "launcher/install/batch_pool.hpp"

namespace quarn {

BatchPool::BatchPool(std::size_t workers) {
    // With no workers run would wait forever, so at least one is made.
    if (workers == 0) workers = 1;
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

BatchPool::~BatchPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void BatchPool::run(std::vector<std::function<void()>> jobs) {
    if (jobs.empty()) return;
    std::unique_lock lock(mutex_);
    jobs_ = std::move(jobs);
    next_ = 0;
    wake_.notify_all();
    // Waiting for running_ to reach zero, not just next_, keeps jobs_ alive while a claimed job
    // still refers to it.
    finished_.wait(lock, [this] { return next_ == jobs_.size() && running_ == 0; });
    jobs_.clear();
    next_ = 0;
}

void BatchPool::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || next_ < jobs_.size(); });
        // Stopping is checked before the queue, so jobs not yet claimed are never started.
        if (stopping_) return;
        auto& job = jobs_[next_++];
        ++running_;
        lock.unlock();
        try {
            job();
        } catch (...) {
        }
        lock.lock();
        --running_;
        if (next_ == jobs_.size() && running_ == 0) finished_.notify_all();
    }
}

}  // namespace quarn
