// The recording host qvxdvr: a background program without a window of its
// own; everything happens in the entry and on the event window. Like the
// Windows program it stands for, it reads no command line.
#include <windows.h>

#include "control/HostEntry.h"
#include "gfx/OpenCLPlatform.h"
#include "gfx/ScreenReader.h"
#include "machine/RootCheck.h"

int main() {
    if (valtor::machine::ReportUnusableRoot("qvxdvr")) return 1;
    // The maker's platform must be in the loader's sight before the first
    // device set asks for it; without it the host runs with no draw pipeline.
    gfx::RegisterOpenCLPlatform();
    // Screenshots of a desktop without a full-screen game copy the screen.
    gfx::InstallScreenReader();
    return Core::RunRecordingHost(GetModuleHandleW(nullptr));
}
