#include "lib/tasks.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarn {

namespace {

struct TaskCounter {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
};

// Leaked on purpose: detached tasks may still touch it while static destructors run at exit.
TaskCounter& counter() {
    static auto* c = new TaskCounter;
    return *c;
}

}  // namespace

void spawn_task(std::function<void()> task) {
    auto& c = counter();
    {
        std::lock_guard lock(c.mutex);
        ++c.running;
    }
    std::thread([task = std::move(task)]() mutable {
        try {
            task();
        } catch (...) {
            // A task answers its own errors; nothing may unwind out of a detached thread.
        }
        auto& c = counter();
        std::lock_guard lock(c.mutex);
        if (--c.running == 0) c.idle.notify_all();
    }).detach();
}

std::size_t running_tasks() {
    auto& c = counter();
    std::lock_guard lock(c.mutex);
    return c.running;
}

void wait_for_tasks() {
    auto& c = counter();
    std::unique_lock lock(c.mutex);
    c.idle.wait(lock, [&] { return c.running == 0; });
}

void run_batch(std::vector<std::function<void()>> jobs, std::size_t concurrency) {
    if (jobs.empty()) return;
    std::size_t workers = std::clamp<std::size_t>(concurrency, 1, jobs.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < jobs.size(); i = next++) {
                try {
                    jobs[i]();
                } catch (...) {
                }
            }
        });
    }
    for (auto& t : threads) t.join();
}

}  // namespace quarn
