/*
 * Tests SharedInputFile against two Windows file behaviours. First, another writer may rename and
 * delete a file that is held open for reading. Second, paths longer than MAX_PATH work through
 * OutputFile, SharedInputFile and remove_file. Each test works inside a TempFolder that is removed
 * when it ends.
 */
#include "platform/shared_input_file.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>

#include "platform/file_removal.hpp"
#include "platform/output_file.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Reads in 64-byte chunks until read returns zero or a negative value, so an error simply ends the
// text early.
std::string read_all(SharedInputFile& file) {
    std::string out;
    char buffer[64];
    for (std::ptrdiff_t n; (n = file.read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

// The game rolls its log (renames latest.log, starts a new one) while a pass of the tailer holds it open.
TEST(SharedInputFileWindows, TheWriterMayRenameAndDeleteTheFileWhileItIsRead) {
    test::TempFolder folder;
    const fs::path log = folder.path() / L"latest.log";
    std::ofstream(log, std::ios::binary) << "old run\n";
    // The five-second margins on each side allow for coarse file-time resolution between the write
    // and the check.
    const auto before = std::chrono::file_clock::now() - std::chrono::seconds(5);

    SharedInputFile file;
    ASSERT_TRUE(file.open(log));
    auto facts = file.facts();
    ASSERT_TRUE(facts.has_value());
    // "old run\n" is 8 bytes; binary mode keeps the newline as a single byte.
    EXPECT_EQ(facts->size, 8u);
    EXPECT_GT(facts->last_write, before);
    EXPECT_LT(facts->last_write, std::chrono::file_clock::now() + std::chrono::seconds(5));

    const fs::path rolled = folder.path() / L"2026-12-16-1.log";
    EXPECT_TRUE(MoveFileExW(log.c_str(), rolled.c_str(), 0)) << GetLastError();
    std::ofstream(log, std::ios::binary) << "new run\n";
    // Offset 4 skips "old ", so the rest reads "run\n" from the renamed file; "new run" content
    // would mean the handle had followed the name.
    ASSERT_TRUE(file.seek(4));
    EXPECT_EQ(read_all(file), "run\n") << "the open file is the rolled one";
    EXPECT_TRUE(DeleteFileW(rolled.c_str())) << GetLastError();

    EXPECT_FALSE(SharedInputFile().open(folder.path() / L"missing.log"));
}

// Past MAX_PATH the file calls carry the long-path prefix themselves.
TEST(SharedInputFileWindows, FilesPastMaxPathAreWrittenReadAndRemoved) {
    test::TempFolder folder;
    fs::path deep = folder.path();
    // Four folders of 70 characters plus separators put the path past 280 characters before the
    // temporary prefix; the assertion below checks that the full path reaches 300.
    for (int i = 0; i < 4; ++i) deep /= std::wstring(70, static_cast<wchar_t>(L'a' + i));
    fs::create_directories(deep);
    const fs::path file = deep / L"\u0441\u0431\u043e\u0440\u043a\u0430.zip";
    ASSERT_GE(file.native().size(), 300u);

    OutputFile out;
    // create, write, close and remove_file are expected to return a falsy value on success, unlike
    // SharedInputFile::open, which returns true.
    ASSERT_FALSE(out.create(file));
    ASSERT_FALSE(out.write("bytes"));
    ASSERT_FALSE(out.close());
    {
        SharedInputFile in;
        ASSERT_TRUE(in.open(file));
        EXPECT_EQ(read_all(in), "bytes");
    }
    EXPECT_FALSE(remove_file(file));
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace quarn
