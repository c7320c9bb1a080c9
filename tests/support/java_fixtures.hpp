#pragma once
// Java programs for launch tests, compiled at test time with the machine's JDK from tests/fixtures/java.

#include <filesystem>
#include <string>

namespace quarn::test {

// The class file of tests/fixtures/java/<name>.java, compiled once per test process. Throws when javac fails.
std::string compiled_java_class(const std::string& name);

// Jars written once per test process into a folder that lives as long as it:
// the fake game (main class FakeGame) and the fake agent (Premain-Class FakeAgent).
const std::filesystem::path& fake_game_jar();
const std::filesystem::path& fake_agent_jar();

// The machine's java program with links resolved (a fake runtime's bin/java hands over to it).
std::filesystem::path jdk_java();

}  // namespace quarn::test
