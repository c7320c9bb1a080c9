#include <gtest/gtest.h>

#include "ipc_client.hpp"
#include "loopback_server.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

using test::IpcClient;

TEST(Ipc, AnswersTheVersionWhateverThePayload) {
    IpcClient ipc;
    EXPECT_EQ(ipc.call("get_launcher_version", nlohmann::json::object()), (nlohmann::json{{"id", 1}, {"ok", "0.2.0"}}));
    EXPECT_EQ(ipc.call("get_launcher_version", {{"junk", 1}})["ok"], "0.2.0");
    EXPECT_EQ(ipc.call("get_launcher_version", nlohmann::json::array())["ok"], "0.2.0");
    EXPECT_EQ(ipc.wait_answer(ipc.send_raw("get_launcher_version", "AAEC"))["ok"], "0.2.0");
}

TEST(Ipc, RejectsNamesOutsideTheTable) {
    IpcClient ipc;
    EXPECT_EQ(ipc.call("Get_launcher_version")["err"], "Command Get_launcher_version not found");
    EXPECT_EQ(ipc.call("get_launcher_version ")["err"], "Command get_launcher_version  not found");
}

TEST(Ipc, AnswersTheDataFolderFromAppdata) {
    test::TempDir dir;
    IpcClient ipc({{"APPDATA", dir.path().string()}});
    EXPECT_EQ(ipc.call("get_launcher_dir")["ok"], (dir.path() / ".quarn_launcher").string());
}

// The argument rules as the page meets them, on commands of every kind, before any body runs.
TEST(Ipc, RejectsBadArgumentsWithTheReadersTexts) {
    test::TempDir dir;
    IpcClient ipc({{"APPDATA", dir.path().string()}});
    struct Row {
        const char* cmd;
        nlohmann::json args;
        const char* error;
    } rows[] = {
        {"get_instance_info", nlohmann::json::object(),
         "invalid args `instanceId` for command `get_instance_info`: command get_instance_info missing required key instanceId"},
        {"get_instance_info", {{"instanceId", 5}},
         "invalid args `instanceId` for command `get_instance_info`: invalid type: integer `5`, expected a string"},
        {"get_instance_info", {{"instanceId", nullptr}},
         "invalid args `instanceId` for command `get_instance_info`: invalid type: null, expected a string"},
        {"get_instance_info", "pack",
         "invalid args `instanceId` for command `get_instance_info`: command get_instance_info missing required key instanceId"},
        {"backup_selected", {{"instanceId", "p"}, {"items", {"a", 1}}},
         "invalid args `items` for command `backup_selected`: invalid type: integer `1`, expected a string"},
        {"save_settings", {{"settings", {{"nickname", "P"}, {"minMemory", 4294967296}}}},
         "invalid args `settings` for command `save_settings`: invalid value: integer `4294967296`, expected u32"},
        // Asynchronous commands answer their argument errors from their task.
        {"extract_zip", {{"instanceId", "p"}},
         "invalid args `zipPath` for command `extract_zip`: command extract_zip missing required key zipPath"},
        {"launch_minecraft", {{"params", nlohmann::json::object()}},
         "invalid args `params` for command `launch_minecraft`: missing field `instanceId`"},
        {"upload_cape", {{"accessToken", "t"}, {"uuid", "u"}, {"fileBytes", {0, 256}}},
         "invalid args `fileBytes` for command `upload_cape`: invalid value: integer `256`, expected u8"},
    };
    for (const auto& row : rows) EXPECT_EQ(ipc.call(row.cmd, row.args)["err"], row.error) << row.cmd;
    EXPECT_EQ(ipc.wait_answer(ipc.send_raw("get_instance_info", "AAEC"))["err"],
              "invalid args `instanceId` for command `get_instance_info`: command get_instance_info expected a value for "
              "key instanceId but the IPC call used a bytes payload");
    EXPECT_EQ(ipc.call("load_settings", {{"unrelated", true}})["ok"]["nickname"], "Player");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".quarn_launcher" / "settings.json"));
}

// A request of the wrong shape is answered with an error line; the host serves the next one.
TEST(Ipc, MalformedRequestsAreAnsweredAndTheHostGoesOn) {
    IpcClient ipc;
    struct Row {
        const char* line;
        nlohmann::json answer;
    } rows[] = {
        {R"({"id":101,"cmd":5})", {{"id", 101}, {"err", "request field `cmd` must be a string"}}},
        {R"({"id":102,"cmd":null,"args":{}})", {{"id", 102}, {"err", "request field `cmd` must be a string"}}},
        {R"({"id":103,"cmd":["get_launcher_version"]})", {{"id", 103}, {"err", "request field `cmd` must be a string"}}},
        {R"({"id":104,"exit":1})", {{"id", 104}, {"err", "request field `exit` must be a boolean"}}},
        {R"({"id":105,"exit":false})", {{"id", 105}, {"err", "Command  not found"}}},
        {R"({"cmd":{}})", {{"id", nullptr}, {"err", "request field `cmd` must be a string"}}},
        {R"([1,2])", {{"error", "not a JSON object"}}},
        {R"({"id":106,)", {{"error", "not a JSON object"}}},
    };
    for (const auto& row : rows) {
        const std::size_t seen = ipc.lines().size();
        ipc.send_line(row.line);
        // the next request's answer shows the host is still there, and that the row's line came first
        EXPECT_EQ(ipc.call("get_launcher_version")["ok"], "0.2.0") << row.line;
        ASSERT_EQ(ipc.lines().size(), seen + 2) << row.line;
        EXPECT_EQ(ipc.lines()[seen], row.answer) << row.line;
    }
}

// A request line the reader cannot take (nested beyond its limit) gets an error line; the host goes on.
TEST(Ipc, ALineNestedTooDeepIsAnErrorLine) {
    IpcClient ipc;
    ipc.send_line(R"({"id":1,"cmd":"get_launcher_version","args":)" + test::deeply_nested_json() + "}");
    EXPECT_EQ(ipc.call("get_launcher_version")["ok"], "0.2.0");
    EXPECT_EQ(ipc.lines().front(), (nlohmann::json{{"error", "not a JSON object"}}));
}

TEST(Ipc, ExitsWhenInputClosesOrOnRequest) {
    {
        IpcClient ipc;
        ipc.call("get_launcher_version");
        ipc.close_input();
        EXPECT_EQ(ipc.wait_exit(), 0);
    }
    {
        IpcClient ipc;
        ipc.send_line(R"({"exit":true})");
        EXPECT_EQ(ipc.wait_exit(), 0);
    }
}

}  // namespace
}  // namespace quarn
