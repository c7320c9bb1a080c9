// The opener commands, seen as the page sees them.
#include <gtest/gtest.h>

#include "page_commands.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::PageCommands;

TEST_F(PageCommands, OpenersGetOnlyWhatTheRulesAllow) {
    for (const char* url : {"HTTPS://example.org", "ftp://example.org", "mailto:a@b", "file:///etc", "", "http:/"})
        EXPECT_EQ(ipc.call("open_external", {{"url", url}})["ok"], nullptr) << url;
    EXPECT_EQ(ipc.call("open_external", {{"url", "http://"}})["ok"], nullptr);
    EXPECT_EQ(ipc.call("open_external", {{"url", "https://quarn.example/a?b"}})["ok"], nullptr);

    // An instance without its minecraft folder answers ok but opens nothing.
    EXPECT_EQ(ipc.call("open_instance_folder", {{"instanceId", "pack"}})["ok"], nullptr);  // not installed
    fs::create_directories(instance / "minecraft");
    // Once the minecraft folder exists, the shown folder is the instance folder itself, as the
    // events below record.
    EXPECT_EQ(ipc.call("open_instance_folder", {{"instanceId", "pack"}})["ok"], nullptr);
    EXPECT_EQ(ipc.call("open_instance_folder", {{"instanceId", "a/b"}})["err"], "invalid instance id: a/b");

    // Removing the data folder shows that open_launcher_folder recreates it before showing it.
    fs::remove_all(env.data());
    EXPECT_EQ(ipc.call("open_launcher_folder")["ok"], nullptr);
    EXPECT_TRUE(fs::is_directory(env.data()));  // made on the way

    // Exactly four opener events, in call order, prove that every other call opened nothing.
    EXPECT_EQ(ipc.events("opener"),
              (std::vector<json>{{{"action", "open_url"}, {"target", "http://"}},
                                 {{"action", "open_url"}, {"target", "https://quarn.example/a?b"}},
                                 {{"action", "show_folder"}, {"target", instance.string()}},
                                 {{"action", "show_folder"}, {"target", env.data().string()}}}));
}

}  // namespace
}  // namespace quarn
