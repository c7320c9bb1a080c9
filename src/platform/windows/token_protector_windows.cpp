#include <windows.h>
#include <dpapi.h>

#include "platform/token_protector.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {

namespace {

DATA_BLOB blob_of(std::string_view bytes) {
    return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Takes the bytes out of a blob that the system allocated, and frees it.
std::string take_blob(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

// The Data Protection API under the current user's key: a blob opens only for this user on this computer
// (or where the user's roaming keys follow them).
class DpapiProtector final : public TokenProtector {
public:
    std::optional<std::string> protect(std::string_view plain, std::string& error) override {
        DATA_BLOB in = blob_of(plain);
        DATA_BLOB out{};
        // UI_FORBIDDEN: the launcher has no one to ask for a password; a call that would prompt fails.
        if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            error = win::system_message(GetLastError());
            return std::nullopt;
        }
        return take_blob(out);
    }

    std::optional<std::string> unprotect(std::string_view protected_bytes) override {
        if (protected_bytes.empty()) return std::nullopt;
        DATA_BLOB in = blob_of(protected_bytes);
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        return take_blob(out);
    }
};

}  // namespace

std::unique_ptr<TokenProtector> make_token_protector() { return std::make_unique<DpapiProtector>(); }

}  // namespace quarn
