#include <gtest/gtest.h>
#include <windows.h>

#include "core/Wide.h"

TEST(Modules, DllNameLoadsLibraryBesideTheProgram) {
    HMODULE m = LoadLibraryW(u"ValtorTestMod.DLL");
    ASSERT_NE(m, nullptr);
    auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(m, "ValtorTestModuleAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    WCHAR path[512];
    ASSERT_GT(GetModuleFileNameW(m, path, 512), 0u);
    EXPECT_NE(std::u16string(path).find(u"libvaltortestmod.so"), std::u16string::npos);
    EXPECT_TRUE(FreeLibrary(m));
}

TEST(Modules, MissingLibraryFailsWithModNotFound) {
    EXPECT_EQ(LoadLibraryW(u"vkqoxlxx_absent.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, SystemLibrariesResolveToTheLayer) {
    HMODULE user32 = LoadLibraryW(u"user32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(user32, "GetTickCount")), reinterpret_cast<void*>(&GetTickCount));
    EXPECT_NE(GetModuleHandleW(u"kernel32.dll"), nullptr);
}

TEST(Modules, OwnFileNameAndTruncation) {
    WCHAR path[512];
    DWORD n = GetModuleFileNameW(nullptr, path, 512);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::u16string(path).find(u"compat_win32_tests"), std::u16string::npos);
    WCHAR small[4];
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(small[3], 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Modules, ExportsByOrdinalComeFromTheModulesOwnTable) {
    HMODULE mod = LoadLibraryA("valtortestmod.dll");
    HMODULE plain = LoadLibraryA("valtortestplain.dll");
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    ASSERT_NE(mod, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(dwm, nullptr);
    auto seven = reinterpret_cast<int(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(mod, MAKEINTRESOURCEA(7))));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven(), 7);
    EXPECT_NE(GetProcAddress(dwm, MAKEINTRESOURCEA(DWM_ORDINAL_GET_REDIRECTION_SURFACE)), nullptr);
    EXPECT_NE(GetProcAddress(dwm, MAKEINTRESOURCEA(DWM_ORDINAL_UPDATE_REDIRECTION_SURFACE)), nullptr);
    struct Miss {
        HMODULE module;
        WORD ordinal;
    };
    // An ordinal the table lacks, the end marker, and a library whose only
    // table is the one of a library it links against.
    for (const Miss& miss :
         {Miss{mod, 8}, Miss{mod, 0}, Miss{dwm, 7}, Miss{plain, DWM_ORDINAL_GET_REDIRECTION_SURFACE}, Miss{plain, 7}}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(miss.module, MAKEINTRESOURCEA(miss.ordinal)), nullptr) << miss.ordinal;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << miss.ordinal;
    }
    EXPECT_TRUE(FreeLibrary(plain));
    EXPECT_TRUE(FreeLibrary(mod));
}

TEST(Modules, NarrowModuleHandleFindsWhatTheWideOneFinds) {
    HMODULE loaded = LoadLibraryA("ValtorTestMod.dll");
    ASSERT_NE(loaded, nullptr);
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {nullptr, true},        {"ValtorTestMod.dll", true},    {"VALTORTESTMOD", true},
        {"kernel32.dll", true}, {"vkqoxlxx_absent.dll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        SetLastError(0);
        HMODULE narrow = GetModuleHandleA(c.name);
        const DWORD error = GetLastError();
        const std::u16string wide = c.name ? win32::Widen(c.name) : std::u16string();
        EXPECT_EQ(narrow, GetModuleHandleW(c.name ? wide.c_str() : nullptr));
        EXPECT_EQ(c.found, narrow != nullptr);
        if (!c.found) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), error);
        }
    }
    EXPECT_EQ(loaded, GetModuleHandleA("ValtorTestMod.dll"));
    EXPECT_TRUE(FreeLibrary(loaded));
}
