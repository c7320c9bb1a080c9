#pragma once
// Where the current user's proxy settings come from. On Windows these are the three values of
// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings; Linux has no such store, so the key
// reads as not opened and the HTTP client keeps its own defaults.

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

struct ProxyRegistryValues {
    bool key_opened = false;
    std::optional<std::uint32_t> proxy_enable;  // present only when readable as a 32-bit number
    std::optional<std::string> proxy_server;    // present only when readable as a string
    std::optional<std::string> proxy_override;  // present only when readable as a string
};

// Reads the values anew on every call; closes whatever it opened before returning. Never fails.
ProxyRegistryValues read_proxy_registry();

}  // namespace quarn
