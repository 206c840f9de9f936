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
  EXPECT_NE(std::u16string(path).find(u"compat_win32_process_tests"), std::u16string::npos);
  WCHAR small[4];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(small[3], 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}
