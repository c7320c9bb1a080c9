#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sha1.hpp"

namespace quarn {

namespace {

constexpr ULONG kSha1Length = 20;

// The SHA-1 provider, opened once for the process and shared by every digest (CNG allows that across threads).
BCRYPT_ALG_HANDLE sha1_provider() {
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        // Only fails on a broken system; a digest that silently reads as wrong would pass damaged files.
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) std::abort();
        return handle;
    }();
    return provider;
}

}  // namespace

struct Sha1::Context {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Context() {
        if (hash) BCryptDestroyHash(hash);
    }
};

Sha1::Sha1() : context_(std::make_unique<Context>()) {
    if (!BCRYPT_SUCCESS(BCryptCreateHash(sha1_provider(), &context_->hash, nullptr, 0, nullptr, 0, 0))) std::abort();
}
Sha1::~Sha1() = default;

void Sha1::update(std::string_view bytes) {
    // BCryptHashData takes at most a ULONG at a time.
    while (!bytes.empty()) {
        ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
        BCryptHashData(context_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), piece, 0);
        bytes.remove_prefix(piece);
    }
}

std::string Sha1::hex_digest() {
    unsigned char digest[kSha1Length];
    BCryptFinishHash(context_->hash, digest, kSha1Length, 0);
    return hex_text(digest, kSha1Length);
}

}  // namespace quarn
