#include <gtest/gtest.h>

#include "ipc_client.hpp"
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
