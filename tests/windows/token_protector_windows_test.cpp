/*
 * Tests the protector from make_token_protector on two rules. A token must come back unchanged
 * from protect then unprotect, and must not appear as plain bytes inside the sealed result.
 * unprotect must answer nullopt for any bytes it cannot open. One foreign blob is made directly
 * with CryptProtectData and extra entropy.
 */
#include "platform/token_protector.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <dpapi.h>

namespace quarn {
namespace {

TEST(TokenProtectorWindows, RoundTripsAndNeverHoldsTheTokenInTheClear) {
    auto protector = make_token_protector();
    // The length argument keeps the NUL and the text after it; a plain literal would end the
    // string at the NUL.
    const std::string tokens[] = {
        "eyJhbGciOiJIUzI1NiJ9.payload.signature",
        "\xD1\x82\xD0\xBE\xD0\xBA\xD0\xB5\xD0\xBD",  // non-ASCII
        std::string("with\0nul", 8),
        std::string(4096, 't'),
    };
    for (const auto& token : tokens) {
        std::string error;
        // protect fills error on failure, and the assertion prints it.
        auto sealed = protector->protect(token, error);
        ASSERT_TRUE(sealed.has_value()) << error;
        EXPECT_EQ(sealed->find(token), std::string::npos) << "the protected bytes hold the token";
        EXPECT_EQ(protector->unprotect(*sealed), token);
    }
}

TEST(TokenProtectorWindows, BytesThisUserCannotOpenReadAsNone) {
    auto protector = make_token_protector();
    std::string error;
    auto sealed = protector->protect("secret-token", error);
    ASSERT_TRUE(sealed.has_value()) << error;

    // Sealed under other key material, as a file copied from another user or computer is.
    std::string other_key = "another user's key";
    // 12 is the length of "secret-token" without its terminator.
    DATA_BLOB in{12, reinterpret_cast<BYTE*>(const_cast<char*>("secret-token"))};
    // CryptUnprotectData opens a blob only when given the same entropy, so sealing with this one
    // stands for data sealed under other key material.
    DATA_BLOB entropy{static_cast<DWORD>(other_key.size()), reinterpret_cast<BYTE*>(other_key.data())};
    DATA_BLOB out{};
    ASSERT_TRUE(CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    std::string foreign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // CryptProtectData allocates out.pbData for the caller, so it is freed with LocalFree once its
    // bytes are copied.
    LocalFree(out.pbData);

    std::string flipped = *sealed;
    flipped.back() ^= 0x01;  // the blob ends with its signature
    struct Row {
        const char* why;
        std::string bytes;
    } rows[] = {
        {"another key's blob", foreign},
        {"a changed signature", flipped},
        {"cut short", sealed->substr(0, sealed->size() - 8)},
        {"not a blob at all", "plain-token-from-an-older-launcher"},
        {"nothing", ""},
    };
    // The cut-short row drops the last 8 bytes, and the empty row covers unprotect on no input at
    // all; each row must read as nullopt.
    for (const auto& row : rows) EXPECT_EQ(protector->unprotect(row.bytes), std::nullopt) << row.why;
}

}  // namespace
}  // namespace quarn
