/*
 * Wraps an OpenSSL EVP digest context set up for SHA-1. The constructor initialises it, update
 * feeds bytes, and hex_digest finalises the digest and renders it as lowercase hex. sha1_hex and
 * file_sha1_hex are one-shot helpers built on it, the file one reading in 64 KiB chunks.
 * same_digest compares hex strings while ignoring ASCII case.
 */
#include "launcher/install/sha1.hpp"

#include <fstream>
#include <vector>

#include <openssl/evp.h>

namespace quarn {

// The context is owned here and freed by the destructor; Sha1 holds it through a unique_ptr.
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
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble comes first, then the low one: byte 0xA3 becomes "a3".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xF]);
    }
    return out;
}

std::string sha1_hex(std::string_view bytes) {
    Sha1 sha;
    sha.update(bytes);
    return sha.hex_digest();
}

std::optional<std::string> file_sha1_hex(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Sha1 sha;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read can be short, or even empty at end of file; gcount gives exactly the bytes
        // it filled.
        sha.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    // Hitting end of file sets failbit, which is normal; only badbit means the read itself failed.
    if (in.bad()) return std::nullopt;
    return sha.hex_digest();
}

bool same_digest(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded, so "AB" equals "ab".
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace quarn
