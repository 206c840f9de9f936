#pragma once
#include "core/CoreSettings.h"

#include <cstdint>

namespace Platform {

class Device;

// Fills a device's settings record: defaults, plain-named values and per-chip
// values while the device initialises (phase one), then the hashed values and
// validation when the client commits the device's settings (phase two). The
// hardware layers derive their loaders from it.
class SettingsLoader {
public:
    explicit SettingsLoader(Device* device);
    virtual ~SettingsLoader();
    virtual void SetHardwareDefaults();
    virtual void ReadHardwareSettings();
    virtual void ValidateHardwareSettings();
    virtual void FinishDefaults();
    virtual void FinishSettings();

    void SettingsDefaultsCore();
    void ReadNamedCoreSettings();
    void ApplyChipCoreDefaults();
    void SettingsLoaderCore();
    void ValidateCoreSettings();

    void RunPhaseOne();
    void RunPhaseTwo();

    const CoreSettings& Settings() const { return *settings_; }
    CoreSettings& Settings() { return *settings_; }

protected:
    Device* GetDevice() const { return device_; }

private:
    CoreSettings* settings_;
    Device* device_;
    uint64_t reserved_[2] = {};
    CoreSettings record_ = {};
    uint32_t gfxLevel_;
};

} // namespace Platform
