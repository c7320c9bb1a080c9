#include "platform/token_protector.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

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
    EXPECT_NE(*again, *sealed);

    auto key = dir / "config" / "quarn-launcher" / "token.key";
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    std::string flipped = *sealed;
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    EXPECT_FALSE(protector->unprotect(flipped));
    EXPECT_FALSE(protector->unprotect("short"));

    // another user's key (here: a new key) cannot open it
    fs::remove(key);
    EXPECT_FALSE(protector->unprotect(*sealed));
    EXPECT_FALSE(fs::exists(key));  // reading never makes a key
}

}  // namespace
}  // namespace quarn
