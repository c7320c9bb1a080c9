#include "platform/input_file_stream.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "platform/sha1.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

std::string read_whole(InputFileStream& in) {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(InputFileStream, AFileReadsWholeWithoutAReadError) {
    test::TempDir dir;
    const std::string bytes(200 * 1024, 'q');  // more than one buffer
    test::write_file(dir / "file", bytes);
    InputFileStream in(dir / "file");
    ASSERT_TRUE(in);
    EXPECT_EQ(read_whole(in), bytes);
    EXPECT_FALSE(in.read_failed());
}

// A folder opens on Linux and every read of it fails (EISDIR): what a failing disk does to a file.
TEST(InputFileStream, AFailedReadIsToldApartFromTheEndOfTheFile) {
    test::TempDir dir;
    {
        InputFileStream in(dir.path());
        ASSERT_TRUE(in) << "the folder should open";
        EXPECT_EQ(read_whole(in), "");
        EXPECT_TRUE(in.read_failed()) << "taken for an empty file";
    }
    {
        InputFileStream in(dir.path());
        char buffer[16];
        in.read(buffer, sizeof buffer);
        EXPECT_EQ(in.gcount(), 0);
        EXPECT_TRUE(in.read_failed()) << "taken for an empty file";
    }
    // Readers built on it answer nothing rather than the digest of no bytes.
    EXPECT_EQ(file_sha1_hex(dir.path()), std::nullopt);
}

TEST(InputFileStream, AMissingFileFailsToOpen) {
    test::TempDir dir;
    InputFileStream in(dir / "missing");
    EXPECT_FALSE(in);
}

}  // namespace
}  // namespace quarn
