#include "lib/path_rules.hpp"

#include <gtest/gtest.h>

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
        {data + "\\.\\temp\\pack.zip", true},
        // not below it
        {data, false},
        {data + "\\", false},
        {data + "\\temp\\..\\..\\evil.exe", false},
        {"D:\\Users\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA\\AppData\\Roaming\\.quarn_launcher\\temp\\x.zip", false},
        {"C:\\Users\\Other\\AppData\\Roaming\\.quarn_launcher\\temp\\x.zip", false},
        {"temp\\pack.zip", false},
        {"\\\\server\\share\\.quarn_launcher\\temp\\x.zip", false},
        {data + "_other\\temp\\x.zip", false},
    };
    for (const auto& row : rows) EXPECT_EQ(data_path_from_page(row.text).has_value(), row.inside) << row.text;
}

}  // namespace
}  // namespace quarn
