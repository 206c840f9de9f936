// qvxow: the overlay program the recording host starts beside itself with its
// process id. It stands for the program that shows overlays above a game
// when they are not drawn into the captured picture: one top-level window per
// overlay, carrying a window property of the overlay's name, reading the
// overlay's pictures from the named mapping of the same name.
//   0x800A  wParam 5 show, 0 hide
//   0x800D  a new picture of wParam bytes is in the mapping
//   0x800B  present the last picture
//   0x800C  close this window (the program ends with its last window)
// Each picture accepted is written to <root>/qvxow/<name>.png and every
// message is logged, one line each, to <root>/qvxow/events.log, so tests see
// what a person would. The program ends with the host.
// Exit codes: 0 ended, 1 no such host or no window, 2 bad arguments.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "PeerPicturePng.h"
#include "core/PeerFrameRecord.h"
#include "machine/MachineRoot.h"

namespace {

constexpr const char16_t* kProperties[] = {
    u"524fd6ac-1765-4470-9330-d4bcdbaee7a5", u"d3aac03d-d527-4b42-aaec-9466c04acc8f",
    u"ae766ea3-4e08-4dab-aa27-b177fe2f96c9", u"33dd0054-53c0-4b66-8088-6ba20b92514e",
    u"23e7cd05-4fcc-4af0-a2bf-fd3a8358d080", u"a1f041ab-3de5-4e49-b5f8-db8f27175a8e",
    u"dc322a75-453b-4442-b354-801fdc243ef6", u"39f71aab-32c1-41d3-8960-ade145ca1acb",
};
constexpr size_t kWindows = sizeof kProperties / sizeof kProperties[0];
constexpr UINT_PTR kHostCheckTimer = 1;
constexpr UINT kHostCheckMs = 250;

struct Peer {
    const char16_t* name = nullptr;
    std::string nameUtf8;
    HWND window = nullptr;
    HANDLE mapping = nullptr;
    bool shown = false;
};

Peer g_peers[kWindows];
HANDLE g_host = nullptr;
size_t g_open = 0;

void Log(const std::string& line) {
    const std::string path = (valtor::machine::Folder("qvxow") / "events.log").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) std::perror("qvxow: events.log");
    close(fd);
}

Peer* PeerOf(HWND window) {
    for (Peer& peer : g_peers)
        if (peer.window == window) return &peer;
    return nullptr;
}

// Checks the record against the mapping and the size the host announced
// before reading a pixel: the host's numbers are outside input here.
void TakePicture(Peer& peer, WPARAM announced) {
    const uint64_t size = announced;
    if (size < sizeof(Core::PeerFrameHeader) + Core::kPeerRecordTrailer || size > Core::kPeerMappingSize) {
        Log("refused " + peer.nameUtf8 + " size " + std::to_string(size));
        return;
    }
    if (!peer.mapping) peer.mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, peer.name);
    const void* view = peer.mapping ? MapViewOfFile(peer.mapping, FILE_MAP_READ, 0, 0, size_t(size)) : nullptr;
    if (!view) {
        Log("refused " + peer.nameUtf8 + " no mapping");
        return;
    }
    Core::PeerFrameHeader header;
    std::memcpy(&header, view, sizeof header);
    const bool sane = header.totalSize == size && header.bitmapWidth > 0 && header.bitmapHeight > 0 &&
                      int64_t(header.stride) >= int64_t(header.bitmapWidth) * 4 &&
                      Core::PeerRecordSize(header.stride, header.bitmapHeight) == size;
    if (!sane) {
        Log("refused " + peer.nameUtf8 + " header");
    } else {
        const auto* pixels = static_cast<const uint8_t*>(view) + sizeof header;
        const bool written = WritePeerPicturePng(valtor::machine::Folder("qvxow") / (peer.nameUtf8 + ".png"), pixels,
                                                 header.bitmapWidth, header.bitmapHeight, header.stride);
        Log("frame " + peer.nameUtf8 + " " + std::to_string(header.bitmapWidth) + "x" +
            std::to_string(header.bitmapHeight) + " at " + std::to_string(header.x) + "," + std::to_string(header.y) +
            " alpha " + std::to_string(header.alpha) + (written ? "" : " not written"));
    }
    UnmapViewOfFile(view);
}

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Peer* peer = PeerOf(window);
    if (message == WM_TIMER && wParam == kHostCheckTimer) {
        if (WaitForSingleObject(g_host, 0) == WAIT_OBJECT_0) {
            Log("host ended");
            for (Peer& each : g_peers)
                if (each.window) DestroyWindow(each.window);
        }
        return 0;
    }
    if (!peer) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case Core::kPeerMsgShow:
        peer->shown = wParam == 5;
        Log((peer->shown ? "show " : "hide ") + peer->nameUtf8);
        return 0;
    case Core::kPeerMsgFrame: TakePicture(*peer, wParam); return 0;
    case Core::kPeerMsgPresent: Log("present " + peer->nameUtf8); return 0;
    case Core::kPeerMsgClose: DestroyWindow(window); return 0;
    case WM_DESTROY:
        RemovePropW(window, peer->name);
        if (peer->mapping) CloseHandle(peer->mapping);
        peer->mapping = nullptr;
        peer->window = nullptr;
        if (--g_open == 0) PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long pid = argc == 2 ? std::strtoul(argv[1], &end, 10) : 0;
    if (argc != 2 || !end || *end != '\0' || argv[1][0] < '1' || argv[1][0] > '9' || pid > 0xFFFFFFFFul) {
        std::fprintf(stderr, "usage: qvxow <host process id>\n");
        return 2;
    }
    g_host = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!g_host || WaitForSingleObject(g_host, 0) == WAIT_OBJECT_0) {
        std::fprintf(stderr, "qvxow: no process %lu\n", pid);
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PeerProc;
    wc.lpszClassName = u"QvxOverlayPeerWindow";
    RegisterClassW(&wc);
    for (size_t i = 0; i < kWindows; ++i) {
        Peer& peer = g_peers[i];
        peer.name = kProperties[i];
        for (const char16_t* c = peer.name; *c; ++c) peer.nameUtf8 += char(*c);
        peer.window =
            CreateWindowExW(0, wc.lpszClassName, peer.name, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        if (!peer.window) continue;
        SetPropW(peer.window, peer.name, reinterpret_cast<HANDLE>(1));
        ++g_open;
    }
    if (g_open == 0 || !SetTimer(g_peers[0].window, kHostCheckTimer, kHostCheckMs, nullptr)) {
        std::fprintf(stderr, "qvxow: its windows could not be made\n");
        return 1;
    }
    Log("started for " + std::to_string(pid));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    CloseHandle(g_host);
    return 0;
}
