/*
 * Drives HttpClient against in-process loopback servers, a test CONNECT proxy and a listener that
 * never accepts, checking the exact wording of each failure as well as each success. Clients come
 * from build_http_client, from build_http_client_from with proxy registry values, or are made
 * directly with a 1000 ms limit. The tests cover the user agent, redirect policy, streaming with
 * head and body callbacks, TLS with an extra CA from QUARN_EXTRA_CA, proxying and tunnelling,
 * silence limits, connection reuse through a pool, and percent-encoding of blanks.
 */
#include "lib/http_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "connect_proxy.hpp"
#include "lib/http_status.hpp"
#include "loopback_server.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::LoopbackServer;

// A listener whose accept queue is full: the kernel drops every further SYN, as for a host behind a firewall
// that drops packets.
class FullListener {
public:
    // listen with a backlog of 0 leaves room for very few pending connections; three non-blocking
    // connects that are never accepted fill it, and the 100 ms pause lets their handshakes finish
    // before a test connects.
    FullListener() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 0);
        socklen_t len = sizeof addr;
        // Binding to port 0 lets the kernel pick a free port, which getsockname reads back.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        for (int i = 0; i < 3; ++i) {  // never accepted
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            queued_.push_back(fd);
        }
        usleep(100 * 1000);
    }
    ~FullListener() {
        for (int fd : queued_) close(fd);
        close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1, port_ = 0;
    std::vector<int> queued_;
};

// A code without a known phrase gets a placeholder, and success means 200 through 299 inclusive.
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
    // The same fixed constant, exactly 60 characters long, goes out unchanged as the User-Agent.
    EXPECT_EQ(logged[0].header("User-Agent"), kUserAgent);
    EXPECT_EQ(std::string(kUserAgent).size(), 60u);
}

TEST(LoopbackHttpClient, ReportsTransportFailuresInTheClientsWords) {
    // A port that was free a moment ago: nothing listens there.
    int port;
    {
        // The probe binds a free port and releases it when it leaves scope, so the connect below
        // is refused.
        LoopbackServer probe;
        probe.start();
        port = probe.port();
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    auto answer = build_http_client().send({.url = url});
    ASSERT_FALSE(answer);
    // The error quotes the URL with a trailing slash added for the empty path.
    EXPECT_EQ(answer.error().text, "error sending request for url (" + url + "/)");

    // An unsupported scheme is worded as a send error, not a builder error.
    auto refused = build_http_client().send({.url = "ftp://127.0.0.1:" + std::to_string(port) + "/x"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "error sending request for url (ftp://127.0.0.1:" + std::to_string(port) + "/x)");
}

TEST(LoopbackHttpClient, RefusesHeaderValuesWithLineBreaksBeforeSending) {
    LoopbackServer server;
    server.serve("/x", "ok");
    server.start();
    // A CR or LF in a header value is refused with a builder error before anything is sent, as the
    // server's empty request log confirms.
    for (const char* value : {"Bearer a\r\nX-Evil: 1", "a\nb", "a\rb"}) {
        auto answer = build_http_client().send({.url = server.url("/x"), .headers = {{"Authorization", value}}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text, "builder error");
    }
    EXPECT_EQ(server.requests().size(), 0u);
    // Addresses without a scheme, with a port above 65535, or empty also fail as builder errors.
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
    // Relative redirect targets resolve against the requesting server's origin.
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
    // head.url reports where the redirects ended, not the address first asked for.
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
    // same_origin refuses the hop to another origin before requesting it, so the other server's
    // log does not grow.
    auto secret = client.send({.method = "POST", .url = server.url("/post-away"), .body = "password",
                               .redirects = RedirectPolicy::same_origin});
    ASSERT_FALSE(secret);
    EXPECT_EQ(secret.error().text, "error following redirect for url (" + elsewhere + ")");
    EXPECT_EQ(other.requests().size(), other_before);
    // Under same_origin a 302 on a POST is refused even within the origin.
    auto downgrade = client.send({.method = "POST", .url = server.url("/post-moved"), .body = "x",
                                  .redirects = RedirectPolicy::same_origin});
    ASSERT_FALSE(downgrade);  // would turn the upload into a GET

    // A redirect to itself ends in an error naming the URL that kept redirecting, instead of
    // looping forever.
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
    // With a null head callback the whole body is read, handed to the body callback piece by
    // piece; all 1 MiB arrives.
    auto head = client.stream({.url = server.url("/big")}, nullptr, [&](std::string_view piece) {
        received += piece.size();
        return true;
    });
    ASSERT_TRUE(head);
    EXPECT_EQ(received, 1u << 20);

    bool body_read = false;
    // A head callback returning false keeps the body callback from ever running, and stream still
    // succeeds with the head.
    auto stopped = client.stream(
        {.url = server.url("/missing")}, [](const HttpResponseHead& h) { return h.status == 200; },
        [&](std::string_view) { return body_read = true; });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 404);
    EXPECT_FALSE(body_read);

    // A body callback returning false ends the transfer with the error text aborted.
    auto aborted = client.stream({.url = server.url("/big")}, nullptr, [](std::string_view) { return false; });
    ASSERT_FALSE(aborted);
    EXPECT_EQ(aborted.error().text, "aborted");
}

TEST(LoopbackHttpClient, ABodyCutShortIsADecodingError) {
    LoopbackServer server;
    server.get("/cut", [](const httplib::Request&, httplib::Response& res) {
        // The provider promises 1000 bytes but returns false on its second call, so the connection
        // ends 900 bytes short.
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
    // A body shorter than its declared length gets kBodyReadError, the same text a stalled body
    // gets below.
    EXPECT_EQ(answer.error().text, kBodyReadError);
}

TEST(LoopbackHttpClient, TrustsTheExtraCaForHttps) {
    test::TestCa ca;
    LoopbackServer server(ca);
    server.serve("/secure", "tls ok");
    server.start();
    {
        // nullptr unsets the variable for this block, and the test CA alone is not trusted.
        test::ScopedEnv no_ca("QUARN_EXTRA_CA", nullptr);
        EXPECT_FALSE(build_http_client().send({.url = server.url("/secure")}));  // an unknown CA is refused
    }
    // A client built once the variable holds the test CA accepts the server's certificate.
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

    // Values as the proxy registry key yields them: key opened, proxying enabled and a host:port
    // server; the client built from them reports a proxy.
    ProxyRegistryValues values;
    values.key_opened = true;
    values.proxy_enable = 1;
    values.proxy_server = "127.0.0.1:" + std::to_string(proxy.port());
    auto client = build_http_client_from(values);
    ASSERT_TRUE(client.proxy());

    // A .invalid host never resolves, so this answer can only come from the proxy, which logs the
    // absolute URL as the request target.
    auto proxied = client.send({.url = "http://packs.quarn.invalid/pack.zip"});
    ASSERT_TRUE(proxied) << proxied.error().text;
    EXPECT_EQ(proxied->body, "via proxy");
    auto logged = proxy.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].path, "http://packs.quarn.invalid/pack.zip");
    EXPECT_EQ(logged[0].header("User-Agent"), kUserAgent);

    // A loopback host bypasses the proxy: the proxy's count stays at one while the direct server
    // sees the request.
    auto bypassed = client.send({.url = direct.url("/direct")});
    ASSERT_TRUE(bypassed);
    EXPECT_EQ(bypassed->body, "direct");
    EXPECT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(direct.requests().at(0).header("User-Agent"), kUserAgent);
}

TEST(LoopbackHttpClient, SilenceEndsARequestAndSlownessDoesNot) {
    LoopbackServer server;
    const std::string body = R"({"document":"served in full, one piece after another"})";
    server.serve_fault("GET", "/stall", Fault::stall, body);
    server.serve_fault("GET", "/blackhole", Fault::blackhole, body);
    server.serve_fault("POST", "/blackhole", Fault::blackhole, body);
    server.serve_fault("GET", "/trickle", Fault::trickle, body, 300ms);  // five bytes over 1.5 s, past the limit
    server.start();
    // Connects to this port never complete, so the connection attempt itself must be bounded.
    FullListener full;
    const std::string dropped = "http://127.0.0.1:" + std::to_string(full.port());
    // Made directly with no proxy and a 1000 ms limit, so each stall below is caught quickly.
    const HttpClient client(kUserAgent, std::nullopt, 1000ms);
    struct Row {
        const char* why;
        HttpRequest request;
        std::string error;  // empty: the whole body arrives
    } rows[] = {
        {"half a body, then nothing", {.url = server.url("/stall")}, kBodyReadError},
        {"a request nobody answers", {.url = server.url("/blackhole")},
         "error sending request for url (" + server.url("/blackhole") + ")"},
        {"a sent body changes nothing", {.method = "POST", .url = server.url("/blackhole"), .body = "{}"},
         "error sending request for url (" + server.url("/blackhole") + ")"},
        {"SYNs dropped: the connection attempt has the same limit", {.url = dropped},
         "error sending request for url (" + dropped + "/)"},
        {"bytes that keep coming, however slowly", {.url = server.url("/trickle")}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const auto started = std::chrono::steady_clock::now();
        auto answer = client.send(row.request);
        const auto took = std::chrono::steady_clock::now() - started;
        // Failures must end under 20 s, far above the 1 s limit; the trickle row, with 300 ms gaps
        // adding up to 1.5 s, must succeed, so the limit applies to gaps between bytes, not to the
        // whole request.
        if (row.error.empty()) {
            ASSERT_TRUE(answer) << answer.error().text;
            EXPECT_EQ(answer->body, body);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().text, row.error);
            EXPECT_LT(took, 20s);  // bounded, where without a limit it never ends
        }
    }
}

TEST(LoopbackHttpClient, AnUnwantedShortBodyIsReadSoTheConnectionServesTheNextRequest) {
    LoopbackServer server;
    server.serve("/missing", "not here", "text/plain", 404);
    server.put("/upload", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content(R"({"stored":true})", "application/json");
    });
    server.serve("/big-missing", std::string(1 << 20, 'x'), "text/plain", 404);
    server.serve("/ok", "ok");
    server.start();
    // With a pool in use, the server's connection count shows whether connections are reused.
    ConnectionPool pool;
    UseConnectionPool use(&pool);
    const HttpClient client = build_http_client();
    auto stop_at_head = [](const HttpResponseHead&) { return false; };
    auto ignore = [](std::string_view) { return true; };

    // Stopping at the head of a short body still reads that body, so these three requests, the
    // upload and the next send all share the first connection.
    for (const auto& path : {"/missing", "/ok", "/missing"}) {
        auto head = client.stream({.url = server.url(path)}, stop_at_head, ignore);
        ASSERT_TRUE(head) << head.error().text;
    }
    auto put = client.stream({.method = "PUT", .url = server.url("/upload"), .body = "png"}, stop_at_head, ignore);
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    ASSERT_TRUE(client.send({.url = server.url("/ok")}));
    EXPECT_EQ(server.connection_count(), 1u);

    // A long unwanted body is not worth reading: its connection goes.
    auto big = client.stream({.url = server.url("/big-missing")}, stop_at_head, ignore);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 404);
    ASSERT_TRUE(client.send({.url = server.url("/ok")}));
    // A second connection shows that the 1 MiB body's connection was dropped, not drained.
    EXPECT_EQ(server.connection_count(), 2u);
}

TEST(LoopbackHttpClient, BlanksInAnAddressGoOutAsPercentTwenty) {
    LoopbackServer server;
    server.get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("found", "text/plain"); });
    server.start();
// GCC 12 warns falsely on a literal joined to a temporary string (-Wrestrict).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    struct Row {
        // The address handed to the client and the request target the server should log for it.
        std::string url, sent_path;
    } rows[] = {
        {server.url("/packs/My Pack 1.zip"), "/packs/My%20Pack%201.zip"},
        {" " + server.url("/a b") + "  ", "/a%20b"},  // blanks around the address are dropped
        {server.url("/q?name=a b&x=%41+c"), "/q?name=a%20b&x=%41+c"},  // everything else stays as it was
    };
#pragma GCC diagnostic pop
    for (const auto& row : rows) {
        auto answer = build_http_client().send({.url = row.url});
        ASSERT_TRUE(answer) << row.url << ": " << answer.error().text;
        // The server's log spans all rows, so back() is the request just made.
        EXPECT_EQ(server.requests().back().path, row.sent_path);
    }
    int port = 0;  // nothing listens there once the probe is gone
    {
        LoopbackServer probe;
        probe.start();
        port = probe.port();
    }
    // The send error quotes the escaped address, not the one the caller passed.
    auto failed = build_http_client().send({.url = "http://127.0.0.1:" + std::to_string(port) + "/a b"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "error sending request for url (http://127.0.0.1:" + std::to_string(port) + "/a%20b)");
}

TEST(LoopbackHttpClient, ThroughAProxyTunnelTheServersAnswerIsRead) {
    test::TestCa ca;
    LoopbackServer server(ca);
    server.serve("/file", "tunnelled bytes");
    std::string uploaded;
    server.put("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        uploaded = req.body;
        res.status = 201;
    });
    server.start();
    // The client asks this proxy for a tunnel to proxied.test and the server's port, as tunnels()
    // later shows.
    test::ConnectProxy proxy;
    ProxyRegistryValues values;
    values.key_opened = true;
    values.proxy_enable = 1;
    values.proxy_server = "127.0.0.1:" + std::to_string(proxy.port());
    const HttpClient client = build_http_client_from(values);
    const std::string base = "https://proxied.test:" + std::to_string(server.port());

    // Set after the client was built, yet the sends below trust the test CA.
    test::ScopedEnv extra("QUARN_EXTRA_CA", ca.ca_pem().c_str());
    auto file = client.send({.url = base + "/file"});
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_EQ(file->head.status, 200);
    EXPECT_EQ(file->body, "tunnelled bytes");
    // An upload judges the server's status from its head alone: the proxy's "200 Connection established" is
    // not it.
    auto upload = client.stream({.method = "PUT", .url = base + "/upload", .body = "png bytes"},
                                [](const HttpResponseHead&) { return false; }, nullptr);
    // The head callback stops the read, so a null body callback is accepted, and the status is the
    // server's 201 from inside the tunnel.
    ASSERT_TRUE(upload) << upload.error().text;
    EXPECT_EQ(upload->status, 201);
    ASSERT_EQ(server.request_count("/upload"), 1u);
    EXPECT_EQ(uploaded, "png bytes");
    EXPECT_EQ(proxy.tunnels().front(), "proxied.test:" + std::to_string(server.port()));

    // A server the trust store does not know fails before any answer, after the tunnel was open.
    test::TestCa stranger_ca;
    // Signed by a CA the client was never told about.
    LoopbackServer stranger(stranger_ca);
    stranger.serve("/file", "unverified");
    stranger.start();
    const std::string unknown = "https://proxied.test:" + std::to_string(stranger.port()) + "/file";
    auto refused = client.send({.url = unknown});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "error sending request for url (" + unknown + ")");
    // No request reaches the stranger, so the failure came in the TLS handshake, and it is worded
    // as a send error.
    EXPECT_EQ(stranger.requests().size(), 0u);
}

}  // namespace
}  // namespace quarn
