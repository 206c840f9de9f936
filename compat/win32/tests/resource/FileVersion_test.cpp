// Version resources beside files: writing, reading and querying the block,
// and refusing blocks whose lengths do not hold together.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

namespace {

namespace fs = std::filesystem;

// Returns a path under the test root's "files" folder and makes the folder. With `create` set it
// also writes a small placeholder file, replacing any old content; without it the file is left as
// it is, present or absent. VALTOR_ROOT must be set, since a null result from getenv cannot form a
// path.
fs::path FileIn(const char* name, bool create = true) {
    fs::path p = fs::path(std::getenv("VALTOR_ROOT")) / "files" / name;
    fs::create_directories(p.parent_path());
    if (create) std::ofstream(p) << "image";
    return p;
}

// Widens byte by byte, which is right for ASCII paths only.
std::u16string Wide(const fs::path& p) {
    std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

// Asks for the size and then fetches the block, as a caller of the API would. The handle starts at
// 7 to show that the call sets it to 0. If there is no version block, the size is 0 and the result
// is an empty vector.
std::vector<unsigned char> ReadBlock(const std::u16string& file) {
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> block(size);
    if (size) {
        EXPECT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    }
    return block;
}

// MAKELONG takes the low word first, so these fields read as version 23.20.1.7. The other fields
// are zeroed, which lets a test compare the whole structure with memcmp.
VS_FIXEDFILEINFO Fixed() {
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    fixed.dwFileVersionMS = MAKELONG(20, 23);
    fixed.dwFileVersionLS = MAKELONG(7, 1);
    return fixed;
}

TEST(FileVersion, BlockAnswersFixedInfoTranslationsAndTexts) {
    const std::u16string file = Wide(FileIn("tool.dll"));
    const VS_FIXEDFILEINFO fixed = Fixed();
    // The language is the low word and the code page the high one. In the query paths both appear
    // as hexadecimal: 0x0409 with 1200 becomes 040904b0, and 0x0407 with 1252 becomes 040704e4.
    const DWORD translations[] = {MAKELONG(0x0409, 1200), MAKELONG(0x0407, 1252)};
    const VALTOR_VERSION_STRING strings[] = {
        {translations[0], u"CompanyName", u"Qvx Inc."},
        {translations[0], u"ProductVersion", u"23.20.7"},
        {translations[1], u"CompanyName", u"Qvx GmbH"},
        {translations[1], u"Comments", u""},
    };
    ASSERT_TRUE(ValtorWriteVersionResource(file.c_str(), &fixed, translations, 2, strings, 4));
    std::vector<unsigned char> block = ReadBlock(file);
    ASSERT_FALSE(block.empty());

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(std::memcmp(value, &fixed, sizeof fixed), 0);
    // The value lies inside the caller's copy, not in some other buffer.
    EXPECT_GE(static_cast<unsigned char*>(value), block.data());
    EXPECT_LE(static_cast<unsigned char*>(value) + length, block.data() + block.size());

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    // Two translations of four bytes each; for binary values the length is in bytes.
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(std::memcmp(value, translations, 8), 0);

    // The rows not found cover a text that exists under the other translation only, a language
    // that was not written, and an unknown block.
    struct Case {
        const char16_t* path;
        bool found;
        std::u16string text;
    } cases[] = {
        {u"\\StringFileInfo\\040904b0\\CompanyName", true, u"Qvx Inc."},
        {u"\\StringFileInfo\\040904B0\\companyname", true, u"Qvx Inc."}, // keys ignore case
        {u"\\StringFileInfo\\040704e4\\CompanyName", true, u"Qvx GmbH"},
        {u"\\StringFileInfo\\040904b0\\ProductVersion", true, u"23.20.7"},
        {u"\\StringFileInfo\\040704e4\\Comments", true, u""},
        {u"\\StringFileInfo\\040704e4\\ProductVersion", false, u""},
        {u"\\StringFileInfo\\041104b0\\CompanyName", false, u""},
        {u"\\NoSuchBlock", false, u""},
    };
    for (const Case& c : cases) {
        value = nullptr;
        // Starts at 99 so that a failed query has to set it to 0 itself.
        length = 99;
        EXPECT_EQ(VerQueryValueW(block.data(), c.path, &value, &length) != FALSE, c.found);
        if (!c.found) {
            EXPECT_EQ(length, 0u);
            continue;
        }
        // For texts the length counts characters with the terminator: "Qvx Inc." gives 9 and the
        // empty comment gives 1.
        ASSERT_EQ(length, c.text.size() + 1);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), c.text);
    }
}

// The fixed info does not depend on translations, so the root query still succeeds when none were
// written.
TEST(FileVersion, BlockWithoutTranslationsHasNoVarFileInfo) {
    const std::u16string file = Wide(FileIn("bare.dll"));
    const VS_FIXEDFILEINFO fixed = Fixed();
    ASSERT_TRUE(ValtorWriteVersionResource(file.c_str(), &fixed, nullptr, 0, nullptr, 0));
    std::vector<unsigned char> block = ReadBlock(file);
    ASSERT_FALSE(block.empty());
    void* value = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
}

TEST(FileVersion, MissingFileOrResourceIsReported) {
    // The first file does not exist, while the second exists but has no version resource beside
    // it; the two must be told apart by the error code.
    struct Case {
        fs::path file;
        DWORD error;
    } cases[] = {
        {FileIn("absent.dll", false), ERROR_FILE_NOT_FOUND},
        {FileIn("plain.dll"), ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const std::u16string file = Wide(c.file);
        // Cleared so that an error left by an earlier call cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(file.c_str(), nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error) << c.file;
        unsigned char buffer[64];
        EXPECT_FALSE(GetFileVersionInfoW(file.c_str(), 0, sizeof buffer, buffer));
        EXPECT_EQ(GetLastError(), c.error) << c.file;
    }
}

TEST(FileVersion, BufferSmallerThanBlockIsRefused) {
    const std::u16string file = Wide(FileIn("small.dll"));
    const VS_FIXEDFILEINFO fixed = Fixed();
    ASSERT_TRUE(ValtorWriteVersionResource(file.c_str(), &fixed, nullptr, 0, nullptr, 0));
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    // One byte short is enough: the call must refuse and not hand out a truncated block.
    std::vector<unsigned char> buffer(size - 1);
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoW(file.c_str(), 0, size - 1, buffer.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Blocks damaged on disk: every length is checked against its enclosing node,
// so none of these is served.
TEST(FileVersion, MalformedBlocksAreNotServed) {
    const std::u16string good = Wide(FileIn("good.dll"));
    const VS_FIXEDFILEINFO fixed = Fixed();
    const DWORD translation = MAKELONG(0x0409, 1200);
    const VALTOR_VERSION_STRING company{translation, u"CompanyName", u"Qvx"};
    ASSERT_TRUE(ValtorWriteVersionResource(good.c_str(), &fixed, &translation, 1, &company, 1));
    // The writer keeps the block in a "version" file inside a folder named after the image with
    // ".rsrc" added. A valid block is read from there and then damaged in one way per case.
    std::ifstream in(FileIn("good.dll", false).string() + ".rsrc/version", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that the offsets patched below, the highest being 93, lie inside the block.
    ASSERT_GT(bytes.size(), 200u);

    // Returns a copy with one 16-bit word replaced, low byte first. In a node's header the word at
    // 0 is the node's length, at 2 the value's length and at 4 the value's type.
    auto withWord = [&](size_t at, uint16_t v) {
        std::string b = bytes;
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>(v >> 8);
        return b;
    };
    // The first child of the root starts after the header, key and fixed info.
    const size_t firstChild = (6 + 2 * 16 + 3) / 4 * 4 + sizeof(VS_FIXEDFILEINFO);
    struct Case {
        const char* what;
        std::string block;
    } cases[] = {
        {"empty", ""},
        {"header only", bytes.substr(0, 4)},
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"root longer than the file", withWord(0, static_cast<uint16_t>(bytes.size() + 4))},
        {"root shorter than its header", withWord(0, 3)},
        {"fixed info past the root", withWord(2, 0xFFF0)},
        {"unknown value type", withWord(4, 7)},
        {"child past its parent", withWord(firstChild, 0xFFF0)},
        {"child of zero length", withWord(firstChild, 0)},
        {"other root key",
         [&] {
             std::string b = bytes;
             // Byte 6 is the first one after the header, so this changes the first letter of the
             // root's key and leaves the lengths intact.
             b[6] = 'X';
             return b;
         }()},
    };
    for (const Case& c : cases) {
        const fs::path file = FileIn("damaged.dll");
        fs::create_directories(file.string() + ".rsrc");
        // The same file is used for each case, so truncating it keeps a longer block's tail from
        // following a shorter one.
        std::ofstream(file.string() + ".rsrc/version", std::ios::binary | std::ios::trunc) << c.block;
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(Wide(file).c_str(), nullptr), 0u) << c.what;
        // A damaged block is reported just like a missing one.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND)) << c.what;
    }
}

TEST(FileVersion, WriterRefusesBadArguments) {
    const std::u16string file = Wide(FileIn("args.dll"));
    const VS_FIXEDFILEINFO fixed = Fixed();
    const DWORD translation = MAKELONG(0x0409, 1200);
    const VALTOR_VERSION_STRING nameless{translation, nullptr, u"x"};
    // 40000 characters take 80000 bytes, more than the 65535 that a node's 16-bit length can
    // express.
    const std::u16string huge(40000, u'x');
    const VALTOR_VERSION_STRING tooLong{translation, u"Comments", huge.c_str()};
    EXPECT_FALSE(ValtorWriteVersionResource(nullptr, &fixed, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(ValtorWriteVersionResource(file.c_str(), nullptr, nullptr, 0, nullptr, 0));
    // A count of 1 with a null array is refused; the next call gives an array whose entry has no
    // name.
    EXPECT_FALSE(ValtorWriteVersionResource(file.c_str(), &fixed, nullptr, 1, nullptr, 0));
    EXPECT_FALSE(ValtorWriteVersionResource(file.c_str(), &fixed, nullptr, 0, &nameless, 1));
    EXPECT_FALSE(ValtorWriteVersionResource(file.c_str(), &fixed, nullptr, 0, &tooLong, 1));
    // The error code is read after the last call, so it is the over-long text that this line
    // checks.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
