// This 32-bit test program is the game: it loads the hook library by name,
// calls Init and reads raw input as a game does. A 64-bit program plays the
// recording host's side of the handshake and injects the input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/TestSupport.h"
#include "win32/inject.h"
#include "windows.h"

extern char** environ;

namespace {

constexpr int kReplyMs = 10000;
// The hook starts watching 5 s after Init; emulation makes that later.
constexpr int kBlockingWithinMs = 30000;

std::string Hex(DWORD v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
    return text;
}

class Host {
public:
    Host() {
        int toHost[2], fromHost[2];
        if (pipe(toHost) != 0 || pipe(fromHost) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toHost[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromHost[1], 1);
        posix_spawn_file_actions_addclose(&actions, toHost[1]);
        posix_spawn_file_actions_addclose(&actions, fromHost[0]);
        auto dir = sizeof(void*) == 4 ? valtor::test::Peer64BinDir() : valtor::test::BinDir();
        std::string program = (dir / "hook_host").string();
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toHost[0]);
        close(fromHost[1]);
        in_ = toHost[1];
        out_ = fromHost[0];
    }
    ~Host() {
        if (pid_ > 0) {
            Ask("quit");
            close(in_);
            close(out_);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0; }

    // Sends one command and returns its one-line answer.
    std::string Ask(const std::string& command) {
        std::string line = command + "\n";
        if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "<write failed>";
        if (command == "quit") return {};
        std::string reply;
        for (int waited = 0; waited < kReplyMs;) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char c;
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') return reply;
            reply.push_back(c);
        }
        return "<no answer>";
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

class HookGame : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"GameWindow";
        RegisterClassExW(&wc);
        window_ = CreateWindowExW(0, wc.lpszClassName, u"game", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        RAWINPUTDEVICE devices[2] = {{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, RIDEV_INPUTSINK, window_},
                                     {HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_KEYBOARD, RIDEV_INPUTSINK, window_}};
        ASSERT_TRUE(RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)));
        ASSERT_TRUE(host_.Running());
        ASSERT_EQ(host_.Ask("ids"), "ok");
        SetEnvironmentVariableW(u"SteamAppId", u"480");
        hook_ = LoadLibraryW(u"kinrechook32.dll");
        ASSERT_NE(hook_, nullptr);
        auto init = reinterpret_cast<int32_t (*)()>(reinterpret_cast<void*>(GetProcAddress(hook_, "Init")));
        terminate_ = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(hook_, "Terminate")));
        ASSERT_TRUE(init && terminate_);
        ASSERT_EQ(init(), 0);
    }
    void TearDown() override {
        Unload();
        if (window_) DestroyWindow(window_);
    }
    void Unload() {
        if (!hook_) return;
        terminate_();
        FreeLibrary(hook_);
        hook_ = nullptr;
    }

    // The next raw input record through GetRawInputData, as a game's window
    // procedure reads it; false when none came in time.
    bool NextRecord(RAWINPUT* record, int timeoutMs = 3000) {
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            MSG msg;
            if (PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_REMOVE)) {
                UINT size = sizeof *record;
                *record = {};
                return GetRawInputData(reinterpret_cast<HRAWINPUT>(msg.lParam), RID_INPUT, record, &size,
                                       sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1);
            }
            Sleep(10);
        }
        return false;
    }

    // Injects a left-button move of (5, 7) until the game reads it as `wanted`
    // says (withheld or whole).
    bool MouseBecomes(bool withheld) {
        for (int waited = 0; waited < kBlockingWithinMs; waited += 200) {
            EXPECT_EQ(host_.Ask("mouse 5 7 1 0"), "ok");
            RAWINPUT r;
            while (NextRecord(&r, 1000)) {
                if (r.header.dwType != RIM_TYPEMOUSE) continue;
                const bool empty = r.data.mouse.lLastX == 0 && r.data.mouse.lLastY == 0 &&
                                   r.data.mouse.usButtonFlags == 0 && r.data.mouse.ulRawButtons == 0;
                const bool whole = r.data.mouse.lLastX == 5 && r.data.mouse.lLastY == 7 &&
                                   r.data.mouse.usButtonFlags == RI_MOUSE_LEFT_BUTTON_DOWN;
                if (withheld ? empty : whole) return true;
            }
            Sleep(200);
        }
        return false;
    }

    // Records GetRawInputBuffer hands out once `count` inputs are queued.
    UINT ReadBuffer(RAWINPUT* first, UINT* size) {
        MSG msg;
        for (int i = 0; i < 300 && !PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_NOREMOVE); ++i) Sleep(10);
        Sleep(300); // the rest of what was injected
        return GetRawInputBuffer(first, size, sizeof(RAWINPUTHEADER));
    }

    void Drain() {
        MSG msg;
        Sleep(300);
        while (PeekMessageW(&msg, nullptr, WM_INPUT, WM_INPUT, PM_REMOVE)) {
        }
    }

    Host host_;
    HWND window_ = nullptr;
    HMODULE hook_ = nullptr;
    void (*terminate_)() = nullptr;
    const std::string pid_ = Hex(GetCurrentProcessId());
};

} // namespace

TEST_F(HookGame, HostWithholdsTheMouseWhileHoldingItsMutexAndGivesItBackOnRelease) {
    EXPECT_EQ(host_.Ask("id steamappid_" + pid_), "480");
    // Signalled at once: the hook takes it up when its watcher starts.
    ASSERT_EQ(host_.Ask("hold " + pid_), "held");
    ASSERT_TRUE(MouseBecomes(true)) << "the mouse was never withheld";

    // Movement and buttons go; flags and wheel data stay; keys arrive whole.
    ASSERT_EQ(host_.Ask("mouse 3 4 1025 120"), "ok");
    RAWINPUT r;
    ASSERT_TRUE(NextRecord(&r));
    EXPECT_EQ(r.header.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
    EXPECT_EQ(r.data.mouse.usButtonFlags, 0);
    EXPECT_EQ(r.data.mouse.usButtonData, 120);
    EXPECT_EQ(r.data.mouse.lLastX, 0);
    ASSERT_EQ(host_.Ask("key 65 30 0"), "ok");
    ASSERT_TRUE(NextRecord(&r));
    EXPECT_EQ(r.header.dwType, static_cast<DWORD>(RIM_TYPEKEYBOARD));
    EXPECT_EQ(r.data.keyboard.VKey, 65);
    EXPECT_EQ(r.data.keyboard.MakeCode, 30);

    // The buffered reader gets nothing at all, keyboard included.
    ASSERT_EQ(host_.Ask("mouse 1 1 0 0"), "ok");
    ASSERT_EQ(host_.Ask("key 66 48 0"), "ok");
    alignas(8) BYTE buffer[512];
    UINT size = sizeof buffer;
    EXPECT_EQ(ReadBuffer(reinterpret_cast<PRAWINPUT>(buffer), &size), 0u);
    EXPECT_EQ(size, 0u);
    Drain();

    ASSERT_EQ(host_.Ask("release"), "released");
    ASSERT_TRUE(MouseBecomes(false)) << "the mouse never came back";
    Drain();
    ASSERT_EQ(host_.Ask("mouse 9 -2 0 0"), "ok");
    size = sizeof buffer;
    ASSERT_GE(ReadBuffer(reinterpret_cast<PRAWINPUT>(buffer), &size), 1u);
    auto* first = reinterpret_cast<PRAWINPUT>(buffer);
    EXPECT_EQ(first->header.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
    EXPECT_EQ(first->data.mouse.lLastX, 9);
    EXPECT_EQ(first->data.mouse.lLastY, -2);

    Unload();
    EXPECT_EQ(host_.Ask("id steamappid_" + pid_), "<none>") << "the last Terminate deletes the identifier";
}

TEST_F(HookGame, TerminateWhileWithholdingDetachesBeforeTheLibraryIsUnloaded) {
    ASSERT_EQ(host_.Ask("hold " + pid_), "held");
    ASSERT_TRUE(MouseBecomes(true)) << "the mouse was never withheld";
    Unload();
    // Were the replacements still attached, these calls would land in the
    // unloaded library.
    Drain();
    ASSERT_TRUE(MouseBecomes(false));
    ASSERT_EQ(host_.Ask("key 65 30 0"), "ok");
    alignas(8) BYTE buffer[512];
    UINT size = sizeof buffer;
    EXPECT_GE(ReadBuffer(reinterpret_cast<PRAWINPUT>(buffer), &size), 1u);
    EXPECT_EQ(host_.Ask("release"), "released");
}
