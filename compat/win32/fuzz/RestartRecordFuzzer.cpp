// Bytes as this process's restart record in the machine root, read back by
// GetApplicationRestartSettings. A record names the start time of its
// process, which no committed seed can know: the text "$START" in an input
// stands for this process's. Any record gives the registration or "not
// found", never a crash.
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <windows.h>

#include "core/Liveness.h"
#include "machine/MachineRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string start = std::to_string(win32::ProcessStartTime(static_cast<uint32_t>(::getpid())));
    for (size_t at = text.find("$START"); at != std::string::npos; at = text.find("$START", at + start.size()))
        text.replace(at, 6, start);
    {
        std::ofstream out(valtor::machine::Folder("restart") / std::to_string(::getpid()),
                          std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return 0;
    }
    DWORD units = 0;
    DWORD flags = 0;
    if (GetApplicationRestartSettings(GetCurrentProcess(), nullptr, &units, &flags) != S_OK || units > 65536) return 0;
    std::u16string line(units, u'\0');
    GetApplicationRestartSettings(GetCurrentProcess(), line.data(), &units, &flags);
    return 0;
}
