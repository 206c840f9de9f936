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

namespace {
const CLSID kTestClass = {0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
int g_made = 0;
HRESULT MakeTestObject(REFIID, void** object) {
    ++g_made;
    *object = &g_made;
    return S_OK;
}
HRESULT RefuseTestObject(REFIID, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
}
} // namespace

TEST(Com, ClassesOfHigherLayersAreMadeOnceRegistered) {
    void* object = nullptr;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    win32::RegisterInprocClass(kTestClass, MakeTestObject);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), S_OK);
    EXPECT_EQ(object, &g_made);
    EXPECT_EQ(g_made, 1);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG)
        << "in process only";
    // A later registration replaces the earlier.
    win32::RegisterInprocClass(kTestClass, RefuseTestObject);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), E_NOINTERFACE);
    EXPECT_EQ(g_made, 1);
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_NOTINITIALIZED);
}
