#include "lib/http_client.hpp"

#include <gtest/gtest.h>

#include "lib/http_status.hpp"
#include "loopback_server.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

using test::LoopbackServer;

TEST(HttpStatus, WordsFailuresWithTheStandardPhrase) {
    EXPECT_EQ(http_status_error(404), "HTTP 404 Not Found");
    EXPECT_EQ(http_status_error(500, "http://h/x"), "HTTP 500 Internal Server Error http://h/x");
    EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
    EXPECT_TRUE(is_success_status(200));
    EXPECT_TRUE(is_success_status(299));
    EXPECT_FALSE(is_success_status(300));
    EXPECT_FALSE(is_success_status(199));
}

TEST(LoopbackHttpClient, SendsTheFixedUserAgentAndReadsTheAnswer) {
    LoopbackServer server;
    server.serve("/doc", "hello", "text/plain", 201);
    server.start();
    auto answer = build_http_client().send({.url = server.url("/doc")});
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->head.status, 201);
    EXPECT_EQ(answer->body, "hello");
    EXPECT_EQ(answer->head.content_length, 5u);
    auto logged = server.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].header("User-Agent"), kUserAgent);
    EXPECT_EQ(std::string(kUserAgent).size(), 60u);
}

TEST(LoopbackHttpClient, ReportsTransportFailuresInTheClientsWords) {
    // A port that was free a moment ago: nothing listens there.
    int port;
    {
        LoopbackServer probe;
        probe.start();
        port = probe.port();
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    auto answer = build_http_client().send({.url = url});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "error sending request for url (" + url + "/)");

    auto refused = build_http_client().send({.url = "ftp://127.0.0.1:" + std::to_string(port) + "/x"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "error sending request for url (ftp://127.0.0.1:" + std::to_string(port) + "/x)");
}

TEST(LoopbackHttpClient, RefusesHeaderValuesWithLineBreaksBeforeSending) {
    LoopbackServer server;
    server.serve("/x", "ok");
    server.start();
    for (const char* value : {"Bearer a\r\nX-Evil: 1", "a\nb", "a\rb"}) {
        auto answer = build_http_client().send({.url = server.url("/x"), .headers = {{"Authorization", value}}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text, "builder error");
    }
    EXPECT_EQ(server.requests().size(), 0u);
    for (const char* url : {"not a url/x", "127.0.0.1/x", "http://127.0.0.1:99999/x", ""}) {
        auto answer = build_http_client().send({.url = url});
        ASSERT_FALSE(answer) << url;
        EXPECT_EQ(answer.error().text, "builder error") << url;
    }
}

TEST(LoopbackHttpClient, FollowsRedirectsByPolicy) {
    LoopbackServer server, other;
    other.serve("/landing", "other origin");
    other.start();
    server.serve("/target", "arrived");
    server.get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 302); });
    server.post("/post-moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 302); });
    server.post("/post-keep", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 307); });
    server.post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
    std::string elsewhere = other.url("/landing");
    server.get("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(elsewhere, 302); });
    server.post("/post-away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(elsewhere, 307); });
    server.get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
    server.start();
    auto client = build_http_client();

    auto moved = client.send({.url = server.url("/moved")});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->body, "arrived");
    EXPECT_EQ(moved->head.url, server.url("/target"));

    // 302 turns a POST into a GET; 307 keeps the method and the body.
    auto post = client.send({.method = "POST", .url = server.url("/post-moved"), .body = "secret"});
    ASSERT_TRUE(post);
    EXPECT_EQ(post->body, "arrived");
    auto kept = client.send({.method = "POST", .url = server.url("/post-keep"), .body = "body"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, "body");

    // Another origin is fine for plain downloads, refused where the request carries secrets.
    auto away = client.send({.url = server.url("/away"), .headers = {{"Authorization", "Bearer t"}}});
    ASSERT_TRUE(away);
    EXPECT_EQ(away->body, "other origin");
    EXPECT_EQ(other.requests().at(0).header("Authorization"), "");  // dropped on the way to the other origin
    std::size_t other_before = other.requests().size();
    auto secret = client.send({.method = "POST", .url = server.url("/post-away"), .body = "password",
                               .redirects = RedirectPolicy::same_origin});
    ASSERT_FALSE(secret);
    EXPECT_EQ(secret.error().text, "error following redirect for url (" + elsewhere + ")");
    EXPECT_EQ(other.requests().size(), other_before);
    auto downgrade = client.send({.method = "POST", .url = server.url("/post-moved"), .body = "x",
                                  .redirects = RedirectPolicy::same_origin});
    ASSERT_FALSE(downgrade);  // would turn the upload into a GET

    auto loop = client.send({.url = server.url("/loop")});
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().text, "error following redirect for url (" + server.url("/loop") + ")");
}

TEST(LoopbackHttpClient, StreamsAndStopsWhereTheCallerSays) {
    LoopbackServer server;
    server.serve("/big", std::string(1 << 20, 'x'));
    server.serve("/missing", "nope", "text/plain", 404);
    server.start();
    auto client = build_http_client();

    std::size_t received = 0;
    auto head = client.stream({.url = server.url("/big")}, nullptr, [&](std::string_view piece) {
        received += piece.size();
        return true;
    });
    ASSERT_TRUE(head);
    EXPECT_EQ(received, 1u << 20);

    bool body_read = false;
    auto stopped = client.stream(
        {.url = server.url("/missing")}, [](const HttpResponseHead& h) { return h.status == 200; },
        [&](std::string_view) { return body_read = true; });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 404);
    EXPECT_FALSE(body_read);

    auto aborted = client.stream({.url = server.url("/big")}, nullptr, [](std::string_view) { return false; });
    ASSERT_FALSE(aborted);
    EXPECT_EQ(aborted.error().text, "aborted");
}

TEST(LoopbackHttpClient, ABodyCutShortIsADecodingError) {
    LoopbackServer server;
    server.get("/cut", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/octet-stream",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0) return false;  // drop the connection after 100 bytes
                                     sink.write(std::string(100, 'a').data(), 100);
                                     return true;
                                 });
    });
    server.start();
    auto answer = build_http_client().send({.url = server.url("/cut")});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, kBodyReadError);
}

TEST(LoopbackHttpClient, TrustsTheExtraCaForHttps) {
    test::TestCa ca;
    LoopbackServer server(ca);
    server.serve("/secure", "tls ok");
    server.start();
    {
        test::ScopedEnv no_ca("QUARN_EXTRA_CA", nullptr);
        EXPECT_FALSE(build_http_client().send({.url = server.url("/secure")}));  // an unknown CA is refused
    }
    test::ScopedEnv extra("QUARN_EXTRA_CA", ca.ca_pem().c_str());
    auto answer = build_http_client().send({.url = server.url("/secure")});
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->body, "tls ok");
}

TEST(LoopbackHttpClient, GoesThroughTheExplicitProxyExceptForLoopbackHosts) {
    // A loopback "proxy" that answers every request itself and logs the absolute target it was asked for.
    LoopbackServer proxy;
    proxy.get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("via proxy", "text/plain"); });
    proxy.start();
    LoopbackServer direct;
    direct.serve("/direct", "direct");
    direct.start();

    ProxyRegistryValues values;
    values.key_opened = true;
    values.proxy_enable = 1;
    values.proxy_server = "127.0.0.1:" + std::to_string(proxy.port());
    auto client = build_http_client_from(values);
    ASSERT_TRUE(client.proxy());

    auto proxied = client.send({.url = "http://packs.quarn.invalid/pack.zip"});
    ASSERT_TRUE(proxied) << proxied.error().text;
    EXPECT_EQ(proxied->body, "via proxy");
    auto logged = proxy.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].path, "http://packs.quarn.invalid/pack.zip");
    EXPECT_EQ(logged[0].header("User-Agent"), kUserAgent);

    auto bypassed = client.send({.url = direct.url("/direct")});
    ASSERT_TRUE(bypassed);
    EXPECT_EQ(bypassed->body, "direct");
    EXPECT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(direct.requests().at(0).header("User-Agent"), kUserAgent);
}

}  // namespace
}  // namespace quarn
