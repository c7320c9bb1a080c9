// libcurl behind HttpClient. Redirects are followed by hand so that the policy of each request (origin,
// scheme, method) is ours to enforce, not curl's.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "lib/http_client.hpp"
#include "lib/http_trust.hpp"
#include "platform/environment.hpp"

namespace quarn {

namespace {

// Counts hops in stream: a redirect is refused once hop + 1 exceeds it, so ten redirects are
// followed and the eleventh answer that redirects fails.
constexpr int kMaxRedirects = 10;
// The body of an answer the caller did not want is read and dropped up to this size, so its connection can
// serve the next request; a longer one closes the connection instead.
constexpr std::uint64_t kDrainLimit = 64 * 1024;
// How long a body nobody wants is read for, from the end of the head: neither silence nor a trickle may hold
// the answer.
constexpr auto kDrainGrace = std::chrono::milliseconds(200);

// Process-wide libcurl state: the global init, and one share handle through which every easy
// handle shares its DNS cache and TLS sessions, with one mutex per kind of data curl asks to lock.
struct CurlGlobal {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    CurlGlobal() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share = curl_share_init();
        // Several threads may use the share at once, so curl calls these to take and release the
        // mutex of the data kind it touches; the unary plus turns the captureless lambdas into
        // plain function pointers curl can call.
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
            static_cast<CurlGlobal*>(user)->locks[data].lock();
        });
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
            static_cast<CurlGlobal*>(user)->locks[data].unlock();
        });
        // The user pointer passed to both lock callbacks is this object, which stays alive because
        // it is never freed.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
};

// Leaked on purpose: detached tasks may still use it while static destructors run at exit.
CurlGlobal& curl_global() {
    // Made once on first use, even when several threads ask at the same moment, as a
    // function-local static is.
    static auto* global = new CurlGlobal;
    return *global;
}

// Used to refuse any header that would break into extra header lines on the wire.
bool holds_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// An address that is no URL at all (no scheme, blanks, a broken port) cannot become a request.
bool parses_as_url(const std::string& url) {
    // CURLU_NON_SUPPORT_SCHEME lets any scheme parse here; which schemes may actually be fetched
    // is left to CURLOPT_PROTOCOLS_STR.
    CURLU* u = curl_url();
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    curl_url_cleanup(u);
    return ok;
}

// ASCII case-insensitive equality, used for header names; the lengths must match before any byte
// is compared.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Two addresses are the same origin only when scheme, lowercased host and port all match, through
// the defaulted ==.
struct Origin {
    std::string scheme, host;
    long port = 0;
    bool operator==(const Origin&) const = default;
};

Origin origin_of(const std::string& url) {
    Origin o;
    CURLU* u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) o.scheme = part, curl_free(part);
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) o.host = part, curl_free(part);
        if (curl_url_get(u, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) o.port = std::atol(part), curl_free(part);
    }
    curl_url_cleanup(u);
    // Lowercased so that letter case alone does not make a new origin.
    std::transform(o.host.begin(), o.host.end(), o.host.begin(), [](unsigned char c) { return std::tolower(c); });
    return o;
}

using Clock = std::chrono::steady_clock;

// State of one hop, shared by the header, body and progress callbacks through their user pointers;
// stream makes a fresh one for each hop.
struct Transfer {
    const std::function<bool(const HttpResponseHead&)>* on_head = nullptr;
    const std::function<bool(std::string_view)>* on_data = nullptr;
    HttpResponseHead head;
    bool head_done = false;
    // Set when the final head is a redirect with a Location; its body is then read and thrown
    // away.
    bool redirecting = false;
    // Set when on_head declined the body; stream then answers the head whatever curl's result is.
    bool stopped_at_head = false;
    bool aborted = false;
    // Bytes of an unwanted body read so far, measured against kDrainLimit.
    std::uint64_t drained = 0;

    // The silence watch: the last moment a byte moved either way.
    CURL* handle = nullptr;
    // limit is the silence allowed before the progress callback ends the transfer; started and
    // last_moved feed that watch, and head_at starts the drain grace.
    std::chrono::milliseconds limit{0};
    Clock::time_point started, last_moved, head_at;
    // The byte counts seen at the last progress call, so a change means something moved since.
    curl_off_t downloaded = 0, uploaded = 0;

    void moved() { last_moved = Clock::now(); }
};

// curl calls this once per header line, including the status lines of interim, redirect and final
// answers. Answering fewer bytes than given (0) makes curl fail the transfer.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    t->moved();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A status line starts a new head, so the headers of an earlier interim or redirect answer are
    // dropped. The status is the three characters after the first blank: "HTTP/1.1 404 Not Found"
    // gives 404.
    if (line.substr(0, 5) == "HTTP/") {
        t->head.headers.clear();
        t->head.content_length.reset();
        auto sp = line.find(' ');
        t->head.status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
        return n;
    }
    if (line.empty()) {
        if (t->head.status >= 100 && t->head.status < 200) return n;  // an interim answer: the real one follows
        // Only a 3xx that carries a Location is followed; a 3xx without one is handled as the
        // final answer.
        bool redirect = (t->head.status == 301 || t->head.status == 302 || t->head.status == 303 ||
                         t->head.status == 307 || t->head.status == 308) &&
                        t->head.header("Location").has_value();
        if (redirect) {
            t->redirecting = true;
            return n;
        }
        t->head_done = true;
        // on_head runs here, once per final head, before any body byte reaches on_body.
        if (t->on_head && *t->on_head && !(*t->on_head)(t->head)) {
            t->stopped_at_head = true;
            // An unknown length counts as 0 and is drained. A declared length above kDrainLimit
            // makes this return 0, which ends the transfer at once: Content-Length 100000 exceeds
            // 65536 and stops, while 1000 is read and dropped.
            t->head_at = Clock::now();
            // Aborting here would close the connection; a short body is cheaper to read than a new connection.
            return t->head.content_length.value_or(0) > kDrainLimit ? 0 : n;
        }
        return n;
    }
    auto colon = line.find(':');
    // A line without a colon is skipped.
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // A Content-Length that is not a number leaves the length unknown; the header is still
    // recorded below.
    if (iequals(name, "Content-Length")) {
        try {
            t->head.content_length = std::stoull(std::string(value));
        } catch (...) {
        }
    }
    t->head.headers.push_back({std::move(name), std::string(value)});
    return n;
}

// Receives the body in pieces; answering less than n (0 here) makes curl end the transfer with a
// write error.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    t->moved();
    // The body of a redirect is read and discarded before the next hop.
    if (t->redirecting) return n;
    if (t->stopped_at_head) {
        // Past kDrainLimit the drain gives up and the transfer ends: a body of unknown length
        // stops with the piece that takes drained past 65536.
        t->drained += n;
        return t->drained > kDrainLimit ? 0 : n;
    }
    if (t->on_data && *t->on_data && !(*t->on_data)(std::string_view(data, n))) {
        // Marks the stop as the caller's, so stream answers "aborted" instead of curl's write
        // error.
        t->aborted = true;
        return 0;
    }
    return n;
}

// Called about once a second even while nothing arrives. The connection attempt has its own limit (curl's
// connect time-out), so silence is counted from the moment the request could go out.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* t = static_cast<Transfer*>(user);
    const auto now = Clock::now();
    curl_off_t ready = 0;
    // CURLINFO_PRETRANSFER_TIME_T stays 0 until the request is about to go out. Until then, and
    // only within the limit from the start, the silence clock is held at now.
    curl_easy_getinfo(t->handle, CURLINFO_PRETRANSFER_TIME_T, &ready);
    if (downloaded != t->downloaded || uploaded != t->uploaded || (ready == 0 && now - t->started < t->limit)) {
        t->downloaded = downloaded;
        t->uploaded = uploaded;
        t->last_moved = now;
    }
    // The answer is the head; a body that comes at once is read to keep the connection, a slow one is dropped.
    if (t->stopped_at_head && now - t->head_at >= kDrainGrace) return 1;
    // A nonzero answer makes curl abort the transfer. With a 30000 ms limit and the last byte at
    // 10 s, this fires at 40 s, and stream reports a send or body error.
    return now - t->last_moved >= t->limit ? 1 : 0;
}

// The current pool and cancellation of each thread; only the Use* scopes set them, and each
// request reads them when it starts.
thread_local ConnectionPool* current_pool = nullptr;
thread_local Cancellation* current_cancellation = nullptr;

}  // namespace

// An easy handle driven by a multi handle of its own, which holds the live connections between requests and can
// be woken from another thread to cancel.
struct ConnectionCache {
    // multi keeps the live connections between requests and can be woken by curl_multi_wakeup;
    // easy is the one handle each request and hop reuses.
    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    static OwnedConnectionCache make() {
        curl_global();
        // curl_global() comes first, so the global init precedes any handle. If either handle is
        // missing, the deleter frees the partial cache and null is answered.
        OwnedConnectionCache cache(new ConnectionCache{curl_multi_init(), curl_easy_init()});
        if (!cache->multi || !cache->easy) return nullptr;
        return cache;
    }
};

// A handle that failed to be made is null and skipped.
void ConnectionCacheDeleter::operator()(ConnectionCache* cache) const {
    if (cache->multi) curl_multi_cleanup(cache->multi);
    if (cache->easy) curl_easy_cleanup(cache->easy);
    delete cache;
}

namespace {

// The connection cache of one request: borrowed from this thread's pool, or a fresh one closed afterwards.
class RequestHandle {
public:
    // With a pool the cache is borrowed and the destructor returns it; without one a fresh cache
    // is made and closed when connections_ is destroyed.
    RequestHandle() : pool_(ConnectionPool::current()) {
        connections_ = pool_ ? pool_->borrow() : ConnectionCache::make();
    }
    ~RequestHandle() {
        // A null cache is not handed back to the pool.
        if (connections_ && pool_) pool_->give_back(std::move(connections_));
    }
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;
    CURL* get() const { return connections_ ? connections_->easy : nullptr; }

    // Runs the transfer set up on the easy handle to its end, or until `cancellation` is raised (then
    // `cancelled` is set and the connection is dropped).
    CURLcode perform(Cancellation* cancellation, bool& cancelled) {
        // The easy handle belongs to its multi only during this transfer and is removed after, so
        // the multi keeps the connections while the easy handle is free for the next hop.
        CURLM* multi = connections_->multi;
        if (curl_multi_add_handle(multi, connections_->easy) != CURLM_OK) return CURLE_FAILED_INIT;
        // Registering before the loop lets cancel() wake the poll below; leave() ends that before
        // the handle is removed.
        if (cancellation) cancellation->enter(connections_.get());
        CURLcode result = CURLE_OK;
        for (bool done = false; !done;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            // Reads every queued message; only CURLMSG_DONE carries the transfer's result.
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                result = message->data.result;
                done = true;
            }
            if (done || running == 0) break;
            // The flag is checked between rounds, so a raised cancellation ends the loop within
            // one poll wait.
            if (cancellation && cancellation->cancelled()) {
                cancelled = true;
                break;
            }
            // Waits up to 1000 ms for socket activity or a wakeup from cancel(); the bounded wait
            // keeps curl_multi_perform, and with it the progress callback, running about once a
            // second.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        if (cancellation) cancellation->leave(connections_.get());
        curl_multi_remove_handle(multi, connections_->easy);
        return result;
    }

private:
    ConnectionPool* pool_;
    OwnedConnectionCache connections_;
};
// Frees a header list built with curl_slist_append.
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Linear scan; the first match in arrival order wins.
std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

std::string url_for_text(std::string_view url) {
    std::string text(url);
    auto sep = text.find("://");
    if (sep != std::string::npos && text.find_first_of("/?#", sep + 3) == std::string::npos) text += '/';
    return text;
}

// Only space characters are trimmed and encoded; tabs and other blanks pass through, so " a b "
// becomes "a%20b".
std::string url_as_sent(std::string_view url) {
    while (!url.empty() && url.front() == ' ') url.remove_prefix(1);
    while (!url.empty() && url.back() == ' ') url.remove_suffix(1);
    std::string sent;
    sent.reserve(url.size());
    for (char c : url) {
        if (c == ' ') sent += "%20";
        else sent += c;
    }
    return sent;
}

// Parsed once, on the first call. An unset variable, a value like "30s", 0 or a negative number
// all give kDefaultTimeLimit.
std::chrono::milliseconds http_time_limit() {
    static const std::chrono::milliseconds limit = [] {
        const std::string text = env_text("QUARN_HTTP_TIMEOUT_MS").value_or("");
        long long ms = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        if (ec != std::errc() || end != text.data() + text.size() || ms <= 0) return kDefaultTimeLimit;
        return std::chrono::milliseconds(ms);
    }();
    return limit;
}

HttpClient::HttpClient(std::string user_agent, std::optional<ProxyConfig> proxy, std::chrono::milliseconds time_limit)
    : user_agent_(std::move(user_agent)), proxy_(std::move(proxy)), time_limit_(time_limit) {}

// Collects the body through stream with no on_head, so the whole body is read; any error from
// stream passes through unchanged.
Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    std::string body;
    auto head = stream(request, nullptr, [&](std::string_view piece) {
        body.append(piece);
        return true;
    });
    if (!head) return std::move(head).error();
    return HttpResponse{std::move(*head), std::move(body)};
}

Result<HttpResponseHead> HttpClient::stream(const HttpRequest& original,
                                            const std::function<bool(const HttpResponseHead&)>& on_head,
                                            const std::function<bool(std::string_view)>& on_data) const {
    // Checks that send nothing: a CR or LF in any header name or value, then an address that does
    // not parse once its spaces are encoded.
    for (const auto& h : original.headers)
        if (holds_line_break(h.name) || holds_line_break(h.value)) return make_error("builder error");
    HttpRequest request = original;
    request.url = url_as_sent(original.url);
    if (!parses_as_url(request.url)) return make_error("builder error");

    Cancellation* cancellation = Cancellation::current();
    // A cancellation already raised fails before a cache is borrowed or any byte is sent.
    if (cancellation && cancellation->cancelled()) return make_error("aborted");

    auto& global = curl_global();
    RequestHandle curl;
    // No connection cache could be made.
    if (!curl.get()) return make_error("builder error");
    CURL* c = curl.get();
    // Each pass is one hop: the same easy handle is set up anew and performed, then either the
    // answer is returned or request moves to the redirect target.
    for (int hop = 0;; ++hop) {
        // Options go back to their defaults; the handle's live connections stay for this hop to reuse.
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_SHARE, global.share);
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Fewer, larger pieces for big bodies (the size curl's own tool reads with).
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 100L * 1024);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // curl never follows a redirect itself; the end of this loop does.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!user_agent_.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent_.c_str());
        if (proxy_) {
            curl_easy_setopt(c, CURLOPT_PROXY, proxy_->url.c_str());
            curl_easy_setopt(c, CURLOPT_NOPROXY, proxy_->no_proxy.c_str());
        }
        // The proxy's "200 Connection established" is the tunnel's answer, not the server's: the head callback
        // must only ever see the server's (a proxy from the environment needs this as much as ours).
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // The connection attempt gets the same limit as the silence watch.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(time_limit_.count()));
        use_trust_store(c);

        std::unique_ptr<curl_slist, ListDeleter> headers;
        auto add_header = [&](const std::string& line) {
            headers.reset(curl_slist_append(headers.release(), line.c_str()));
        };
        // A header with an empty value is written "Name;", the form curl needs to send it empty;
        // "Name:" alone would make curl drop that header.
        for (const auto& h : request.headers) add_header(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
        // An empty "Expect:" keeps curl from sending Expect: 100-continue on larger bodies and
        // waiting for the interim answer.
        add_header("Expect:");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

        if (request.method == "GET") {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        } else {
            // Any method but GET and HEAD sends the body, even an empty one, with its size given
            // explicitly. curl does not copy POSTFIELDS, and request outlives the hop.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // Other methods reuse the POST setup with the verb replaced.
            if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }

        // t lives on this frame through perform, as the callbacks' user pointers require.
        Transfer t;
        t.on_head = &on_head;
        t.on_data = &on_data;
        t.head.url = request.url;
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header_line);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        t.handle = c;
        t.limit = time_limit_;
        t.started = t.last_moved = Clock::now();
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

        bool cancelled = false;
        CURLcode rc = curl.perform(cancellation, cancelled);
        // Order matters: a head the caller stopped at wins over curl's error (a cut-off drain ends
        // non-OK), then abort and cancel, then curl's own failure.
        if (t.stopped_at_head) return t.head;
        if (t.aborted || cancelled) return make_error("aborted");
        if (rc != CURLE_OK) {
            // Once a final head was seen, the failure belongs to the body; before that, nothing
            // usable arrived and the send text names the address.
            if (t.head_done) return make_error(kBodyReadError);
            return make_error(fmt::format("error sending request for url ({})", url_for_text(request.url)));
        }
        if (!t.redirecting) {
            // If the end of the head was never seen, on_head still gets its one call here; the
            // head is answered either way.
            if (!t.head_done && on_head && !on_head(t.head)) return t.head;
            return t.head;
        }

        char* target = nullptr;
        // curl resolves the Location against the current address and fills this even with
        // FOLLOWLOCATION off.
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target);
        std::string next = target ? target : "";
        auto refuse = [&] {
            // The refused address in the text is the target when there is one, else the current
            // address.
            return make_error(fmt::format("error following redirect for url ({})", url_for_text(next.empty() ? request.url : next)));
        };
        if (next.empty() || hop + 1 > kMaxRedirects) return refuse();
        Origin from = origin_of(request.url), to = origin_of(next);
        if (to.scheme != "http" && to.scheme != "https") return refuse();
        // A 303 turns any method but HEAD into GET; 301 and 302 do so only for POST. A PUT
        // answered 302 keeps PUT and its body.
        bool to_get = (t.head.status == 303 && request.method != "HEAD") ||
                      ((t.head.status == 301 || t.head.status == 302) && request.method == "POST");
        if (request.redirects == RedirectPolicy::same_origin) {
            if (!(from == to) || to_get) return refuse();
        } else if (!(from == to)) {
            std::erase_if(request.headers, [](const HttpHeader& h) {
                return iequals(h.name, "Authorization") || iequals(h.name, "Cookie");
            });
        }
        if (to_get) {
            request.method = "GET";
            request.body.clear();
            // The body's own headers go with it when the method becomes GET.
            std::erase_if(request.headers, [](const HttpHeader& h) {
                return iequals(h.name, "Content-Type") || iequals(h.name, "Content-Length");
            });
        }
        // The target is encoded the same way as the first address before the next hop sends it.
        request.url = url_as_sent(next);
    }
}

ConnectionPool* ConnectionPool::current() { return current_pool; }

// Takes the most recently returned cache under the lock; making a new one happens outside it, so
// curl's setup does not hold up other borrowers.
OwnedConnectionCache ConnectionPool::borrow() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto cache = std::move(idle_.back());
            idle_.pop_back();
            return cache;
        }
    }
    return ConnectionCache::make();
}

// Every cache given back is kept; the pool sets no cap on how many stay idle.
void ConnectionPool::give_back(OwnedConnectionCache cache) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(cache));
}

// Saves the thread's previous pool and restores it on destruction, so scopes nest.
UseConnectionPool::UseConnectionPool(ConnectionPool* pool) : previous_(current_pool) { current_pool = pool; }
UseConnectionPool::~UseConnectionPool() { current_pool = previous_; }

// The flag is set first, so a request that is not waiting still stops at its next check; each
// registered multi is then woken from its poll.
void Cancellation::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    for (ConnectionCache* waiter : waiting_) curl_multi_wakeup(waiter->multi);
}

void Cancellation::enter(ConnectionCache* waiter) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(waiter);
}

void Cancellation::leave(ConnectionCache* waiter) {
    std::lock_guard lock(mutex_);
    std::erase(waiting_, waiter);
}

Cancellation* Cancellation::current() { return current_cancellation; }

// Saves the thread's previous cancellation and restores it on destruction, so scopes nest.
UseCancellation::UseCancellation(Cancellation* cancellation) : previous_(current_cancellation) {
    current_cancellation = cancellation;
}
UseCancellation::~UseCancellation() { current_cancellation = previous_; }

// The time limit is read here, so every built client carries the process-wide limit.
HttpClient build_http_client_from(const ProxyRegistryValues& values) {
    return HttpClient(kUserAgent, proxy_from_registry(values), http_time_limit());
}

HttpClient build_http_client() { return build_http_client_from(read_proxy_registry()); }

}  // namespace quarn
