#pragma once
// The block shared with the settings application: the host's state header,
// two frame slots the settings application renders into, and the record of
// the running game. Fixed layout, no pointers, the same in 32- and 64-bit
// processes.
#include <cstddef>
#include <cstdint>

namespace Core {

constexpr const char16_t* kSharedMemoryName = u"70c6e001-f46b-42a1-a379-4ef61aad863a";
constexpr const char16_t* kSharedMemorySddl = u"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;AU)";
constexpr uint32_t kSlotPixelBytes = 16777216;
constexpr uint32_t kSlotFormatTag = 0x200001;

#pragma pack(push, 1)
struct SharedSlotHeader {
    int32_t x; // right edge in the captured frame, -1 for the default place
    int32_t y; // top edge, -1 for the default place
    uint32_t reserved;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    uint32_t format;
    float opacity;
};

struct SharedSlot {
    SharedSlotHeader header;
    uint8_t pixels[kSlotPixelBytes];
};

struct RunningGameRecord {
    int32_t steamId;
    int32_t uPlayId;
    uint32_t appId;
    char16_t fullPath[260];
    char16_t appName[260];
    int32_t desktopRect[4];
    uint8_t inGame;
    uint8_t isBorderlessFullScreen;
    uint8_t padding[2];
};

struct SharedBlockLayout {
    uint8_t recordingActive;
    uint8_t streamingActive;
    uint8_t instantReplayActive;
    uint8_t exclusiveFullScreen;
    int32_t streamingService;
    int32_t captureSeconds;
    int32_t streamBitRateKbps;
    int32_t reserved;
    int32_t regionCaptureRequest;
    SharedSlot inGameUi;
    SharedSlot performanceUi;
    RunningGameRecord runningGame;
};
#pragma pack(pop)

static_assert(sizeof(SharedSlotHeader) == 32);
static_assert(sizeof(RunningGameRecord) == 1072);
static_assert(offsetof(RunningGameRecord, fullPath) == 12);
static_assert(offsetof(RunningGameRecord, appName) == 532);
static_assert(offsetof(RunningGameRecord, desktopRect) == 1052);
static_assert(offsetof(RunningGameRecord, inGame) == 1068);
static_assert(offsetof(SharedBlockLayout, inGameUi) == 24);
static_assert(offsetof(SharedBlockLayout, performanceUi) == 0x1000038);
static_assert(offsetof(SharedBlockLayout, runningGame) == 0x2000058);
static_assert(sizeof(SharedBlockLayout) == 33555592);

constexpr uint32_t kSharedMemorySize = sizeof(SharedBlockLayout);

// One mapped view of the block; the view is unmapped with the last owner.
class DVRSharedMemory {
public:
    explicit DVRSharedMemory(void* view) : view_(view) {}
    ~DVRSharedMemory();
    DVRSharedMemory(const DVRSharedMemory&) = delete;
    DVRSharedMemory& operator=(const DVRSharedMemory&) = delete;

    void* View() const { return view_; }
    SharedBlockLayout* Block() const { return static_cast<SharedBlockLayout*>(view_); }

private:
    bool reserved_ = false;
    void* view_;
};

} // namespace Core
