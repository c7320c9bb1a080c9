#pragma once
// The signature trailer of a Linux launcher installer:
//
//   installer bytes | Ed25519 signature of the installer bytes (64 bytes) | "QRNSIG01" (8 bytes)
//
// The public key is 32 raw bytes written as 64 hexadecimal digits: QUARN_UPDATE_PUBKEY when set (tests sign
// with their own key), else the key built in (the QUARN_UPDATE_PUBKEY CMake setting). Without a key every
// installer is refused.

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

inline constexpr std::string_view kInstallerSignatureMagic = "QRNSIG01";
inline constexpr std::size_t kInstallerSignatureSize = 64;

// The key in force, as hexadecimal text; empty when there is none.
std::string installer_public_key_hex();

// The installer's own bytes (a view into `file`) when the trailer holds a valid signature by the key;
// none with the reason otherwise.
std::optional<std::string_view> verified_installer_payload(std::string_view file, std::string_view public_key_hex,
                                                           std::string& reason);

// The file to ship: the payload with its trailer, signed with an Ed25519 private key in PEM form. None
// when the key cannot be read.
std::optional<std::string> sign_installer(std::string_view payload, std::string_view private_key_pem);

}  // namespace quarn
