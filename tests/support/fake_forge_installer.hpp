#pragma once
// A stand-in for Forge's installer: a small Java program compiled at test time with the machine's JDK. Its jar
// holds `version.json` and, run with `--installClient <cache>`, writes the Forge client jars under
// <cache>/libraries (client-<mc>-20230612.114412-srg.jar, -extra.jar, forge-<mc>-<forge>-client.jar) and
// <cache>/installer-ran.txt with its arguments; or exits with a chosen code after writing chosen stderr bytes.

#include <string>

namespace quarn::test {

struct FakeInstaller {
    std::string game_version = "1.20.1";
    std::string forge_version = "47.2.0";
    std::string version_json = "{}";  // the Forge version document inside the jar
    int exit_code = 0;
    std::string stderr_bytes;  // written to standard error as they are
};

// The jar's bytes. Throws when the JDK cannot compile the program.
std::string fake_forge_installer_jar(const FakeInstaller& installer);

}  // namespace quarn::test
