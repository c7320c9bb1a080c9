// Data-folder files are touched only through the file layer of src/platform: on Windows it hands the system the
// long-path form of a long path, and std::filesystem and the standard file streams do not. This walks src/ and
// fails on any other file call outside src/platform, but those allowed below by file and call.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarn {
namespace {

namespace fs = std::filesystem;

struct Allowed {
    const char* file;  // below the checkout
    const char* call;
    const char* why;
};

constexpr Allowed kAllowed[] = {
    {"src/app/window_drawing.cpp", "directory_iterator", "lists /dev/dri, a system folder, never a data file"},
    {"src/app/window_drawing.cpp", "read_symlink", "reads a driver's link under /sys, never a data file"},
    // The file layer makes no links; the runtimes that ship links are the Linux ones, where the standard calls
    // take paths of any length.
    {"src/launcher/launch/java_runtime.cpp", "is_symlink", "the Java runtime's links"},
    {"src/launcher/launch/java_runtime.cpp", "symlink_status", "the Java runtime's links"},
    {"src/launcher/launch/java_runtime.cpp", "read_symlink", "the Java runtime's links"},
    {"src/launcher/launch/java_runtime.cpp", "remove", "the Java runtime's links"},
    {"src/launcher/launch/java_runtime.cpp", "create_symlink", "the Java runtime's links"},
};

// The calls of std::filesystem that touch what is on disk. Path arithmetic (path, lexically_*, absolute) and
// the process's current folder are no file calls.
const std::regex kFileCall(
    R"(\b(?:std::filesystem|fs)::(canonical|weakly_canonical|relative|proximate|copy|copy_file|copy_symlink|)"
    R"(create_directory|create_directories|create_hard_link|create_symlink|create_directory_symlink|exists|)"
    R"(equivalent|file_size|hard_link_count|last_write_time|permissions|read_symlink|remove|remove_all|rename|)"
    R"(resize_file|space|status|symlink_status|is_block_file|is_character_file|is_directory|is_empty|is_fifo|)"
    R"(is_other|is_regular_file|is_socket|is_symlink|directory_iterator|recursive_directory_iterator|)"
    R"(directory_entry)\b)");
const std::regex kStream(R"(\bstd::(i|o)?fstream\b|#\s*include\s*<fstream>|using\s+namespace\s+std::filesystem)");

// The file calls on one line of source, comments left out.
std::vector<std::string> file_calls_in(std::string line) {
    if (auto comment = line.find("//"); comment != std::string::npos) line.resize(comment);
    std::vector<std::string> calls;
    for (std::sregex_iterator it(line.begin(), line.end(), kFileCall), end; it != end; ++it) calls.push_back((*it)[1]);
    for (std::sregex_iterator it(line.begin(), line.end(), kStream), end; it != end; ++it) calls.push_back(it->str());
    return calls;
}

TEST(FileLayerUse, TheCheckTellsFileCallsFromPathArithmetic) {
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"fs::remove(path, ec);", {"remove"}},
        {"if (std::filesystem::exists(p)) return;", {"exists"}},
        {"for (fs::directory_iterator it(root, ec), end; ...", {"directory_iterator"}},
        {"fs::create_directories(dir); fs::rename(a, b);", {"create_directories", "rename"}},
        {"std::ifstream in(path, std::ios::binary);", {"std::ifstream"}},
        {"std::ofstream out(path);", {"std::ofstream"}},
        {"#include <fstream>", {"#include <fstream>"}},
        {"using namespace std::filesystem;", {"using namespace std::filesystem"}},
        // No file calls:
        {"fs::path p = root / \"x\";", {}},
        {"auto rest = path.lexically_relative(folder);", {}},
        {"fs::file_type::symlink; fs::file_time_type t; fs::remove_cvref;", {}},
        {"auto current = fs::current_path(ec);", {}},
        {"// fs::remove(path) is not used here", {}},
        {"my_fs::exists(p); quarn::remove_file(p);", {}},
    };
    for (const auto& [line, calls] : rows) EXPECT_EQ(file_calls_in(line), calls) << line;
}

TEST(FileLayerUse, NoFileCallOutsideThePlatformLayerButTheAllowedOnes) {
    const fs::path checkout = fs::path(QUARN_TEST_FIXTURES).parent_path().parent_path();
    std::set<std::pair<std::string, std::string>> seen_allowed;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(checkout / "src")) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        const std::string file = entry.path().lexically_relative(checkout).generic_string();
        if (file.rfind("src/platform/", 0) == 0) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            for (const auto& call : file_calls_in(line)) {
                bool allowed = false;
                for (const auto& a : kAllowed)
                    if (file == a.file && call == a.call) allowed = true;
                if (allowed) seen_allowed.insert({file, call});
                else ADD_FAILURE() << file << ":" << number << ": " << call << " outside the file layer: " << line;
            }
        }
    }
    EXPECT_GT(files, 100u) << "the sources were not found under " << checkout;
    // An allowance nothing uses any more goes, so it cannot cover a new call later.
    for (const auto& a : kAllowed)
        EXPECT_TRUE(seen_allowed.count({a.file, a.call})) << a.file << " no longer uses " << a.call << " (" << a.why << ")";
}

}  // namespace
}  // namespace quarn
