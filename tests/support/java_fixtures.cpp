/*
 * Compiles Java test fixtures with javac and packs them into jars inside one temporary folder that
 * lasts for the whole test process. compiled_java_class keeps each class file in a cache guarded
 * by a mutex, so every name is compiled at most once. make_jar writes a manifest and that class
 * file into a jar. The two jar getters and jdk_java give tests the ready-made paths.
 */
#include "java_fixtures.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn::test {

namespace {

// A function-local static, so the folder is created on first use and removed with everything in it
// when the process exits.
TempDir& fixture_dir() {
    static TempDir dir;
    return dir;
}

std::filesystem::path make_jar(const std::string& name, const std::string& manifest_line) {
    auto jar = fixture_dir() / (name + ".jar");
    make_zip(jar, {
                      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n" + manifest_line + "\r\n\r\n"},
                      {name + ".class", compiled_java_class(name)},
                  });
    return jar;
}

}  // namespace

std::string compiled_java_class(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::string> compiled;
    // The lock covers the compile too, so two threads that ask for the same name run javac once.
    std::lock_guard lock(mutex);
    if (auto it = compiled.find(name); it != compiled.end()) return it->second;
    auto out = fixture_dir() / ("classes-" + name);
    std::filesystem::create_directories(out);
    auto source = std::filesystem::path(QUARN_TEST_FIXTURES) / "java" / (name + ".java");
    // Single quotes keep spaces in either path from splitting the shell command.
    auto command = fmt::format("javac -d '{}' '{}'", out.string(), source.string());
    if (std::system(command.c_str()) != 0) throw std::runtime_error("javac failed: " + command);
    return compiled[name] = read_file(out / (name + ".class"));
}

const std::filesystem::path& fake_game_jar() {
    // Built on the first call only; later calls get the same path.
    static const auto jar = make_jar("FakeGame", "Main-Class: FakeGame");
    return jar;
}

const std::filesystem::path& fake_agent_jar() {
    static const auto jar = make_jar("FakeAgent", "Premain-Class: FakeAgent");
    return jar;
}

// JAVA_HOME wins when it is set, not empty and has bin/java; otherwise the two fixed paths are
// tried in order.
std::filesystem::path jdk_java() {
    const char* home = std::getenv("JAVA_HOME");
    if (home && *home && std::filesystem::exists(std::filesystem::path(home) / "bin" / "java"))
        return std::filesystem::canonical(std::filesystem::path(home) / "bin" / "java");
    for (const char* candidate : {"/usr/bin/java", "/usr/local/bin/java"})
        if (std::filesystem::exists(candidate)) return std::filesystem::canonical(candidate);
    throw std::runtime_error("no java program found");
}

}  // namespace quarn::test
