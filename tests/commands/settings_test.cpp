/*
 * Tests how launcher settings are stored in settings.json in the data folder, and the IPC commands
 * that save and load them. load_settings answers the default record for a missing, unreadable or
 * malformed file and never writes. save_settings creates the folder if needed, writes the keys in
 * a fixed order with two-space indentation through a temporary file that is renamed into place,
 * and stores tokens in a protected form. The IPC tests check the exact argument-error texts and
 * the key order of the answer.
 */
#include "commands/settings.hpp"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "data_env.hpp"
#include "ipc_client.hpp"

namespace quarn {

// Found by argument-dependent lookup in namespace quarn, so gtest prints a failing
// LauncherSettings as its JSON text.
void PrintTo(const LauncherSettings& s, std::ostream* os) { *os << to_json_text(to_json_value(s)); }

namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The exact bytes of a saved default record: ten keys in declaration order, two-space indentation,
// and no trailing newline.
constexpr const char* kDefaultFile =
    "{\n"
    "  \"nickname\": \"Player\",\n"
    "  \"minMemory\": 1024,\n"
    "  \"maxMemory\": 4096,\n"
    "  \"showConsole\": false,\n"
    "  \"launchArgs\": \"\",\n"
    "  \"accessToken\": \"\",\n"
    "  \"clientToken\": \"\",\n"
    "  \"accountId\": \"\",\n"
    "  \"accountName\": \"\"\n"
    "}";

TEST(Settings, FirstStartAnswersTheDefaultAndSavesItByteForByte) {
    test::DataEnv env;
    EXPECT_EQ(*load_settings(), LauncherSettings{});
    // A load that finds no file leaves the data folder uncreated.
    EXPECT_FALSE(fs::exists(env.data()));  // loading creates nothing

    ASSERT_TRUE(save_settings(LauncherSettings{}).has_value());  // creates the missing data folder
    EXPECT_EQ(read_file(env.data() / "settings.json"), kDefaultFile);
    EXPECT_EQ(*load_settings(), LauncherSettings{});
    // nothing but the file is left in the folder: the temporary file was renamed
    EXPECT_EQ(std::distance(fs::directory_iterator(env.data()), fs::directory_iterator()), 1);
}

TEST(Settings, WritesTextsEscapedOnlyWhereJsonNeedsIt) {
    test::DataEnv env;
    LauncherSettings s;
    s.nickname = "Игрок \"q\" a\\b/c\x7f";
    s.launch_args = std::string("\b\t\n\f\r\x01\x1f", 7);
    s.min_memory = 0;
    s.max_memory = 4294967295u;
    s.show_console = true;
    s.account_id = "id";
    s.account_name = "Name";
    ASSERT_TRUE(save_settings(s).has_value());
    EXPECT_EQ(read_file(env.data() / "settings.json"),
              "{\n"
              "  \"nickname\": \"Игрок \\\"q\\\" a\\\\b/c\x7f\",\n"
              "  \"minMemory\": 0,\n"
              "  \"maxMemory\": 4294967295,\n"
              "  \"showConsole\": true,\n"
              "  \"launchArgs\": \"\\b\\t\\n\\f\\r\\u0001\\u001f\",\n"
              "  \"accessToken\": \"\",\n"
              "  \"clientToken\": \"\",\n"
              "  \"accountId\": \"id\",\n"
              "  \"accountName\": \"Name\"\n"
              "}");
    // The escaped text reads back to the identical record.
    EXPECT_EQ(*load_settings(), s);
}

// Each row is written and then loaded. A row is either accepted, with missing keys defaulted, or
// rejected, in which case the whole default record loads.
TEST(Settings, LoadTakesOnlyAWellFormedRecord) {
    test::DataEnv env;
    LauncherSettings min2048;
    min2048.min_memory = 2048;
    LauncherSettings array_form;
    array_form.nickname = "Steve";
    // The array form maps values by position in key order, so ["Steve", 2048] sets nickname and
    // minMemory.
    array_form.min_memory = 2048;
    const LauncherSettings defaults;

    struct Row {
        const char* why;
        std::string text;
        LauncherSettings expected;
    };
    const Row rows[] = {
        {"missing keys take the default", R"({"minMemory": 2048})", min2048},
        {"array form in key order", R"(["Steve", 2048])", array_form},
        {"empty array", "[]", defaults},
        {"unknown keys skipped at any depth", R"({"x": {"y": [1, {"z": null}]}, "minMemory": 2048, "x": 1})", min2048},
        {"white space around the value", " \t\r\n{\"minMemory\": 2048}\n ", min2048},
        // every rejection loads the default record as a whole
        {"repeated key", R"({"minMemory": 2048, "minMemory": 2048})", defaults},
        {"fraction", R"({"minMemory": 2048, "maxMemory": 1024.0})", defaults},
        {"exponent", R"({"minMemory": 2048, "maxMemory": 1e3})", defaults},
        {"negative", R"({"minMemory": 2048, "maxMemory": -1})", defaults},
        {"above u32", R"({"minMemory": 2048, "maxMemory": 4294967296})", defaults},
        {"above u64", R"({"minMemory": 2048, "maxMemory": 123456789012345678901234567890})", defaults},
        {"text for a number", R"({"minMemory": "2048"})", defaults},
        {"null", R"({"minMemory": 2048, "nickname": null})", defaults},
        {"number for a text", R"({"minMemory": 2048, "accountName": 5})", defaults},
        {"array too long", R"(["a", 1, 2, false, "", "", "", "", "", "extra"])", defaults},
        {"byte-order mark", "\xEF\xBB\xBF{\"minMemory\": 2048}", defaults},
        {"second value", R"({"minMemory": 2048} {})", defaults},
        {"not valid UTF-8", "{\"nickname\": \"\xFF\", \"minMemory\": 2048}", defaults},
        {"not an object", R"("text")", defaults},
        {"syntax error", R"({"minMemory": 2048,})", defaults},
        {"too deep", R"({"minMemory": 2048, "x": )" + std::string(128, '[') + std::string(128, ']') + "}", defaults},
    };
    for (const auto& row : rows) {
        write_file(env.data() / "settings.json", row.text);
        EXPECT_EQ(*load_settings(), row.expected) << row.why;
        // Even a rejected file keeps its exact bytes; loading never repairs it.
        EXPECT_EQ(read_file(env.data() / "settings.json"), row.text) << row.why;  // never rewritten by a load
    }
    // One object plus 127 arrays is 128 levels and loads, while the "too deep" row has 129 levels
    // and is rejected.
    write_file(env.data() / "settings.json",
               R"({"minMemory": 2048, "x": )" + std::string(127, '[') + std::string(127, ']') + "}");
    EXPECT_EQ(*load_settings(), min2048) << "128 levels, the object included, are allowed";

    fs::remove(env.data() / "settings.json");
    // A directory where the file should be loads as the default record rather than failing.
    fs::create_directories(env.data() / "settings.json");
    EXPECT_EQ(*load_settings(), defaults) << "a folder in place of the file";
}

// Loading ignores the unknown "extra" key, so the next save omits it and writes nickname,
// minMemory and accountName in declaration order.
TEST(Settings, NextSaveDropsUnknownKeysAndRestoresTheOrder) {
    test::DataEnv env;
    write_file(env.data() / "settings.json", R"({"accountName":"N","extra":[1],"nickname":"A","minMemory":1})");
    auto loaded = *load_settings();
    ASSERT_TRUE(save_settings(loaded).has_value());
    std::string file = read_file(env.data() / "settings.json");
    EXPECT_EQ(file.find("extra"), std::string::npos);
    EXPECT_LT(file.find("\"nickname\": \"A\""), file.find("\"minMemory\": 1,"));
    EXPECT_LT(file.find("\"minMemory\": 1,"), file.find("\"accountName\": \"N\"\n}"));
}

// Tokens are saved with a "protected:" prefix instead of their text, and load back to the original
// values.
TEST(Settings, TokensAreNeverStoredInTheClear) {
    test::DataEnv env;
    LauncherSettings s;
    s.access_token = "access-0123456789abcdef";
    s.client_token = "client-fedcba9876543210";
    s.account_name = "Name";
    ASSERT_TRUE(save_settings(s).has_value());
    std::string file = read_file(env.data() / "settings.json");
    EXPECT_EQ(file.find("access-0123456789abcdef"), std::string::npos);
    EXPECT_EQ(file.find("client-fedcba9876543210"), std::string::npos);
    EXPECT_NE(file.find("\"accessToken\": \"protected:"), std::string::npos);
    EXPECT_EQ(*load_settings(), s);

    // the same file under another user's key reads as signed out, the rest intact
    fs::remove_all(env.dir.path() / "config");
    auto moved = *load_settings();
    EXPECT_EQ(moved.access_token, "");
    EXPECT_EQ(moved.client_token, "");
    EXPECT_EQ(moved.account_name, "Name");
}

// A token without the protected prefix is taken as plain text on load, and is protected when the
// record is next saved.
TEST(Settings, PlainTokensFromAnOlderFileAreProtectedAtTheNextSave) {
    test::DataEnv env;
    write_file(env.data() / "settings.json", R"({"accessToken": "plain-access", "clientToken": ""})");
    auto loaded = *load_settings();
    EXPECT_EQ(loaded.access_token, "plain-access");
    ASSERT_TRUE(save_settings(loaded).has_value());
    std::string file = read_file(env.data() / "settings.json");
    EXPECT_EQ(file.find("plain-access"), std::string::npos);
    // An empty token is saved as an empty string, not in protected form.
    EXPECT_NE(file.find("\"clientToken\": \"\",\n"), std::string::npos);
    EXPECT_EQ(load_settings()->access_token, "plain-access");
}

// RLIMIT_FSIZE is lowered to 64 bytes for the write. SIGXFSZ is ignored so that the oversized
// write fails with an error instead of killing the test process. Both are restored before any
// assertion, so a failure cannot leave them in place.
TEST(Settings, ASaveThatFailsHalfWayLeavesThePreviousFile) {
    test::DataEnv env;
    ASSERT_TRUE(save_settings(LauncherSettings{}).has_value());

    // The file system refuses writes past 64 bytes: the new text is cut off part way through.
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    LauncherSettings s;
    // 500 characters guarantee that the new text passes the 64-byte limit.
    s.nickname = std::string(500, 'x');
    auto result = save_settings(s);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(result.has_value());
    // The error text is the system's message for EFBIG.
    EXPECT_EQ(result.error().text, "File too large");
    EXPECT_EQ(read_file(env.data() / "settings.json"), kDefaultFile);
    // The failed save removed its temporary file, so only the previous settings.json remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(env.data()), fs::directory_iterator()), 1);
}

// Invalid settings sent over IPC produce fixed error texts. The argument name and the command name
// are always prefixed to the message.
TEST(Settings, PageViewOfArgumentErrors) {
    test::DataEnv env;
    test::IpcClient ipc(env.ipc_env());
    const std::pair<nlohmann::json, const char*> rows[] = {
        {"text", "invalid type: string \"text\", expected struct LauncherSettings"},
        {5, "invalid type: integer `5`, expected struct LauncherSettings"},
        {nullptr, "invalid type: null, expected struct LauncherSettings"},
        {{{"minMemory", 4294967296}}, "invalid value: integer `4294967296`, expected u32"},
        {{{"showConsole", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
        // several bad values: the first key in byte order is named, not the first declared one
        {{{"showConsole", "x"}, {"accessToken", 5}}, "invalid type: integer `5`, expected a string"},
        {nlohmann::json::parse(R"({"maxMemory": 99999999999999999999999})"),
         "invalid type: floating point `100000000000000000000000.0`, expected u32"},
        {nlohmann::json::array({"a", 1, 2, false, "", "", "", "", "", ""}),
         "invalid length 10, expected fewer elements in array"},
    };
    for (const auto& [value, message] : rows)
        EXPECT_EQ(ipc.call("save_settings", {{"settings", value}})["err"],
                  std::string("invalid args `settings` for command `save_settings`: ") + message);
    EXPECT_EQ(ipc.call("save_settings")["err"],
              "invalid args `settings` for command `save_settings`: command save_settings missing required key settings");
    // None of the rejected calls wrote a file.
    EXPECT_FALSE(fs::exists(env.data() / "settings.json"));

    EXPECT_EQ(ipc.call("save_settings", {{"settings", {{"nickname", "Alex"}, {"accessToken", "t"}}}})["ok"], nullptr);
    // Extra arguments are ignored, and the answer carries the token as plain text, not in its
    // stored protected form.
    EXPECT_EQ(ipc.call("load_settings", {{"unrelated", 1}})["ok"],
              (nlohmann::json{{"nickname", "Alex"}, {"minMemory", 1024}, {"maxMemory", 4096}, {"showConsole", false},
                              {"launchArgs", ""}, {"accessToken", "t"}, {"clientToken", ""}, {"accountId", ""},
                              {"accountName", ""}}));
    // the answer keeps the file's key order
    EXPECT_EQ(to_json_text(to_json_value(LauncherSettings{})),
              R"({"nickname":"Player","minMemory":1024,"maxMemory":4096,"showConsole":false,"launchArgs":"",)"
              R"("accessToken":"","clientToken":"","accountId":"","accountName":""})");
}

}  // namespace
}  // namespace quarn
