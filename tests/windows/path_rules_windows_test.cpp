#include "lib/path_rules.hpp"

#include <gtest/gtest.h>

#include "platform/windows/long_path.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

// Windows compares names without regard to letter case (Cyrillic included) and reads both separators.
TEST(PathRulesWindows, InsideTheDataFolderAsWindowsComparesNames) {
    test::ScopedEnvW appdata(L"APPDATA", L"C:\\Users\\\u0418\u0433\u0440\u043e\u043a\\AppData\\Roaming");
    const std::string data = "C:\\Users\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA\\AppData\\Roaming\\.quarn_launcher";
    struct Row {
        std::string text;
        bool inside;
    } rows[] = {
        {data + "\\temp\\pack.zip", true},
        // the same folder in other letter cases, the Cyrillic user name too
        {"c:\\users\\\xD0\xB8\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA\\APPDATA\\roaming\\.QUARN_LAUNCHER\\temp\\pack.zip", true},
        {data + "/temp/pack.zip", true},
        // written with `/` throughout, or in the long-path form
        {"C:/Users/\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA/AppData/Roaming/.quarn_launcher/temp/pack.zip", true},
        {"\\\\?\\" + data + "\\temp\\pack.zip", true},
        {"\\\\?\\c:\\USERS\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA\\AppData\\Roaming\\.quarn_launcher\\temp\\x.zip", true},
        {data + "\\.\\temp\\pack.zip", true},
        // not below it
        {data, false},
        {data + "\\", false},
        {data + "\\temp\\..\\..\\evil.exe", false},
        {"D:\\Users\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA\\AppData\\Roaming\\.quarn_launcher\\temp\\x.zip", false},
        {"C:\\Users\\Other\\AppData\\Roaming\\.quarn_launcher\\temp\\x.zip", false},
        {"temp\\pack.zip", false},
        {"\\\\server\\share\\.quarn_launcher\\temp\\x.zip", false},
        {"\\\\?\\UNC\\server\\share\\.quarn_launcher\\temp\\x.zip", false},
        {"\\\\.\\" + data + "\\temp\\pack.zip", false},  // a device path is not the folder
        {data + "_other\\temp\\x.zip", false},
    };
    for (const auto& row : rows) EXPECT_EQ(data_path_from_page(row.text).has_value(), row.inside) << row.text;
}

// A default Windows refuses MAX_PATH characters or more without the prefix, which then reads nothing itself.
TEST(PathRulesWindows, LongPathsGetThePrefixWrittenOutAsTheSystemReadsThem) {
    const std::wstring deep = L"C:\\data\\" + std::wstring(250, L'a');
    struct Row {
        const char* why;
        std::wstring given, expected;
    } rows[] = {
        {"short", L"C:\\data\\x.txt", L"C:\\data\\x.txt"},
        {"long", deep + L"\\x.txt", L"\\\\?\\" + deep + L"\\x.txt"},
        {"long, with / and . and ..", L"C:/data/" + std::wstring(250, L'a') + L"/./b/../x.txt",
         L"\\\\?\\" + deep + L"\\x.txt"},
        {"long on a share", L"\\\\host\\share\\" + std::wstring(250, L'a'),
         L"\\\\?\\UNC\\host\\share\\" + std::wstring(250, L'a')},
        {"already prefixed", L"\\\\?\\" + deep, L"\\\\?\\" + deep},
        {"relative: left to the system", std::wstring(300, L'r'), std::wstring(300, L'r')},
    };
    for (const auto& row : rows) EXPECT_EQ(win::long_path(row.given), row.expected) << row.why;
}

}  // namespace
}  // namespace quarn
