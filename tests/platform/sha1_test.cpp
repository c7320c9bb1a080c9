/*
 * Checks the Sha1 hasher against known digests, fed whole or in small pieces, and checks that two
 * hashers keep separate state and that hex_text writes two lowercase hex digits per byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sha1.hpp"

namespace quarn {
namespace {

std::string digest_in_pieces(const std::string& bytes, std::size_t piece) {
    Sha1 sha;
    // substr clamps at the end, so the last piece may be shorter; empty input gets no update call
    // at all, so only the digest of nothing is checked.
    for (std::size_t at = 0; at < bytes.size(); at += piece) sha.update(std::string_view(bytes).substr(at, piece));
    return sha.hex_digest();
}

// The published test vectors, fed whole and in pieces that cut across the 64-byte blocks.
TEST(Sha1, KnownDigestsWholeAndInPieces) {
    const std::pair<std::string, const char*> rows[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {std::string("\0\xff\x80 bytes", 9), "a3cd45c91407a04def3070d68d2d383cf58f12f6"},
    };
    for (const auto& [bytes, digest] : rows) {
        EXPECT_EQ(digest_in_pieces(bytes, bytes.size() + 1), digest) << bytes.size() << " bytes whole";
        // Seven does not divide 64, so pieces straddle every block boundary.
        EXPECT_EQ(digest_in_pieces(bytes, 7), digest) << bytes.size() << " bytes in pieces of 7";
    }
}

TEST(Sha1, DigestsAreIndependentOfEachOther) {
    Sha1 a, b;
    a.update("ab");
    b.update("abc");
    a.update("c");
    EXPECT_EQ(a.hex_digest(), b.hex_digest());
    EXPECT_EQ(hex_text(reinterpret_cast<const unsigned char*>("\x00\x0f\xf0\xff"), 4), "000ff0ff");
}

}  // namespace
}  // namespace quarn
