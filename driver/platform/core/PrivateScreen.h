#pragma once
// One display output an application may take over for its own use. The base
// keeps the screen's properties and supported formats and guards every
// operation by two states: whether the application enabled the screen and
// whether the screen was removed (which is permanent). The operations
// themselves are the operating-system layer's (the Os* operations).
#include "core/Formats.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class Device;
class Image;

// A device drives at most this many private screens at a time.
inline constexpr uint32_t MaxPrivateScreens = 6;

inline constexpr Result ErrorScreenRemoved = -71;
inline constexpr Result ErrorScreenAlreadyEnabled = -72;
inline constexpr Result ErrorScreenNotEnabled = -74;
inline constexpr Result ErrorIncompatibleImage = -15;

inline constexpr uint32_t PrivateScreenKindNoControls = 2;

struct ScreenMode {
    uint32_t words[4];
};

struct PrivateScreenProperties {
    uint64_t valueA;
    uint32_t valueB;
    uint32_t valueC;
    uint64_t valueD;
    uint64_t valueE;
    uint32_t modeCount;
    ScreenMode modes[32];
    uint32_t formatCapacity;
    SwizzledFormat* formats;
    // The screen's kind: a screen of PrivateScreenKindNoControls takes no
    // blanking, power modes or display settings.
    uint32_t kind;
    uint32_t tail;
    // The refresh rate (numerator over denominator) and the shortest power
    // region the screen's power schedule takes, in microseconds.
    uint32_t refreshNumerator;
    uint32_t refreshDenominator;
    uint32_t minPowerRegionLength;
};

struct PrivateScreenCreateInfo {
    uint32_t screenId;
    PrivateScreenProperties properties;
};

// What clients read back: the formats are copied into their array.
struct PrivateScreenClientProperties {
    uint64_t valueA;
    uint32_t valueB;
    uint32_t valueC;
    uint64_t valueD;
    uint64_t valueE;
    uint32_t modeCount;
    ScreenMode modes[32];
    uint32_t formatCount;
    SwizzledFormat* formats;
    uint32_t kind;
    uint32_t tail;
    uint32_t refreshNumerator;
    uint32_t refreshDenominator;
    uint32_t minPowerRegionLength;
};

// What Enable takes: bit 0 of flags goes to the kernel driver; with a
// refresh rate the driver hands back a token instead of the display's
// properties.
struct PrivateScreenEnableInfo {
    uint32_t flags;
    bool hasRefreshRate;
    uint32_t refreshNumerator;
    uint32_t refreshDenominator;
};

// The bytes QueryState writes: the screen's present statistics.
inline constexpr uint32_t PrivateScreenStateSize = 48;

// The display's settings record (88 bytes, its fields by byte offset: the
// OS layer names them).
struct PrivateScreenSettings {
    uint8_t values[5][16];
    uint32_t flags;
    uint32_t last;
};
static_assert(sizeof(PrivateScreenSettings) == 88, "the settings record");

class IPrivateScreen;
class PrivateScreen;

// The performance a private screen's frames run at: from each entry's start
// (microseconds into the frame) the percentage of full performance, until
// the next entry starts.
inline constexpr uint32_t MaxPowerScheduleEntries = 5;
struct PowerScheduleEntry {
    uint32_t startTime;
    uint32_t percentage;
};
struct PowerSchedule {
    const IPrivateScreen* screen;
    uint32_t entryCount;
    PowerScheduleEntry entries[MaxPowerScheduleEntries];
};

// An image a private screen scans out (IDevice::CreatePrivateScreenImage):
// one 2D level and slice of one sample in one of the screen's formats.
// Flags bit 0 marks the data invariant; the usage word and the view-format
// count go to the image as given.
struct PrivateScreenImageCreateInfo {
    uint32_t flags;
    uint32_t usage;
    SwizzledFormat format;
    uint32_t width;
    uint32_t height;
    const IPrivateScreen* screen;
    uint32_t viewFormatCount;
};

// The private screen as the API core and the debug layers see it. Screens
// belong to their device; the client-data word belongs to the layer above:
// a decorator keeps its own address there.
class IPrivateScreen {
public:
    // Who hears of the screen's removal: the device's screen-removed
    // callback gets this value (null: nobody).
    virtual void SetOwner(void* owner) = 0;
    virtual void SetEventHandle(uint64_t handle) = 0;
    virtual Result GetProperties(uint64_t* formatCount, uint64_t* modeCount, PrivateScreenClientProperties* out) = 0;
    // Writes PrivateScreenStateSize bytes.
    virtual Result QueryState(void* out) = 0;
    virtual Result Enable(const void* parameters) = 0;
    virtual Result Disable() = 0;
    virtual Result Blank() = 0;
    // The present info's first field names the source image.
    virtual Result Present(const void* presentInfo) = 0;
    virtual Result GetScanLine(uint32_t* out) = 0;
    virtual Result QueryExtendedInfo(void* out, const void* record) = 0;
    virtual Result GetSettings(PrivateScreenSettings* out) = 0;
    virtual Result SetGammaRamp(const void* record) = 0;
    virtual Result SetPowerMode(uint32_t mode) = 0;
    virtual Result SetSettings(const PrivateScreenSettings& settings) = 0;
    virtual Result SetColorParameters(const void* record) = 0;
    virtual Result SetEventAfterVsync(uint64_t event, uint32_t a, uint32_t b) = 0;
    virtual Result SetScreenOption(const void* record) = 0;
    virtual Result EnableAudio(uint32_t enable) = 0;
    // The id the device gave the screen: a screen made later never has the
    // id of one still known, even where it takes a gone one's memory.
    virtual uint32_t ScreenId() const = 0;
    // The screen below every debug layer, which the hardware layer reads.
    virtual PrivateScreen* BasePrivateScreen() = 0;
    virtual const PrivateScreen* BasePrivateScreen() const = 0;
    virtual ~IPrivateScreen() = default;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

// The screens below every layer are of this kind: the layers hand down the
// screen they wrap.
class PrivateScreen : public IPrivateScreen {
public:
    static constexpr uint32_t MaxImages = 16;
    static constexpr uint32_t FormatTableSize = 8;

    PrivateScreen(Device* device, const PrivateScreenCreateInfo& info);

    // The screen below every layer of one handed through its interface;
    // null stays null.
    static PrivateScreen* Of(IPrivateScreen* screen) {
        return screen == nullptr ? nullptr : screen->BasePrivateScreen();
    }
    static const PrivateScreen* Of(const IPrivateScreen* screen) {
        return screen == nullptr ? nullptr : screen->BasePrivateScreen();
    }
    PrivateScreen* BasePrivateScreen() override { return this; }
    const PrivateScreen* BasePrivateScreen() const override { return this; }

    void SetOwner(void* owner) override { owner_ = owner; }
    void* Owner() const { return owner_; }
    void SetEventHandle(uint64_t handle) override { eventHandle_ = handle; }
    Result GetProperties(uint64_t* formatCount, uint64_t* modeCount, PrivateScreenClientProperties* out) override;
    Result QueryState(void* out) override;
    Result Enable(const void* parameters) override;
    Result Disable() override;
    Result Blank() override;
    Result Present(const void* presentInfo) override;
    Result GetScanLine(uint32_t* out) override;
    Result QueryExtendedInfo(void* out, const void* record) override;
    Result GetSettings(PrivateScreenSettings* out) override;
    Result SetGammaRamp(const void* record) override;
    Result SetPowerMode(uint32_t mode) override;
    Result SetSettings(const PrivateScreenSettings& settings) override;
    Result SetColorParameters(const void* record) override;
    Result SetEventAfterVsync(uint64_t event, uint32_t a, uint32_t b) override;
    Result SetScreenOption(const void* record) override;
    Result EnableAudio(uint32_t enable) override;
    ~PrivateScreen() override;

    // The formats the operating system reports; table entries only, each
    // once, never past the list's capacity.
    void AddSupportedFormat(uint64_t swizzledFormat);
    // A format and swizzle as the one 64-bit word the format lists hold.
    static uint64_t PackFormat(const SwizzledFormat& format);
    // A presentable image made for this screen (at most 16).
    bool AddImage(void* image);
    // The lowest free presentable-image slot, marked taken; false when all
    // 16 are. ReleaseImageSlot frees it again (indices past 16 are ignored).
    bool ReserveImageSlot(uint32_t* index);
    // An image that points back at the screen; the screen's destruction
    // tells it to forget the screen.
    void SetImageSlot(uint32_t index, Image* image);
    void ReleaseImageSlot(uint32_t index);

    bool IsEnabled() const { return enabled_; }
    bool IsRemoved() const { return removed_; }
    uint32_t FormatCount() const { return formatCount_; }
    bool ListsFormat(const SwizzledFormat& format) const;
    uint32_t ScreenId() const override { return screenId_; }

protected:
    virtual Result OsQueryState(void* out) = 0;
    virtual Result OsEnable(const void* parameters) = 0;
    virtual Result OsDisable() = 0;
    virtual Result OsBlank() = 0;
    virtual Result OsPresent(const void* presentInfo) = 0;
    virtual Result OsGetScanLine(uint32_t* out) = 0;
    virtual Result OsQueryExtendedInfo(void* out, const void* record) = 0;
    virtual Result OsSetGammaRamp(const void* record) = 0;
    virtual Result OsSetPowerMode(uint32_t mode) = 0;
    virtual Result OsSetSettings(const PrivateScreenSettings& settings) = 0;
    virtual Result OsSetColorParameters(const void* record) = 0;
    virtual Result OsSetEventAfterVsync(uint64_t event, uint32_t a, uint32_t b) = 0;
    virtual Result OsSetScreenOption(const void* record) = 0;
    virtual Result OsEnableAudio(uint32_t enable) = 0;
    // Releases the event handle registered for the screen.
    virtual void OsReleaseEvent(uint64_t handle) { (void)handle; }

private:
    // Enabled and not removed: 0, else the state's answer.
    Result Guard() const;
    // An operation whose -71 removes the screen for good.
    Result Removing(Result osResult);

    Device* device_;
    uint32_t screenId_;
    PrivateScreenProperties properties_;
    uint64_t eventHandle_ = 0;
    void* owner_ = nullptr;
    bool removed_ = false;
    bool enabled_ = false;
    void* images_[MaxImages] = {};
    uint32_t imageSlots_ = 0;
    uint32_t tiedImages_ = 0;
    uint32_t formatCount_ = 0;
    uint32_t formatsAdded_ = 0;
    PrivateScreenSettings settings_ = {};
};

} // namespace Platform
