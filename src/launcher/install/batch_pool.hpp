#pragma once
// A fixed set of worker threads that runs batches of jobs concurrently, one batch at a time. Made once for a
// stage that awaits many batches (the asset objects), so each batch costs no thread creation.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarn {

class BatchPool {
public:
    explicit BatchPool(std::size_t workers);
    ~BatchPool();  // joins the workers
    BatchPool(const BatchPool&) = delete;
    BatchPool& operator=(const BatchPool&) = delete;

    // Runs every job, at most `workers` at a time, and returns when all have finished. A job that throws ends
    // silently.
    void run(std::vector<std::function<void()>> jobs);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::vector<std::function<void()>> jobs_;
    std::size_t next_ = 0, running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quarn
