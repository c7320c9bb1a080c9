/*
 * Checks on Windows how environment values are read as UTF-8, how UTF-8 and UTF-16 text convert,
 * and where the profile, executable and launcher data folders come from. The table-driven tests
 * give each row its own ScopedEnvW for one variable, call the function under test and compare with
 * the row's expected value, labelled by the row's reason. The data folder test asks
 * user_profile_folder first and builds its fallback from that answer.
 */
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include "lib/data_dir.hpp"
#include "platform/windows/wide_text.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

using test::ScopedEnvW;

TEST(EnvTextWindows, ReadsUtf16ValuesAsUtf8AndRefusesBrokenOnes) {
    const std::wstring long_value(1000, L'x');  // longer than the first read buffer
    struct Row {
        const char* why;
        const wchar_t* value;  // null: not set
        // std::nullopt: env_text answers nothing, both for an unset variable and for a value that
        // is not valid UTF-16.
        std::optional<std::string> expected;
    } rows[] = {
        {"plain ASCII", L"C:\\Users\\me", "C:\\Users\\me"},
        {"set but empty is still set", L"", ""},
        {"Cyrillic becomes two-byte UTF-8", L"C:\\Users\\\u0418\u0433\u0440\u043e\u043a",
         "C:\\Users\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA"},
        {"a surrogate pair is one four-byte character", L"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z"},
        {"an unpaired high surrogate is not Unicode", L"C:\\x\xD800", std::nullopt},
        {"an unpaired low surrogate is not Unicode", L"\xDC00", std::nullopt},
        {"surrogates in the wrong order are not Unicode", L"\xDE00\xD83D", std::nullopt},
        {"a long value is read whole", long_value.c_str(), std::string(1000, 'x')},
        {"not set", nullptr, std::nullopt},
    };
    for (const auto& row : rows) {
        ScopedEnvW env(L"QUARN_TEST_VALUE", row.value);
        EXPECT_EQ(env_text("QUARN_TEST_VALUE"), row.expected) << row.why;
    }
}

TEST(WideText, WidensUtf8AndRepairsBadBytes) {
    // U+0418's two bytes D0 98 become one wide character, and the emoji's four bytes F0 9F 98 80
    // become the surrogate pair D83D DE00.
    EXPECT_EQ(win::widen("\xD0\x98 \xF0\x9F\x98\x80"), std::wstring(L"\u0418 \xD83D\xDE00"));
    // 0xFF cannot start a UTF-8 character, so widen puts U+FFFD in its place instead of failing;
    // narrow_lossy turns a lone surrogate into EF BF BD, the UTF-8 of U+FFFD.
    EXPECT_EQ(win::widen("a\xFF" "b"), std::wstring(L"a\uFFFD" L"b"));
    EXPECT_EQ(win::narrow_lossy(L"a\xD800" L"b"), "a\xEF\xBF\xBD" "b");
}

TEST(KnownFoldersWindows, ProfileFolderIsTheUsersProfile) {
    auto profile = user_profile_folder();
    ASSERT_TRUE(profile.has_value());
    EXPECT_TRUE(profile->is_absolute()) << profile->string();
    EXPECT_TRUE(std::filesystem::is_directory(*profile)) << profile->string();
    // The system keeps the same folder in USERPROFILE; the known folder is asked independently of it.
    wchar_t expected[MAX_PATH];
    // When the value fits, the answer is its length without the terminator, so it cuts the exact
    // text; 0 means unset.
    DWORD length = GetEnvironmentVariableW(L"USERPROFILE", expected, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(profile->native(), std::wstring(expected, length));
}

TEST(KnownFoldersWindows, ExecutableFolderHoldsThisProgram) {
    auto folder = executable_folder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->is_absolute());
    // The test program's own file name, so this holds only when run as that executable.
    EXPECT_TRUE(std::filesystem::exists(*folder / "quarn_windows_platform_tests.exe")) << folder->string();
}

TEST(DataDirWindows, FollowsAppdataThenTheProfileKnownFolder) {
    auto profile = user_profile_folder();
    ASSERT_TRUE(profile.has_value());
    const std::wstring from_profile = (*profile / L".quarn_launcher").native();
    struct Row {
        const char* why;
        const wchar_t* appdata;
        std::wstring expected;
    } rows[] = {
        {"APPDATA joined", L"C:\\Users\\me\\AppData\\Roaming", L"C:\\Users\\me\\AppData\\Roaming\\.quarn_launcher"},
        {"a trailing backslash is not doubled", L"C:\\Users\\me\\AppData\\Roaming\\",
         L"C:\\Users\\me\\AppData\\Roaming\\.quarn_launcher"},
        {"non-ASCII folder names survive", L"D:\\\u0418\u0433\u0440\u043e\u043a",
         L"D:\\\u0418\u0433\u0440\u043e\u043a\\.quarn_launcher"},
        {"empty APPDATA gives the relative folder", L"", L".quarn_launcher"},
        {"no APPDATA: the profile folder", nullptr, from_profile},
        {"APPDATA that is not Unicode: the profile folder", L"C:\\bad\xD800", from_profile},
    };
    // Empty APPDATA is joined as it stands, while an unset or non-Unicode one falls back to the
    // profile folder.
    for (const auto& row : rows) {
        ScopedEnvW env(L"APPDATA", row.appdata);
        EXPECT_EQ(launcher_data_dir().native(), row.expected) << row.why;
    }
}

}  // namespace
}  // namespace quarn
