#pragma once
// The overlay program qvxow.exe beside the host: one top-level window per
// overlay shown through it, each carrying a window property of the
// overlay's name. The host starts it with its process id and asks its
// windows to close when the draw pipeline goes.
#include <cstddef>

namespace Pipelines {

class OverlayProgram {
public:
    static constexpr size_t kWindowCount = 8;
    static const char16_t* const kWindowProperties[kWindowCount];

    // Asks every window of a running program to close, then starts a new
    // one and waits up to 3 s for its windows.
    static void Launch();
    // Posts the close message to every window of the program.
    static void CloseWindows();
    // How many top-level windows carry one of the properties.
    static size_t CountWindows();
};

} // namespace Pipelines
