#include "lib/zip_extract.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::make_zip;
using test::read_file;
using test::TempDir;

TEST(ZipGuard, EntryNames) {
    struct Row {
        std::string name;
        bool safe;
    };
    const Row rows[] = {
        {"mmc-pack.json", true}, {"minecraft/mods/a.jar", true}, {"dir/", true}, {"a/../b.txt", true},
        {"a/./b/../c.txt", true}, {"a\\..\\b.txt", true}, {"./x", true}, {"a//b", true}, {"dir/a:b", true},
        // climbing out, with either separator
        {"../b.txt", false}, {"a/../../b.txt", false}, {"..\\evil.txt", false}, {"a\\..\\..\\b", false},
        {"./../x", false},
        // rooted, shares, drive prefixes, device paths
        {"/etc.txt", false}, {"\\x.txt", false}, {"\\\\host\\share\\x.txt", false}, {"\\\\?\\C:\\x", false},
        {"C:x.txt", false}, {"c:/x.txt", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& row : rows) EXPECT_EQ(is_safe_entry_name(row.name), row.safe) << row.name;
}

TEST(ZipNames, DecodeByTheLanguageEncodingFlag) {
    // Without the flag every byte is code page 437, whatever the archiver meant.
    EXPECT_EQ(decode_entry_name("\x80\xE1\xFF.txt", false), "\u00C7\u00DF\u00A0.txt");
    EXPECT_EQ(decode_entry_name("\xD6\xD0\xCE\xC4.txt", false), "\u2553\u2568\u256C\u2500.txt");
    EXPECT_EQ(decode_entry_name("plain/ascii.txt", false), "plain/ascii.txt");
    EXPECT_EQ(decode_entry_name("\xE4\xB8\xAD\xE6\x96\x87.txt", true), "中文.txt");
    EXPECT_EQ(decode_entry_name("bad\xFF.txt", true), "bad\uFFFD.txt");
}

TEST(ZipExtract, UnpacksFilesAndCreatesFoldersOnTheWay) {
    TempDir dir;
    auto zip = make_zip(dir / "pack.zip", {{"mmc-pack.json", "{}"},
                                           {"minecraft/mods/a.jar", "jar"},
                                           {"a/./b/../c.txt", "c"},
                                           {"empty/", ""},
                                           {"win\\style.txt", "w"}});
    auto target = dir / "out";
    test::write_file(target / "mmc-pack.json", "old contents that are longer");
    test::write_file(target / "keep.txt", "mine");
    ASSERT_TRUE(extract_zip_to(zip, target).has_value());
    EXPECT_EQ(read_file(target / "mmc-pack.json"), "{}");
    EXPECT_EQ(read_file(target / "minecraft" / "mods" / "a.jar"), "jar");
    EXPECT_EQ(read_file(target / "a" / "c.txt"), "c");
    EXPECT_TRUE(fs::is_directory(target / "empty"));
    EXPECT_EQ(read_file(target / "win" / "style.txt"), "w");
    EXPECT_EQ(read_file(target / "keep.txt"), "mine");
    EXPECT_TRUE(fs::exists(zip));
}

TEST(ZipExtract, DecodesNamesOfRealArchives) {
    TempDir dir;
    const fs::path fixtures = QUARN_TEST_FIXTURES "/zip";
    ASSERT_TRUE(extract_zip_to(fixtures / "entry-name-utf8.zip", dir / "utf8").has_value());
    EXPECT_TRUE(fs::exists(dir / "utf8" / "中文.txt"));
    // GBK bytes without the UTF-8 flag read as code page 437
    ASSERT_TRUE(extract_zip_to(fixtures / "entry-name-gbk.zip", dir / "gbk").has_value());
    EXPECT_TRUE(fs::exists(dir / "gbk" / "\u2553\u2568\u256C\u2500.txt"));
    EXPECT_TRUE(fs::exists(dir / "gbk" / "test.txt"));

    auto made = make_zip(dir / "cp437.zip", {{"\x80pfel.txt", "x", false}});
    ASSERT_TRUE(extract_zip_to(made, dir / "cp437").has_value());
    EXPECT_TRUE(fs::exists(dir / "cp437" / "\u00C7pfel.txt"));

    // bytes that are not UTF-8 under the UTF-8 flag become U+FFFD; the rest of the archive still unpacks
    auto bad = make_zip(dir / "bad.zip", {{"bad\u00E9.txt", "x"}, {"next.txt", "n"}});
    test::patch_bytes(bad, "\u00E9", "\xFF\xFE");
    auto result = extract_zip_to(bad, dir / "bad");
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(read_file(dir / "bad" / "bad\uFFFD\uFFFD.txt"), "x");
    EXPECT_EQ(read_file(dir / "bad" / "next.txt"), "n");
}

TEST(ZipExtract, RefusesEntriesThatLeaveTheTarget) {
    const std::string names[] = {"../evil.txt", "..\\evil.txt", "/etc.txt", "C:x.txt", "\\\\host\\share\\x.txt",
                                 "a/../../evil.txt", "../\u00E9vil.txt"};
    for (const auto& name : names) {
        TempDir dir;
        auto zip = make_zip(dir / "a.zip", {{"first.txt", "1"}, {name, "x"}, {"after.txt", "2"}});
        // flagged UTF-8 but not UTF-8: still judged by the guard, not refused as a damaged archive
        if (name.find("\u00E9") != std::string::npos) test::patch_bytes(zip, "\u00E9", "\xC3\x28");
        auto target = dir / "sub" / "out";
        auto result = extract_zip_to(zip, target);
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().text, "unsafe zip entry path") << name;
        EXPECT_EQ(read_file(target / "first.txt"), "1") << name;  // entries before it stay
        EXPECT_FALSE(fs::exists(target / "after.txt")) << name;   // entries after it are not unpacked
        EXPECT_FALSE(fs::exists(dir / "sub" / "evil.txt")) << name;
        EXPECT_FALSE(fs::exists(dir / "evil.txt")) << name;
    }
}

// The target holds a link s -> elsewhere/deep/er. Resolved through the link, "s/.." would be elsewhere/deep;
// resolved as text it is the target itself.
TEST(ZipExtract, DotsResolveAsTextNotThroughLinksInTheTarget) {
    struct Row {
        std::string name;
        std::string lands;  // below the target; empty when refused
    };
    const Row rows[] = {
        {"s/../pwn.txt", "pwn.txt"},
        {"s/x/../../sub/pwn.txt", "sub/pwn.txt"},
        {"s\\..\\win.txt", "win.txt"},
        {"s/../made/", "made"},
        {"s/../../pwn.txt", ""},  // climbs out of the target: refused
    };
    for (const auto& row : rows) {
        TempDir dir;
        fs::create_directories(dir / "elsewhere/deep/er");
        auto target = dir / "instance";
        fs::create_directories(target);
        fs::create_directory_symlink(dir / "elsewhere/deep/er", target / "s");
        auto zip = make_zip(dir / "a.zip", {{row.name, "x"}});
        auto result = extract_zip_to(zip, target);
        if (row.lands.empty()) {
            ASSERT_FALSE(result.has_value()) << row.name;
            EXPECT_EQ(result.error().text, "unsafe zip entry path") << row.name;
        } else {
            ASSERT_TRUE(result.has_value()) << row.name << ": " << result.error().text;
            EXPECT_TRUE(fs::exists(target / row.lands)) << row.name;
        }
        // nothing arrived beside the link's target or above the instance
        std::vector<fs::path> outside;
        for (const auto& e : fs::recursive_directory_iterator(dir / "elsewhere")) outside.push_back(e.path());
        EXPECT_EQ(outside.size(), 2u) << row.name;  // deep and deep/er
        EXPECT_FALSE(fs::exists(dir / "pwn.txt")) << row.name;
    }
}

TEST(ZipExtract, RefusesARealZipSlipArchive) {
    TempDir dir;
    auto target = dir / "a" / "b" / "out";
    auto result = extract_zip_to(QUARN_TEST_FIXTURES "/zip/snyk-zip-slip-win.zip", target);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "unsafe zip entry path");
    // the good entry before it is unpacked, nothing lands anywhere else
    EXPECT_TRUE(fs::exists(target / "good.txt"));
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(ZipExtract, RefusesANameHoldingNul) {
    TempDir dir;
    auto zip = make_zip(dir / "a.zip", {{"okX../../evil.txt", "x"}});
    test::patch_bytes(zip, "okX../", std::string("ok\0../", 6));
    auto result = extract_zip_to(zip, dir / "out");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "unsafe zip entry path");
    EXPECT_FALSE(fs::exists(dir / "out" / "ok"));
}

TEST(ZipExtract, ReportsDamagedArchivesAndData) {
    TempDir dir;
    test::write_file(dir / "not.zip", "this is not an archive at all");
    auto not_zip = extract_zip_to(dir / "not.zip", dir / "out");
    ASSERT_FALSE(not_zip.has_value());
    EXPECT_EQ(not_zip.error().text, "Not a zip archive");

    auto missing = extract_zip_to(dir / "missing.zip", dir / "out");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().text.find("No such file"), std::string::npos) << missing.error().text;

    // a changed data byte is caught by the CRC-32 check when the data has been read
    auto zip = make_zip(dir / "crc.zip", {{"data.txt", "the original contents", true, true}});
    test::patch_bytes(zip, "original", "0riginal");
    test::write_file(dir / "crc" / "data.txt", "the previous version");
    auto crc = extract_zip_to(zip, dir / "crc");
    ASSERT_FALSE(crc.has_value());
    EXPECT_EQ(crc.error().text, "CRC error");
    // the entry was written beside its name: the file there is untouched, and nothing else is left
    EXPECT_EQ(read_file(dir / "crc" / "data.txt"), "the previous version");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "crc"), fs::directory_iterator()), 1);

    // the empty name is a file entry whose output path is the target folder itself
    auto unnamed = make_zip(dir / "unnamed.zip", {{"first.txt", "1"}, {"", "x"}});
    auto empty_name = extract_zip_to(unnamed, dir / "unnamed");
    ASSERT_FALSE(empty_name.has_value());
    EXPECT_EQ(empty_name.error().text, "Is a directory");
    EXPECT_EQ(read_file(dir / "unnamed" / "first.txt"), "1");
}

// The bytes this process has read so far (rchar: every byte a read call answered, from the disk or the page
// cache), or none where the system does not tell.
std::optional<std::uint64_t> bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

// Each entry's bytes are read once: the whole extraction reads the archive about once, whatever the entries'
// sizes and methods (stored ones are read straight through, deflated ones through the inflater's small reads).
TEST(ZipExtract, ReadsTheArchiveAboutOnce) {
    if (!bytes_read_so_far()) GTEST_SKIP() << "the system tells no bytes read";
    TempDir dir;
    std::vector<test::ZipEntry> entries;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        std::string data(1000 + static_cast<std::size_t>(i % 7) * 3000, '\0');
        for (char& c : data) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);  // does not compress
        if (i % 10 == 0) entries.push_back({"minecraft/mods/" + std::to_string(i / 10) + "/", ""});
        entries.push_back({"minecraft/mods/" + std::to_string(i / 10) + "/m" + std::to_string(i) + ".jar", data,
                           true, i % 3 == 0});
    }
    auto zip = make_zip(dir / "pack.zip", entries);
    const auto archive_size = static_cast<double>(fs::file_size(zip));

    const std::uint64_t before = *bytes_read_so_far();
    ASSERT_TRUE(extract_zip_to(zip, dir / "out").has_value());
    const auto read = static_cast<double>(*bytes_read_so_far() - before);
    EXPECT_EQ(read_file(dir / "out/minecraft/mods/29/m299.jar"), entries.back().data);
    EXPECT_LE(read, 1.5 * archive_size) << "read " << read << " bytes of an archive of " << archive_size;
}

TEST(ZipExtract, EmptyArchiveSucceeds) {
    TempDir dir;
    auto zip = make_zip(dir / "empty.zip", {});
    fs::create_directories(dir / "out");
    EXPECT_TRUE(extract_zip_to(zip, dir / "out").has_value());
}

}  // namespace
}  // namespace quarn
