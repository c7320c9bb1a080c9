// Real networks through the real backend (quarn-ipc): every road ends when its server falls silent, goes on
// while bytes keep coming, and reads the server's own answer through a proxy tunnel.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "connect_proxy.hpp"
#include "ipc_client.hpp"
#include "loopback_server.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::Fault;
using test::IpcClient;
using test::LoopbackServer;

constexpr const char* kTimeLimitMs = "1000";
constexpr const char* kUuid = "0f0e0d0c0b0a09080706050403020100";
const std::string kTokens = R"({"accessToken":"fresh-access","clientToken":"client"})";
const std::string kProfilePath = std::string("/authlib-injector/sessionserver/session/minecraft/profile/") + kUuid;
const std::string kUploadPath = std::string("/authlib-injector/api/user/profile/") + kUuid + "/skin";

// A data folder with one installed pack and the agent jar in place, so a launch goes straight to the network.
struct DataFolder {
    test::TempDir appdata;
    fs::path data = appdata / ".quarn_launcher";
    DataFolder() {
        fs::create_directories(data / "instances" / "pack");
        fs::create_directories(data / "tolm");
        test::write_file(data / "instances" / "pack" / "mmc-pack.json",
                         R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},)"
                         R"({"uid":"net.minecraftforge","version":"47.2.0"}]})");
        test::write_file(data / "tolm" / "Tolm.jar", "agent");
    }
    std::string temp_file(const std::string& name) const { return (data / "temp" / name).string(); }
};

// One road: the command, what its server serves (a document the command accepts whole) and what it answers.
struct Road {
    const char* name;
    std::string method, path;  // on the server
    std::string cmd;
    json args;
    std::string body;
    std::string url;           // the address in the client's texts
    std::string before_head;   // the command's text around the client's "error sending request"
    std::string inside_body;   // the command's answer when the body breaks off
    json whole;                // the answer once the whole body has arrived ({"ok":..} or {"err":..})
};

std::vector<Road> roads(const std::string& base, const DataFolder& folder) {
    const std::string file = folder.temp_file("pack.zip");
    const std::string manifest = "/mc/game/version_manifest_v2.json";
    const json launch = {{"params",
                          {{"instanceId", "pack"}, {"javaPath", "java"}, {"username", "Steve"}, {"accessToken", "t"},
                           {"uuid", "0f0e0d0c-0b0a-0908-0706-050403020100"}}}};
    return {
        {"download_file", "GET", "/pack.zip", "download_file", {{"url", base + "/pack.zip"}, {"destPath", file}},
         "PK pack archive bytes", base + "/pack.zip", "{}", "error decoding response body", {{"ok", file}}},
        {"fetch_config", "GET", "/config.json", "fetch_config", {{"url", base + "/config.json?_t=1"}},
         R"({"launcher":{"version":"0.2.0"},"packs":[]})", base + "/config.json?_t=1", "{}",
         "error decoding response body", {{"ok", {{"launcher", {{"version", "0.2.0"}}}, {"packs", json::array()}}}}},
        {"authenticate", "POST", "/auth/authenticate", "authenticate", {{"username", "u"}, {"password", "p"}}, kTokens,
         base + "/auth/authenticate", "Не удалось подключиться к серверу авторизации: {}",
         "Некорректный ответ сервера авторизации: error decoding response body",
         {{"ok", {{"accessToken", "fresh-access"}, {"clientToken", "client"}, {"selectedProfile", nullptr},
                  {"availableProfiles", nullptr}}}}},
        {"refresh_account", "POST", "/auth/refresh", "refresh_account", {{"accessToken", "a"}, {"clientToken", "c"}},
         kTokens, base + "/auth/refresh", "Не удалось подключиться к серверу авторизации: {}",
         "Некорректный ответ сервера авторизации: error decoding response body",
         {{"ok", {{"accessToken", "fresh-access"}, {"clientToken", "client"}, {"selectedProfile", nullptr},
                  {"availableProfiles", nullptr}}}}},
        {"fetch_player_textures", "GET", kProfilePath, "fetch_player_textures", {{"uuid", kUuid}},
         fmt::format(R"({{"id":"{}","name":"Steve","properties":[]}})", kUuid), base + kProfilePath + "?unsigned=false",
         "Не удалось подключиться к серверу скинов: {}", "Некорректный ответ сервера скинов: error decoding response body",
         {{"ok", {{"skinUrl", nullptr}, {"capeUrl", nullptr}, {"skinModel", nullptr}}}}},
        // The server's 2xx head is the upload's whole answer: a body that then falls silent changes nothing.
        {"upload_skin", "PUT", kUploadPath, "upload_skin",
         {{"accessToken", "t"}, {"uuid", kUuid}, {"fileBytes", {137, 80, 78, 71}}}, R"({"stored":true})",
         base + kUploadPath, "Не удалось подключиться к серверу: {}", "", {{"ok", nullptr}}},
        // The install pipeline's first request; a manifest without the version is read whole and then judged.
        {"launch: version manifest", "GET", manifest, "launch_minecraft", launch, R"({"latest":{},"versions":[]})",
         base + manifest, "{}", "error decoding response body", {{"err", "Version 1.20.1 not found"}}},
    };
}

json expected_answer(const Road& road, Fault fault) {
    switch (fault) {
        case Fault::stall:
            return road.inside_body.empty() ? road.whole : json{{"err", road.inside_body}};
        case Fault::blackhole:
            return {{"err", fmt::format(fmt::runtime(road.before_head), "error sending request for url (" + road.url + ")")}};
        case Fault::trickle:
            return road.whole;
    }
    return nullptr;
}

const char* fault_name(Fault fault) {
    switch (fault) {
        case Fault::stall: return "stall";
        case Fault::blackhole: return "blackhole";
        case Fault::trickle: return "trickle";
    }
    return "?";
}

TEST(NetworkLimitsThroughIpc, EveryRoadEndsInSilenceWithItsTextAndGoesOnWhileBytesMove) {
    const Fault faults[] = {Fault::stall, Fault::blackhole, Fault::trickle};
    // One server and one backend per fault, every road of it at once: the whole table takes a few seconds.
    struct Column {
        DataFolder folder;
        LoopbackServer server;
        std::unique_ptr<IpcClient> ipc;
        std::vector<std::pair<Road, int>> sent;
    };
    std::vector<std::unique_ptr<Column>> columns;
    const auto started = std::chrono::steady_clock::now();
    for (Fault fault : faults) {
        auto column = std::make_unique<Column>();
        column->server.start();
        const std::string base = column->server.base_url();
        for (const auto& road : roads(base, column->folder))
            column->server.serve_fault(road.method, road.path, fault, road.body, 300ms);
        column->ipc = std::make_unique<IpcClient>(std::map<std::string, std::optional<std::string>>{
            {"APPDATA", column->folder.appdata.path().string()},
            {"QUARN_HTTP_TIMEOUT_MS", std::string(kTimeLimitMs)},
            {"QUARN_AUTH_SERVER", base},
            {"QUARN_MOJANG_META", base},
            {"http_proxy", std::nullopt},
            {"https_proxy", std::nullopt}});
        for (const auto& road : roads(base, column->folder))
            column->sent.emplace_back(road, column->ipc->send(road.cmd, road.args));
        columns.push_back(std::move(column));
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (const auto& [road, id] : columns[i]->sent) {
            SCOPED_TRACE(std::string(fault_name(faults[i])) + " on " + road.name);
            json answer = columns[i]->ipc->wait_answer(id, 20s);  // without a limit these never answer
            answer.erase("id");
            EXPECT_EQ(answer, expected_answer(road, faults[i]));
        }
    }
    const auto& downloaded = columns[2]->folder.temp_file("pack.zip");
    EXPECT_EQ(test::read_file(downloaded), "PK pack archive bytes");
    EXPECT_FALSE(fs::exists(columns[0]->folder.temp_file("pack.zip")));  // a broken transfer leaves no file
    std::cout << "fault table answered in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
              << " ms\n";
}

// Through the proxy of the environment (https_proxy on Linux) to an HTTPS server whose name only the proxy
// knows: the answers are the server's, not the tunnel's "200 Connection established".
TEST(NetworkLimitsThroughIpc, ThroughAProxyTheServersAnswersAreRead) {
    test::TestCa ca;
    LoopbackServer server(ca);
    server.post("/auth/authenticate", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kTokens, "application/json");
    });
    server.put(kUploadPath, [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.put("/authlib-injector/api/user/profile/refused/skin", [](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_content(R"({"errorMessage":"Токен недействителен"})", "application/json");
    });
    server.serve("/pack.zip", "tunnelled pack");
    server.start();
    test::TestCa stranger_ca;
    LoopbackServer stranger(stranger_ca);
    stranger.serve("/pack.zip", "never read");
    stranger.start();
    test::ConnectProxy proxy;
    DataFolder folder;
    const std::string base = "https://proxied.test:" + std::to_string(server.port());
    IpcClient ipc({{"APPDATA", folder.appdata.path().string()},
                   {"QUARN_AUTH_SERVER", base},
                   {"QUARN_EXTRA_CA", ca.ca_pem().string()},
                   {"https_proxy", proxy.url()},
                   {"HTTPS_PROXY", std::nullopt},
                   {"no_proxy", std::nullopt},
                   {"NO_PROXY", std::nullopt}});

    auto signed_in = ipc.call("authenticate", {{"username", "u"}, {"password", "p"}});
    EXPECT_EQ(signed_in["ok"]["accessToken"], "fresh-access") << signed_in;
    auto uploaded = ipc.call("upload_skin", {{"accessToken", "t"}, {"uuid", kUuid}, {"fileBytes", {137, 80, 78, 71}}});
    ASSERT_TRUE(uploaded.contains("ok")) << uploaded;
    EXPECT_EQ(uploaded["ok"], nullptr);
    ASSERT_EQ(server.request_count(kUploadPath), 1u);  // the PUT really went out
    EXPECT_EQ(server.requests().back().method, "PUT");
    auto refused = ipc.call("upload_skin", {{"accessToken", "t"}, {"uuid", "refused"}, {"fileBytes", {1}}});
    EXPECT_EQ(refused["err"], "Токен недействителен");
    const std::string file = folder.temp_file("pack.zip");
    auto downloaded = ipc.call("download_file", {{"url", base + "/pack.zip"}, {"destPath", file}});
    EXPECT_EQ(downloaded["ok"], file) << downloaded;
    EXPECT_EQ(test::read_file(file), "tunnelled pack");

    // A TLS failure after the tunnel is open is a failure to send, not a body that broke off.
    const std::string unknown = "https://proxied.test:" + std::to_string(stranger.port()) + "/pack.zip";
    auto untrusted = ipc.call("download_file", {{"url", unknown}, {"destPath", folder.temp_file("other.zip")}});
    EXPECT_EQ(untrusted["err"], "error sending request for url (" + unknown + ")");
    EXPECT_EQ(stranger.requests().size(), 0u);
    EXPECT_EQ(proxy.tunnels().size(), 5u);
}

}  // namespace
}  // namespace quarn
