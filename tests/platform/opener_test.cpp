// The Linux opener: xdg-open started with an argument array, never a shell.
#include "platform/opener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(Opener, StartsXdgOpenWithTheTargetAsOneArgument) {
    TempDir dir;
    auto log = dir / "args.log";
    // The fake xdg-open writes each argument in brackets to a .part file, then renames it, so the
    // log appears only when complete.
    test::write_file(dir / "bin" / "xdg-open",
                     "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + log.string() + ".part'\n"
                     "/bin/mv '" + log.string() + ".part' '" + log.string() + "'\n");
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    ScopedEnv path("PATH", (dir / "bin").c_str());

    auto opener = make_system_opener();
    // A shell would split the space and run the $( ) and backticks; the opener returns no error
    // text on success.
    const std::string url = "https://example.invalid/a b;$(touch pwned)&x=`id`";
    ASSERT_FALSE(opener->open_url(url));
    // The opener does not wait for its child, so this polls up to 200 times 10 ms.
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::read_file(log), "[" + url + "]\n");
    EXPECT_FALSE(fs::exists("pwned"));

    // Removing the log makes the next poll wait for the second run's output.
    fs::remove(log);
    ASSERT_FALSE(opener->show_folder(dir / "bin"));
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
// GCC 12 warns falsely on a literal joined to a temporary string (-Wrestrict).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    EXPECT_EQ(test::read_file(log), "[" + (dir / "bin").string() + "]\n");
#pragma GCC diagnostic pop

    // No xdg-open can be found here, so the start fails with the system's text.
    ScopedEnv empty_path("PATH", (dir / "nothing").c_str());
    auto failure = opener->open_url("https://example.invalid/");
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "No such file or directory");
}

}  // namespace
}  // namespace quarn
