/*
 * Turns the registry's proxy values into the HTTP client's proxy settings. proxy_from_registry
 * first requires an opened key, a nonzero enable flag and a server value. It then picks an address
 * with choose_proxy_address, rejects it unless is_valid_proxy_url accepts it, and adds the
 * no-proxy list from build_no_proxy.
 */
#include "lib/proxy_rules.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace quarn {

namespace {

// Always at least one part: "" gives one empty part, and "a;;b" gives "a", "", "b".
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Unicode White_Space, encoded as UTF-8.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

std::string_view trim_white_space(std::string_view s) {
    // Repeats until a pass removes nothing, so mixed runs such as " \t x \r\n" shrink to "x".
    for (bool changed = true; changed && !s.empty();) {
        changed = false;
        for (auto ws : kWhiteSpace) {
            if (s.substr(0, ws.size()) == ws) {
                s.remove_prefix(ws.size());
                changed = true;
            }
            if (s.size() >= ws.size() && s.substr(s.size() - ws.size()) == ws) {
                s.remove_suffix(ws.size());
                changed = true;
            }
        }
    }
    return s;
}

}  // namespace

std::string choose_proxy_address(std::string_view proxy_server) {
    std::string address(proxy_server);
    for (auto part : split(proxy_server, ';')) {
        // Entries without "=" are skipped; with no "http=" or "https=" entry, the whole value is
        // kept.
        if (part.find('=') == std::string_view::npos) continue;
        auto pieces = split(part, '=');
        if (pieces[0] == "http" || pieces[0] == "https") {
            address = std::string(pieces[1]);
            break;
        }
    }
    if (address.find("://") == std::string::npos) address = "http://" + address;
    return address;
}

std::string build_no_proxy(const std::optional<std::string>& proxy_override) {
    std::vector<std::string> hosts = {"localhost", "127.0.0.1", "::1"};
    if (proxy_override) {
        for (auto entry : split(*proxy_override, ';')) {
            entry = trim_white_space(entry);
            // An entry beginning with '<' is never added to the list.
            if (entry.empty() || entry.front() == '<') continue;
            while (entry.substr(0, 2) == "*.") entry.remove_prefix(2);
            if (std::find(hosts.begin(), hosts.end(), entry) != hosts.end()) continue;
            hosts.emplace_back(entry);
        }
    }
    std::string joined;
    for (const auto& h : hosts) {
        if (!joined.empty()) joined += ',';
        joined += h;
    }
    return joined;
}

bool is_valid_proxy_url(std::string_view address) {
    auto sep = address.find("://");
    if (sep == std::string_view::npos) return false;
    std::string scheme(address.substr(0, sep));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https" && scheme != "socks5" && scheme != "socks5h") return false;
    auto rest = address.substr(sep + 3);
    auto host_end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, host_end);
    // Credentials are cut up to the last '@', so "u@x:p@h:1" leaves "h:1".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        // A bracketed host needs at least one character inside: "[]" fails and "[::1]" passes.
        // Text after ']' is not checked.
        return close > 1;
    }
    if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
        auto port = host.substr(colon + 1);
        // The port may only be digits, at most five of them. "h:8080" leaves host "h".
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) || port.size() > 5)
            return false;
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    return std::none_of(host.begin(), host.end(), [](char c) { return c == ' ' || c == '\t' || c == '\\'; });
}

std::optional<ProxyConfig> proxy_from_registry(const ProxyRegistryValues& values) {
    // A missing or zero enable value turns the proxy off even when a server is set.
    if (!values.key_opened || !values.proxy_enable || *values.proxy_enable == 0 || !values.proxy_server)
        return std::nullopt;
    auto address = choose_proxy_address(*values.proxy_server);
    if (!is_valid_proxy_url(address)) return std::nullopt;
    return ProxyConfig{address, build_no_proxy(values.proxy_override)};
}

}  // namespace quarn
