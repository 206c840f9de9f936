#pragma once
// The Windows operations of a private screen: each sends one of the kernel
// driver's private-display escapes for the screen's display and maps the
// status of its reply (1: the display was removed).
#include "core/PrivateScreen.h"

#include <cstdint>

namespace Platform {
class Image;
} // namespace Platform

namespace Wddm {

class Device;

using PrivateScreenEnableInfo = ::Platform::PrivateScreenEnableInfo;

// The optional record of a present: its value is sent, and its flag word
// gets bit 2.
struct PrivateScreenPresentRecord {
    uint64_t value;
    uint32_t flags;
};

// Present's record: the image first, as the core reads it.
struct PrivateScreenPresentInfo {
    const ::Platform::Image* image;
    uint32_t flags;
    PrivateScreenPresentRecord* record;
};

// What QueryState answers: the kernel driver's 40-byte state and its 8-byte
// tail.
struct PrivateScreenState {
    uint8_t words[40];
    uint64_t tail;
};
static_assert(sizeof(PrivateScreenState) == ::Platform::PrivateScreenStateSize, "what QueryState writes");

// A colour matrix of 3 x 4 floats in row order; its fourth column is the
// offset.
struct PrivateScreenColorMatrix {
    float m[3][4];
};

inline constexpr uint32_t PrivateScreenPropertyRecordSize = 224;
inline constexpr uint32_t MaxPrivateScreens = ::Platform::MaxPrivateScreens;
inline constexpr uint32_t PrivateScreenDescriptorSize = 512;

// What a private screen is made from (Device::CreatePrivateScreen): the
// device fills the number, the id, and the number and kind fields.
struct PrivateScreenDescription {
    uint32_t number;
    uint32_t displayId;
    uint32_t descriptorLength;
    uint8_t descriptor[PrivateScreenDescriptorSize];
    // MetroHash64 of the descriptor bytes followed by the number.
    uint64_t id;
    uint32_t numberCopy;
    uint32_t kind;
    ::Platform::PrivateScreenProperties properties;
};

class PrivateScreen final : public ::Platform::PrivateScreen {
public:
    PrivateScreen(Device* device, const ::Platform::PrivateScreenCreateInfo& info, uint32_t displayId);

    // The display's format codes, in order: each one the platform knows,
    // but palettised, 24-bit and 64-bit float codes, becomes a supported
    // format. count is the number the display reports.
    ::Platform::Result ReadDisplayFormats(uint32_t count);

    uint32_t DisplayId() const { return displayId_; }
    // The number the device gave the screen, and its description.
    uint32_t Number() const { return description_.number; }
    const PrivateScreenDescription& Description() const { return description_; }
    void SetDescription(const PrivateScreenDescription& description) { description_ = description; }
    uint64_t Token() const { return token_; }
    uint32_t LastDisplayFormat() const { return lastFormat_; }
    // The property record the last enable without a refresh rate brought.
    const uint8_t* EnabledProperties() const { return enabledProperties_; }

    // The kernel driver's reply statuses as platform results.
    static ::Platform::Result MapReplyStatus(uint32_t status);

protected:
    ::Platform::Result OsQueryState(void* out) override;
    ::Platform::Result OsEnable(const void* parameters) override;
    ::Platform::Result OsDisable() override;
    ::Platform::Result OsBlank() override;
    ::Platform::Result OsPresent(const void* presentInfo) override;
    ::Platform::Result OsGetScanLine(uint32_t* out) override;
    ::Platform::Result OsQueryExtendedInfo(void* out, const void* record) override;
    ::Platform::Result OsSetGammaRamp(const void* record) override;
    ::Platform::Result OsSetPowerMode(uint32_t mode) override;
    ::Platform::Result OsSetSettings(const ::Platform::PrivateScreenSettings& settings) override;
    ::Platform::Result OsSetColorParameters(const void* record) override;
    ::Platform::Result OsSetEventAfterVsync(uint64_t event, uint32_t a, uint32_t b) override;
    ::Platform::Result OsSetScreenOption(const void* record) override;
    ::Platform::Result OsEnableAudio(uint32_t enable) override;

private:
    // Sends the packet (display id at 132 already set by the caller) and
    // maps the reply status at statusOffset.
    ::Platform::Result Send(uint8_t* packet, uint32_t size, uint32_t statusOffset) const;

    Device* device_;
    uint32_t displayId_;
    uint64_t token_ = 0;
    uint32_t lastFormat_ = 0;
    uint8_t enabledProperties_[PrivateScreenPropertyRecordSize] = {};
    PrivateScreenDescription description_ = {};
};

} // namespace Wddm
