#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/page_delivery.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// The window's side, played by the test thread: wake-ups are counted and flushed by hand, batches recorded.
struct Window {
    int wakes = 0;
    bool page_takes = true;
    std::vector<std::string> sent;  // batches, and "step N" for steps, in the order the page would see them
    PageDelivery delivery;

    explicit Window(PageDelivery::Limits limits = {})
        : delivery(limits, [this] { ++wakes; }, [this](std::string batch) {
              sent.push_back(batch);
              return page_takes;
          }) {}

    std::function<void()> step(int n) {
        return [this, n] { sent.push_back("step " + std::to_string(n)); };
    }
};

TEST(PageDelivery, EventsWaitingTogetherGoOutAsOneBatchAndOneBatchAtATime) {
    Window w;
    w.delivery.push_event("a", false);
    w.delivery.push_event("b", false);
    w.delivery.push_event("c", false);
    EXPECT_EQ(w.wakes, 1) << "one wake-up covers everything queued until the flush";
    w.delivery.flush();
    EXPECT_EQ(w.sent, (std::vector<std::string>{"a,b,c"}));

    // While the page runs that batch, new events only queue; they follow together once it is done.
    w.delivery.push_event("d", false);
    w.delivery.push_event("e", false);
    w.delivery.flush();
    EXPECT_EQ(w.wakes, 1);
    EXPECT_EQ(w.sent.size(), 1u);
    w.delivery.batch_done();
    EXPECT_EQ(w.sent, (std::vector<std::string>{"a,b,c", "d,e"}));

    // Idle again: the next event wakes the window once more.
    w.delivery.batch_done();
    w.delivery.push_event("f", false);
    EXPECT_EQ(w.wakes, 2);
}

TEST(PageDelivery, ABatchClosesAtItsSizeButHoldsAtLeastOneEvent) {
    Window w(PageDelivery::Limits{.batch_bytes = 4, .pending_bytes = 1024});
    for (const char* e : {"aa", "bb", "cc", "a-long-event", "dd"}) w.delivery.push_event(e, false);
    w.delivery.flush();
    for (int i = 0; i < 4; ++i) w.delivery.batch_done();
    EXPECT_EQ(w.sent, (std::vector<std::string>{"aa,bb", "cc,a-long-event", "dd"}));
}

TEST(PageDelivery, StepsWaitForTheEventsQueuedBeforeThem) {
    Window w;
    w.delivery.push_step(w.step(1));  // nothing ahead of it
    w.delivery.flush();
    w.delivery.push_event("a", false);
    w.delivery.push_event("b", false);
    w.delivery.push_step(w.step(2));
    w.delivery.push_event("c", false);
    w.delivery.flush();
    EXPECT_EQ(w.sent, (std::vector<std::string>{"step 1", "a,b"})) << "the step waits until the page has run a,b";
    w.delivery.batch_done();
    EXPECT_EQ(w.sent, (std::vector<std::string>{"step 1", "a,b", "step 2", "c"}));
}

TEST(PageDelivery, ABatchWithNoPageIsDroppedAndWhatFollowsStillGoes) {
    Window w;
    w.page_takes = false;
    w.delivery.push_event("a", false);
    w.delivery.push_step(w.step(1));
    w.delivery.push_event("b", false);
    w.delivery.flush();
    EXPECT_EQ(w.sent, (std::vector<std::string>{"a", "step 1", "b"}));
    w.delivery.push_event("c", false);
    EXPECT_EQ(w.wakes, 2) << "nothing is out, so the next event wakes the window";
}

TEST(PageDelivery, AFloodWaitsForRoomAndCloseLetsItGo) {
    Window w(PageDelivery::Limits{.batch_bytes = 1024, .pending_bytes = 4});
    w.delivery.push_event("12345", false);  // the window's own thread never waits, even over the limit
    std::atomic<int> pushed{0};
    auto source = std::async(std::launch::async, [&] {
        w.delivery.push_event("next", true);
        ++pushed;
        w.delivery.push_event("more", true);
        ++pushed;
        w.delivery.push_event("last", true);
        ++pushed;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pushed, 0) << "over the limit: the source waits";

    w.delivery.flush();  // takes "12345" out of the queue: room for one more
    for (int i = 0; i < 100 && pushed < 1; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(pushed, 1) << "\"next\" fills the queue again";

    w.delivery.close();  // the page is gone: the source is let go and its events dropped
    ASSERT_EQ(source.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(pushed, 3);
    w.delivery.push_step(w.step(1));
    w.delivery.flush();
    w.delivery.batch_done();
    EXPECT_EQ(w.sent, (std::vector<std::string>{"12345", "step 1"})) << "steps still run after close";
}

}  // namespace
}  // namespace quarn
