// Bytes as a stream written to this process's message endpoint, as another
// process of the machine root would write it: frames of any kind, size and
// flags for a window of this process, then the queue pumped so what was
// taken reaches the window. A peer that speaks garbage loses its connection;
// a frame that does not hold together is refused; nothing crashes.
//
// Frames name their window by handle; the window this target makes is the
// first of a fresh machine root, so the committed seeds carry its handle.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

sockaddr_un g_endpoint{};

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"FrameFuzzTarget";
    HWND hwnd = RegisterClassW(&wc)
                    ? CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)
                    : nullptr;
    const std::string path =
        (valtor::machine::Folder("kobj/msg") / std::to_string(static_cast<unsigned>(::getpid()))).string();
    if (!hwnd || path.size() >= sizeof g_endpoint.sun_path) {
        std::fprintf(stderr, "no window or no endpoint path to fuzz\n");
        std::abort();
    }
    std::fprintf(stderr, "frame target window %#x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
    g_endpoint.sun_family = AF_UNIX;
    path.copy(g_endpoint.sun_path, path.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&g_endpoint), sizeof g_endpoint) != 0) {
        ::close(fd);
        std::fprintf(stderr, "the message endpoint does not take connections\n");
        std::abort();
    }
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    // The endpoint closes its side once it has taken everything (or given up
    // on the stream), so the end of the connection marks the frames handled.
    ::shutdown(fd, SHUT_WR);
    pollfd waiting{fd, POLLIN, 0};
    char byte;
    while (::poll(&waiting, 1, 5000) > 0 && ::recv(fd, &byte, 1, 0) > 0) {
    }
    ::close(fd);
    Pump();
    return 0;
}
