// Stands in for java.exe of a Windows Java runtime in the end-to-end run under wine, doing what the test game
// and the test Forge installer do when a real JVM runs them (tests/fixtures/java):
//   java.exe -jar <installer.jar> --installClient <cache>   reads fake.properties from the jar and writes the
//                                                           Forge client jars and installer-ran.txt
//   java.exe <jvm args> <main class> <game args>            prints what it was started with, reads
//                                                           launcher.key, writes both pipes and logs\latest.log,
//                                                           exits with FAKE_GAME_EXIT
#include <windows.h>

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path_text.hpp"

namespace fs = std::filesystem;

namespace {

std::string utf8(const wchar_t* text) { return quarn::path_to_text(fs::path(text)); }

std::map<std::string, std::string> jar_properties(const fs::path& jar) {
    std::map<std::string, std::string> out;
    int error = 0;
    zip_t* archive = zip_open(quarn::path_to_text(jar).c_str(), ZIP_RDONLY, &error);
    if (!archive) return out;
    zip_stat_t st;
    if (zip_stat(archive, "fake.properties", 0, &st) == 0) {
        std::string text(st.size, '\0');
        zip_file_t* file = zip_fopen(archive, "fake.properties", 0);
        if (file) {
            zip_fread(file, text.data(), st.size);
            zip_fclose(file);
        }
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            auto eq = line.find('=');
            if (eq != std::string::npos && line[0] != '#') out[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    zip_close(archive);
    return out;
}

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

int install_client(const std::vector<std::string>& args) {
    auto p = jar_properties(quarn::path_from_text(args[1]));
    std::printf("fake installer %s %s\n", args[2].c_str(), args[3].c_str());
    int exit = std::atoi(p["exit"].c_str());
    if (exit != 0) return exit;
    std::string game = p["game"], forge = p["forge"], stamp = game + "-20230612.114412";
    fs::path cache = quarn::path_from_text(args[3]);
    fs::path libraries = cache / "libraries";
    for (const char* suffix : {"-srg.jar", "-extra.jar"})
        write(libraries / "net/minecraft/client" / stamp / ("client-" + stamp + suffix), suffix);
    write(libraries / "net/minecraftforge/forge" / (game + "-" + forge) / ("forge-" + game + "-" + forge + "-client.jar"),
          "client");
    write(cache / "installer-ran.txt", args[2] + "\n" + args[3]);
    return 0;
}

int play(const std::vector<std::string>& args) {
    // The JVM's own arguments end at the main class: the first argument that is no option nor an option's value.
    std::size_t main = 0;
    std::string agent = "<not loaded>", jvm;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-cp" || args[i] == "-classpath") {
            jvm += " " + args[i] + " " + args[i + 1];
            ++i;
        } else if (!args[i].empty() && args[i][0] == '-') {
            jvm += " " + args[i];
            if (args[i].rfind("-javaagent:", 0) == 0 && args[i].find('=') != std::string::npos)
                agent = args[i].substr(args[i].find('=') + 1);
        } else {
            main = i;
            break;
        }
    }
    std::string shape = "ARGS";
    for (std::size_t i = main + 1; i < args.size(); ++i)
        shape += " " + (args[i - 1] == "--accessToken" ? "<token of " + std::to_string(args[i].size()) + ">" : args[i]);
    std::ifstream key_file("launcher.key", std::ios::binary);
    std::string key = key_file ? std::string(std::istreambuf_iterator<char>(key_file), {}) : "<missing>";
    std::printf("MAIN %s\n%s\nJVM%s\nAGENT %s\nKEY %s\nCWD %s\n", args[main].c_str(), shape.c_str(), jvm.c_str(),
                agent.c_str(), key.c_str(), quarn::path_to_text(fs::current_path()).c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "ERR to stderr\n");
    std::fflush(stderr);
    write("logs/latest.log", "LOG first\nLOG second\n");
    std::printf("last line without end");
    std::fflush(stdout);
    const char* exit = std::getenv("FAKE_GAME_EXIT");
    return exit ? std::atoi(exit) : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
    if (args.size() == 4 && args[0] == "-jar" && args[2] == "--installClient") return install_client(args);
    if (args.empty()) return 2;
    return play(args);
}
