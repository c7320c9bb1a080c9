#pragma once
// What the window hands to the page, in the order it happens: events, gathered into batches (each handed as
// the argument of one call to the page's one event function, and at most one batch out at a time), and steps
// such as command answers, each run only after every event queued before it has reached the page. Any thread queues; the window's thread sends.
// Memory stays bounded: a flood makes its source wait instead of growing the queue.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace quarn {

class PageDelivery {
public:
    struct Limits {
        // A batch closes once it holds this much (at least one event). Each batch turns to garbage in the web
        // process at once: smaller ones keep its heap lower under a flood, larger ones deliver a flood faster.
        std::size_t batch_bytes = 192 * 1024;
        std::size_t pending_bytes = 1024 * 1024;  // queued events beyond this make a waiting source wait
    };

    // `wake` asks for flush() on the window's thread, once each time the queue stops being idle. `send`
    // hands the page one batch, its encoded events joined by commas: true when the page took it (then
    // batch_done() follows, later), false when there is no page to take it (the batch is dropped).
    PageDelivery(Limits limits, std::function<void()> wake, std::function<bool(std::string)> send);

    // Any thread; `entry` is one encoded event. With `may_wait` the caller waits while the queue is over its
    // limit; the window's thread, which drains the queue, must never wait.
    void push_event(std::string entry, bool may_wait);

    // Any thread: `step` runs on the window's thread once every event queued before it has reached the page.
    void push_step(std::function<void()> step);

    // Window's thread: runs the steps that are due and sends the next batch when none is out.
    void flush();

    // Window's thread: the page has run the last batch sent.
    void batch_done();

    // The page is gone for good: queued events are dropped, waiting sources let go and later events ignored;
    // the steps still run, in order.
    void close();

private:
    struct Item {
        std::string entry;
        std::function<void()> step;  // set for a step, empty for an event
    };

    void wake_if_idle(std::unique_lock<std::mutex>& lock);

    const Limits limits_;
    const std::function<void()> wake_;
    const std::function<bool(std::string)> send_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<Item> queue_;
    std::size_t pending_bytes_ = 0;
    bool batch_out_ = false;
    bool wake_asked_ = false;
    bool closed_ = false;
};

}  // namespace quarn
