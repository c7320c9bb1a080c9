/*
 * Checks the window bridge's pure rules, one table per rule: which addresses count as the page,
 * which may load in the window, which links count as web links, and which shell commands the
 * default grant lets through. Further tests check that values in the start script and in event
 * batches stay data, whatever text they carry. Each table pairs an input with its one expected
 * answer and streams the input on failure.
 */
#include "app/bridge_rules.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quarn {
namespace {

using nlohmann::json;

TEST(BridgeRules, OnlyThePagesOwnAddressesCountAsThePage) {
    const std::pair<const char*, bool> rows[] = {
        {"app://localhost/", true},
        {"app://localhost/index.html", true},
        {"app://localhost", true},
        {"app://localhost?x", true},
        {"APP://LOCALHOST/", true},
        // Look-alikes: another host, a port, a user part, another scheme.
        {"app://localhost.example.com/", false},
        {"app://localhost:1420/", false},
        {"app://localhostx/", false},
        {"app://evil@localhost/", false},
        {"app://other/", false},
        {"app:/localhost/", false},
        {"http://localhost/", false},
        {"https://127.0.0.1:1420/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, page] : rows) EXPECT_EQ(is_page_address(uri), page) << uri;
}

// Besides page addresses, only about:blank and about:srcdoc may be shown. Other about: pages and
// data:, file:, javascript: and http addresses are kept out.
TEST(BridgeRules, TheWindowShowsThePageAndFramesItMakesItself) {
    const std::pair<const char*, bool> rows[] = {
        {"app://localhost/settings", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"about:config", false},
        {"data:text/html,<p>x</p>", false},
        {"http://127.0.0.1:8000/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [uri, shown] : rows) EXPECT_EQ(may_show_in_window(uri), shown) << uri;
}

// Scheme matching ignores case, as HTTPS passes, but the httpx row shows the whole scheme must
// match, not just a prefix.
TEST(BridgeRules, WebLinksAreHttpHttpsMailtoAndTel) {
    const std::pair<const char*, bool> rows[] = {
        {"http://quarncraft.net/", true},
        {"HTTPS://quarncraft.net/rules", true},
        {"mailto:admin@quarncraft.net", true},
        {"tel:+70000000000", true},
        {"httpx://x/", false},
        {"file:///home/user/.bashrc", false},
        {"javascript:alert(1)", false},
        {"app://localhost/", false},
        {"smb://host/share", false},
        {"", false},
    };
    for (const auto& [uri, web] : rows) EXPECT_EQ(is_web_link(uri), web) << uri;
}

TEST(BridgeRules, TheGrantHoldsTheFourWindowCommandsAndNothingElse) {
    // The grant under test is the one generated from an empty input.
    const AppConfig config = generate_context({});
    const std::pair<const char*, std::optional<WindowCommand>> rows[] = {
        {"plugin:window|minimize", WindowCommand::minimize},
        {"plugin:window|toggle_maximize", WindowCommand::toggle_maximize},
        {"plugin:window|close", WindowCommand::close},
        {"plugin:window|start_dragging", WindowCommand::start_dragging},
        {"plugin:window|set_title", std::nullopt},
        {"plugin:window|set_size", std::nullopt},
        {"plugin:window|MINIMIZE", std::nullopt},
        {"plugin:window|close ", std::nullopt},
        {"plugin:opener|open_url", std::nullopt},
        {"plugin:event|emit", std::nullopt},
    };
    // Every name in this table has the shell-command form, so the grant alone decides. Only the
    // four exact names pass; a case change or a trailing space is refused.
    for (const auto& [name, granted] : rows) {
        EXPECT_TRUE(is_shell_command(name)) << name;
        EXPECT_EQ(granted_window_command(config, name), granted) << name;
    }
    // The launcher's own commands are never shell commands, so the grant never refuses them.
    for (const char* name : {"get_launcher_version", "launch_minecraft", "plugin", "xplugin:window|close"})
        EXPECT_FALSE(is_shell_command(name)) << name;
    // A refused name is reported with the ACL text that quotes the command.
    EXPECT_EQ(acl_refused_text("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
}

TEST(BridgeRules, StartScriptValuesStayStringLiterals) {
    // The config URL carries a quote, a brace, a closing script tag and a newline. The checks
    // require it to appear as an escaped string literal, so none of it ends the literal or the
    // script.
    const std::string script = bridge_script("main", "https://x/\"};alert(1);//</script>\n", "0123abcd");
    EXPECT_EQ(script.find('@'), std::string::npos) << "every placeholder is filled";
    EXPECT_NE(script.find(R"(configUrl: "https://x/\"};alert(1);//</script>\n")"), std::string::npos);
    EXPECT_NE(script.find(R"(const token = "0123abcd";)"), std::string::npos);
    EXPECT_NE(script.find(R"(const label = "main";)"), std::string::npos);
}

// A batch is one JSON text the page parses: an event's name stays a name whatever it holds, and its payload
// arrives as the value it was, in the order emitted.
TEST(BridgeRules, ABatchIsTheEventsAsOneJsonText) {
    // Each row is an event name and its payload as JSON text. The second row's name and payload
    // contain text that would close the array or the script if copied raw.
    const struct {
        const char* event;
        const char* payload;
    } rows[] = {
        {"minecraft-output", R"("a\"b")"},
        {R"(x"]);alert(1);//)", R"({"steps":[1,2],"message":"</script>"})"},
        {"line", "\"\u2028\\n\""},
        {"minecraft-exit", "-1"},
    };
    // Entries are joined with commas. The expected array alternates each name with its parsed
    // payload, so the batch must parse to a flat [name, payload, ...] array in emit order.
    std::string entries;
    json expected = json::array();
    for (const auto& row : rows) {
        if (!entries.empty()) entries += ',';
        entries += event_entry(row.event, row.payload);
        expected.push_back(row.event);
        expected.push_back(json::parse(row.payload));
    }
    // Parsed values are compared rather than text, so any valid escaping of the names and payloads
    // passes.
    EXPECT_EQ(json::parse(events_batch(entries)), expected);
}

}  // namespace
}  // namespace quarn
