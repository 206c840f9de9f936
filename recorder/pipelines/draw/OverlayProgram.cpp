#include "draw/OverlayProgram.h"

#include <windows.h>

#include <string>

#include "core/PeerFrameRecord.h"
#include "core/base/ExecutableDirectory.h"

namespace Pipelines {

const char16_t* const OverlayProgram::kWindowProperties[kWindowCount] = {
    u"524fd6ac-1765-4470-9330-d4bcdbaee7a5", // camera
    u"d3aac03d-d527-4b42-aaec-9466c04acc8f", // indicator
    u"ae766ea3-4e08-4dab-aa27-b177fe2f96c9", // toast
    u"33dd0054-53c0-4b66-8088-6ba20b92514e", // toolbar full-screen window
    u"23e7cd05-4fcc-4af0-a2bf-fd3a8358d080", // chat
    u"a1f041ab-3de5-4e49-b5f8-db8f27175a8e", // debug
    u"dc322a75-453b-4442-b354-801fdc243ef6", // draw pipeline
    u"39f71aab-32c1-41d3-8960-ade145ca1acb", // in-game UI
};

namespace {

constexpr int kWaitRounds = 30;
constexpr DWORD kWaitStepMs = 100;

bool IsProgramWindow(HWND window) {
    for (const char16_t* property : OverlayProgram::kWindowProperties)
        if (GetPropW(window, property)) return true;
    return false;
}

BOOL CALLBACK PostClose(HWND window, LPARAM) {
    if (IsProgramWindow(window)) PostMessageW(window, Core::kPeerMsgClose, 0, 0);
    return TRUE;
}

BOOL CALLBACK Count(HWND window, LPARAM count) {
    if (IsProgramWindow(window)) ++*reinterpret_cast<size_t*>(count);
    return TRUE;
}

} // namespace

void OverlayProgram::CloseWindows() { EnumWindows(&PostClose, 0); }

size_t OverlayProgram::CountWindows() {
    size_t count = 0;
    EnumWindows(&Count, reinterpret_cast<LPARAM>(&count));
    return count;
}

void OverlayProgram::Launch() {
    CloseWindows();
    const std::u16string program = Core::GetExecutableDirectory() + u"\\qvxow.exe";
    const std::string pid = std::to_string(GetCurrentProcessId());
    const std::u16string parameters(pid.begin(), pid.end());
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC;
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    ShellExecuteExW(&info);
    for (int round = 0; round < kWaitRounds && CountWindows() < kWindowCount; ++round) Sleep(kWaitStepMs);
}

} // namespace Pipelines
