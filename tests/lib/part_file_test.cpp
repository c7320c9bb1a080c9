#include "lib/part_file.hpp"

#include <gtest/gtest.h>

#include <set>

#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(PartFile, StalePartsGoAndThoseBeingWrittenOrOfOtherNamesStay) {
    test::TempDir dir;
    const fs::path target = dir / "pack.zip";
    // what killed writers left: one of this target, one of another file of the folder
    test::write_file(dir / ".pack.zip.0123456789abcdef-0.part", "cut");
    test::write_file(dir / ".other.zip.0123456789abcdef-12.part", "cut");
    // names that only look alike, and the files themselves
    for (const char* name : {".pack.zip.0123456789ABCDEF-0.part", ".pack.zip.0123-0.part", "pack.zip.0123456789abcdef-0.part",
                             ".pack.zip.0123456789abcdef-.part", ".pack.zip2.0123456789abcdef-0.part", "pack.zip", "notes.part"})
        test::write_file(dir / name, "keep");
    // and one another launcher is writing right now
    PartFile writing(target);
    ASSERT_FALSE(writing.open());
    std::set<std::string> before = names_in(dir.path());

    remove_stale_parts_of(target);
    std::set<std::string> expected = before;
    expected.erase(".pack.zip.0123456789abcdef-0.part");
    EXPECT_EQ(names_in(dir.path()), expected);

    remove_stale_parts_in(dir.path());
    expected.erase(".other.zip.0123456789abcdef-12.part");
    expected.erase(".pack.zip2.0123456789abcdef-0.part");
    EXPECT_EQ(names_in(dir.path()), expected);

    // the writer's file was never touched: it still commits
    ASSERT_FALSE(writing.write("whole"));
    ASSERT_FALSE(writing.commit(false));
    EXPECT_EQ(test::read_file(target), "whole");
}

}  // namespace
}  // namespace quarn
