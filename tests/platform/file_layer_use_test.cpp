// Data-folder files are touched only through the file layer of src/platform: on Windows it hands the system the
// long-path form of a long path, and std::filesystem, the standard file streams and the C library's fopen do not.
// This walks src/ and fails on any other file call outside src/platform, but the call sites allowed below, each
// by its file, its line and its call.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace quarn {
namespace {

namespace fs = std::filesystem;

struct Allowed {
    std::string file;  // below the checkout
    std::string line;  // the line as it stands, without its indentation
    std::string call;
    std::string why;
};

const std::vector<Allowed> kAllowed = {
    {"src/app/window_drawing.cpp", "for (fs::directory_iterator it(root / \"dev/dri\", ec), end; !ec && it != end; it.increment(ec)) {",
     "directory_iterator", "lists /dev/dri, a system folder, never a data file"},
    {"src/app/window_drawing.cpp", "fs::path driver = fs::read_symlink(root / \"sys/class/drm\" / name / \"device/driver\", link_ec);",
     "read_symlink", "reads a driver's link under /sys, never a data file"},
    // The file layer makes no links; the runtimes that ship links are the Linux ones, where the standard calls
    // take paths of any length.
    {"src/launcher/launch/java_runtime.cpp",
     "if (fs::is_symlink(fs::symlink_status(link.path, ec)) && fs::read_symlink(link.path, ec) == link.target && !ec)",
     "is_symlink", "a Java runtime link already in place"},
    {"src/launcher/launch/java_runtime.cpp",
     "if (fs::is_symlink(fs::symlink_status(link.path, ec)) && fs::read_symlink(link.path, ec) == link.target && !ec)",
     "symlink_status", "a Java runtime link already in place"},
    {"src/launcher/launch/java_runtime.cpp",
     "if (fs::is_symlink(fs::symlink_status(link.path, ec)) && fs::read_symlink(link.path, ec) == link.target && !ec)",
     "read_symlink", "a Java runtime link already in place"},
    {"src/launcher/launch/java_runtime.cpp", "fs::remove(link.path, ec);", "remove",
     "what stands where a Java runtime link goes"},
    {"src/launcher/launch/java_runtime.cpp", "fs::create_symlink(link.target, link.path, ec);", "create_symlink",
     "a Java runtime link"},
    {"src/lib/linux/http_trust_linux.cpp", "FILE* file = std::fopen(path, \"rb\");", "fopen",
     "the system's CA bundle and QUARN_EXTRA_CA for OpenSSL's PEM reader, which reads a FILE*; never a data file"},
};

// The calls of std::filesystem that touch what is on disk. Path arithmetic (path, lexically_*, absolute) and
// the process's current folder are no file calls.
constexpr const char* kFilesystemCalls =
    "canonical|weakly_canonical|relative|proximate|copy|copy_file|copy_symlink|create_directory|create_directories|"
    "create_hard_link|create_symlink|create_directory_symlink|exists|equivalent|file_size|hard_link_count|"
    "last_write_time|permissions|read_symlink|remove|remove_all|rename|resize_file|space|status|symlink_status|"
    "is_block_file|is_character_file|is_directory|is_empty|is_fifo|is_other|is_regular_file|is_socket|is_symlink|"
    "directory_iterator|recursive_directory_iterator|directory_entry";
const std::regex kStreamOrFopen(
    R"(\b(?:std::)?(w?[io]?fstream|basic_[io]?fstream|w?filebuf|basic_filebuf|fopen|fopen64|fopen_s|freopen|)"
    R"(_wfopen|_wfopen_s|_wfreopen|_fsopen|_wfsopen)\b)");
constexpr const char* kFilesystem = R"((?:::)?(?:std::)?(?:experimental::)?filesystem)";
constexpr const char* kFileLayer = "src/platform/";

// The text with comments and the insides of string and character literals blanked, line ends kept: a call named
// in a comment or a text is no call, and a "//" inside a text ends nothing.
std::string code_of(const std::string& text) {
    std::string out = text;
    auto is_ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const std::size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == '"' && i > 0 && text[i - 1] == 'R' &&
                   (i < 2 || !is_ident(text[i - 2]) || std::string("uUL").find(text[i - 2]) != std::string::npos ||
                    (i >= 3 && text.compare(i - 3, 2, "u8") == 0))) {
            const std::size_t open = text.find('(', i);
            if (open == std::string::npos) break;
            const std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
            const std::size_t end = text.find(close, open);
            const std::size_t stop = end == std::string::npos ? text.size() : end + close.size();
            blank(i + 1, stop - 1);
            i = stop;
        } else if (c == '"' || c == '\'') {
            // A quote inside a number is a digit separator (1'000).
            if (c == '\'' && i > 0 && is_ident(text[i - 1])) {
                std::size_t start = i;
                while (start > 0 && is_ident(text[start - 1])) --start;
                if (std::isdigit(static_cast<unsigned char>(text[start]))) {
                    ++i;
                    continue;
                }
            }
            std::size_t k = i + 1;
            while (k < text.size() && text[k] != c && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The names that stand for std::filesystem in these texts: the standard ones and every namespace alias of one of
// them (`namespace files = std::filesystem;`, then `namespace f = files;`), whichever text declares it.
std::set<std::string> filesystem_aliases(const std::vector<std::string>& codes) {
    std::set<std::string> aliases = {"fs"};
    for (bool grew = true; grew;) {
        grew = false;
        std::string known = kFilesystem;
        for (const auto& alias : aliases) known += "|" + alias;
        const std::regex declaration(R"(\bnamespace\s+(\w+)\s*=\s*(?:)" + known + R"()\s*;)");
        for (const auto& code : codes)
            for (std::sregex_iterator it(code.begin(), code.end(), declaration), end; it != end; ++it)
                grew |= aliases.insert((*it)[1]).second;
    }
    return aliases;
}

struct Call {
    int line;
    std::string call;
};

// The file calls in one text (already through code_of): through std::filesystem by any of its names, with
// `using` declarations and directives of it, the standard file streams and the C library's fopen family.
std::vector<Call> file_calls_in(const std::string& code, const std::set<std::string>& aliases) {
    std::string names = R"(\bfilesystem)";
    for (const auto& alias : aliases) names += R"(|\b)" + alias;
    const std::regex call("(?:" + names + ")::(" + kFilesystemCalls + R"()\b)");
    const std::regex directive(R"(\busing\s+namespace\s+(?:)" + std::string(kFilesystem) + "|" + names.substr(2) + R"()\b)");
    std::vector<Call> calls;
    std::istringstream lines(code);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        for (std::sregex_iterator it(line.begin(), line.end(), call), end; it != end; ++it)
            calls.push_back({number, (*it)[1]});
        for (std::sregex_iterator it(line.begin(), line.end(), kStreamOrFopen), end; it != end; ++it)
            calls.push_back({number, (*it)[1]});
        if (std::regex_search(line, directive)) calls.push_back({number, "using namespace"});
    }
    return calls;
}

std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// What the check finds in the sources (file name and text): each call outside the allowances as
// "file:line: call: text", and each allowance that covers nothing as "unused: file: call: text". The files of
// the file layer (below src/platform/) are not checked, but their aliases count everywhere.
std::vector<std::string> check_sources(const std::map<std::string, std::string>& sources,
                                       const std::vector<Allowed>& allowed) {
    std::map<std::string, std::string> codes;
    std::vector<std::string> all_codes;
    for (const auto& [file, text] : sources) all_codes.push_back(codes[file] = code_of(text));
    const auto aliases = filesystem_aliases(all_codes);

    // Each allowance covers one call on one line of its file.
    std::map<std::tuple<std::string, std::string, std::string>, int> left;
    for (const auto& a : allowed) ++left[{a.file, a.line, a.call}];
    std::vector<std::string> found;
    for (const auto& [file, text] : sources) {
        if (file.rfind(kFileLayer, 0) == 0) continue;
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(trimmed(line));
        for (const auto& c : file_calls_in(codes[file], aliases)) {
            const std::string& line = lines[static_cast<std::size_t>(c.line - 1)];
            auto it = left.find({file, line, c.call});
            if (it != left.end() && it->second > 0) --it->second;
            else found.push_back(file + ":" + std::to_string(c.line) + ": " + c.call + ": " + line);
        }
    }
    for (const auto& [key, count] : left)
        for (int i = 0; i < count; ++i)
            found.push_back("unused: " + std::get<0>(key) + ": " + std::get<2>(key) + ": " + std::get<1>(key));
    return found;
}

TEST(FileLayerUse, TheCheckFindsFileCallsByAnyNameAndAllowsEachSiteAlone) {
    using Found = std::vector<std::string>;
    const std::vector<Allowed> one_site = {{"a.cpp", "if (fs::exists(p)) fs::remove(p, ec);", "remove", "the sample's site"}};
    struct Row {
        const char* why;
        std::vector<Allowed> allowed;
        std::map<std::string, std::string> sources;
        Found found;
    };
    const Row rows[] = {
        // The allowances are per call site, not per file.
        {"the allowed call alone; another call on its line is not allowed", one_site,
         {{"a.cpp", "  if (fs::exists(p)) fs::remove(p, ec);\n"}},
         {"a.cpp:1: exists: if (fs::exists(p)) fs::remove(p, ec);"}},
        {"a new call in the file of an allowed one", one_site,
         {{"a.cpp", "if (fs::exists(p)) fs::remove(p, ec);\nfs::remove(q, ec);\n"}},
         {"a.cpp:1: exists: if (fs::exists(p)) fs::remove(p, ec);", "a.cpp:2: remove: fs::remove(q, ec);"}},
        {"the allowed line twice", {{"a.cpp", "fs::remove(p, ec);", "remove", "once"}},
         {{"a.cpp", "fs::remove(p, ec);\nfs::remove(p, ec);\n"}}, {"a.cpp:2: remove: fs::remove(p, ec);"}},
        {"the allowed line in another file", {{"a.cpp", "fs::remove(p, ec);", "remove", "once"}},
         {{"a.cpp", "fs::remove(p, ec);\n"}, {"b.cpp", "fs::remove(p, ec);\n"}}, {"b.cpp:1: remove: fs::remove(p, ec);"}},
        {"an allowance whose site has gone", one_site, {{"a.cpp", "int x;\n"}},
         {"unused: a.cpp: remove: if (fs::exists(p)) fs::remove(p, ec);"}},
        // Every name of std::filesystem.
        {"an alias of its own", {}, {{"b.cpp", "namespace files = std::filesystem;\nfiles::exists(p);\n"}},
         {"b.cpp:2: exists: files::exists(p);"}},
        {"an alias declared in a file that is not checked, and an alias of an alias", {},
         {{"src/platform/b.hpp", "namespace stdfs = ::std::filesystem;\nstdfs::remove(p);\n"},
          {"c.cpp", "namespace f2 = stdfs;\nbool b = stdfs::is_directory(p) || f2::is_regular_file(p);\n"}},
         {"c.cpp:2: is_directory: bool b = stdfs::is_directory(p) || f2::is_regular_file(p);",
          "c.cpp:2: is_regular_file: bool b = stdfs::is_directory(p) || f2::is_regular_file(p);"}},
        {"using declarations and directives", {},
         {{"b.cpp", "using std::filesystem::rename;\nusing namespace std::filesystem;\nusing namespace fs;\n"}},
         {"b.cpp:1: rename: using std::filesystem::rename;", "b.cpp:2: using namespace: using namespace std::filesystem;",
          "b.cpp:3: using namespace: using namespace fs;"}},
        {"filesystem after using namespace std", {},
         {{"b.cpp", "using namespace std;\nfilesystem::copy_file(a, b);\n"}},
         {"b.cpp:2: copy_file: filesystem::copy_file(a, b);"}},
        // The C library and the streams.
        {"fopen and the streams, with or without std::", {},
         {{"b.cpp", "FILE* f = std::fopen(n, \"rb\");\nFILE* g = fopen(n, \"w\");\n#include <fstream>\n"
                    "std::ifstream in(p);\nofstream out(p);\nfstream both(p);\nstd::wofstream w(p);\n"}},
         {"b.cpp:1: fopen: FILE* f = std::fopen(n, \"rb\");", "b.cpp:2: fopen: FILE* g = fopen(n, \"w\");",
          "b.cpp:3: fstream: #include <fstream>", "b.cpp:4: ifstream: std::ifstream in(p);",
          "b.cpp:5: ofstream: ofstream out(p);", "b.cpp:6: fstream: fstream both(p);",
          "b.cpp:7: wofstream: std::wofstream w(p);"}},
        // What hides a call and what is none.
        {"a call after a text holding //, and one after a block comment", {},
         {{"b.cpp", "auto u = \"https://host/\"; fs::exists(p);\n/* note */ fs::status(p);\n"}},
         {"b.cpp:1: exists: auto u = \"https://host/\"; fs::exists(p);", "b.cpp:2: status: /* note */ fs::status(p);"}},
        {"no file calls: path arithmetic, look-alike names, comments and texts", {},
         {{"b.cpp", "fs::path p = root / \"x\";\nauto rest = path.lexically_relative(folder);\n"
                    "fs::file_type::symlink; fs::file_time_type t; fs::remove_cvref;\nauto c = fs::current_path(ec);\n"
                    "// fs::remove(path) is not used here\n/* std::fopen(p)\n fs::exists(p) */\n"
                    "my_fs::exists(p); quarn::remove_file(p); my_fopen(p); ifstream_like x;\n"
                    "const char* t = \"fs::remove(p) fopen(p)\"; auto r = R\"(fs::exists(p))\";\n"
                    "int n = 1'000; char q = '\"'; fs::path z;\n"}},
         {}},
    };
    for (const auto& row : rows) EXPECT_EQ(check_sources(row.sources, row.allowed), row.found) << row.why;
}

TEST(FileLayerUse, NoFileCallOutsideThePlatformLayerButTheAllowedSites) {
    const fs::path checkout = fs::path(QUARN_TEST_FIXTURES).parent_path().parent_path();
    std::map<std::string, std::string> sources;
    for (const auto& entry : fs::recursive_directory_iterator(checkout / "src")) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h" && ext != ".c")) continue;
        const std::string file = entry.path().lexically_relative(checkout).generic_string();
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        sources[file] = text.str();
    }
    EXPECT_GT(sources.size(), 100u) << "the sources were not found under " << checkout;
    // An allowance nothing uses any more shows as unused and goes, so it cannot cover a new call later.
    for (const auto& found : check_sources(sources, kAllowed)) ADD_FAILURE() << found << " (outside the file layer)";
}

}  // namespace
}  // namespace quarn
