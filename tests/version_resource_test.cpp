// Each Windows program's version resource, read back as Explorer's
// Properties read it (GetFileVersionInfoW): the project's version in the
// fixed numbers and in the strings, the same as --version says, with the
// product's name, the publisher and the licence's copyright line.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32_support.h"

namespace seamwell {
namespace {

struct Program {
    const char* path;
    const char* file;
    const char* description;
};

std::ostream& operator<<(std::ostream& out, const Program& program) {
    return out << program.file;
}

const Program kPrograms[] = {
    {.path = SEAMWELL_WINDOW_PATH,
     .file = "seamwell.exe",
     .description = "Seamwell: keeps the normal and grouted versions of tile graphics in step"},
    {.path = SEAMWELL_SYNC_PATH,
     .file = "seamwell-sync.exe",
     .description = "Seamwell sync command: keeps the normal and grouted graphics in step"},
};

std::vector<char> versionBlock(const std::string& path) {
    const std::wstring name = win32::widen(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(name.c_str(), 0, size, block.data())) block.clear();
    return block;
}

// The value of `key` in the block's U.S. English, Unicode strings; empty where
// there is none.
std::string stringOf(const std::vector<char>& block, const std::string& key) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = win32::widen("\\StringFileInfo\\040904B0\\" + key);
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return {};
    return win32::narrow(std::wstring(static_cast<const wchar_t*>(value), length - 1));
}

// "MAJOR.MINOR.PATCH.0" from the fixed part's two file-version words.
std::string fixedFileVersion(const std::vector<char>& block) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return {};
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

class VersionResource : public testing::TestWithParam<Program> {};

TEST_P(VersionResource, NamesTheProductItsVersionAndItsPublisher) {
    const Program& program = GetParam();
    const std::vector<char> block = versionBlock(program.path);
    ASSERT_FALSE(block.empty()) << program.path << " has no version resource";
    EXPECT_EQ(fixedFileVersion(block), std::string(SEAMWELL_VERSION) + ".0");
    EXPECT_EQ(stringOf(block, "ProductName"), "Seamwell");
    EXPECT_EQ(stringOf(block, "ProductVersion"), SEAMWELL_VERSION);
    EXPECT_EQ(stringOf(block, "FileVersion"), SEAMWELL_VERSION);
    EXPECT_EQ(stringOf(block, "CompanyName"), SEAMWELL_PUBLISHER);
    EXPECT_EQ(stringOf(block, "LegalCopyright"), SEAMWELL_COPYRIGHT);
    EXPECT_EQ(stringOf(block, "FileDescription"), program.description);
    EXPECT_EQ(stringOf(block, "OriginalFilename"), program.file);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, VersionResource, testing::ValuesIn(kPrograms));

}  // namespace
}  // namespace seamwell
