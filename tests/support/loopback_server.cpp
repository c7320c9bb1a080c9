/*
 * Fake HTTP and HTTPS servers for tests, built on httplib. TestCa makes an EC certificate
 * authority and a server certificate signed by it, then writes them as PEM files that the HTTPS
 * constructor loads. A LoopbackServer collects routes, and start() binds a free loopback port and
 * serves on its own thread. A pre-routing handler logs every request under mutex_, and the query
 * methods read that log. Fault routes block on a Silence that the server shares with its handlers
 * and the destructor releases, so stop() is never held up for long by a stalled answer.
 */
#include "loopback_server.hpp"

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quarn::test {

namespace {

// A P-256 elliptic-curve key, used for both the CA and the server.
EVP_PKEY* make_key() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx, NID_X9_62_prime256v1);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer and subject are set so that "hash" and "keyid" can find the keys they describe:
    // the authority key identifier is copied from the issuer's subject key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// With a null issuer the certificate is self-signed: its issuer name is its own subject, and
// issuer_key must be its own key.
X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial, bool ca) {
    X509* cert = X509_new();
    // The value 2 means X.509 version 3, which certificate extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago, which absorbs small clock differences, until seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* ext_issuer = issuer ? issuer : cert;
    if (ca) {
        add_ext(cert, ext_issuer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert, ext_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(cert, ext_issuer, NID_subject_key_identifier, "hash");
    } else {
        add_ext(cert, ext_issuer, NID_basic_constraints, "critical,CA:FALSE");
        // The server certificate matches the loopback addresses for IPv4 and IPv6, and both host
        // names.
        add_ext(cert, ext_issuer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost,DNS:proxied.test");
        add_ext(cert, ext_issuer, NID_ext_key_usage, "serverAuth");
        add_ext(cert, ext_issuer, NID_authority_key_identifier, "keyid");
    }
    X509_sign(cert, issuer_key, EVP_sha256());
    return cert;
}

void write_pem(const std::filesystem::path& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void write_key(const std::filesystem::path& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

}  // namespace

TestCa::TestCa() {
    std::string templ = (std::filesystem::temp_directory_path() / "quarn-ca-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    ca_pem_ = dir_ / "ca.pem";
    server_pem_ = dir_ / "server.pem";
    server_key_ = dir_ / "server.key";
    EVP_PKEY* ca_key = make_key();
    // Serial 1, self-signed: the root that clients are told to trust through ca.pem.
    X509* ca = make_cert(ca_key, "Quarn Test CA", nullptr, ca_key, 1, true);
    EVP_PKEY* key = make_key();
    // Serial 2, issued by the CA and signed with the CA's key.
    X509* cert = make_cert(key, "127.0.0.1", ca, ca_key, 2, false);
    write_pem(ca_pem_, ca);
    write_pem(server_pem_, cert);
    write_key(server_key_, key);
    // The PEM files now hold everything, so the in-memory objects can be freed.
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(ca_key);
}

TestCa::~TestCa() {
    std::error_code ec;
    // The error_code form is used so that cleanup failures never throw from a destructor.
    std::filesystem::remove_all(dir_, ec);
}

std::string LoggedRequest::header(const std::string& name) const {
    // Header names compare without regard to case; the first match wins, and a missing header
    // gives an empty string.
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return "";
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const TestCa& ca)
    : server_(std::make_unique<httplib::SSLServer>(ca.server_pem().c_str(), ca.server_key().c_str())), tls_(true) {}

bool Silence::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate covers a release() that came before the wait. The result is true when released
    // and false when the limit ran out.
    return cv_.wait_for(lock, limit, [this] { return released_; });
}

void Silence::release() {
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock, so a waiter that is checking the predicate cannot miss
        // it; the notify comes after the lock is dropped.
        released_ = true;
    }
    cv_.notify_all();
}

LoopbackServer::~LoopbackServer() {
    // The release comes first: handler threads blocked in a stall or a blackhole return at once,
    // so stop() and join() do not wait up to a minute for them.
    silence_->release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::get(const std::string& pattern, httplib::Server::Handler handler) {
    server_->Get(pattern, std::move(handler));
}
void LoopbackServer::post(const std::string& pattern, httplib::Server::Handler handler) {
    server_->Post(pattern, std::move(handler));
}
void LoopbackServer::put(const std::string& pattern, httplib::Server::Handler handler) {
    server_->Put(pattern, std::move(handler));
}

void LoopbackServer::serve(const std::string& path, std::string body, std::string content_type, int status) {
    // Body and type are moved into the handler, so the caller's strings may end right after the
    // call.
    server_->Get(path, [body = std::move(body), content_type = std::move(content_type), status](
                           const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, content_type.c_str());
    });
}

void LoopbackServer::serve_fault(const std::string& method, const std::string& path, Fault fault, std::string body,
                                 std::chrono::milliseconds gap) {
    // One shared body feeds the route handler and every content provider made from it, and it
    // lives as long as the last of them.
    auto shared = std::make_shared<const std::string>(std::move(body));
    // The handler captures this, so the server must outlive the connections that reach this route.
    auto handler = [this, fault, shared, gap](const httplib::Request&, httplib::Response& res) {
        answer_with_fault(res, fault, shared, "application/json", gap);
    };
    if (method == "GET") server_->Get(path, handler);
    else if (method == "POST") server_->Post(path, handler);
    else if (method == "PUT") server_->Put(path, handler);
    else throw std::invalid_argument("no fault route for " + method);
}

void LoopbackServer::answer_with_fault(httplib::Response& res, Fault fault, std::shared_ptr<const std::string> body,
                                       const char* content_type, std::chrono::milliseconds gap) {
    // A local copy of the shared pointer, captured by the provider, keeps the Silence alive for
    // every callback.
    auto silence = silence_;
    if (fault == Fault::blackhole) {
        silence->wait();
        res.status = 503;  // nobody is listening any more
        return;
    }
    // For a 11-byte body, half is 5: a stall sends bytes 0 to 4 and then goes quiet.
    const std::size_t half = body->size() / 2;
    constexpr std::size_t kTrickled = 5;
    res.status = 200;
    res.set_content_provider(body->size(), content_type,
                             [fault, body, half, gap, silence](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (fault == Fault::stall) {
                                     // On the first call (offset 0) the first half goes out; the
                                     // next call arrives with offset == half and blocks.
                                     if (offset < half) return sink.write(body->data(), half);
                                     silence->wait();
                                     return false;  // the connection drops once the test is over
                                 }
                                 // Any fault other than stall trickles here. For a 10-byte body
                                 // and a 300 ms gap, offsets 0 to 4 each send one byte after about
                                 // 300 ms, then offset 5 sends the last 5 bytes in one write. A
                                 // release during a gap aborts the response.
                                 if (offset < kTrickled && offset < body->size()) {
                                     if (silence->wait(gap)) return false;
                                     return sink.write(body->data() + offset, 1);
                                 }
                                 return sink.write(body->data() + offset, body->size() - offset);
                             });
}

void LoopbackServer::start() {
    // Logged before the handler runs, so a test that has its answer also sees the request in the log.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        // remote_port is stored so that connection_count can tell connections apart.
        LoggedRequest r{req.method, req.target, req.remote_port, {}, req.body};
        for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(r));
        // Unhandled passes the request on to normal routing, so logging never answers by itself.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Connections stay open for many requests, as a real host's do; one left idle is closed after a second,
    // which is also the longest stop() waits for it.
    server_->set_keep_alive_max_count(100000);
    server_->set_keep_alive_timeout(1);
    // Every kept-alive connection holds a thread: enough for parallel clients (ten transfers, a browser).
    server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Headers and body go out in separate writes: without this, delayed ACKs stall kept-alive connections.
    server_->set_tcp_nodelay(true);
    // httplib listens with a backlog of 5, which makes ten clients that connect at once wait for SYN retries;
    // listening again on the same socket raises it.
    int listener = -1;
    // httplib calls this while binding. The callback keeps the listening socket's descriptor so
    // its backlog can be raised afterwards; listener is only read inside start().
    server_->set_socket_options([&listener](int sock) {
        httplib::default_socket_options(sock);
        listener = sock;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    // A second listen() on a socket that is already listening only changes its backlog.
    if (listener >= 0) ::listen(listener, SOMAXCONN);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits at most 200 × 5 ms = 1 s for the thread to be serving, and returns even if it is not
    // yet.
    for (int i = 0; i < 200 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string LoopbackServer::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<LoggedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    // The log is returned as a copy, so callers can read it while new requests keep arriving.
    return log_;
}

std::size_t LoopbackServer::request_count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // The match is exact, and path includes the query, so "/a?x=1" and "/a" are counted apart.
    for (const auto& r : log_)
        if (r.path == path) ++n;
    return n;
}

std::size_t LoopbackServer::connection_count() const {
    std::lock_guard lock(mutex_);
    std::set<int> ports;
    // One client port counts once, even if several connections used it one after another.
    for (const auto& r : log_) ports.insert(r.remote_port);
    return ports.size();
}

// Gives 2·levels characters: levels = 3 yields "[[[]]]".
std::string deeply_nested_json(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

}  // namespace quarn::test
