#include "platform/file_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "windows_test_support.hpp"

namespace quarn {
namespace {

// LockFileEx locks per handle: a second holder in the same process waits as another launcher would.
TEST(FileLockWindows, ASecondHolderWaitsUntilTheFirstLetsGo) {
    test::TempFolder folder;
    const auto path = folder.path() / L"instances_meta.json.lock";
    FileLock first;
    ASSERT_FALSE(first.lock(path));
    std::atomic<bool> second_has_it{false};
    std::thread other([&] {
        FileLock second;
        EXPECT_FALSE(second.lock(path));
        second_has_it = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(second_has_it);
    first.unlock();
    other.join();
    EXPECT_TRUE(second_has_it);

    // a folder that does not exist: the system's error, no lock
    FileLock nowhere;
    EXPECT_EQ(nowhere.lock(folder.path() / L"missing" / L"x.lock").value(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
}  // namespace quarn
