#pragma once
// Protection of the account tokens for the current user of this computer. Windows: the Data Protection API
// (CryptProtectData / CryptUnprotectData for the current user). Linux: AES-256-GCM with a random key kept in
// a file only the user can read, under the user's config folder ($XDG_CONFIG_HOME or ~/.config), outside
// the launcher's data folder.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

class TokenProtector {
public:
    virtual ~TokenProtector() = default;

    // The protected bytes (opaque, binary), or none with `error` set to the system's reason.
    virtual std::optional<std::string> protect(std::string_view plain, std::string& error) = 0;

    // The token again, or none when the bytes were not protected by this user here (another user or
    // computer, a lost key, damaged bytes).
    virtual std::optional<std::string> unprotect(std::string_view protected_bytes) = 0;
};

// The protector of this system.
std::unique_ptr<TokenProtector> make_token_protector();

}  // namespace quarn
