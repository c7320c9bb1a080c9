#pragma once
// Turning the user's Internet Settings into the HTTP client's explicit proxy. Pure functions.

#include <optional>
#include <string>
#include <string_view>

#include "platform/proxy_source.hpp"

namespace quarn {

struct ProxyConfig {
    std::string url;       // serves every scheme
    std::string no_proxy;  // hosts joined by ",", always starting with localhost,127.0.0.1,::1
};

// The address named by a ProxyServer value: the first "http=" or "https=" entry, else the whole value,
// with "http://" put in front when it holds no "://".
std::string choose_proxy_address(std::string_view proxy_server);

// The no-proxy list from a ProxyOverride value (none: only the three fixed entries).
std::string build_no_proxy(const std::optional<std::string>& proxy_override);

// Whether the HTTP client takes the address as a proxy: a known proxy scheme and a non-empty host.
bool is_valid_proxy_url(std::string_view address);

// The explicit proxy the values ask for, or none (disabled, unreadable, or an address the client refuses).
std::optional<ProxyConfig> proxy_from_registry(const ProxyRegistryValues& values);

}  // namespace quarn
