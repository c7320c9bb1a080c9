/*
 * Computes SHA-1 through OpenSSL's EVP interface: the constructor starts the digest, update takes
 * bytes in any number of pieces, and hex_digest finishes it and returns the digest as hex text.
 */
#include "platform/sha1.hpp"

#include <openssl/evp.h>

namespace quarn {

struct Sha1::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha1::Sha1() : context_(std::make_unique<Context>()) { EVP_DigestInit_ex(context_->ctx, EVP_sha1(), nullptr); }
Sha1::~Sha1() = default;

void Sha1::update(std::string_view bytes) { EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()); }

std::string Sha1::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->ctx, digest, &length);
    return hex_text(digest, length);
}

}  // namespace quarn
