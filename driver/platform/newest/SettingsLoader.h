#pragma once
// The settings object of a newest-generation device: the platform core's
// settings followed by this generation's, with chip-dependent defaults,
// fix-ups against the chip and a hash that identifies the configuration.
#include "core/SettingsLoader.h"
#include "newest/Settings.h"

#include <cstdint>

namespace Ardo4 {

// What the defaults and fix-ups read of the device.
struct SettingsChipFacts {
    uint32_t hwLevel;
    uint32_t familyId;
    uint32_t revisionId;
    uint32_t shaderEngines; // chip count A
    uint32_t deviceSize; // chip value B
    uint32_t deviceFlags; // DeviceFlags.h
    uint32_t microcodeVersion;
    bool clientClearsCoreFlags; // client byte: core "#3169089006" becomes 0
    bool clientForcesDepthBit; // client byte: "#3501215503" on
    uint64_t memorySizes[3]; // any 0 at level 5 turns "#3564556450" off
};

SettingsChipFacts ChipFactsOf(::Platform::Device* device);

// The chip-dependent defaults, applied after the table's.
void ApplyChipOverrides(Settings* settings, const SettingsChipFacts& facts);
// The fix-ups after reading; core is the platform core's record.
void ValidateSettings(Settings* settings, ::Platform::CoreSettings* core, const SettingsChipFacts& facts);

class SettingsLoaderArdo4 final : public ::Platform::SettingsLoader {
public:
    static constexpr uint32_t HashBytes = 16;

    explicit SettingsLoaderArdo4(::Platform::Device* device);

    // The core's phases call these in turn: defaults with the chip's, the
    // registry, the fix-ups, the hash.
    void SetHardwareDefaults() override;
    void ReadHardwareSettings() override;
    void ValidateHardwareSettings() override;
    void FinishSettings() override;

    void GenerateSettingsHash();
    const Ardo4::Settings& HwSettings() const { return settings_; }
    Ardo4::Settings& HwSettings() { return settings_; }
    const uint8_t* SettingsHash() const { return settingsHash_; }
    uint32_t HwLevel() const { return hwLevel_; }

private:
    uint8_t settingsHash_[HashBytes] = {};
    Ardo4::Settings settings_;
    uint32_t hwLevel_;
};

// The settings of a device whose settings object is this generation's, or
// null.
const Settings* SettingsOf(const ::Platform::Device* device);
// The settings in effect: the device's, or the defaults on a device whose
// settings object is not this generation's.
const Settings& EffectiveSettings(const ::Platform::Device* device);

} // namespace Ardo4
