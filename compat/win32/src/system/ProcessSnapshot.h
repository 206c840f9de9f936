#pragma once
// A Toolhelp snapshot: the processes of the caller's machine root (see
// core/RootProcesses.h) as they were when it was taken, walked with
// Process32FirstW/Process32NextW and closed by CloseHandle.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/Object.h"
#include "win32/system.h"

namespace win32::system {

class ProcessSnapshot : public Object {
public:
    // Reads /proc now, keeping the processes of this process's root.
    ProcessSnapshot();

    // Copy the first (or the next) entry into `entry`, keeping the caller's
    // dwSize; false past the last one.
    bool ReadFirst(PROCESSENTRY32W* entry);
    bool ReadNext(PROCESSENTRY32W* entry);

    // The name Windows shows for an executable: its file name, with ".exe"
    // added when it has no extension.
    static std::u16string ExeFileName(const std::string& path);

private:
    bool CopyNextLocked(PROCESSENTRY32W* entry);

    std::mutex mutex_;
    std::vector<PROCESSENTRY32W> entries_;
    size_t next_ = 0;
};

} // namespace win32::system
