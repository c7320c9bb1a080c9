/*
 * Tests the registry side of proxy discovery against the real per-user Internet Settings key. The
 * fixture saves the three proxy values in SetUp, and put overwrites or deletes them for each table
 * row. read_proxy_registry then reads them back, and TearDown writes the saved bytes back or
 * deletes values that were absent. The first table pins which registry types each value is
 * accepted with and how text is converted. The second feeds the read values to proxy_from_registry
 * and checks the resulting URL and no-proxy list, and a third test deletes the whole key.
 */
#include "platform/proxy_source.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "lib/proxy_rules.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

constexpr const wchar_t* kKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Order matters: SetUp fills saved_ in this order, and TearDown restores saved_[i] to
// kValueNames[i] by index.
constexpr const wchar_t* kValueNames[] = {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"};

// A registry value as stored: its type and raw bytes.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// Copies the four bytes of v as they lie in memory, so dword(1) gives 01 00 00 00 on a
// little-endian host.
RawValue dword(DWORD v) { return {REG_DWORD, std::vector<BYTE>(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4)}; }

RawValue qword(ULONGLONG v) {
    return {REG_QWORD, std::vector<BYTE>(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 8)};
}

// A string value with its terminator, as RegSetValueExW is meant to be called.
RawValue text(DWORD type, std::wstring_view s, bool terminated = true) {
    std::wstring data(s);
    // The byte count below includes the terminator when it is added: sz(L"ab") is 3 wide
    // characters, 6 bytes, while terminated false gives 4 bytes, the layout used by the row for a
    // string stored without its terminator.
    if (terminated) data.push_back(L'\0');
    auto* p = reinterpret_cast<const BYTE*>(data.data());
    return {type, std::vector<BYTE>(p, p + data.size() * sizeof(wchar_t))};
}

RawValue sz(std::wstring_view s) { return text(REG_SZ, s); }

// The real Internet Settings key of this wine prefix; the three values are put back as they were.
class ProxyRegistry : public ::testing::Test {
protected:
    // Creates the key if it is absent, then records for each value either nothing or its exact
    // type and bytes, sized by a first query with a null buffer.
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        for (auto* name : kValueNames) {
            DWORD type = 0, size = 0;
            // A failed size query counts as the value being absent, so TearDown deletes it rather
            // than writing it back.
            if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
                saved_.push_back(std::nullopt);
                continue;
            }
            RawValue old{type, std::vector<BYTE>(size)};
            RegQueryValueExW(key_, name, nullptr, &type, old.bytes.data(), &size);
            saved_.push_back(old);
        }
    }
    void TearDown() override {
        // Needs saved_ to hold one entry per name in kValueNames, in the same order; a nullopt
        // entry deletes any value a test row created.
        for (std::size_t i = 0; i < saved_.size(); ++i) put(kValueNames[i], saved_[i]);
        RegCloseKey(key_);
    }

    // Sets one value to exactly the given type and bytes, or deletes it for nullopt, so each row
    // starts from a known state whatever the previous row stored.
    void put(const wchar_t* name, const std::optional<RawValue>& value) {
        if (!value) {
            RegDeleteValueW(key_, name);
            return;
        }
        ASSERT_EQ(RegSetValueExW(key_, name, 0, value->type, value->bytes.data(), static_cast<DWORD>(value->bytes.size())),
                  ERROR_SUCCESS);
    }

    HKEY key_ = nullptr;
    std::vector<std::optional<RawValue>> saved_;
};

TEST_F(ProxyRegistry, ReadsEachValueOnlyWithItsType) {
    // With the variable set, an expanding reader would report "expanded:8080"; the REG_EXPAND_SZ
    // row expects the literal %QUARN_PROXY_HOST% text instead.
    test::ScopedEnvW host(L"QUARN_PROXY_HOST", L"expanded");
    // Each row gives the stored values (nullopt means deleted) and what read_proxy_registry should
    // report for each; why labels any failure.
    struct Row {
        const char* why;
        std::optional<RawValue> enable, server, override_list;
        std::optional<std::uint32_t> read_enable;
        std::optional<std::string> read_server, read_override;
    } rows[] = {
        {"the values as Windows writes them", dword(1), sz(L"proxyhost:3128"), sz(L"<local>;*.corp.lan"),
         1u, "proxyhost:3128", "<local>;*.corp.lan"},
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a number stored as text is not a number", sz(L"1"), sz(L"proxyhost:3128"), std::nullopt,
         std::nullopt, "proxyhost:3128", std::nullopt},
        {"a 64-bit number is not a 32-bit one", qword(1), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"four binary bytes are not a number", RawValue{REG_BINARY, {1, 0, 0, 0}}, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a number where text belongs is not text", dword(0xFFFFFFFF), dword(3128), dword(7),
         0xFFFFFFFFu, std::nullopt, std::nullopt},
        {"an expandable string is read as written", std::nullopt, text(REG_EXPAND_SZ, L"%QUARN_PROXY_HOST%:8080"),
         text(REG_EXPAND_SZ, L"*.lan"), std::nullopt, "%QUARN_PROXY_HOST%:8080", "*.lan"},
        {"a multi-string is not a string", std::nullopt, text(REG_MULTI_SZ, std::wstring(L"a:1\0b:2\0", 8)),
         text(REG_MULTI_SZ, std::wstring(L"x\0", 2)), std::nullopt, std::nullopt, std::nullopt},
        {"a string stored without its terminator", std::nullopt, text(REG_SZ, L"proxyhost:3128", false),
         std::nullopt, std::nullopt, "proxyhost:3128", std::nullopt},
        {"non-ASCII text becomes UTF-8", std::nullopt, sz(L"\u043f\u0440\u043e\u043a\u0441\u0438:3128"),
         std::nullopt, std::nullopt, "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xBA\xD1\x81\xD0\xB8:3128", std::nullopt},
        {"an unpaired surrogate is not text", std::nullopt, sz(L"proxy\xD800:3128"), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"an empty string is a string", std::nullopt, sz(L""), sz(L""), std::nullopt, "", ""},
    };
    // All rows share the fixture's key, so all three values are written before every read; a value
    // a row leaves out is deleted, not inherited from the row before.
    for (const auto& row : rows) {
        put(L"ProxyEnable", row.enable);
        put(L"ProxyServer", row.server);
        put(L"ProxyOverride", row.override_list);
        auto values = read_proxy_registry();
        // SetUp created the key, so key_opened is expected true even for rows that store no value.
        EXPECT_TRUE(values.key_opened) << row.why;
        EXPECT_EQ(values.proxy_enable, row.read_enable) << row.why;
        EXPECT_EQ(values.proxy_server, row.read_server) << row.why;
        EXPECT_EQ(values.proxy_override, row.read_override) << row.why;
    }
}

TEST_F(ProxyRegistry, TheStoredSettingsGiveTheClientsProxy) {
    struct Row {
        const char* why;
        std::optional<RawValue> enable, server, override_list;
        std::optional<std::string> url, no_proxy;
    } rows[] = {
        {"one address for every scheme", dword(1), sz(L"proxyhost:3128"),
         sz(L"<local>;*.corp.lan; corp.lan ;;localhost"), "http://proxyhost:3128", "localhost,127.0.0.1,::1,corp.lan"},
        {"the first http or https entry", dword(1), sz(L"ftp=filehost:21;https=securehost:443;http=plain:80"),
         std::nullopt, "http://securehost:443", "localhost,127.0.0.1,::1"},
        {"switched off", dword(0), sz(L"proxyhost:3128"), std::nullopt, std::nullopt, std::nullopt},
        {"switched on with text instead of a number", sz(L"1"), sz(L"proxyhost:3128"), std::nullopt,
         std::nullopt, std::nullopt},
        {"no server", dword(1), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"an override list that is not text keeps the fixed entries", dword(1), sz(L"proxyhost:3128"), dword(1),
         "http://proxyhost:3128", "localhost,127.0.0.1,::1"},
        {"an http entry without an address is refused", dword(1), sz(L"http="), std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const auto& row : rows) {
        put(L"ProxyEnable", row.enable);
        put(L"ProxyServer", row.server);
        put(L"ProxyOverride", row.override_list);
        auto proxy = proxy_from_registry(read_proxy_registry());
        // ASSERT rather than EXPECT, because the lines below dereference proxy and row.url only
        // when both agree on having a value.
        ASSERT_EQ(proxy.has_value(), row.url.has_value()) << row.why;
        if (!proxy) continue;
        EXPECT_EQ(proxy->url, *row.url) << row.why;
        EXPECT_EQ(proxy->no_proxy, *row.no_proxy) << row.why;
    }
}

// Deletes the whole key, so it runs only in the throw-away prefix that the test driver makes.
TEST(ProxyRegistryMissing, NoKeyReadsAsNotOpenedAndCreatesNothing) {
    // With a null buffer, GetEnvironmentVariableW returns 0 when the variable is unset, so the
    // test is skipped unless the driver has set it.
    if (GetEnvironmentVariableW(L"QUARN_FRESH_WINE_PREFIX", nullptr, 0) == 0)
        GTEST_SKIP() << "only in the test driver's own wine prefix";
    // RegDeleteTreeW removes the key with all its values and subkeys, including values the fixture
    // never saves.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath), ERROR_SUCCESS);
    auto values = read_proxy_registry();
    EXPECT_FALSE(values.key_opened);
    EXPECT_FALSE(values.proxy_enable || values.proxy_server || values.proxy_override);
    HKEY key = nullptr;
    // Shows that reading did not create the key as a side effect.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Recreates the empty key so that later tests in the same prefix find it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace
}  // namespace quarn
