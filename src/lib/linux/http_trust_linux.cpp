// OpenSSL: curl would parse its CA bundle into every new connection's store (tens of milliseconds of CPU
// each). The certificates are parsed once here and added to each connection's own store, which curl then
// leaves alone because it is given no CA file or folder of its own.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "lib/http_trust.hpp"
#include "platform/environment.hpp"

namespace quarn {

namespace {

struct TrustedCertificates {
    std::vector<X509*> certificates;  // owned for the life of the process
};

void read_pem_file(const char* path, std::vector<X509*>& into) {
    if (!path || !*path) return;
    FILE* file = std::fopen(path, "rb");
    if (!file) return;
    while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) into.push_back(certificate);
    std::fclose(file);
    ERR_clear_error();  // the end of the file reads as an error; it must not reach a later TLS failure
}

// Leaked on purpose, like curl's global state: detached tasks may still connect while statics are destroyed.
const TrustedCertificates& trusted_certificates() {
    static std::mutex mutex;
    static auto* stores = new std::map<std::string, std::unique_ptr<TrustedCertificates>>;
    const std::string extra = env_text("QUARN_EXTRA_CA").value_or("");
    std::lock_guard lock(mutex);
    auto& entry = (*stores)[extra];
    if (!entry) {
        entry = std::make_unique<TrustedCertificates>();
        read_pem_file(curl_version_info(CURLVERSION_NOW)->cainfo, entry->certificates);
        read_pem_file(extra.c_str(), entry->certificates);
    }
    return *entry;
}

CURLcode add_trusted(CURL*, void* ssl_ctx, void* user) {
    const auto* trusted = static_cast<const TrustedCertificates*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (X509* certificate : trusted->certificates) X509_STORE_add_cert(store, certificate);  // a reference, no copy
    return CURLE_OK;
}

}  // namespace

void use_trust_store(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, add_trusted);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<TrustedCertificates*>(&trusted_certificates()));
}

}  // namespace quarn
