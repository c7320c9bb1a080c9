#pragma once
// Runs a child to its end for a test: both output pipes read at once (a child that fills one while the test
// waits on the other would stall), then its exit. Header only: the Windows tests use it too.

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.hpp"

namespace quarn::test {

struct Finished {
    std::string out;
    std::string err;
    WaitOutcome exit;
};

inline Finished run(const ProcessLauncher& launcher) {
    auto started = launcher.start();
    EXPECT_TRUE(started.process) << started.error;
    Finished result;
    if (!started.process) return result;
    auto out = started.process->take_stdout();
    auto err = started.process->take_stderr();
    std::thread err_reader([&] {
        if (err) result.err = read_to_end(*err);
    });
    if (out) result.out = read_to_end(*out);
    err_reader.join();
    result.exit = started.process->wait();
    return result;
}

}  // namespace quarn::test
