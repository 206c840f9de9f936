#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

#include "core/Wide.h"
#include "machine/MachineRoot.h"

TEST(KnownFolders, FoldersLieInsideTheMachineRootAndExist) {
    for (const KNOWNFOLDERID* id : {&FOLDERID_LocalAppData, &FOLDERID_RoamingAppData, &FOLDERID_Videos,
                                    &FOLDERID_Desktop, &FOLDERID_Downloads, &FOLDERID_ProgramData}) {
        PWSTR path = nullptr;
        ASSERT_EQ(SHGetKnownFolderPath(*id, 0, nullptr, &path), S_OK);
        std::filesystem::path p = win32::Narrow(win32::WView(path));
        CoTaskMemFree(path);
        EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
        EXPECT_EQ(p.string().rfind(valtor::machine::Root().string(), 0), 0u) << p;
    }
    PWSTR path = nullptr;
    GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(SHGetKnownFolderPath(unknown, 0, nullptr, &path), E_INVALIDARG);
    EXPECT_EQ(path, nullptr);
}

TEST(KnownFolders, FolderPathByCsidlMatchesKnownFolder) {
    WCHAR buf[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf), S_OK);
    PWSTR path = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
    EXPECT_EQ(std::u16string(buf), std::u16string(path));
    CoTaskMemFree(path);
}

TEST(Com, ConcurrencyModelStaysUntilLastUninitialize) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
}
