#pragma once
// The HTTP client every network operation builds afresh with build_http_client(): the fixed user agent, the
// user's proxy, http and https only, TLS verification always on (plus QUARN_EXTRA_CA when set). One time limit
// bounds every wait: a connection attempt (with its proxy tunnel and TLS handshake) that takes longer fails, and
// so does a transfer in which no byte moves for that long; a slow transfer that keeps moving goes on.
// All clients share one process-wide cache of DNS answers and TLS sessions, and the trust store is read once per
// process. Connections are kept only inside a ConnectionPool (below), never shared by two threads at once.
// Blanks in an address go out as %20, as a browser sends them (leading and trailing ones are dropped).
//
// Errors are the client's own texts:
//   "builder error"                               a header holds CR or LF, or the address is no URL;
//                                                 nothing was sent
//   "error sending request for url (URL)"         no answer arrived (refused, timed out, silent)
//   "error following redirect for url (URL)"      a redirect was refused or there were too many
//   "error decoding response body"                the body broke off, fell silent or could not be read
// A status outside 200-299 is not an error here: callers judge it with http_status.hpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/proxy_rules.hpp"
#include "lib/result.hpp"

namespace quarn {

inline constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

struct HttpHeader {
    std::string name;
    std::string value;
};

enum class RedirectPolicy {
    follow,       // like a browser: up to 10 hops; 301/302 turn POST into GET, 303 turns anything into GET;
                  // Authorization and Cookie are dropped when the origin changes
    same_origin,  // for requests that carry secrets: a hop may not change origin, downgrade to http or
                  // change the method; such a redirect fails with "error following redirect"
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body;  // sent with a Content-Length unless the method is GET or HEAD
    RedirectPolicy redirects = RedirectPolicy::follow;
};

struct HttpResponseHead {
    int status = 0;
    std::optional<std::uint64_t> content_length;
    std::string url;  // after redirects
    std::vector<HttpHeader> headers;

    // First header of that name (ASCII case-insensitive), or none.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    HttpResponseHead head;
    std::string body;
};

inline constexpr const char* kBodyReadError = "error decoding response body";

inline constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

// The time limit of every client: QUARN_HTTP_TIMEOUT_MS (a whole number of milliseconds above 0, read once per
// process, so tests can make it short), else 30 s.
std::chrono::milliseconds http_time_limit();

class HttpClient {
public:
    HttpClient(std::string user_agent, std::optional<ProxyConfig> proxy,
               std::chrono::milliseconds time_limit = http_time_limit());

    // The whole answer, body in memory.
    Result<HttpResponse> send(const HttpRequest& request) const;

    // Streams the answer. on_head runs once the final head is known; returning false stops there and the head
    // is answered without the body (a short body that arrives at once is still read and dropped, so the
    // connection stays usable for the next request; one that is slow or falls silent is not waited for).
    // on_data runs for each piece of the body; returning false aborts the transfer with the error "aborted"
    // (the caller knows its own reason).
    Result<HttpResponseHead> stream(const HttpRequest& request,
                                    const std::function<bool(const HttpResponseHead&)>& on_head,
                                    const std::function<bool(std::string_view)>& on_data) const;

    const std::string& user_agent() const { return user_agent_; }
    const std::optional<ProxyConfig>& proxy() const { return proxy_; }
    std::chrono::milliseconds time_limit() const { return time_limit_; }

private:
    std::string user_agent_;
    std::optional<ProxyConfig> proxy_;
    std::chrono::milliseconds time_limit_;
};

// One connection cache: the live connections of one request at a time (libcurl's own, kept out of this header).
struct ConnectionCache;
struct ConnectionCacheDeleter {
    void operator()(ConnectionCache* cache) const;
};
using OwnedConnectionCache = std::unique_ptr<ConnectionCache, ConnectionCacheDeleter>;

// Idle connections kept between requests. A request made on a thread that uses a pool borrows one of its
// connection caches while it runs and gives it back after, so connections outlive their request and a cache is
// never used by two threads at once (libcurl does not allow that). Without a pool, a request opens and closes
// its own connections.
class ConnectionPool {
public:
    ConnectionPool() = default;
    ~ConnectionPool() = default;  // closes the idle connections; every borrowed cache must have come back
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The pool of this thread's requests, or none.
    static ConnectionPool* current();

    // A connection cache for one request (made when none is idle; null when curl cannot make one), and its
    // return.
    OwnedConnectionCache borrow();
    void give_back(OwnedConnectionCache cache);

private:
    std::mutex mutex_;
    std::vector<OwnedConnectionCache> idle_;
};

// Makes `pool` the pool of this thread's requests while the scope lives (none: no pool); the previous one
// comes back after.
class UseConnectionPool {
public:
    explicit UseConnectionPool(ConnectionPool* pool);
    ~UseConnectionPool();
    UseConnectionPool(const UseConnectionPool&) = delete;
    UseConnectionPool& operator=(const UseConnectionPool&) = delete;

private:
    ConnectionPool* previous_;
};

// Ends requests early. Raised from any thread, it ends the requests in flight on the threads that use it at
// once (even one waiting for a silent peer) with the error "aborted", and every later request on them fails the
// same way before anything is sent.
class Cancellation {
public:
    Cancellation() = default;
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    void cancel();
    bool cancelled() const { return cancelled_.load(); }

    // The client's own bookkeeping: a request waiting on `waiter` is woken by cancel().
    void enter(ConnectionCache* waiter);
    void leave(ConnectionCache* waiter);

    // The cancellation of this thread's requests, or none.
    static Cancellation* current();

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<ConnectionCache*> waiting_;
};

// Makes `cancellation` the one of this thread's requests while the scope lives; the previous one comes back after.
class UseCancellation {
public:
    explicit UseCancellation(Cancellation* cancellation);
    ~UseCancellation();
    UseCancellation(const UseCancellation&) = delete;
    UseCancellation& operator=(const UseCancellation&) = delete;

private:
    Cancellation* previous_;
};

// The client with the fixed user agent and the proxy of the user's Internet Settings. Never fails.
HttpClient build_http_client();

// The same from given settings values (what build_http_client reads from the platform).
HttpClient build_http_client_from(const ProxyRegistryValues& values);

// The address as error texts show it: "http://host:1" reads "http://host:1/".
std::string url_for_text(std::string_view url);

// The address as it is sent: blanks inside it as %20, blanks around it dropped; nothing else changes.
std::string url_as_sent(std::string_view url);

}  // namespace quarn
