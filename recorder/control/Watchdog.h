#pragma once
// Ends the process when a restart is asked for, after giving a running
// recording the chance to finalise its files, and leaves the start of the new
// instance to the command tool ("kinrecctl.exe restart"), which waits until
// this instance is gone. The exit event wins over a restart asked at the
// same time.
#include <functional>
#include <string>

#include <windows.h>

namespace Core {

class Watchdog {
public:
    struct Wiring {
        HANDLE exitEvent = nullptr;
        HANDLE restartEvent = nullptr;
        // Closes the running capture's files (the controller's
        // OnQueryEndSession); runs on a thread of its own.
        std::function<void()> closeFiles;
        // The folder that holds the command tool; the executable's own when empty.
        std::u16string toolFolder;
        // How long the closing of files may take before the restart goes on.
        DWORD saveWaitMs = 10000;
        // Ends the process; ExitProcess when not given.
        std::function<void(UINT)> endProcess;
    };

    explicit Watchdog(Wiring wiring);

    // The thread's body: returns on the exit event; on a restart it ends the
    // process and does not return (unless the wiring's endProcess does).
    void Run();

private:
    void Restart(const std::u16string& toolPath);

    Wiring wiring_;
};

} // namespace Core
