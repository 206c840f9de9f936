/*
 * Exercises the platform object of the Windows layer against a simulated machine: which thunk
 * library it picks, what its start-up resolves, and how it reads the system's version and the
 * driver model. Most tests describe the adapters first and call MakePlatform afterwards, since the
 * platform takes its answers from that description. The emulation tests also write a registry
 * value and, in one case, start a real process. The last test needs no platform and checks a named
 * mutex by itself.
 */
#include "WddmFixture.h"
#include "d3dkmthk.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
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
    EXPECT_NE(t.Get(Wddm::Thunk::AcquireKeyedMutex), nullptr);
    // Missing optional entry points stay null and do not make the platform fail, so a caller has
    // to test for null before using one.
    EXPECT_EQ(t.Get(Wddm::Thunk::QueryResourceInfoFromNtHandle), nullptr);
    EXPECT_EQ(t.Get(Wddm::Thunk::RegisterTrimNotification), nullptr);
    EXPECT_FALSE(platform->UseEmulationThunks());
    EXPECT_EQ(platform->RecordTag(), 7u);
}

// The emulation needs two things, the registry value and the running process. Here only the first
// is present, so the answer is no and the ordinary thunks are loaded.
TEST_F(WddmTest, EmulationSwitchWithoutItsProcessKeepsTheSystemThunks) {
    HKEY key = nullptr;
    // KEY_WOW64_64KEY selects the 64-bit view of the registry, whatever the bitness of the
    // process.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq Technologies\\RadizSettings", 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    // The last argument is the size in bytes of the REG_DWORD value.
    ASSERT_EQ(RegSetValueExW(key, u"EnableOGLEmulation2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(Wddm::IsThunkEmulationEnabled());
    UseAdapters({});
    MakePlatform();
    EXPECT_NE(platform->Thunks().Get(Wddm::Thunk::Escape), nullptr);
}

TEST_F(WddmTest, EmulationSwitchWithItsProcessLoadsTheEmulationLibrary) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq Technologies\\RadizSettings", 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"EnableOGLEmulation2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The emulation process is found by its exact executable name.
    const std::filesystem::path program = valtor::machine::Root() / "radiz2";
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
    char arg0[] = "radiz2";
    // The process ends by itself after 30 seconds, even if a failed assertion leaves the test
    // before the kill below.
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    bool seen = false;
    // The new process may not be visible under its name at once, so this polls up to 200 times
    // with 10 ms between, about two seconds in all.
    for (int i = 0; i < 200 && !seen; ++i) {
        seen = Wddm::IsRadizProcessRunning();
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Wddm::IsThunkEmulationEnabled());
    // The simulated driver plays the emulation library: adapter records come
    // without the header copies and escapes without their envelope.
    UseAdapters({R"({"gpus": [{}, {}]})"}, true);
    // Built only after the process has been seen, because the choice between the two thunk
    // libraries depends on it.
    MakePlatform();
    EXPECT_TRUE(platform->UseEmulationThunks());
    ASSERT_EQ(OpenAll(), ::Platform::Success);
    // The two GPUs belong to one adapter, yet each gets a device of its own.
    ASSERT_EQ(platform->AdapterCount(), 1u);
    EXPECT_EQ(platform->created.size(), 2u);
    Wddm::GpuInfoRequest sizes = {};
    ASSERT_EQ(platform->GetAdapter(0)->QueryGpuInfoBlocks(&sizes), ::Platform::Success);
    // Both sizes cover the two GPUs of the adapter together: 2 * 608 is 1216 bytes.
    EXPECT_EQ(sizes.part1Size, 2u * 608);
    EXPECT_EQ(sizes.part2Size, 2u * 14848);
    kill(pid, SIGKILL);
    // Reaps the killed child. Until then it would remain in the process table as a zombie, and the
    // last check could still find it.
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(Wddm::IsRadizProcessRunning());
}

TEST_F(WddmTest, InitResolvesThunksWindowManagerEntriesAndMutexes) {
    UseAdapters({});
    MakePlatform();
    ASSERT_EQ(platform->InitOsServices(), ::Platform::Success);
    EXPECT_TRUE(platform->IsCompositionEnabled());
    EXPECT_TRUE(platform->AcquireExclusiveMode());
    // Gives the exclusive mode back, so that it is not left held for tests that follow.
    platform->ReleaseExclusiveMode();

    // The window manager hands out a redirection surface for the window and
    // takes updates of it by its value only.
    WNDCLASSEXW wc = {};
    // RegisterClassExW checks this size, so it must be set before the call.
    wc.cbSize = sizeof wc;
    // The lambda captures nothing and so converts to the plain function pointer the class needs.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return DefWindowProcW(h, m, w, l); };
    wc.lpszClassName = u"WddmPresentTarget";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, u"WddmPresentTarget", u"", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    uint32_t word = 0;
    HANDLE share = nullptr;
    uint64_t update = 0;
    ASSERT_EQ(platform->GetDwmRedirectionSurface(0x100000002ull, window, true, true, &word, &share, &update),
              ::Platform::Success);
    EXPECT_NE(word, 0u);
    EXPECT_NE(update, 0u);
    const RECT client = {0, 0, 64, 64};
    EXPECT_EQ(platform->NotifyDwmSurfaceUpdate(window, update, &client), ::Platform::Success);
    // A value that differs from the one handed out is refused, even for the same window and
    // rectangle.
    EXPECT_EQ(platform->NotifyDwmSurfaceUpdate(window, update + 1, &client), ::Platform::ErrorUnknown);
    DestroyWindow(window);
}

TEST_F(WddmTest, WindowsVersionComesFromTheMachine) {
    struct Case {
        const char* os;
        bool seven;
        bool eight;
        ::Platform::Result init;
    } cases[] = {
        {R"({"type": 1})", true, false, ::Platform::Success},
        {R"({"type": 2})", true, true, ::Platform::Success},
        {R"({"type": 4})", true, true, ::Platform::Success},
    };
    for (const Case& c : cases) {
        // The file is replaced before each platform is made, so every round reads its own system
        // type.
        valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                             std::string(R"({"kmt": {"adapters": []}, "os": )") + c.os + "}");
        // The two columns are the expected answers for levels 1 and 2: type 1 reaches only the
        // first, types 2 and 4 reach both.
        EXPECT_EQ(Wddm::IsWindowsVersionAtLeast(1), c.seven) << c.os;
        EXPECT_EQ(Wddm::IsWindowsVersionAtLeast(2), c.eight) << c.os;
        MakePlatform();
        EXPECT_EQ(platform->InitOsServices(), c.init) << c.os;
        // Before Windows 8 composition is the window manager's answer.
        EXPECT_TRUE(platform->IsCompositionEnabled()) << c.os;
    }
}

TEST_F(WddmTest, DriverModel22FollowsTheSystemsVersionQuery) {
    struct Case {
        uint32_t driverModel;
        bool supported;
    } cases[] = {{0x2000, false}, {0x2200, true}, {0x2400, true}};
    // The boundary lies at 0x2200, which already counts as supported; 0x2000 is below it.
    for (const Case& c : cases) {
        UseAdapters({"{\"driverModel\": " + std::to_string(c.driverModel) + "}"});
        MakePlatform();
        ASSERT_EQ(OpenAll(), 0);
        ASSERT_EQ(platform->AdapterCount(), 1u);
        EXPECT_EQ(platform->SupportsDriverModel22(*platform->GetAdapter(0)), c.supported) << std::hex << c.driverModel;
        // Makes just the next query fail. The answer must then be false, even for the models that
        // were supported a line earlier.
        KmtFailNextCall("D3DKMTQueryAdapterInfo", KMT_STATUS_INVALID_PARAMETER);
        EXPECT_FALSE(platform->SupportsDriverModel22(*platform->GetAdapter(0)));
    }
}

TEST(WddmMutex, SecondOpenReachesTheSameMutex) {
    HANDLE first = nullptr;
    HANDLE second = nullptr;
    ASSERT_EQ(Wddm::OpenOrCreateNamedMutex("Local\\__DDrawExclMode__", &first), 0);
    ASSERT_EQ(Wddm::OpenOrCreateNamedMutex("Local\\__DDrawExclMode__", &second), 0);
    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    DWORD other = 0;
    // A Windows mutex can be taken again by the thread that owns it, so only another thread can
    // show that both handles reach one mutex. With two separate mutexes this wait would succeed.
    std::thread t([&] { other = WaitForSingleObject(second, 0); });
    // The join makes the thread's write to other visible here before it is read.
    t.join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    // Has to happen on this thread, since only the owner can release a mutex.
    ReleaseMutex(first);
    CloseHandle(first);
    CloseHandle(second);
}

} // namespace
