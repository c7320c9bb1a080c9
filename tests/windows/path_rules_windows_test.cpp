#include "lib/path_rules.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "commands/backups.hpp"
#include "commands/instances.hpp"
#include "commands/launch_command.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/wide_text.hpp"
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

// The system's short (8.3) name of an existing entry, as UTF-8.
std::string short_name_of(const std::filesystem::path& path) {
    std::wstring out(MAX_PATH, L'\0');
    out.resize(GetShortPathNameW(path.c_str(), out.data(), MAX_PATH));
    return win::narrow_lossy(std::filesystem::path(out).filename().native());
}

// A short name opens the entry it belongs to, so an id or item written as another entry's short name would act
// on that entry's files (delete_instance("QUAR~5K3") removed quarn-valley). The commands refuse such names
// before they touch anything; the long name in any letter case, and a name that opens nothing, pass.
TEST(PathRulesWindows, ShortNamesOfOtherEntriesAreRefused) {
    test::TempFolder root;
    test::ScopedEnvW appdata(L"APPDATA", root.path().c_str());
    const auto data = root.path() / L".quarn_launcher";
    const auto game = data / L"instances" / L"quarn-valley" / L"minecraft";
    // The last: quarn-valley's backup is current, which its launch would end.
    const auto kept = {game / L"resourcepacks-old" / L"pack.txt", data / L"backups" / L"quarn-valley" / L"options.txt",
                       data / L"backups" / L"gone-from-instances" / L"options.txt",
                       data / L"backups-current" / L"quarn-valley"};
    for (const auto& file : kept) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "kept";
    }
    const std::string valley = short_name_of(data / L"instances" / L"quarn-valley");
    const std::string backup = short_name_of(data / L"backups" / L"gone-from-instances");
    const std::string item = short_name_of(game / L"resourcepacks-old");
    for (const auto& name : {valley, backup, item})
        ASSERT_NE(name.find('~'), std::string::npos) << "the system reported no short name: " << name;

    auto refusal = [](const auto& result) { return result ? std::string("done") : result.error().text; };
    EXPECT_EQ(refusal(delete_instance(valley)), "invalid instance id: " + valley);
    EXPECT_EQ(refusal(backup_instance(valley)), "invalid instance id: " + valley);
    EXPECT_EQ(refusal(restore_backup(backup)), "invalid instance id: " + backup);
    EXPECT_EQ(refusal(backup_selected("quarn-valley", {item})), "invalid item name: " + item);
    LaunchParams launch;
    launch.instance_id = valley;
    // Refused before anything is read, so no shell is needed.
    EXPECT_EQ(refusal(launch_minecraft(nullptr, launch)), "Instance not installed");
    for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;

    for (const char* id : {"quarn-valley", "QUARN-VALLEY", "fresh-pack"}) EXPECT_TRUE(check_instance_id(id)) << id;
    for (const char* name : {"resourcepacks-old", "Resourcepacks-Old"}) EXPECT_TRUE(check_item_name(name, game)) << name;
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
