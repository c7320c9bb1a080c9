// CPU of one new HTTPS connection: the launcher's client (its trust store read once per process) against
// libcurl handed the same certificates as a CA blob or a CA file, which it parses into every new connection.
// All fetch a small file from one loopback HTTPS server, each request on a connection of its own.
//   quarn_http_connection_bench [--requests 200]

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <curl/curl.h>
#include <fmt/format.h>

#include "lib/http_client.hpp"
#include "loopback_server.hpp"
#include "temp_dir.hpp"

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// CPU seconds per call of `request`, which must succeed.
double per_request(int requests, const std::function<bool()>& request) {
    const double start = cpu_seconds();
    for (int i = 0; i < requests; ++i) {
        if (!request()) {
            std::fprintf(stderr, "request %d failed\n", i);
            std::exit(1);
        }
    }
    return (cpu_seconds() - start) / requests;
}

}  // namespace

int main(int argc, char** argv) {
    int requests = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--requests") == 0) requests = std::atoi(argv[i + 1]);

    quarn::test::TestCa ca;
    quarn::test::LoopbackServer server(ca);
    server.serve("/file", std::string(1024, 'x'));
    server.start();
    setenv("QUARN_EXTRA_CA", ca.ca_pem().c_str(), 1);
    const std::string url = server.url("/file");

    const quarn::HttpClient client = quarn::build_http_client();
    (void)client.send({.url = url});  // the one reading of the trust store
    const double ours = per_request(requests, [&] {
        auto answer = client.send({.url = url});
        return answer && answer->head.status == 200;
    });

    const char* system = curl_version_info(CURLVERSION_NOW)->cainfo;
    const std::string bundle = (system ? read_all(system) : std::string()) + "\n" + read_all(ca.ca_pem().string());
    // TLS sessions are shared as the client shares them, so both sides resume alike.
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    quarn::test::TempDir dir;
    const auto bundle_file = dir / "bundle.pem";
    quarn::test::write_file(bundle_file, bundle);
    auto with_curl = [&](bool as_blob) {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_SHARE, share);
        curl_blob ca_blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        if (as_blob) curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca_blob);
        else curl_easy_setopt(c, CURLOPT_CAINFO, bundle_file.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        bool ok = curl_easy_perform(c) == CURLE_OK;
        curl_easy_cleanup(c);
        return ok;
    };
    const double blob = per_request(requests, [&] { return with_curl(true); });
    const double file = per_request(requests, [&] { return with_curl(false); });

    curl_share_cleanup(share);
    std::printf("%s", fmt::format("new HTTPS connections: {} each, CPU of client and server together\n"
                                  "  launcher client (trust store read once): {:.2f} ms per connection\n"
                                  "  libcurl with the CA bundle as a blob:     {:.2f} ms per connection\n"
                                  "  libcurl with the CA bundle as a file:     {:.2f} ms per connection\n"
                                  "  ratio to the blob: {:.2f}\n",
                                  requests, ours * 1e3, blob * 1e3, file * 1e3, ours / blob)
                          .c_str());
    return 0;
}
