// Tokens sealed with AES-256-GCM under a random per-user key. The key file sits in the user's config folder,
// readable by the user alone, so a copy of the launcher's data folder alone does not reveal the tokens.
//
// Sealed form: version byte 1, 12-byte nonce, ciphertext, 16-byte tag.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/environment.hpp"
#include "platform/token_protector.hpp"

namespace quarn {

namespace {

// These sizes fix the sealed layout: a 5-byte token seals to 1 + 12 + 5 + 16 = 34 bytes.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr unsigned char kVersion = 1;
// Bound in as additional authenticated data without its terminating zero, so a sealed token opens
// only under this same text.
constexpr const char kAad[] = "quarn-launcher token";

std::string errno_message() { return std::error_code(errno, std::generic_category()).message(); }

std::optional<std::filesystem::path> key_path() {
    // XDG_CONFIG_HOME counts only when set, non-empty and absolute; otherwise the key goes under
    // .config in the profile folder, and with neither there is no key path.
    if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        return std::filesystem::path(*xdg) / "quarn-launcher" / "token.key";
    if (auto home = user_profile_folder()) return *home / ".config" / "quarn-launcher" / "token.key";
    return std::nullopt;
}

// Reads exactly size bytes, retrying after signals; false on an error or on end of file before the
// count is reached.
bool read_exact(int fd, unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The user's key. With `create`, a missing key is made: written to a private temporary file and linked
// into place, so a reader never sees a half-written key and two launchers agree on one.
std::optional<std::string> load_key(bool create, std::string& error) {
    auto path = key_path();
    if (!path) {
        error = "no config folder for the token key";
        return std::nullopt;
    }
    // At most two rounds: one that finds no key and makes one, then one that reads the key just
    // linked, ours or another launcher's.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link at the key path; the key must also be a regular file
        // owned by the effective user and exactly 32 bytes long.
        int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            std::string key(kKeySize, '\0');
            struct stat st {};
            bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      static_cast<std::size_t>(st.st_size) == kKeySize &&
                      read_exact(fd, reinterpret_cast<unsigned char*>(key.data()), kKeySize);
            ::close(fd);
            if (!ok) {
                error = "the token key file is damaged";
                return std::nullopt;
            }
            return key;
        }
        // Any open failure other than a missing file, or a missing file when only reading, ends
        // the call with errno's message.
        if (errno != ENOENT || !create) {
            error = errno_message();
            return std::nullopt;
        }
        std::error_code ec;
        std::filesystem::create_directories(path->parent_path(), ec);
        ::chmod(path->parent_path().c_str(), 0700);
        unsigned char key[kKeySize];
        if (RAND_bytes(key, kKeySize) != 1) {
            error = "no random bytes for the token key";
            return std::nullopt;
        }
        // mkstemp replaces the six X's with a unique suffix and creates the file exclusively, so
        // launchers running at once each write their own temporary file.
        std::string temp = path->string() + ".XXXXXX";
        int out = ::mkstemp(temp.data());
        if (out < 0) {
            error = errno_message();
            return std::nullopt;
        }
        ::fchmod(out, 0600);
        // A short write or failed fsync counts as failure, so only a complete, flushed key is
        // linked into place.
        bool written = ::write(out, key, kKeySize) == static_cast<ssize_t>(kKeySize) && ::fsync(out) == 0;
        ::close(out);
        // link() fails when another launcher made the key first: the loop then reads theirs.
        if (!written || (::link(temp.c_str(), path->c_str()) != 0 && errno != EEXIST)) {
            error = errno_message();
            ::unlink(temp.c_str());
            return std::nullopt;
        }
        ::unlink(temp.c_str());
    }
    // Reached when the second round also found no key: a key was then made but not read back.
    error = "the token key could not be read";
    return std::nullopt;
}

// AES-256-GCM in one direction; false when OpenSSL refuses (for opening: a wrong key or changed bytes).
bool gcm(bool seal, const std::string& key, const unsigned char* nonce, const unsigned char* in, std::size_t size,
         unsigned char* out, unsigned char* tag) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return false;
    auto k = reinterpret_cast<const unsigned char*>(key.data());
    int n = 0;
    bool ok = (seal ? EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, nonce)
                    : EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, nonce)) == 1;
    auto aad = reinterpret_cast<const unsigned char*>(kAad);
    int aad_len = static_cast<int>(sizeof kAad - 1);
    // Both directions run the same order: key and nonce, then the additional data with no output,
    // then the bytes; opening sets the expected tag before the final call, which is where a
    // mismatch fails.
    if (seal) {
        ok = ok && EVP_EncryptUpdate(ctx, nullptr, &n, aad, aad_len) == 1;
        ok = ok && EVP_EncryptUpdate(ctx, out, &n, in, static_cast<int>(size)) == 1;
        ok = ok && EVP_EncryptFinal_ex(ctx, out + n, &n) == 1;
        ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    } else {
        ok = ok && EVP_DecryptUpdate(ctx, nullptr, &n, aad, aad_len) == 1;
        ok = ok && EVP_DecryptUpdate(ctx, out, &n, in, static_cast<int>(size)) == 1;
        ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1;
        ok = ok && EVP_DecryptFinal_ex(ctx, out + n, &n) == 1;
    }
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

class KeyFileProtector : public TokenProtector {
public:
    std::optional<std::string> protect(std::string_view plain, std::string& error) override {
        auto key = load_key(true, error);
        if (!key) return std::nullopt;
        // One buffer already in the sealed layout; nonce, ciphertext and tag are written straight
        // into their places.
        std::string sealed(1 + kNonceSize + plain.size() + kTagSize, '\0');
        auto* bytes = reinterpret_cast<unsigned char*>(sealed.data());
        bytes[0] = kVersion;
        unsigned char* nonce = bytes + 1;
        // A fresh random nonce for each seal, so sealing the same token twice gives different
        // bytes.
        if (RAND_bytes(nonce, kNonceSize) != 1 ||
            !gcm(true, *key, nonce, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                 nonce + kNonceSize, nonce + kNonceSize + plain.size())) {
            error = "token encryption failed";
            return std::nullopt;
        }
        return sealed;
    }

    std::optional<std::string> unprotect(std::string_view sealed) override {
        // Too short to hold header and tag, or another version byte: refused before any key is
        // read.
        if (sealed.size() < 1 + kNonceSize + kTagSize || static_cast<unsigned char>(sealed[0]) != kVersion)
            return std::nullopt;
        std::string error;
        // Opening never creates a key: with none, the token cannot be read and the error text is
        // dropped.
        auto key = load_key(false, error);
        if (!key) return std::nullopt;
        // For example, 34 sealed bytes leave 34 - 1 - 12 - 16 = 5 plain bytes.
        std::size_t size = sealed.size() - 1 - kNonceSize - kTagSize;
        // Copied because gcm takes the tag through a non-const pointer.
        std::string sealed_copy(sealed);
        auto* bytes = reinterpret_cast<unsigned char*>(sealed_copy.data());
        std::string plain(size, '\0');
        if (!gcm(false, *key, bytes + 1, bytes + 1 + kNonceSize, size, reinterpret_cast<unsigned char*>(plain.data()),
                 bytes + 1 + kNonceSize + size))
            return std::nullopt;
        return plain;
    }
};

}  // namespace

std::unique_ptr<TokenProtector> make_token_protector() { return std::make_unique<KeyFileProtector>(); }

}  // namespace quarn
