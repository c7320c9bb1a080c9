/*
 * Checks windows_command_line, which joins a program and its arguments into one command line or
 * gives no value. The program is always wrapped in quotes exactly as given. Each argument follows
 * after a blank and is quoted only when it is empty or holds a blank, tab, newline, vertical tab
 * or quote. Backslashes are doubled only where a quote follows them.
 */
#include <gtest/gtest.h>

#include "platform/windows_command_line.hpp"

namespace quarn {
namespace {

struct QuotingCase {
    const char* name;
    std::vector<std::string> args;
    const char* expected;  // after the quoted program `"p"`
};

TEST(WindowsCommandLine, QuotesEachArgumentSoTheRuntimeSplitsItBack) {
    const QuotingCase cases[] = {
        {"plain arguments stay bare", {"-Xmx4096M", "net.minecraft.Main"}, R"( -Xmx4096M net.minecraft.Main)"},
        {"no arguments", {}, ""},
        {"an empty argument must still count", {"", "x"}, R"( "" x)"},
        {"blank, tab, newline and vertical tab split", {"a b", "a\tb", "a\nb", "a\vb"},
         " \"a b\" \"a\tb\" \"a\nb\" \"a\vb\""},
        {"a quote is escaped", {R"(ab"c)"}, R"( "ab\"c")"},
        // Backslashes are literal unless a quote follows them, so these stay unquoted and undoubled.
        {"lone backslashes stay literal", {R"(\)", R"(a\\\b)", R"(C:\Users\x\Tolm.jar)"},
         R"( \ a\\\b C:\Users\x\Tolm.jar)"},
        {"backslashes before a quote are doubled", {R"(a\"b)"}, R"( "a\\\"b")"},
        {"trailing backslashes before the closing quote are doubled", {R"(C:\Program Files\)"},
         R"( "C:\Program Files\\")"},
        {"backslashes inside a quoted argument but not before a quote stay", {R"(a\\b c)"}, R"( "a\\b c")"},
        {"a lone quote", {"\""}, R"( "\"")"},
        {"shell metacharacters mean nothing here", {"&", "|", "%PATH%", "^"}, R"( & | %PATH% ^)"},
        {"UTF-8 passes through", {"Загрузка Java"}, " \"Загрузка Java\""},
    };
    for (const auto& c : cases) {
        // Every case uses the program "p", so the expected line is "p" in quotes followed by the
        // case's text, and an empty list gives just the quoted program.
        auto line = windows_command_line("p", c.args);
        ASSERT_TRUE(line.has_value()) << c.name;
        EXPECT_EQ(*line, std::string("\"p\"") + c.expected) << c.name;
    }
}

TEST(WindowsCommandLine, ProgramIsAlwaysQuotedWithoutEscapes) {
    // argv[0] is split without escape rules: a trailing backslash must not be doubled.
    EXPECT_EQ(windows_command_line(R"(C:\Program Files\Java\bin\java.exe)", {"-version"}),
              std::optional<std::string>(R"("C:\Program Files\Java\bin\java.exe" -version)"));
    EXPECT_EQ(windows_command_line("java", {}), std::optional<std::string>(R"("java")"));
}

TEST(WindowsCommandLine, RefusesWhatNoCommandLineCanCarry) {
    // The program is quoted without escapes, so a quote inside it cannot be carried.
    EXPECT_FALSE(windows_command_line(R"(C:\a"b.exe)", {}).has_value());
    // An embedded NUL in the program or in any argument refuses the whole line; the explicit
    // length keeps the NUL inside the std::string.
    EXPECT_FALSE(windows_command_line(std::string("a\0b", 3), {}).has_value());
    EXPECT_FALSE(windows_command_line("java", {"ok", std::string("x\0y", 3)}).has_value());
}

}  // namespace
}  // namespace quarn
