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

// Seeks inside the bytes already buffered, before them, past them and from the end, each followed by a read:
// every read answers the file's bytes at that offset.
TEST(InputFileStream, EverySeekReadsTheBytesAtItsOffset) {
    test::TempDir dir;
    std::string bytes(200 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    test::write_file(dir / "file", bytes);
    struct Step {
        std::streamoff offset;
        std::ios::seekdir from;
        std::size_t length;
    };
    const Step steps[] = {
        {100, std::ios::beg, 30},         // fills the buffer from 100
        {130, std::ios::beg, 10},         // where the last read ended
        {-40, std::ios::cur, 20},         // back into the buffered bytes
        {100, std::ios::beg, 1},          // the buffer's first byte
        {65636, std::ios::beg, 4},        // the byte after the buffered ones
        {99, std::ios::beg, 2},           // just before what is buffered now
        {70000, std::ios::beg, 90000},    // far ahead, across two refills
        {-10, std::ios::end, 10},         // the last bytes
        {0, std::ios::beg, 5},
    };
    InputFileStream in(dir / "file");
    ASSERT_TRUE(in);
    std::streamoff position = 0;
    for (const auto& step : steps) {
        const std::streamoff base =
            step.from == std::ios::beg ? 0 : step.from == std::ios::cur ? position : static_cast<std::streamoff>(bytes.size());
        const std::streamoff at = base + step.offset;
        in.clear();
        in.seekg(step.offset, step.from);
        ASSERT_EQ(in.tellg(), at) << step.offset;
        std::string got(step.length, '\0');
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        ASSERT_EQ(static_cast<std::size_t>(in.gcount()), step.length) << "at " << at;
        EXPECT_EQ(got, bytes.substr(static_cast<std::size_t>(at), step.length)) << "at " << at;
        position = at + static_cast<std::streamoff>(step.length);
        EXPECT_EQ(in.tellg(), position) << "at " << at;
    }
}

TEST(InputFileStream, AMissingFileFailsToOpen) {
    test::TempDir dir;
    InputFileStream in(dir / "missing");
    EXPECT_FALSE(in);
}

}  // namespace
}  // namespace quarn
