// Chat data as a streaming service's chat client sends it to the host's event
// window, taken by a started chat panel and drawn: the input is the record's
// bytes exactly as sent (a header with the message and viewer counts, then
// fixed message records), given to the panel in a buffer of exactly its size
// so that a read past the sender's data is a read past an allocation. Each
// input is then laid out as a chat block (authors, texts, colour codes,
// emote ranges) and the panel drawn with its viewer badge; the clocks move
// on so the scroll ends and old blocks age out, keeping the panel's state
// bounded across inputs. An emote picture exists for id 25.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <windows.h>

#include "ChatTestSupport.h"
#include "GdiplusScope.h"
#include "core/DesktopInfo.h"
#include "core/base/EventIds.h"
#include "overlays/DVRChatPanel.h"
#include "overlays/UICompositor.h"

namespace {

constexpr uint32_t kTick = 0x8300;

int64_t g_seconds = 1000;
uint64_t g_ticks = 5000;
int64_t Seconds() { return g_seconds; }
uint64_t Ticks() { return g_ticks; }

overlaytest::GdiplusScope* g_gdiplus = nullptr;
Core::DVRChatPanel* g_panel = nullptr;
size_t g_inputs = 0;

// At exit, the panel and its device before GDI+ and the services.
void Finish() {
    delete g_panel;
    g_panel = nullptr;
    delete g_gdiplus;
    g_gdiplus = nullptr;
    Core::ServiceLocator::Teardown();
}

} // namespace

// Under the leak checker of the libFuzzer tree: fontconfig, which the text
// layer's pango reaches, keeps its configuration and caches until the
// process ends, in blocks only it can find (the same entry as in the
// sanitizer tree's suppressions, which the fuzz runs do not read).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_gdiplus = new overlaytest::GdiplusScope;
    if (g_gdiplus->status != Gdiplus::Ok) std::abort();
    overlaytest::ChatSettings(true, true);
    overlaytest::WriteEmote(25, 8, 8, 0xFF20A040);
    g_panel = new Core::DVRChatPanel(Seconds, Ticks);
    Core::DesktopInfo desktop;
    desktop.width = 1280;
    desktop.height = 720;
    g_panel->SetLayout(std::make_shared<Pipelines::UICompositor>(nullptr), desktop);
    // Twitch: a service with chat; the client program is not beside this
    // program, so none starts.
    g_panel->StartChatClient(1, kTick);
    if (!g_panel->IsStarted()) std::abort();
    std::atexit(Finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> sent(data, data + size);
    COPYDATASTRUCT copy{Core::DVR_COPYDATA_CHAT, DWORD(size), size ? sent.data() : nullptr};
    const Core::EventArgs args{Core::DVR_COPYDATA_CHAT, 0, reinterpret_cast<intptr_t>(&copy)};
    g_panel->OnEvent(&args);
    // The block that came in scrolls in and is drawn at the scroll's end.
    g_panel->GetBitmap();
    g_ticks += 1000;
    g_panel->GetBitmap();
    if (++g_inputs % 8 == 0) {
        g_seconds += Core::DVRChatPanel::kBlockLifetimeSeconds + 1;
        const Core::EventArgs tick{kTick, 0, 0};
        g_panel->OnEvent(&tick);
        g_panel->GetBitmap();
    }
    return 0;
}
