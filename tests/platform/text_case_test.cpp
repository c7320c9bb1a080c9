#include "platform/text_case.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(TextCase, LowerCasesEveryScript) {
    const std::pair<const char*, const char*> rows[] = {
        {"ABC", "abc"},
        {"Сохранения ЁЖ", "сохранения ёж"},
        {"ÄÖÜ", "äöü"},
        {"\xC4\xB0", "i\xCC\x87"},   // U+0130 lowers to two code points
        {"ΟΔΟΣ ΣΑ", "οδος σα"},       // capital sigma at a word's end
        {"bad\xFF", "bad\xFF"},       // invalid bytes pass through
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(to_lower_text(in), out) << in;
    EXPECT_EQ(to_lower_text("ΟΔΟΣ"), "οδος");
}

}  // namespace
}  // namespace quarn
