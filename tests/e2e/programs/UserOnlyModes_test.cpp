// Under an open umask the programs and the layer still make every file and
// folder of the machine root readable by the user alone: the programs run
// as a session runs them (logs on, a window shown and pictured, the message
// sockets live), the layer's own writers run here, and the whole root is
// walked while the programs run and again after they end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/ChildProgram.h"
#include "testsupport/WaitFor.h"
#include "machine/MachineRoot.h"
#include "win32/stringresources.h"

namespace {

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::WaitFor;

constexpr UINT kShow = 0x8001;
constexpr UINT kExit = 0x8004;
constexpr UINT kHostExit = 0x80D3; // DVR_CMD_EXIT
constexpr INT_PTR kLauncher = 12;

std::u16string Wide(const fs::path& path) {
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

// Every entry of the root whose mode is not user-only: 0700 for a folder,
// 0600 for anything else (files, sockets); symbolic links have no mode.
std::vector<std::string> OpenEntries() {
    std::vector<std::string> open;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(valtor::machine::Root(), ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const mode_t want = S_ISDIR(st.st_mode) ? 0700 : 0600;
        if ((st.st_mode & 07777) != want) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            open.push_back(it->path().string() + " " + mode);
        }
    }
    return open;
}

// What the layer writes on its own, done here under the same umask.
struct LayerWrite {
    const char* name;
    std::function<bool()> write;
};

std::vector<LayerWrite> LayerWrites(const fs::path& root) {
    return {
        {"registry value",
         [] {
             HKEY key = nullptr;
             DWORD one = 1;
             bool ok = RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Modes", 0, nullptr, 0, KEY_ALL_ACCESS,
                                       nullptr, &key, nullptr) == ERROR_SUCCESS &&
                       RegSetValueExW(key, u"One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) ==
                           ERROR_SUCCESS;
             RegCloseKey(key);
             return ok;
         }},
        {"named mapping",
         [] {
             return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"ModesMap") != nullptr;
         }},
        {"named event", [] { return CreateEventW(nullptr, TRUE, FALSE, u"ModesEvent") != nullptr; }},
        {"shell start record",
         [] {
             return reinterpret_cast<INT_PTR>(
                        ShellExecuteW(nullptr, u"open", u"https://example.invalid/", nullptr, nullptr, SW_SHOW)) > 32;
         }},
        {"url cache entry", [] { return ValtorPutUrlCacheEntry(u"https://example.invalid/a", "x", 1); }},
        {"protection key",
         [] {
             BYTE secret[] = {1, 2, 3};
             DATA_BLOB in{sizeof secret, secret}, out{};
             const bool ok = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
             LocalFree(out.pbData);
             return ok;
         }},
        {"restart registration", [] { return RegisterApplicationRestart(u"atlogon", 0) == S_OK; }},
        {"string table",
         [root] {
             const UINT id = 1;
             const LPCWSTR text = u"one";
             return ValtorWriteStringTable(Wide(root / "res" / "deep" / "strings.dll.rsrc" / "strings").c_str(), &id,
                                           &text, 1);
         }},
        {"folders",
         [root] { return SHCreateDirectoryExW(nullptr, Wide(root / "made" / "two").c_str(), nullptr) == 0; }},
        {"run-time file",
         [root] {
             FILE* file = _wfopen(Wide(root / "made" / "two" / "file").c_str(), u"w");
             return file && std::fclose(file) == 0;
         }},
    };
}

struct Program {
    const char* name;
    std::function<std::unique_ptr<ChildProgram>(const fs::path& root)> start;
    std::function<bool(ChildProgram&)> ready; // serves its purpose once
    std::function<void()> stop;
};

HWND LauncherWindow() {
    HWND launcher = nullptr;
    EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
            if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) != kLauncher) return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&launcher));
    return launcher;
}

std::vector<Program> Programs() {
    return {
        {"settings application",
         [](const fs::path& root) {
             return std::make_unique<ChildProgram>(
                 "ValtorSettings", std::vector<std::string>{"atlogon"},
                 std::vector<std::string>{"log_enabled=1", "QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software",
                                          "VALTOR_SNAPSHOT_DIR=" + (root / "snapshots").string()},
                 0);
         },
         [](ChildProgram&) {
             HWND events = nullptr;
             return WaitFor(15000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }) &&
                    PostMessageW(events, kShow, kLauncher, 0) &&
                    WaitFor(15000,
                            [] {
                                HWND launcher = LauncherWindow();
                                return launcher && IsWindowVisible(launcher);
                            }) &&
                    WaitFor(15000, [] { return fs::exists(valtor::machine::Root() / "snapshots" / "window-12.png"); });
         },
         [] { PostMessageW(FindWindowW(u"QkEventWindowClass", nullptr), kExit, 0, 0); }},
        {"recording host",
         [](const fs::path&) {
             return std::make_unique<ChildProgram>("qvxdvr_core_host", std::vector<std::string>{},
                                                   std::vector<std::string>{"log_enabled=1"}, 0);
         },
         [](ChildProgram& host) { return host.WaitForLine("ready", 15000); },
         [] { PostMessageW(FindWindowW(u"DVREventWindowClass", nullptr), kHostExit, 0, 0); }},
        {"message tool",
         [](const fs::path&) {
             return std::make_unique<ChildProgram>("valtor-winmsg",
                                                   std::vector<std::string>{"post", "DVREventWindowClass", "0x8600"},
                                                   std::vector<std::string>{}, 0);
         },
         [](ChildProgram& tool) { return tool.WaitExit(10000) == 0; }, [] {}},
    };
}

TEST(UserOnlyModes, EveryFileAndFolderOfTheMachineRootUnderAnOpenUmask) {
    const fs::path root = valtor::machine::Root();
    const mode_t saved = ::umask(0);
    for (const LayerWrite& w : LayerWrites(root)) EXPECT_TRUE(w.write()) << w.name;
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, Wide(root / "snapshots").c_str(), nullptr), 0);

    std::vector<std::unique_ptr<ChildProgram>> running;
    const std::vector<Program> programs = Programs();
    for (const Program& p : programs) {
        running.push_back(p.start(root));
        ASSERT_TRUE(running.back()->Started()) << p.name;
        EXPECT_TRUE(p.ready(*running.back())) << p.name << ": " << running.back()->Errors();
    }
    // The message sockets of the running programs are part of the walk.
    EXPECT_EQ(OpenEntries(), std::vector<std::string>{}) << "while the programs run";

    for (size_t i = 0; i < programs.size(); ++i) {
        programs[i].stop();
        EXPECT_EQ(running[i]->WaitExit(20000), 0) << programs[i].name << ": " << running[i]->Errors();
    }
    EXPECT_EQ(OpenEntries(), std::vector<std::string>{}) << "after the programs ended";
    ::umask(saved);
}

} // namespace
