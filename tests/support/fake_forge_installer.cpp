/*
 * Builds a runnable test jar that stands in for the Forge installer. The first call in the process
 * compiles the Java fixture once with the machine's `javac`, and each jar then zips that class
 * with a manifest naming it as the main class, a properties file holding the chosen versions, exit
 * code and hex-encoded stderr bytes, and the given version document.
 */
#include "fake_forge_installer.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/sha1.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn::test {

namespace {

// Compiled once per test process.
const std::string& installer_class() {
    static std::once_flag once;
    static std::string bytes;
    // If the lambda throws, std::call_once leaves the flag unset, so the next caller tries the
    // compile again; concurrent first callers wait for one compile.
    std::call_once(once, [] {
        // Static, so the output directory lasts for the whole process rather than just this call.
        static TempDir out;
        const std::string source = std::string(QUARN_TEST_FIXTURES) + "/java/FakeForgeInstaller.java";
        const std::string command = fmt::format("javac -d '{}' '{}'", out.path().string(), source);
        if (std::system(command.c_str()) != 0) throw std::runtime_error("javac failed: " + command);
        bytes = read_file(out / "FakeForgeInstaller.class");
    });
    return bytes;
}

}  // namespace

std::string fake_forge_installer_jar(const FakeInstaller& installer) {
    // Hex-encoding lets any stderr bytes, including newlines, fit on one line of the line-based
    // properties text.
    const std::string properties = fmt::format("game={}\nforge={}\nexit={}\nstderrHex={}\n", installer.game_version,
                                               installer.forge_version, installer.exit_code, hex_text(installer.stderr_bytes));
    // The zip is written into this temporary directory and read back into memory before the
    // directory goes away.
    TempDir dir;
    return read_file(make_zip(dir / "installer.jar",
                              {
                                  {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: FakeForgeInstaller\r\n\r\n"},
                                  {"FakeForgeInstaller.class", installer_class()},
                                  {"fake.properties", properties},
                                  {"version.json", installer.version_json},
                              }));
}

}  // namespace quarn::test
