/*
 * Checks and makes the Ed25519 trailer of a Linux installer with OpenSSL.
 * verified_installer_payload decodes the hexadecimal key into 32 raw bytes, splits the file into
 * payload, 64-byte signature and magic, and verifies the signature over the payload;
 * sign_installer builds that same layout from a PEM private key. KeyFree and CtxFree let
 * unique_ptr release the OpenSSL objects on every return path.
 */
#include "platform/installer_signature.hpp"

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/environment.hpp"
#include "platform/installer.hpp"

namespace quarn {

namespace {

constexpr const char* kBadKey = "ключ проверки инсталлятора в этой сборке — не 64 шестнадцатеричные цифры";
constexpr const char* kUnsigned = "у файла нет подписи инсталлятора лаунчера";
constexpr const char* kBadSignature = "подпись инсталлятора не совпадает: файл повреждён или подписан не ключом лаунчера";

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Decodes pairs of digits in either case; an odd length or any other character gives none, and an
// empty input gives an empty string.
std::optional<std::string> from_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Example: "a3" gives hi 10 and lo 3, the byte 163.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

}  // namespace

std::string installer_public_key_hex() {
    // The environment overrides the built-in key even when set to empty text, which then means no
    // key at all.
    if (auto key = env_text("QUARN_UPDATE_PUBKEY")) return *key;
    return QUARN_UPDATE_PUBKEY_DEFAULT;
}

std::optional<std::string_view> verified_installer_payload(std::string_view file, std::string_view public_key_hex,
                                                           std::string& reason) {
    if (public_key_hex.empty()) {
        reason = kNoInstallerKeyReason;
        return std::nullopt;
    }
    auto raw_key = from_hex(public_key_hex);
    // A wrong length after decoding, such as 62 digits giving 31 bytes, is rejected before the
    // file is looked at.
    if (!raw_key || raw_key->size() != 32) {
        reason = kBadKey;
        return std::nullopt;
    }
    // 72 bytes: 64 of signature and 8 of magic; a shorter file, or one not ending with the magic,
    // counts as unsigned.
    const std::size_t trailer = kInstallerSignatureSize + kInstallerSignatureMagic.size();
    if (file.size() < trailer || file.substr(file.size() - kInstallerSignatureMagic.size()) != kInstallerSignatureMagic) {
        reason = kUnsigned;
        return std::nullopt;
    }
    std::string_view payload = file.substr(0, file.size() - trailer);
    // The signature lies between payload and magic: in a 1000-byte file the payload is bytes 0 to
    // 927 and the signature bytes 928 to 991.
    std::string_view signature = file.substr(payload.size(), kInstallerSignatureSize);

    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw_key->data()), raw_key->size()));
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 signs in one shot, so the digest argument is null and EVP_DigestVerify takes the
    // whole payload at once; any failure, including a key OpenSSL refuses, gives the same
    // bad-signature reason.
    bool ok = key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
              EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) == 1;
    if (!ok) {
        reason = kBadSignature;
        return std::nullopt;
    }
    // The view points into `file`, so the caller keeps that buffer alive while using the payload.
    return payload;
}

std::optional<std::string> sign_installer(std::string_view payload, std::string_view private_key_pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())),
                                                  &BIO_free);
    if (!bio) return std::nullopt;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    // A PEM key of any other algorithm is refused, so only Ed25519 signatures are produced.
    if (!key || !ctx || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return std::nullopt;
    unsigned char signature[kInstallerSignatureSize];
    // length starts at the buffer's size; EVP_DigestSign sets it to the bytes written, 64 for
    // Ed25519.
    std::size_t length = sizeof signature;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size()) != 1)
        return std::nullopt;
    std::string out(payload);
    out.append(reinterpret_cast<const char*>(signature), length);
    out += kInstallerSignatureMagic;
    return out;
}

}  // namespace quarn
