// Resources by type and numeric name from a library loaded as a data file:
// the bytes of the file beside it, gone when the library is freed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include "win32/stringresources.h"

namespace {

namespace fs = std::filesystem;

TEST(ModuleResources, ADataFileServesItsResourcesByTypeAndId) {
    const fs::path library = fs::path(getenv("VALTOR_ROOT")) / "res" / "kinrecres_image.dll";
    const std::string narrow = library.string();
    const std::u16string path(narrow.begin(), narrow.end());
    ASSERT_TRUE(ValtorWriteStringTable(path.c_str(), nullptr, nullptr, 0));
    fs::create_directories(narrow + ".rsrc");
    const std::string picture = std::string("\x89PNG\r\n", 6) + std::string(1000, 'p');
    std::ofstream(narrow + ".rsrc/png-155.png", std::ios::binary) << picture;

    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(155), u"PNG");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(155), u"png"), found) << "types are not case-sensitive";
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = LockResource(loaded);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(SizeofResource(module, found), DWORD(picture.size()));
    EXPECT_EQ(std::memcmp(bytes, picture.data(), picture.size()), 0);
    EXPECT_FALSE(FreeResource(loaded));

    struct Missing {
        const char* name;
        WORD id;
        LPCWSTR type;
        DWORD error;
    } missing[] = {
        {"another id", 156, u"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"another type", 155, u"CL", ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Missing& m : missing) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(m.id), m.type), nullptr) << m.name;
        EXPECT_EQ(GetLastError(), m.error) << m.name;
    }
    EXPECT_EQ(FindResourceW(module, nullptr, u"PNG"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LockResource(loaded), nullptr) << "gone with its library";
    EXPECT_EQ(SizeofResource(module, found), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

} // namespace
