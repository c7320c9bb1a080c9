/*
 * Drives the IPC host through IpcClient: each request is one JSON line carrying an id, and the
 * matching answer line holds that id with either ok or err. The tests pin the exact answer texts
 * for good calls, unknown names, bad arguments, malformed lines and over-deep nesting. They also
 * check that after a bad line the host still answers the next request in order, and that it exits
 * with status 0 on closed input or an exit request.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc_client.hpp"
#include "loopback_server.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

using test::IpcClient;

TEST(Ipc, AnswersTheVersionWhateverThePayload) {
    IpcClient ipc;
    // As the client's first call this one carries id 1, so the whole answer can be compared; later
    // calls check only ok.
    EXPECT_EQ(ipc.call("get_launcher_version", nlohmann::json::object()), (nlohmann::json{{"id", 1}, {"ok", "0.2.0"}}));
    EXPECT_EQ(ipc.call("get_launcher_version", {{"junk", 1}})["ok"], "0.2.0");
    EXPECT_EQ(ipc.call("get_launcher_version", nlohmann::json::array())["ok"], "0.2.0");
    // send_raw sends a bytes payload in place of JSON arguments, and the version command answers
    // it all the same.
    EXPECT_EQ(ipc.wait_answer(ipc.send_raw("get_launcher_version", "AAEC"))["ok"], "0.2.0");
}

TEST(Ipc, RejectsNamesOutsideTheTable) {
    IpcClient ipc;
    // Names match exactly. The error quotes the name unchanged, which is why the trailing space
    // shows up as a double space.
    EXPECT_EQ(ipc.call("Get_launcher_version")["err"], "Command Get_launcher_version not found");
    EXPECT_EQ(ipc.call("get_launcher_version ")["err"], "Command get_launcher_version  not found");
}

TEST(Ipc, AnswersTheDataFolderFromAppdata) {
    test::TempDir dir;
    // The child's APPDATA decides the data folder, which is .quarn_launcher inside it.
    IpcClient ipc({{"APPDATA", dir.path().string()}});
    EXPECT_EQ(ipc.call("get_launcher_dir")["ok"], (dir.path() / ".quarn_launcher").string());
}

// The argument rules as the page meets them, on commands of every kind, before any body runs.
TEST(Ipc, RejectsBadArgumentsWithTheReadersTexts) {
    test::TempDir dir;
    IpcClient ipc({{"APPDATA", dir.path().string()}});
    // Each error text names the argument and the command, then gives the reader's own text. A
    // non-object args is treated as a missing key, and 4294967296 is one above the largest u32.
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
    // A bytes payload cannot supply a named key, so this gets a text of its own.
    EXPECT_EQ(ipc.wait_answer(ipc.send_raw("get_instance_info", "AAEC"))["err"],
              "invalid args `instanceId` for command `get_instance_info`: command get_instance_info expected a value for "
              "key instanceId but the IPC call used a bytes payload");
    // Unknown keys are ignored. load_settings answers defaults such as nickname Player, and the
    // next line checks that it writes no settings file.
    EXPECT_EQ(ipc.call("load_settings", {{"unrelated", true}})["ok"]["nickname"], "Player");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".quarn_launcher" / "settings.json"));
}

// A request of the wrong shape is answered with an error line; the host serves the next one.
TEST(Ipc, MalformedRequestsAreAnsweredAndTheHostGoesOn) {
    IpcClient ipc;
    // A line with id but a bad field is answered under its id, or with a null id when the id is
    // missing. A line that is not a JSON object gets only an error field. exit:false with no cmd
    // is treated as an empty command name.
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
        // The bad line is sent without waiting for its answer; the valid call that follows must be
        // answered after it.
        ipc.send_line(row.line);
        // the next request's answer shows the host is still there, and that the row's line came first
        EXPECT_EQ(ipc.call("get_launcher_version")["ok"], "0.2.0") << row.line;
        // Exactly two new lines must appear, one for the bad line and one for the call. One more
        // or one fewer would show a reply duplicated or dropped.
        ASSERT_EQ(ipc.lines().size(), seen + 2) << row.line;
        EXPECT_EQ(ipc.lines()[seen], row.answer) << row.line;
    }
}

// The arguments are read on their own, as the window's bridge reads them: nesting beyond the reader's limit is
// the request's error, answered under its id, and the host goes on. The limit counts from the arguments, not
// from the request around them.
TEST(Ipc, ArgumentsNestedTooDeepAreTheRequestsErrorUnderItsId) {
    test::TempDir dir;
    IpcClient ipc({{"APPDATA", dir.path().string()}});
    // Only the depth of the arguments counts: the rows put the limit between 128 and 129 levels.
    const std::string too_deep = "invalid args `instanceId` for command `get_instance_info`: recursion limit exceeded at line 1 column 129";
    const std::string missing = "invalid args `instanceId` for command `get_instance_info`: command get_instance_info missing required key instanceId";
    struct Row {
        std::size_t levels;
        const char* cmd;
        nlohmann::json answer;  // without the id
    } rows[] = {
        {127, "get_instance_info", {{"err", missing}}},
        {128, "get_instance_info", {{"err", missing}}},
        {129, "get_instance_info", {{"err", too_deep}}},
        {100000, "get_instance_info", {{"err", too_deep}}},
        // a command that reads no argument answers whatever they are
        {100000, "get_launcher_version", {{"ok", "0.2.0"}}},
    };
    // The test picks ids itself from 1001 on, so each answer can be matched against its own row.
    int id = 1000;
    for (const auto& row : rows) {
        const std::size_t seen = ipc.lines().size();
        // Doubled braces are literal braces for fmt. The arguments sit one level deeper inside the
        // request, which, per the rows, does not count toward the limit.
        ipc.send_line(fmt::format(R"({{"id":{},"cmd":"{}", "args" : {}}})", ++id, row.cmd,
                                  test::deeply_nested_json(row.levels)));
        EXPECT_EQ(ipc.call("get_launcher_version")["ok"], "0.2.0") << row.levels;
        ASSERT_EQ(ipc.lines().size(), seen + 2) << row.levels;
        auto expected = row.answer;
        expected["id"] = id;
        EXPECT_EQ(ipc.lines()[seen], expected) << row.levels;
    }
}

// Each client lives in its own scope, so the first host is gone before the second starts. Both the
// closed input and the exit:true line must end the host with status 0.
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
