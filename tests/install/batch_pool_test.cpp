/*
 * Checks that BatchPool::run finishes every job of a batch before it returns, runs at most four at
 * once in a pool of four, keeps going when a job throws, and can be run again batch after batch.
 */
#include "launcher/install/batch_pool.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(BatchPool, RunsEveryJobWithBoundedConcurrencyBatchAfterBatch) {
    BatchPool pool(4);
    std::atomic<int> running{0}, most{0}, done{0};
    for (int batch = 0; batch < 3; ++batch) {
        std::vector<std::function<void()>> jobs;
        for (int i = 0; i < 10; ++i)
            jobs.push_back([&, i] {
                const int now = ++running;
                int seen = most.load();
                // Raises most to the highest running count any job has seen; a failed exchange
                // reloads seen, so the loop ends once most is at least now.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // The pause keeps jobs overlapping, so a pool that ran them one by one would fail
                // the check that most is above 1.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                --running;
                ++done;
                if (i == 3) throw std::runtime_error("a failing job ends silently");
            });
        pool.run(std::move(jobs));
        EXPECT_EQ(done.load(), 10 * (batch + 1));  // the batch is over when run returns
        EXPECT_EQ(running.load(), 0);
    }
    EXPECT_LE(most.load(), 4);
    EXPECT_GT(most.load(), 1);
    pool.run({});  // an empty batch returns at once
}

}  // namespace
}  // namespace quarn
