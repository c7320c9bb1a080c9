/*
 * Unit tests for read_launch_params, which reads launch parameters either from an object keyed by
 * eight names or from an eight-element array in a fixed order, and returns a LaunchParams or an
 * error whose text is compared word for word. The tests cover values taken unchanged, fields left
 * absent, and the order in which problems are reported.
 */
#include <gtest/gtest.h>

#include "launcher/launch/launch_params.hpp"

namespace quarn {
namespace {

// The inputs below are all valid JSON, so only read_launch_params can reject them.
json parse(const char* text) { return json::parse(text); }

TEST(LaunchParams, ObjectAndEightElementArrayReadTheSame) {
    auto object = read_launch_params(parse(R"({"instanceId":"pack","javaPath":"/opt/java","minMemory":0,
        "maxMemory":4294967295,"username":"","launchArgs":"-Dx","accessToken":"tok","uuid":""})"));
    // Array order is instanceId, javaPath, minMemory, maxMemory, username, launchArgs,
    // accessToken, uuid.
    auto array = read_launch_params(parse(R"(["pack","/opt/java",0,4294967295,"","-Dx","tok",""])"));
    // Both forms must give identical fields, checked through one loop.
    for (const auto* read : {&object, &array}) {
        ASSERT_TRUE(read->has_value()) << read->error().text;
        const auto& p = read->value();
        EXPECT_EQ(p.instance_id, "pack");
        EXPECT_EQ(p.java_path, std::optional<std::string>("/opt/java"));
        // Given values are used unchanged: 0, the top of the u32 range and empty texts included.
        EXPECT_EQ(p.min_memory, std::optional<std::uint32_t>(0));
        EXPECT_EQ(p.max_memory, std::optional<std::uint32_t>(4294967295u));
        EXPECT_EQ(p.username, std::optional<std::string>(""));
        EXPECT_EQ(p.launch_args, std::optional<std::string>("-Dx"));
        EXPECT_EQ(p.access_token, std::optional<std::string>("tok"));
        EXPECT_EQ(p.uuid, std::optional<std::string>(""));
    }
}

TEST(LaunchParams, MissingKeysNullsAndUnknownKeysLeaveFieldsAbsent) {
    // Each input leaves every field but instanceId empty: missing, null, positional null or
    // unknown key.
    const char* inputs[] = {
        R"({"instanceId":"pack"})",
        R"({"instanceId":"pack","javaPath":null,"minMemory":null,"maxMemory":null,"username":null,
            "launchArgs":null,"accessToken":null,"uuid":null})",
        R"(["pack",null,null,null,null,null,null,null])",
        // Keys outside the eight are skipped whatever their type; a key in another case is one of them.
        R"({"instanceId":"pack","MinMemory":"x","instanceid":5,"extra":{"a":[1,2]},"zzz":null})",
    };
    for (const char* input : inputs) {
        auto read = read_launch_params(parse(input));
        ASSERT_TRUE(read.has_value()) << input << ": " << read.error().text;
        const auto& p = *read;
        EXPECT_EQ(p.instance_id, "pack");
        // All seven optional fields are absent.
        EXPECT_FALSE(p.java_path || p.min_memory || p.max_memory || p.username || p.launch_args ||
                     p.access_token || p.uuid)
            << input;
    }
}

TEST(LaunchParams, RejectsWithTheReaderTexts) {
    struct Case {
        const char* input;
        const char* error;
    };
    // Each case pairs an input with the exact error text expected.
    const Case cases[] = {
        {R"(5)", "invalid type: integer `5`, expected struct LaunchParams"},
        {R"("pack")", R"(invalid type: string "pack", expected struct LaunchParams)"},
        {R"(null)", "invalid type: null, expected struct LaunchParams"},
        {R"({})", "missing field `instanceId`"},
        {R"({"instanceid":"pack"})", "missing field `instanceId`"},
        {R"({"instanceId":null})", "invalid type: null, expected a string"},
        {R"({"instanceId":7})", "invalid type: integer `7`, expected a string"},
        {R"({"instanceId":"p","javaPath":false})", "invalid type: boolean `false`, expected a string"},
        {R"({"instanceId":"p","minMemory":1024.0})", "invalid type: floating point `1024.0`, expected u32"},
        {R"({"instanceId":"p","minMemory":"1024"})", R"(invalid type: string "1024", expected u32)"},
        {R"({"instanceId":"p","maxMemory":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"instanceId":"p","maxMemory":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"instanceId":"p","uuid":[]})", "invalid type: sequence, expected a string"},
        // Keys are read in byte order, so the first bad key in that order names the error, and a bad field
        // comes before the missing instance id.
        {R"({"uuid":1,"accessToken":{}})", "invalid type: map, expected a string"},
        {R"({"username":1,"maxMemory":true,"instanceId":"p"})", "invalid type: boolean `true`, expected u32"},
        {R"(["p",null,null,null,null,null,null])", "invalid length 7, expected struct LaunchParams with 8 elements"},
        {R"([])", "invalid length 0, expected struct LaunchParams with 8 elements"},
        {R"(["p",null,null,null,null,null,null,null,null])", "invalid length 9, expected fewer elements in array"},
        // Elements are read in order: a bad element is told before a wrong length.
        {R"(["p",null,"x"])", R"(invalid type: string "x", expected u32)"},
        {R"([null,null,null,null,null,null,null,null])", "invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        auto read = read_launch_params(parse(c.input));
        ASSERT_FALSE(read.has_value()) << c.input;
        EXPECT_EQ(read.error().text, c.error) << c.input;
    }
}

}  // namespace
}  // namespace quarn
