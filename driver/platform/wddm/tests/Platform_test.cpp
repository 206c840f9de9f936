#include "WddmFixture.h"

#include <thread>
#include <windows.h>

namespace {

using namespace wddmtest;

TEST_F(WddmTest, ThunksComeFromTheSimulatedDriverAndOptionalOnesMayBeMissing) {
    UseAdapters({});
    MakePlatform();
    const Wddm::KernelThunks& t = platform->Thunks();
    EXPECT_NE(t.Get(Wddm::Thunk::Render), nullptr);
    EXPECT_NE(t.Get(Wddm::Thunk::SubmitCommand), nullptr);
    EXPECT_EQ(t.Get(Wddm::Thunk::AcquireKeyedMutex), nullptr);
    EXPECT_EQ(t.Get(Wddm::Thunk::RegisterTrimNotification), nullptr);
    EXPECT_FALSE(platform->UseEmulationThunks());
    EXPECT_EQ(platform->RecordTag(), 7u);
}

TEST_F(WddmTest, EmulationSwitchWithoutItsProcessKeepsTheSystemThunks) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq Technologies\\RadizSettings", 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"EnableOGLEmulation2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(Wddm::IsThunkEmulationEnabled());
    UseAdapters({});
    MakePlatform();
    EXPECT_NE(platform->Thunks().Get(Wddm::Thunk::Escape), nullptr);
}

TEST_F(WddmTest, InitStopsWhereTheWindowManagerEntriesAreMissing) {
    // The Windows layer exports no window-manager entries, so start-up stops
    // after the thunks with "initialisation failed".
    UseAdapters({});
    MakePlatform();
    EXPECT_EQ(platform->Init(), ::Platform::ErrorInitializationFailed);
    EXPECT_NE(platform->Thunks().Get(Wddm::Thunk::Escape), nullptr);
}

TEST(WddmMutex, SecondOpenReachesTheSameMutex) {
    HANDLE first = nullptr;
    HANDLE second = nullptr;
    ASSERT_EQ(Wddm::OpenOrCreateNamedMutex("Local\\__DDrawExclMode__", &first), 0);
    ASSERT_EQ(Wddm::OpenOrCreateNamedMutex("Local\\__DDrawExclMode__", &second), 0);
    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    DWORD other = 0;
    std::thread t([&] { other = WaitForSingleObject(second, 0); });
    t.join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    ReleaseMutex(first);
    CloseHandle(first);
    CloseHandle(second);
}

} // namespace
