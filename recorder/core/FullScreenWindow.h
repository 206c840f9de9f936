#pragma once
// The host's side of the overlay program that shows the in-game toolbar
// above a full-screen game: finds the program's window, tells it to show or
// hide, and hands it every new toolbar picture through a named section.
#include <cstdint>
#include <vector>

#include <windows.h>

#include "core/EventManagerClient.h"
#include "core/ToolbarImageSource.h"
#include "core/base/RecursiveLock.h"

namespace Core {

class FullScreenWindow final : public EventManagerClient {
public:
    static constexpr const char16_t* kSectionName = u"33dd0054-53c0-4b66-8088-6ba20b92514e";
    static constexpr DWORD kSectionSize = 64u * 1024 * 1024;
    static constexpr UINT kMsgShowHide = 0x800A;
    static constexpr UINT kMsgFrame = 0x800D;

    FullScreenWindow();
    ~FullScreenWindow();

    bool Show(ToolbarImageSource* toolbar);
    bool Hide();
    bool IsShown();
    int32_t OnEvent(const EventArgs* args) override;

    // The frame record of a picture: header, rows, trailing bytes.
    static std::vector<uint8_t> BuildFrameRecord(POINT position, SIZE size, const uint8_t* rows, int32_t stride);

private:
    void FindPeer();
    void PushFrame();

    RecursiveLock lock_;
    HWND peer_ = nullptr;
    ToolbarImageSource* toolbar_ = nullptr;
    HANDLE section_ = nullptr;
};

} // namespace Core
