// A streaming service's chat client as the end-to-end tests need one: the
// host starts it beside itself for a stream with chat ("get_chat"), and it
// sends the host's event window six batches of two chat messages, half a
// second apart, the viewer count rising with each, once the test has made
// <root>/chatclient/send (so the test has what it needs from before the
// chat: a client's own delay is no time on a loaded machine). It notes each
// start in <root>/chatclient/started.log, and in <root>/chatclient/data.log
// the number of the first desktop's newest frame once the host has its
// first data; it ends with the window of the host that started it, or after
// two minutes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "core/base/EventIds.h"
#include "machine/MachineRoot.h"
#include "machine/RootCheck.h"
#include "overlays/ChatMessage.h"

namespace {

constexpr char kUsage[] = "usage: TwitchChatBridge.exe get_chat\n"
                          "  sends the recording host's event window chat messages, as a stream's chat client does\n";

template <size_t N> void Put(char16_t (&field)[N], const std::u16string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1) * sizeof(char16_t));
}

HWND HostWindow() { return FindWindowW(u"DVREventWindowClass", nullptr); }

// The simulated driver's newest frame of the first desktop, -1 unknown.
long long NewestDesktopFrame() {
    using NewestFn = long long (*)(int);
    HMODULE module = LoadLibraryW(u"vkqoxlxx.dll");
    auto newest =
        module
            ? reinterpret_cast<NewestFn>(reinterpret_cast<void*>(GetProcAddress(module, "OXLSim_NewestDesktopFrame")))
            : nullptr;
    return newest ? newest(0) : -1;
}

} // namespace

int main(int argc, char** argv) {
    std::string words;
    for (int i = 1; i < argc; ++i) words += std::string(i > 1 ? " " : "") + argv[i];
    if (words != "get_chat" && words != "-type get_chat") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (valtor::machine::ReportUnusableRoot("TwitchChatBridge")) return 1;
    const std::filesystem::path folder = valtor::machine::Folder("chatclient");
    std::ofstream(folder / "started.log", std::ios::app) << "started " << words << "\n";
    // The host that started it; a later host's window is not its business.
    HWND host = HostWindow();
    constexpr int kLifetimeMs = 120000;
    int waited = 0;
    for (; waited < kLifetimeMs && !std::filesystem::exists(folder / "send"); waited += 50) {
        if (!host || !IsWindow(host)) return 0;
        Sleep(50);
    }
    if (!std::filesystem::exists(folder / "send")) return 0;
    for (int batch = 0; batch < 6; ++batch) {
        if (!host || !IsWindow(host)) return 0;
        std::vector<uint8_t> data(sizeof(Core::ChatDataHeader) + 2 * sizeof(Core::ChatMessage), 0);
        const Core::ChatDataHeader header{2, 40 + batch};
        std::memcpy(data.data(), &header, sizeof header);
        for (int i = 0; i < 2; ++i) {
            Core::ChatMessage m{};
            Put(m.author, u"viewer" + std::u16string(1, char16_t(u'0' + batch)));
            Put(m.text, u"HELLO WORLD MMMM WWWW");
            std::memcpy(data.data() + sizeof header + size_t(i) * sizeof m, &m, sizeof m);
        }
        COPYDATASTRUCT copy{Core::DVR_COPYDATA_CHAT, DWORD(data.size()), data.data()};
        SendMessageW(host, WM_COPYDATA, Core::DVR_COPYDATA_CHAT, reinterpret_cast<LPARAM>(&copy));
        if (batch == 0) std::ofstream(folder / "data.log") << "first data at frame " << NewestDesktopFrame() << "\n";
        Sleep(500);
    }
    for (; waited < kLifetimeMs && IsWindow(host); waited += 200) Sleep(200);
    return 0;
}
