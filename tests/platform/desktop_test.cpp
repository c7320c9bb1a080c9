// The Linux desktop side: token protection, letter case, the xdg opener.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/opener.hpp"
#include "platform/text_case.hpp"
#include "platform/token_protector.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Sealing must hide the token text, unsealing must give it back, and the key file must end up
// under XDG_CONFIG_HOME with owner-only permissions and a 32-byte size.
TEST(TokenProtector, RoundTripsWithAPrivateKeyOutsideTheDataFolder) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    auto protector = make_token_protector();
    std::string error;
    auto sealed = protector->protect("secret-access-token", error);
    ASSERT_TRUE(sealed) << error;
    EXPECT_EQ(sealed->find("secret-access-token"), std::string::npos);
    EXPECT_EQ(protector->unprotect(*sealed), "secret-access-token");

    // a fresh nonce each time: the same token never seals to the same bytes
    auto again = protector->protect("secret-access-token", error);
    ASSERT_TRUE(again);
    // Two seals of the same token must differ.
    EXPECT_NE(*again, *sealed);

    auto key = dir / "config" / "quarn-launcher" / "token.key";
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    // 0600 means only the owner may read and write the key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    std::string flipped = *sealed;
    // Flipping the lowest bit of the last byte must make unsealing fail, so a changed seal is
    // refused rather than decoded into wrong bytes.
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    EXPECT_FALSE(protector->unprotect(flipped));
    // A five-byte input is too short to be a seal and is refused.
    EXPECT_FALSE(protector->unprotect("short"));

    // another user's key (here: a new key) cannot open it
    fs::remove(key);
    EXPECT_FALSE(protector->unprotect(*sealed));
    EXPECT_FALSE(fs::exists(key));  // reading never makes a key
}

TEST(TextCase, LowerCasesEveryScript) {
    const std::pair<const char*, const char*> rows[] = {
        {"ABC", "abc"},
        {"Сохранения ЁЖ", "сохранения ёж"},
        {"ÄÖÜ", "äöü"},
        {"\xC4\xB0", "i\xCC\x87"},   // U+0130 lowers to two code points
        {"ΟΔΟΣ ΣΑ", "οδος σα"},       // capital sigma at a word's end
        {"bad\xFF", "bad\xFF"},       // invalid bytes pass through
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(to_lower_text(in), out) << in;
    EXPECT_EQ(to_lower_text("ΟΔΟΣ"), "οδος");
}

// The fake xdg-open prints each argument it gets in brackets into a .part file, then moves that
// file into place. The log therefore appears only once it is complete.
TEST(Opener, StartsXdgOpenWithTheTargetAsOneArgument) {
    TempDir dir;
    auto log = dir / "args.log";
    test::write_file(dir / "bin" / "xdg-open",
                     "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + log.string() + ".part'\n"
                     "/bin/mv '" + log.string() + ".part' '" + log.string() + "'\n");
    // owner_all makes the script executable, so it can be found on PATH.
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    ScopedEnv path("PATH", (dir / "bin").c_str());

    auto opener = make_system_opener();
    // Spaces, ';', '$(...)' and backticks would split the target or run commands if a shell parsed
    // it. The log must show the URL unchanged as a single argument.
    const std::string url = "https://example.invalid/a b;$(touch pwned)&x=`id`";
    ASSERT_FALSE(opener->open_url(url));
    // This polls up to 200 times at 10 ms, about two seconds, for the log to appear.
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::read_file(log), "[" + url + "]\n");
    EXPECT_FALSE(fs::exists("pwned"));

    fs::remove(log);
    ASSERT_FALSE(opener->show_folder(dir / "bin"));
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::read_file(log), "[" + (dir / "bin").string() + "]\n");

    // With PATH naming a folder that does not exist, no xdg-open is found. The opener reports the
    // system's text for that error.
    ScopedEnv empty_path("PATH", (dir / "nothing").c_str());
    auto failure = opener->open_url("https://example.invalid/");
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "No such file or directory");
}

}  // namespace
}  // namespace quarn
