/*
 * Tests the rules that turn registry proxy settings into a proxy URL and a no-proxy list.
 * choose_proxy_address picks an address from the server text, and build_no_proxy builds the list
 * from the override text. proxy_from_registry combines both once the read values pass its checks.
 */
#include "lib/proxy_rules.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(ProxyRules, ChoosesTheAddressFromProxyServer) {
    struct Row {
        const char* proxy_server;
        const char* address;
    } rows[] = {
        {"proxyhost:3128", "http://proxyhost:3128"},
        {"http=proxyhost:3128;https=proxyhost:3129", "http://proxyhost:3128"},
        {"https=securehost:443;http=plainhost:80", "http://securehost:443"},
        {"ftp=filehost:21;https=securehost:443", "http://securehost:443"},
        // The key is compared exactly: HTTP is not http, so the whole value is the address.
        {"HTTP=proxyhost:3128", "http://HTTP=proxyhost:3128"},
        {" http=proxyhost:3128", "http:// http=proxyhost:3128"},
        {"socks://proxyhost:1080", "socks://proxyhost:1080"},
        // Anything after a second "=" is ignored.
        {"http=a:1=b", "http://a:1"},
        {"http=", "http://"},
        {";;http=p:1", "http://p:1"},
    };
    for (const auto& row : rows) EXPECT_EQ(choose_proxy_address(row.proxy_server), row.address) << row.proxy_server;
}

TEST(ProxyRules, BuildsTheNoProxyList) {
    struct Row {
        std::optional<std::string> proxy_override;
        const char* no_proxy;
    } rows[] = {
        {std::nullopt, "localhost,127.0.0.1,::1"},
        {"<local>;*.corp.lan; corp.lan ;localhost", "localhost,127.0.0.1,::1,corp.lan"},
        {"a.lan;;b.lan", "localhost,127.0.0.1,::1,a.lan,b.lan"},
        {"*.*.lan;<x>y", "localhost,127.0.0.1,::1,lan"},
        {"\xC2\xA0" "wide.lan\xE3\x80\x80", "localhost,127.0.0.1,::1,wide.lan"},
    };
    for (const auto& row : rows) EXPECT_EQ(build_no_proxy(row.proxy_override), row.no_proxy);
}

TEST(ProxyRules, UsesAProxyOnlyWhenEnabledReadableAndValid) {
    auto values = [](bool opened, std::optional<std::uint32_t> enable, std::optional<std::string> server) {
        ProxyRegistryValues v;
        v.key_opened = opened;
        v.proxy_enable = enable;
        v.proxy_server = std::move(server);
        return v;
    };
    auto on = proxy_from_registry(values(true, 1, "proxyhost:3128"));
    ASSERT_TRUE(on);
    EXPECT_EQ(on->url, "http://proxyhost:3128");
    EXPECT_EQ(on->no_proxy, "localhost,127.0.0.1,::1");

    EXPECT_FALSE(proxy_from_registry(values(false, 1, "proxyhost:3128")));  // key not opened
    EXPECT_FALSE(proxy_from_registry(values(true, 0, "proxyhost:3128")));   // disabled
    EXPECT_FALSE(proxy_from_registry(values(true, std::nullopt, "proxyhost:3128")));
    EXPECT_FALSE(proxy_from_registry(values(true, 1, std::nullopt)));
    EXPECT_FALSE(proxy_from_registry(values(true, 1, "http=")));  // "http://" alone is no proxy URL
    EXPECT_FALSE(proxy_from_registry(values(true, 1, "socks://proxyhost:1080")));  // unknown proxy scheme
    EXPECT_TRUE(proxy_from_registry(values(true, 1, "socks5://proxyhost:1080")));
}

}  // namespace
}  // namespace quarn
