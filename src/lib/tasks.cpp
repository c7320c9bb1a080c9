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

}  // namespace quarn
