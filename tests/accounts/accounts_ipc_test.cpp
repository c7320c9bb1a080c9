// The five account commands through the real backend (quarn-ipc) against the fake authentication server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include <httplib.h>

#include "fake_auth_server.hpp"
#include "ipc_client.hpp"
#include "lib/base64.hpp"
#include "loopback_server.hpp"

namespace quarn {
namespace {

using nlohmann::json;
using test::FakeAuthServer;
using test::IpcClient;

// The generic text the backend answers when a refusal carries no usable message of its own.
const std::string kFallback = "Ошибка сервера авторизации.";
// Prefix of the skin, cape and session paths on the fake server. Sign-in and refresh go under
// /auth instead.
const std::string kAgent = "/authlib-injector";

// A port on which nothing listens: bound once, then let go.
int closed_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the system choose a free loopback port, and getsockname reads which
    // one it chose.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The socket is closed without ever listening, so a connection to that port is refused.
    close(fd);
    return ntohs(addr.sin_port);
}

// The head of a PNG of the given size: what the server looks at before it takes a texture.
std::vector<int> png(std::uint32_t width, std::uint32_t height) {
    std::vector<int> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Each dimension becomes four bytes, most significant first: 64 gives 0, 0, 0, 64.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<int>((v >> shift) & 0xFF));
    for (int b : {8, 6, 0, 0, 0, 0x12, 0x34, 0x56, 0x78}) bytes.push_back(b);
    return bytes;
}

// Turns each int into one char, so a value such as 0x89 becomes the same byte in the string the
// server logged.
std::string as_bytes(const std::vector<int>& values) { return std::string(values.begin(), values.end()); }

std::string header(const json& logged, const std::string& name) {
    auto it = logged["headers"].find(name);
    return it == logged["headers"].end() ? std::string("<none>") : it->get<std::string>();
}

// The log keeps each body as Base64 so that binary uploads survive in JSON. Decoding is assumed to
// succeed.
std::string body_bytes(const json& logged) { return *base64_decode(logged["bodyBase64"].get<std::string>()); }

// Each test gets a fresh fake server with one user and a backend process pointed at that server.
// QUARN_EXTRA_CA is given with no value.
class AccountsIpc : public ::testing::Test {
protected:
    void SetUp() override {
        // The password holds a quote and a backslash, so each sign-in also checks that JSON
        // escaping reaches the server unchanged. Clearing the log leaves only the test's own
        // requests in it.
        profile_ = server_.add_user("alex@example.com", "pa\"ss\\word", "Alex");
        server_.clear_log();
    }

    json call(const std::string& cmd, const json& args) { return ipc_.call(cmd, args); }

    // Signs in and answers the account's access token.
    std::string sign_in() {
        auto answer = call("authenticate", {{"username", "alex@example.com"}, {"password", "pa\"ss\\word"}});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros may only be used in functions
        // that return void.
        EXPECT_TRUE(answer.contains("ok")) << answer;
        return answer["ok"]["accessToken"];
    }

    std::string uuid() const { return profile_["id"]; }

    // server_ is declared before ipc_ and so is built first; ipc_'s initializer can then read its
    // base URL.
    FakeAuthServer server_;
    IpcClient ipc_{{{"QUARN_AUTH_SERVER", server_.base_url()}, {"QUARN_EXTRA_CA", std::nullopt}}};
    json profile_;
};

TEST_F(AccountsIpc, SignInSendsTheCredentialsAndAnswersTheTokens) {
    auto answer = call("authenticate", {{"username", "alex@example.com"}, {"password", "pa\"ss\\word"}});
    ASSERT_TRUE(answer.contains("ok")) << answer;
    const json& ok = answer["ok"];
    // Four fields: the two tokens and the two profile entries.
    EXPECT_EQ(ok.size(), 4u);  // the server's user object is not passed on
    EXPECT_EQ(ok["selectedProfile"], profile_);
    EXPECT_EQ(ok["availableProfiles"], json::array({profile_}));
    EXPECT_FALSE(ok["accessToken"].get<std::string>().empty());

    auto log = server_.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/auth/authenticate");
    EXPECT_EQ(header(log[0], "content-type"), "application/json");
    EXPECT_EQ(header(log[0], "user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
    // No chunked encoding: the body goes out with a Content-Length that matches it exactly, as
    // checked below.
    EXPECT_EQ(header(log[0], "transfer-encoding"), "<none>");
    // Keys come in alphabetical order, the agent is fixed, and clientToken is an empty text when
    // none was given.
    EXPECT_EQ(log[0]["body"],
              R"({"agent":{"name":"Minecraft","version":1},"clientToken":"","password":"pa\"ss\\word",)"
              R"("requestUser":true,"username":"alex@example.com"})");
    EXPECT_EQ(header(log[0], "content-length"), std::to_string(log[0]["body"].get<std::string>().size()));
}

// Four sign-ins in log order: clientToken absent, empty, a non-ASCII text, and explicit null.
TEST_F(AccountsIpc, AbsentClientTokenIsSentEmptyAndAGivenOneUnchanged) {
    const json base = {{"username", "alex@example.com"}, {"password", "pa\"ss\\word"}};
    for (const json& token : {json(nullptr), json(""), json("мой token")}) {
        json args = base;
        if (!token.is_null()) args["clientToken"] = token;
        ASSERT_TRUE(call("authenticate", args).contains("ok"));
    }
    json with_null = base;
    with_null["clientToken"] = nullptr;
    auto answer = call("authenticate", with_null);
    ASSERT_TRUE(answer.contains("ok")) << answer;

    auto log = server_.log();
    ASSERT_EQ(log.size(), 4u);
    auto client_token_sent = [&](std::size_t i) { return json::parse(log[i]["body"].get<std::string>())["clientToken"]; };
    // Absent, empty and null all send the same empty clientToken, so bodies 1 and 3 equal body 0.
    EXPECT_EQ(client_token_sent(0), "");
    EXPECT_EQ(log[1]["body"], log[0]["body"]);
    EXPECT_EQ(client_token_sent(2), "мой token");
    EXPECT_EQ(log[3]["body"], log[0]["body"]);
    EXPECT_NE(log[2]["body"].get<std::string>().find("\"clientToken\":\"мой token\""), std::string::npos);
}

TEST_F(AccountsIpc, RefreshExchangesTheTokensOnce) {
    auto signed_in = call("authenticate", {{"username", "alex@example.com"}, {"password", "pa\"ss\\word"},
                                           {"clientToken", "client-1"}})["ok"];
    server_.clear_log();
    json args = {{"accessToken", signed_in["accessToken"]}, {"clientToken", "client-1"}};
    auto refreshed = call("refresh_account", args);
    ASSERT_TRUE(refreshed.contains("ok")) << refreshed;
    EXPECT_EQ(refreshed["ok"]["clientToken"], "client-1");
    EXPECT_NE(refreshed["ok"]["accessToken"], signed_in["accessToken"]);
    EXPECT_EQ(refreshed["ok"]["selectedProfile"], profile_);
    // Refresh passes on the selected profile, while availableProfiles comes back null.
    EXPECT_EQ(refreshed["ok"]["availableProfiles"], nullptr);

    auto log = server_.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["path"], "/auth/refresh");
    EXPECT_EQ(header(log[0], "content-type"), "application/json");
    // The refresh body holds exactly the two tokens, with no agent and no requestUser.
    EXPECT_EQ(log[0]["body"], R"({"accessToken":")" + signed_in["accessToken"].get<std::string>() +
                                  R"(","clientToken":"client-1"})");

    // The old token was spent: the server's own text comes back unchanged.
    EXPECT_EQ(call("refresh_account", args)["err"], "Invalid token.");
}

// The page drops a stored session only on the backend's word that the server refused its tokens: a 4xx
// answer that gives the server's error. Every other failure comes unmarked, whatever its text.
TEST_F(AccountsIpc, ARefreshIsMarkedRefusedOnlyWhenTheServerRefusesTheTokens) {
    std::string token = sign_in();
    const std::string undecodable = "Некорректный ответ сервера авторизации: error decoding response body";
    struct Case {
        json fault;
        std::string text;
        bool refused;
    } cases[] = {
        {{{"mode", "status"}, {"status", 403}, {"body", R"({"error":"ForbiddenOperationException","errorMessage":"Invalid token."})"}},
         "Invalid token.", true},
        {{{"mode", "status"}, {"status", 401}, {"body", R"({"error":"Unauthorized"})"}}, "Unauthorized", true},
        {{{"mode", "status"}, {"status", 404}, {"body", "<h1>Not Found</h1>"}, {"contentType", "text/html"}}, kFallback, false},
        {{{"mode", "status"}, {"status", 500}, {"body", R"({"errorMessage":"Внутренняя ошибка"})"}}, "Внутренняя ошибка", false},
        {{{"mode", "status"}, {"status", 502}, {"body", R"({"error":"Bad Gateway"})"}}, "Bad Gateway", false},
        {{{"mode", "status"}, {"status", 502}, {"body", "<h1>Bad Gateway</h1>"}, {"contentType", "text/html"}}, kFallback, false},
        {{{"mode", "status"}, {"status", 503}, {"body", R"({"error":"ServiceUnavailable","errorMessage":"Сервер на обслуживании"})"}},
         "Сервер на обслуживании", false},
        {{{"mode", "raw"}, {"status", 503}}, kFallback, false},
        {{{"mode", "truncate"}, {"status", 403}, {"body", R"({"errorMessage":"Invalid)"}}, kFallback, false},
        {{{"mode", "stall"}, {"status", 200}}, undecodable, false},
        {{{"mode", "raw"}, {"status", 200}, {"body", "not json"}}, undecodable, false},
    };
    // A 1000 ms time limit makes the stall case end within a second. The fixture's own client has
    // no such limit.
    IpcClient quick({{"QUARN_AUTH_SERVER", server_.base_url()}, {"QUARN_HTTP_TIMEOUT_MS", "1000"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        json fault = c.fault;
        fault["path"] = "/auth/refresh";
        // Each fault hits one request only, so the next case starts from a server that behaves
        // normally again.
        fault["times"] = 1;
        server_.fault(fault);
        auto answer = quick.call("refresh_account", {{"accessToken", token}, {"clientToken", "c"}});
        EXPECT_EQ(answer["err"], c.text) << answer;
        // A missing refused key counts as false. The cases show that only a 403 or 401 with a
        // readable JSON error is marked, and a 403 whose body broke off is not.
        EXPECT_EQ(answer.value("refused", false), c.refused) << answer;
    }
    // With nothing listening there is no server answer at all, so the result carries no refused
    // key.
    IpcClient down({{"QUARN_AUTH_SERVER", "http://127.0.0.1:" + std::to_string(closed_port())}});
    auto offline = down.call("refresh_account", {{"accessToken", token}, {"clientToken", "c"}});
    EXPECT_TRUE(offline.contains("err")) << offline;
    EXPECT_FALSE(offline.contains("refused")) << offline;

    // Sign-in keeps its plain texts: a refused password is shown, not acted on.
    server_.fault({{"path", "/auth/authenticate"}, {"mode", "status"}, {"status", 403}, {"times", 1},
                   {"body", R"({"errorMessage":"Invalid credentials."})"}});
    auto refused = call("authenticate", {{"username", "alex@example.com"}, {"password", "x"}});
    // An exact comparison: the sign-in answer holds only id and err, so a 403 at sign-in is never
    // marked refused.
    EXPECT_EQ(refused, (json{{"id", refused["id"]}, {"err", "Invalid credentials."}}));
}

TEST_F(AccountsIpc, UploadsSendOneMultipartPutAndTexturesShowThem) {
    std::string token = sign_in();
    const auto skin = png(64, 64), cape = png(64, 32);
    server_.clear_log();
    // A successful upload answers null, with nothing beside the id.
    auto up_skin = call("upload_skin", {{"accessToken", token}, {"uuid", uuid()}, {"model", "slim"}, {"fileBytes", skin}});
    ASSERT_EQ(up_skin, (json{{"id", up_skin["id"]}, {"ok", nullptr}}));
    // The cape is sent a model too, but the expected body below has no model part for it.
    ASSERT_EQ(call("upload_cape", {{"accessToken", token}, {"uuid", uuid()}, {"model", "slim"}, {"fileBytes", cape}})["ok"],
              nullptr);

    auto log = server_.log();
    ASSERT_EQ(log.size(), 2u);
    struct Expect {
        std::string kind;
        std::string bytes;
        bool model_part;
    } expects[] = {{"skin", as_bytes(skin), true}, {"cape", as_bytes(cape), false}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& e = expects[i];
        EXPECT_EQ(log[i]["method"], "PUT");
        EXPECT_EQ(log[i]["path"], kAgent + "/api/user/profile/" + uuid() + "/" + e.kind);
        EXPECT_EQ(header(log[i], "authorization"), "Bearer " + token);
        std::string type = header(log[i], "content-type");
        ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
        // The boundary is whatever follows the '=', so the expected body is built with the
        // boundary the client chose.
        std::string boundary = type.substr(type.find('=') + 1);
        // The layout is the file part, then a model part for the skin only, then the closing
        // boundary with two trailing dashes; every line ends with CRLF.
        std::string expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"texture.png\"\r\n"
                               "Content-Type: image/png\r\n\r\n" + e.bytes + "\r\n";
        if (e.model_part) expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nslim\r\n";
        expected += "--" + boundary + "--\r\n";
        EXPECT_EQ(body_bytes(log[i]), expected);
        EXPECT_EQ(header(log[i], "content-length"), std::to_string(expected.size()));
        EXPECT_EQ(header(log[i], "transfer-encoding"), "<none>");
    }

    auto textures = call("fetch_player_textures", {{"uuid", uuid()}});
    ASSERT_TRUE(textures.contains("ok")) << textures;
    const json& t = textures["ok"];
    EXPECT_EQ(t["skinModel"], "slim");
    // Textures are read from the session profile with unsigned=false.
    EXPECT_EQ(server_.log().back()["path"], kAgent + "/sessionserver/session/minecraft/profile/" + uuid() + "?unsigned=false");

    // The images are served for the page's preview, readable from another origin.
    httplib::Client images("127.0.0.1", server_.port());
    images.set_read_timeout(10);
    for (auto [url, bytes] : {std::pair{t["skinUrl"].get<std::string>(), as_bytes(skin)},
                              std::pair{t["capeUrl"].get<std::string>(), as_bytes(cape)}}) {
        ASSERT_EQ(url.rfind(server_.base_url() + "/textures/", 0), 0u) << url;
        auto r = images.Get(url.substr(server_.base_url().size()));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, bytes);
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    }
}

TEST_F(AccountsIpc, OnlyTheExactSlimSendsAModelPart) {
    std::string token = sign_in();
    const json file = png(64, 64);
    // Only the exact text "slim" sends a model part. Other case, "default", empty and null send
    // none, and so does an absent key below.
    const json models[] = {json("Slim"), json("default"), json(""), json(nullptr)};
    for (const auto& model : models) {
        json args = {{"accessToken", token}, {"uuid", uuid()}, {"model", model}, {"fileBytes", file}};
        EXPECT_EQ(call("upload_skin", args)["ok"], nullptr) << model;
    }
    EXPECT_EQ(call("upload_skin", {{"accessToken", token}, {"uuid", uuid()}, {"fileBytes", file}})["ok"], nullptr);
    int uploads = 0;
    for (const auto& logged : server_.log()) {
        if (logged["method"] != "PUT") continue;
        ++uploads;
        EXPECT_EQ(body_bytes(logged).find("name=\"model\""), std::string::npos);
    }
    // Four models plus the call with no model key make five PUTs, and none of them carries a model
    // part.
    EXPECT_EQ(uploads, 5);
    auto textures = call("fetch_player_textures", {{"uuid", uuid()}});
    // Since no upload sent a model, the skin reads back with no model.
    EXPECT_EQ(textures["ok"]["skinModel"], nullptr) << textures;
}

TEST_F(AccountsIpc, ProfileWithoutTexturesAnswersNullsAndTheUuidStaysOneSegment) {
    auto answer = call("fetch_player_textures", {{"uuid", uuid()}});
    EXPECT_EQ(answer["ok"], (json{{"skinUrl", nullptr}, {"capeUrl", nullptr}, {"skinModel", nullptr}})) << answer;

    server_.clear_log();
    // The uuid is percent-encoded into one path segment: each '/', '?' and '#' is escaped and the
    // dots stay, so the request cannot leave the profile path.
    call("fetch_player_textures", {{"uuid", "../../auth/x?y#z"}});
    call("fetch_player_textures", {{"uuid", ""}});
    auto log = server_.log();
    ASSERT_EQ(log.size(), 2u);
    const std::string profile_path = kAgent + "/sessionserver/session/minecraft/profile/";
    EXPECT_EQ(log[0]["path"], profile_path + "..%2F..%2Fauth%2Fx%3Fy%23z?unsigned=false");
    // An empty uuid leaves an empty last segment; the request is still sent.
    EXPECT_EQ(log[1]["path"], profile_path + "?unsigned=false");

    // An upload address holds the uuid the same way.
    std::string token = sign_in();
    server_.clear_log();
    call("upload_cape", {{"accessToken", token}, {"uuid", "a/b"}, {"fileBytes", json::array()}});
    EXPECT_EQ(server_.log()[0]["path"], kAgent + "/api/user/profile/a%2Fb/cape");
}

// Each failure class, for each command: the command's own texts around the client's or the server's text.
TEST_F(AccountsIpc, EveryFailureGivesItsCommandsText) {
    std::string token = sign_in();
    struct Command {
        std::string name;
        json args;
        std::string path;
        std::string connect;  // the text before the client's failure
        std::string bad;      // the text for an unusable 2xx answer; empty: the answer's body is not read
    };
    const Command commands[] = {
        {"authenticate", {{"username", "alex@example.com"}, {"password", "pa\"ss\\word"}}, "/auth/authenticate",
         "Не удалось подключиться к серверу авторизации: ", "Некорректный ответ сервера авторизации: "},
        {"refresh_account", {{"accessToken", token}, {"clientToken", "c"}}, "/auth/refresh",
         "Не удалось подключиться к серверу авторизации: ", "Некорректный ответ сервера авторизации: "},
        {"fetch_player_textures", {{"uuid", uuid()}},
         kAgent + "/sessionserver/session/minecraft/profile/" + uuid(), "Не удалось подключиться к серверу скинов: ",
         "Некорректный ответ сервера скинов: "},
        {"upload_skin", {{"accessToken", token}, {"uuid", uuid()}, {"fileBytes", png(64, 64)}},
         kAgent + "/api/user/profile/" + uuid() + "/skin", "Не удалось подключиться к серверу: ", ""},
        {"upload_cape", {{"accessToken", token}, {"uuid", uuid()}, {"fileBytes", png(64, 32)}},
         kAgent + "/api/user/profile/" + uuid() + "/cape", "Не удалось подключиться к серверу: ", ""},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        // The fetch command adds a query string, and the client's error text quotes the full URL.
        const std::string url = server_.base_url() + c.path + (c.name == "fetch_player_textures" ? "?unsigned=false" : "");
        struct Case {
            json fault;
            std::string expected;  // "" stands for success (null) where the body is not read
        } cases[] = {
            {{{"mode", "status"}, {"status", 403}, {"body", R"({"error":"E","errorMessage":"Сообщение"})"}}, "Сообщение"},
            {{{"mode", "status"}, {"status", 401}, {"body", R"({"error":"Unauthorized"})"}}, "Unauthorized"},
            {{{"mode", "status"}, {"status", 500}, {"body", R"({"status":500})"}}, kFallback},
            {{{"mode", "status"}, {"status", 413}, {"body", "<html>too large</html>"}, {"contentType", "text/html"}},
             kFallback},
            {{{"mode", "status"}, {"status", 300}, {"body", R"({"errorMessage":"three hundred"})"}}, "three hundred"},
            {{{"mode", "truncate"}, {"status", 503}}, kFallback},
            {{{"mode", "drop"}}, c.connect + "error sending request for url (" + url + ")"},
            {{{"mode", "raw"}, {"status", 200}, {"body", R"({"accessToken":)"}},
             c.bad.empty() ? "" : c.bad + "error decoding response body"},
            {{{"mode", "raw"}, {"status", 204}}, c.bad.empty() ? "" : c.bad + "error decoding response body"},
            {{{"mode", "truncate"}, {"status", 200}}, c.bad.empty() ? "" : c.bad + "error decoding response body"},
            {{{"mode", "raw"}, {"status", 299}, {"body", "[1,2,3]"}},
             c.bad.empty() ? "" : c.bad + "error decoding response body"},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.fault.dump());
            json fault = k.fault;
            fault["path"] = c.path;
            fault["times"] = 1;
            server_.fault(fault);
            auto answer = call(c.name, c.args);
            // For uploads, an expected value of "" means a 2xx answer is a success whatever its
            // body.
            if (k.expected.empty()) EXPECT_EQ(answer["ok"], nullptr) << answer;
            else EXPECT_EQ(answer["err"], k.expected) << answer;
        }
    }

    // Nobody listening.
    IpcClient down({{"QUARN_AUTH_SERVER", "http://127.0.0.1:" + std::to_string(closed_port())}});
    for (const auto& c : commands) {
        auto answer = down.call(c.name, c.args);
        std::string text = answer.value("err", "");
        // The client's text starts with the command's own prefix and names the URL it tried.
        EXPECT_EQ(text.rfind(c.connect + "error sending request for url (http://127.0.0.1:", 0), 0u) << c.name << answer;
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        // Neither the password nor the token may appear in an error text.
        EXPECT_EQ(text.find("pa\"ss"), std::string::npos);
        EXPECT_EQ(text.find(token), std::string::npos);
    }

    // A root that is no address at all: nothing can be sent.
    IpcClient unusable({{"QUARN_AUTH_SERVER", std::string("not an address")}});
    // A base that cannot be parsed fails while the request is being built, so each command answers
    // its prefix plus "builder error".
    for (const auto& c : commands) EXPECT_EQ(unusable.call(c.name, c.args)["err"], c.connect + "builder error") << c.name;
}

TEST_F(AccountsIpc, TexturesValueFailuresNameTheDecoderOrTheReader) {
    auto profile_with = [&](const std::string& value) {
        json body = {{"id", uuid()}, {"name", "Alex"},
                     {"properties", {{{"name", "textures"}, {"value", value}, {"signature", "c2ln"}}}}};
        server_.fault({{"path", kAgent + "/sessionserver/session/minecraft/profile/*"}, {"mode", "raw"},
                       {"body", body.dump()}, {"times", 1}});
        return call("fetch_player_textures", {{"uuid", uuid()}});
    };
    // Cutting at the first '=' removes the padding and leaves a value the decoder must refuse.
    std::string stripped = base64_encode(R"({"textures":{ }})");
    stripped.erase(stripped.find('='));
    // Decoder and reader failures share the same prefix. Symbol 13 is the carriage return at
    // offset 4 and symbol 45 is the '-' at offset 19; a five-character value fails on its length.
    const std::pair<std::string, std::string> rows[] = {
        {"", "Некорректные данные текстур: EOF while parsing a value at line 1 column 0"},
        {"eyJ0\r\nZXh0", "Некорректные данные текстур: Invalid symbol 13, offset 4."},
        {stripped, "Некорректные данные текстур: Invalid padding"},
        {"eyJ0ZXh0dXJlcyI6e30-", "Некорректные данные текстур: Invalid symbol 45, offset 19."},
        {"eyJ0Z", "Некорректные данные текстур: Invalid input length: 5"},
        {base64_encode(R"({"textures":{"SKIN":{}}})"), "Некорректные данные текстур: missing field `url` at line 1 column 22"},
        {base64_encode("not json"), "Некорректные данные текстур: expected ident at line 1 column 2"},
    };
    for (const auto& [value, expected] : rows) EXPECT_EQ(profile_with(value)["err"], expected) << value;
    auto good = profile_with(base64_encode(R"({"textures":{"CAPE":{"url":"http://c"}}})"));
    EXPECT_EQ(good["ok"], (json{{"skinUrl", nullptr}, {"capeUrl", "http://c"}, {"skinModel", nullptr}})) << good;
}

// Every row is refused while the arguments are read, before any request, as the empty server log
// at the end shows.
TEST_F(AccountsIpc, ArgumentErrorsComeFromTheDispatcherAndSendNothing) {
    const std::pair<json, std::string> skin_rows[] = {
        {{{"accessToken", "t"}, {"uuid", "u"}, {"fileBytes", {1, 256}}},
         "invalid args `fileBytes` for command `upload_skin`: invalid value: integer `256`, expected u8"},
        {{{"accessToken", "t"}, {"uuid", "u"}, {"fileBytes", {-1}}},
         "invalid args `fileBytes` for command `upload_skin`: invalid value: integer `-1`, expected u8"},
        {{{"accessToken", "t"}, {"uuid", "u"}, {"fileBytes", {1.5}}},
         "invalid args `fileBytes` for command `upload_skin`: invalid type: floating point `1.5`, expected u8"},
        {{{"accessToken", "t"}, {"uuid", "u"}, {"fileBytes", {"1"}}},
         "invalid args `fileBytes` for command `upload_skin`: invalid type: string \"1\", expected u8"},
        {{{"accessToken", "t"}, {"uuid", "u"}, {"fileBytes", "AAEC"}},
         "invalid args `fileBytes` for command `upload_skin`: invalid type: string \"AAEC\", expected a sequence"},
        {{{"uuid", "u"}}, "invalid args `accessToken` for command `upload_skin`: command upload_skin missing required key accessToken"},
        {{{"accessToken", "t"}, {"uuid", "u"}, {"model", 5}, {"fileBytes", json::array()}},
         "invalid args `model` for command `upload_skin`: invalid type: integer `5`, expected a string"},
        {{{"accessToken", nullptr}, {"uuid", "u"}, {"fileBytes", json::array()}},
         "invalid args `accessToken` for command `upload_skin`: invalid type: null, expected a string"},
    };
    for (const auto& [args, expected] : skin_rows) EXPECT_EQ(call("upload_skin", args)["err"], expected) << args;
    EXPECT_EQ(call("upload_cape", {{"accessToken", "t"}, {"fileBytes", json::array()}})["err"],
              "invalid args `uuid` for command `upload_cape`: command upload_cape missing required key uuid");
    EXPECT_EQ(call("authenticate", {{"username", "u"}, {"clientToken", 1}, {"password", "p"}})["err"],
              "invalid args `clientToken` for command `authenticate`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(call("authenticate", {{"username", "u"}})["err"],
              "invalid args `password` for command `authenticate`: command authenticate missing required key password");
    EXPECT_EQ(call("refresh_account", {{"accessToken", "a"}})["err"],
              "invalid args `clientToken` for command `refresh_account`: command refresh_account missing required key clientToken");
    EXPECT_EQ(call("fetch_player_textures", {{"uuid", 7}})["err"],
              "invalid args `uuid` for command `fetch_player_textures`: invalid type: integer `7`, expected a string");
    // A bytes payload cannot supply named keys, so the first required key, accessToken, is the one
    // reported.
    EXPECT_EQ(ipc_.wait_answer(ipc_.send_raw("upload_cape", "AAEC"))["err"],
              "invalid args `accessToken` for command `upload_cape`: command upload_cape expected a value for key "
              "accessToken but the IPC call used a bytes payload");
    EXPECT_TRUE(server_.log().empty());
}

TEST_F(AccountsIpc, SecretsNeverLeaveTheirRequest) {
    std::string token = sign_in();
    server_.clear_log();
    // A token that would split the header is refused before anything is sent.
    for (const char* bad : {"t\r\nX-Injected: 1", "t\n"}) {
        auto answer = call("upload_skin", {{"accessToken", bad}, {"uuid", uuid()}, {"fileBytes", png(64, 64)}});
        EXPECT_EQ(answer["err"], "Не удалось подключиться к серверу: builder error");
    }
    EXPECT_TRUE(server_.log().empty());
    // In a JSON body the same text is only escaped.
    EXPECT_EQ(call("refresh_account", {{"accessToken", "a\r\nb"}, {"clientToken", "c"}})["err"], "Invalid token.");
    EXPECT_EQ(server_.log()[0]["body"], R"({"accessToken":"a\r\nb","clientToken":"c"})");

    // A redirect to another origin is not followed with the password or the token.
    const std::string elsewhere = "http://localhost:" + std::to_string(server_.port());
    server_.fault({{"path", "/auth/authenticate"}, {"mode", "redirect"}, {"status", 307},
                   {"location", elsewhere + "/auth/authenticate"}, {"times", 1}});
    EXPECT_EQ(call("authenticate", {{"username", "alex@example.com"}, {"password", "pa\"ss\\word"}})["err"],
              "Не удалось подключиться к серверу авторизации: error following redirect for url (" + elsewhere +
                  "/auth/authenticate)");
    // An upload is not turned into a GET by a 303, even on the same origin.
    const std::string skin_path = kAgent + "/api/user/profile/" + uuid() + "/skin";
    server_.fault({{"path", skin_path}, {"mode", "redirect"}, {"status", 303},
                   {"location", server_.base_url() + skin_path}, {"times", 1}});
    EXPECT_EQ(call("upload_skin", {{"accessToken", token}, {"uuid", uuid()}, {"fileBytes", png(64, 64)}})["err"],
              "Не удалось подключиться к серверу: error following redirect for url (" + server_.base_url() + skin_path + ")");
    // A same-origin 307 keeps the method and the body, so the upload goes through.
    server_.fault({{"path", skin_path}, {"mode", "redirect"}, {"status", 307},
                   {"location", server_.base_url() + skin_path}, {"times", 1}});
    EXPECT_EQ(call("upload_skin", {{"accessToken", token}, {"uuid", uuid()}, {"fileBytes", png(64, 64)}})["ok"], nullptr);

    // After the log is cleared: the two header-splitting uploads send nothing, the redirected
    // sign-in is requested once, the 303 upload makes one PUT, and the 307 upload makes two. That
    // gives one authenticate request and three PUTs, and no request is ever turned into a GET.
    int authenticate_requests = 0, puts = 0;
    for (const auto& logged : server_.log()) {
        authenticate_requests += logged["path"] == "/auth/authenticate";
        if (logged["method"] == "PUT") {
            ++puts;
            EXPECT_EQ(header(logged, "authorization"), "Bearer " + token);
        }
        EXPECT_NE(logged["method"], "GET") << logged["path"];
    }
    EXPECT_EQ(authenticate_requests, 1);
    EXPECT_EQ(puts, 3);
}

// Header bytes as they go out, before any server's parser trims them.
TEST(AccountsWire, AnEmptyTokenStillSendsBearerWithItsBlank) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The receive timeout also bounds accept, so neither the thread nor the test can hang.
    timeval limit{20, 0};  // accept and recv give up by themselves
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string head;
    std::thread serve([&] {
        int c = accept(listener, nullptr, nullptr);
        if (c < 0) return;
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buf[4096];
        // Reads until the blank line that ends the headers; the body is not needed.
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<std::size_t>(n));
        }
        // A 204 with Connection: close ends the exchange, so the client does not wait for more.
        const char reply[] = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        send(c, reply, sizeof reply - 1, 0);
        close(c);
    });
    IpcClient ipc({{"QUARN_AUTH_SERVER", "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))}});
    auto answer = ipc.call("upload_cape", {{"accessToken", ""}, {"uuid", "u"}, {"fileBytes", json::array()}});
    serve.join();
    close(listener);
    EXPECT_EQ(answer["ok"], nullptr) << answer;
    // The blank after "Bearer" is kept although the token is empty.
    EXPECT_NE(head.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << head;
}

// A success status needs no body: an upload answers at a 200 head whose body then falls silent, long before
// the time limit (30 s here) would end the wait.
TEST(AccountsWire, AnUploadAnswersAtItsSuccessStatusThoughTheBodyStalls) {
    test::LoopbackServer server;  // its silence ends when it stops
    for (const char* kind : {"skin", "cape"})
        server.serve_fault("PUT", std::string("/authlib-injector/api/user/profile/u/") + kind, test::Fault::stall,
                           R"({"status":"uploaded, and more to say"})", std::chrono::milliseconds(0));
    server.start();
    // No timeout variable is given, so the client's own limit applies; the IPC wait of 60 s is
    // longer than that.
    IpcClient ipc({{"QUARN_AUTH_SERVER", server.base_url()}, {"QUARN_HTTP_TIMEOUT_MS", std::nullopt}});
    for (const char* kind : {"skin", "cape"}) {
        const auto started = std::chrono::steady_clock::now();
        auto answer = ipc.call(std::string("upload_") + kind,
                               {{"accessToken", "t"}, {"uuid", "u"}, {"fileBytes", png(64, 64)}}, std::chrono::seconds(60));
        EXPECT_EQ(answer, (json{{"id", answer["id"]}, {"ok", nullptr}})) << kind;
        // Ten seconds is well under the 30 s limit, so the answer came from the status line and
        // not from a timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << kind;
    }
}

// A success status is the whole answer: a body that keeps trickling in (a byte every 0.15 s of 60000
// announced, hours in all) does not hold the upload.
TEST_F(AccountsIpc, AnUploadAnswersAtItsSuccessStatusThoughTheBodyTrickles) {
    std::string token = sign_in();
    for (const char* kind : {"skin", "cape"}) {
        SCOPED_TRACE(kind);
        const std::string path = kAgent + "/api/user/profile/" + uuid() + "/" + kind;
        // 60000 bytes at one every 150 ms is 9000 s, two and a half hours, against a bound of 5 s
        // below.
        server_.fault({{"path", path}, {"mode", "trickle"}, {"status", 200}, {"length", 60000}, {"gapMs", 150},
                       {"body", R"({"status":"uploaded"})"}, {"times", 1}});
        const auto started = std::chrono::steady_clock::now();
        auto answer = call(std::string("upload_") + kind, {{"accessToken", token}, {"uuid", uuid()}, {"fileBytes", png(64, 64)}});
        EXPECT_EQ(answer, (json{{"id", answer["id"]}, {"ok", nullptr}}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

TEST_F(AccountsIpc, ASlowServerIsWaitedFor) {
    // The server waits 1.5 s before answering; the fixture's client sets no shorter time limit.
    server_.fault({{"path", "/auth/authenticate"}, {"mode", "slow"}, {"delayMs", 1500}, {"times", 1}});
    auto started = std::chrono::steady_clock::now();
    auto answer = call("authenticate", {{"username", "alex@example.com"}, {"password", "pa\"ss\\word"}});
    // 1400 ms rather than 1500 allows for a coarse clock; the call must have waited, not failed
    // early.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
    EXPECT_EQ(answer["ok"]["selectedProfile"], profile_) << answer;
}

}  // namespace
}  // namespace quarn
