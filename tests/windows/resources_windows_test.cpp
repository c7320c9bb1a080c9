// The executable's resources, read back from this test program, which links the launcher's resource script.

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "lib/app_identity.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {
namespace {

// Reads this executable's version resource into a buffer; an empty vector means there is no
// resource or the read failed, which the caller asserts against.
std::vector<BYTE> own_version_block() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD size = GetFileVersionInfoSizeW(self, nullptr);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(self, 0, size, block.data())) block.clear();
    return block;
}

TEST(ResourcesWindows, VersionInformationNamesTheLauncher) {
    auto block = own_version_block();
    ASSERT_FALSE(block.empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query "\" returns the fixed-size part, and the length check comes before any of its
    // fields are read.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // 0.2.0.0: major and minor in the high word, patch and build in the low word.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2, 0));
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(2, 0));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    // Only the high word names the base system family; the low word names the windowing layer, so
    // it is masked off before comparing with VOS_NT.
    EXPECT_EQ(fixed->dwFileOS & 0xFFFF0000u, static_cast<DWORD>(VOS_NT));

    // Each Translation entry is a language id followed by a code page; the first entry is used to
    // build the StringFileInfo block name.
    struct Translation {
        WORD language, code_page;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_GE(length, sizeof(Translation));
    EXPECT_EQ(translation->code_page, 1200);  // the strings are Unicode

    const std::string version = kLauncherVersion;  // what get_launcher_version answers
    struct Row {
        const wchar_t* key;
        std::string value;
    } rows[] = {
        {L"CompanyName", "quarn"},        {L"FileDescription", kProductName}, {L"FileVersion", version},
        {L"ProductName", kProductName},   {L"ProductVersion", version},
    };
    wchar_t prefix[64];
    // Block names are eight hex digits, language then code page; e.g. language 0x0409 with code
    // page 1200 (0x04b0) gives \StringFileInfo\040904b0\.
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->code_page);
    for (const auto& row : rows) {
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), (std::wstring(prefix) + row.key).c_str(),
                                   reinterpret_cast<void**>(&value), &length))
            << win::narrow_lossy(row.key);
        // For string values, length counts characters and may include the terminator; wcsnlen
        // stays within it and stops at a terminator, so only the text is compared.
        EXPECT_EQ(win::narrow_lossy(std::wstring(value, wcsnlen(value, length))), row.value)
            << win::narrow_lossy(row.key);
    }
}

// The icon group's directory as the resource stores it (the documented GRPICONDIR layout).
#pragma pack(push, 2)
struct GroupIconEntry {
    // With 2-byte packing each entry is 14 bytes (four bytes, two words, a DWORD and a word), with
    // no padding before bytes_in_res.
    BYTE width, height, colour_count, reserved;
    WORD planes, bit_count;
    DWORD bytes_in_res;
    WORD id;
};
struct GroupIconDir {
    WORD reserved, type, count;
    // The real number of entries follows the 6-byte header; e.g. six entries need 6 + 6 × 14 = 90
    // bytes, the bound the icon test checks before reading them.
    GroupIconEntry entries[1];
};
#pragma pack(pop)

// Finds a resource in this executable (null module) and returns a view of its bytes without
// copying them; an empty view means it was not found.
std::string_view resource_bytes(const wchar_t* name, const wchar_t* type) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// Reads four bytes starting at at as a big-endian number, as PNG stores its integers; e.g. 00 00
// 01 00 gives 256. Each byte is widened through unsigned char so that bytes of 0x80 and above do
// not sign-extend.
std::uint32_t big_endian_u32(std::string_view b, std::size_t at) {
    auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

TEST(ResourcesWindows, IconGroupHoldsSixPngImagesInOrder) {
    auto group = resource_bytes(MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    // Six bytes cover only the header; count is checked next, then the full size before any entry
    // is read.
    ASSERT_GE(group.size(), 6u);
    const auto* dir = reinterpret_cast<const GroupIconDir*>(group.data());
    EXPECT_EQ(dir->type, 1);  // icons, not cursors
    const int sizes[] = {32, 16, 24, 48, 64, 256};
    ASSERT_EQ(dir->count, 6);
    ASSERT_GE(group.size(), 6 + 6 * sizeof(GroupIconEntry));
    for (int i = 0; i < 6; ++i) {
        const auto& entry = dir->entries[i];
        const int size = sizes[i];
        // The width and height fields are one byte each, so 0 stands for 256, and the 256-pixel
        // entry is expected to store 0.
        EXPECT_EQ(entry.width == 0 ? 256 : entry.width, size) << "entry " << i;
        EXPECT_EQ(entry.height == 0 ? 256 : entry.height, size) << "entry " << i;
        EXPECT_EQ(entry.bit_count, 32) << "entry " << i;
        auto image = resource_bytes(MAKEINTRESOURCEW(entry.id), RT_ICON);
        // The group entry's byte count must equal the size of the RT_ICON resource it names by id,
        // which ties the directory to its images.
        ASSERT_EQ(image.size(), entry.bytes_in_res) << "entry " << i;
        ASSERT_GE(image.size(), 24u);
        EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << "entry " << i << " is not PNG";
        // After the 8-byte signature come the IHDR chunk's 4-byte length and 4-byte type, so its
        // width starts at byte 16 and its height at byte 20; the 24-byte check above covers both.
        EXPECT_EQ(big_endian_u32(image, 16), static_cast<std::uint32_t>(size)) << "PNG width of entry " << i;
        EXPECT_EQ(big_endian_u32(image, 20), static_cast<std::uint32_t>(size)) << "PNG height of entry " << i;
    }
    // The system can make an icon of the 32-pixel image (the window icon).
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    if (icon) DestroyIcon(icon);
}

TEST(ResourcesWindows, ManifestAsksForCommonControlsSix) {
    auto manifest = resource_bytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    // The manifest is searched as plain text, not parsed as XML.
    std::string text(manifest);
    EXPECT_NE(text.find(R"(name="Microsoft.Windows.Common-Controls")"), std::string::npos);
    EXPECT_NE(text.find(R"(version="6.0.0.0")"), std::string::npos);
    auto first = text.find("<dependentAssembly");
    ASSERT_NE(first, std::string::npos);
    // Searching again from just past the first match finds a second dependentAssembly element if
    // one exists.
    EXPECT_EQ(text.find("<dependentAssembly", first + 1), std::string::npos) << "only one dependency";
    // Paths of 260 characters or more, where the system allows them.
    EXPECT_NE(text.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos) << text;

    // The loader honours it: this process's common controls come from the side-by-side assembly of
    // version 6, not from the system folder's default copy.
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t loaded[MAX_PATH];
    DWORD length = GetModuleFileNameW(comctl, loaded, MAX_PATH);
    std::string path = win::narrow_lossy(std::wstring_view(loaded, length));
    // Lowercased so that the path checks below do not depend on the case of folder names.
    for (auto& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(path.find("\\winsxs\\"), std::string::npos) << path;
    EXPECT_NE(path.find("microsoft.windows.common-controls_6595b64144ccf1df_6."), std::string::npos) << path;
}

}  // namespace
}  // namespace quarn
