#pragma once
// The block the recording host shares with this application, as this
// application sees it: the host's state header, the two frame slots this
// application renders its in-game windows into, and the running-game record.
// The host creates it; this side only opens it. Fixed layout, little-endian,
// no pointers, so both processes agree on every offset.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace UI_Common {

#pragma pack(push, 1)

struct DVRFrameSlotHeader {
    int32_t x; // right edge in the captured frame, -1: host places it
    int32_t y; // top edge, -1: host places it
    uint32_t reserved;
    uint32_t width;
    uint32_t height;
    uint32_t rowPitch; // width x 4
    uint32_t format; // 0x200001: one plane of 32 bits per pixel
    float opacity;
};

struct DVRFrameSlot {
    static constexpr uint32_t kPixelCapacity = 16777216;
    DVRFrameSlotHeader header;
    uint8_t pixels[kPixelCapacity];
};

struct DVRSharedMemoryLayout {
    uint8_t recordingActive;
    uint8_t streamingActive;
    uint8_t instantReplayActive;
    uint8_t exclusiveFullScreen;
    int32_t streamingServiceId;
    int32_t captureSeconds;
    int32_t streamBitRate;
    int32_t reserved;
    int32_t regionCaptureRequest;
    DVRFrameSlot inGameUi;
    DVRFrameSlot performanceUi;
    uint8_t runningGame[1072];
};

#pragma pack(pop)

static_assert(sizeof(DVRFrameSlotHeader) == 32);
static_assert(offsetof(DVRSharedMemoryLayout, inGameUi) == 24);
static_assert(offsetof(DVRSharedMemoryLayout, performanceUi) == 16777272);
static_assert(offsetof(DVRSharedMemoryLayout, runningGame) == 33554520);
static_assert(sizeof(DVRSharedMemoryLayout) == 33555592);

// A mapped view of the whole block; null when the host has not created it.
// The view is unmapped when the last holder goes.
class DVRSharedMemory {
public:
    static constexpr const char16_t* kMappingName = u"70c6e001-f46b-42a1-a379-4ef61aad863a";

    explicit DVRSharedMemory(DVRSharedMemoryLayout* view);
    ~DVRSharedMemory();
    DVRSharedMemory(const DVRSharedMemory&) = delete;
    DVRSharedMemory& operator=(const DVRSharedMemory&) = delete;

    DVRSharedMemoryLayout* View() const { return m_view; }

    // Opens the host's mapping (kept open for the process after the first
    // success) and maps a fresh view of it.
    static std::shared_ptr<DVRSharedMemory> MapInContentFrameBuffer();

private:
    DVRSharedMemoryLayout* m_view;
};

} // namespace UI_Common
