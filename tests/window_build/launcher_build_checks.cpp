// What the build puts into quarn-launcher, and how the launcher fails when it cannot start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/embedded_page.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

int run_shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EmbeddedPage, CarriesExactlyThePageBuildCompressed) {
    const fs::path dist = QUARN_UI_DIST;
    std::set<std::string> built;
// GCC 12 warns falsely on a literal joined to a temporary string (-Wrestrict).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    for (const auto& e : fs::recursive_directory_iterator(dist))
        if (e.is_regular_file()) built.insert("/" + fs::relative(e.path(), dist).generic_string());
#pragma GCC diagnostic pop

    std::set<std::string> embedded;
    for (const auto& file : embedded_page_files()) {
        embedded.insert(std::string(file.path));
        auto bytes = decompress_page_file(file);
        ASSERT_TRUE(bytes) << bytes.error().text;
        EXPECT_EQ(*bytes, read_file(dist / std::string(file.path.substr(1)))) << file.path;
        EXPECT_LT(file.brotli.size(), bytes->size() + 16) << file.path;
    }
    EXPECT_EQ(embedded, built);
    ASSERT_EQ(embedded.size(), 4u);
    // The entry refers to the script and the style sheet of the same build.
    auto index = decompress_page_file(*find_page_file(embedded_page_files(), "/"));
    ASSERT_TRUE(index);
    for (const auto& path : embedded) {
        if (path.ends_with(".js") || path.ends_with(".css")) {
            EXPECT_NE(index->find(path), std::string::npos) << path;
        }
    }
}

TEST(EmbeddedPage, WindowIconIsThe32PixelPng) {
    EXPECT_EQ(std::string(window_icon_png().begin(), window_icon_png().end()),
              read_file(fs::path(QUARN_ICONS_DIR) / "32x32.png"));
}

// The generator refuses a page build that is not index.html plus one script, one style sheet and one
// image under assets/, so a drifting page build fails the build instead of the window.
TEST(EmbeddedPage, GeneratorRefusesAnyOtherShapeOfPageBuild) {
    struct Row {
        const char* name;
        std::vector<const char*> files;
        bool accepted;
    };
    const Row rows[] = {
        {"the four files", {"index.html", "assets/index-a.js", "assets/index-b.css", "assets/icon-c.png"}, true},
        {"a second script", {"index.html", "assets/index-a.js", "assets/chunk-d.js", "assets/index-b.css", "assets/icon-c.png"}, false},
        {"no style sheet", {"index.html", "assets/index-a.js", "assets/icon-c.png"}, false},
        {"no entry", {"assets/index-a.js", "assets/index-b.css", "assets/icon-c.png"}, false},
        {"a public file", {"index.html", "favicon.ico", "assets/index-a.js", "assets/index-b.css", "assets/icon-c.png"}, false},
        {"a nested asset", {"index.html", "assets/index-a.js", "assets/index-b.css", "assets/img/icon-c.png"}, false},
    };
    for (const auto& row : rows) {
        TempDir dir;
        for (const char* f : row.files) {
            fs::create_directories((dir / "dist" / f).parent_path());
            write_file(dir / "dist" / f, std::string("content of ") + f);
        }
        const fs::path out = dir / "page.cpp";
        int code = run_shell(std::string("'") + QUARN_EMBED_TOOL + "' page '" + out.string() + "' '" +
                             (dir / "dist").string() + "' 2>/dev/null");
        EXPECT_EQ(code == 0, row.accepted) << row.name;
        EXPECT_EQ(fs::exists(out), row.accepted) << row.name;
        if (row.accepted) {
            std::string text = read_file(out);
            for (const char* f : row.files) EXPECT_NE(text.find(std::string("{\"/") + f + "\", file"), std::string::npos) << f;
        }
    }
}

// The window tests' own commands are built into their launcher only, never into the one that ships.
TEST(LauncherBuild, TestOnlyCommandsAreOnlyInTheTestsLauncher) {
    const std::string shipped = read_file(QUARN_LAUNCHER_PATH);
    const std::string for_tests = read_file(QUARN_TEST_LAUNCHER_PATH);
    for (const char* name : {"test_emit", "test_sleep", "test_exit"}) {
        EXPECT_EQ(shipped.find(name), std::string::npos) << name << " is in quarn-launcher";
        EXPECT_NE(for_tests.find(name), std::string::npos) << name << " is missing from quarn-test-launcher";
    }
}

// Without a display the shell cannot be built: a message on standard error and exit code 101.
TEST(LauncherStart, NoDisplayIsFatalWithCode101) {
    TempDir dir;
    const fs::path err = dir / "stderr.txt";
    int code = run_shell("env -u DISPLAY -u WAYLAND_DISPLAY APPDATA='" + dir.path().string() + "' '" +
                         QUARN_LAUNCHER_PATH + "' 2>'" + err.string() + "' >/dev/null");
    EXPECT_EQ(code, 101);
    EXPECT_EQ(read_file(err).rfind("error while running the application: ", 0), 0u) << read_file(err);
    EXPECT_FALSE(fs::exists(dir / ".quarn_launcher")) << "nothing is created before the window exists";
}

}  // namespace
}  // namespace quarn
