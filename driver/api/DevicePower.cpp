// The device's power profile, its default performance and the power event.
#include "api/Device.h"
#include "api/Messages.h"
#include "api/PhysicalGpu.h"
#include "api/PrivateDisplay.h"
#include "api/ResultCodes.h"
#include "core/Device.h"

namespace Gr {

namespace {

// Keeps a device's power profile index and default performance, both under powerLock_, and passes
// changes on to the power display or, for a profile without a schedule, straight to the platform
// device. The entry functions turn the API handle into its Device and forward the call. The
// setters check the extension and their argument before they take the lock.
constexpr GR_ENUM kFirstPowerProfile = 0x301000;
constexpr GR_ENUM kLastPowerProfile = 0x301002;
constexpr uint32_t kProfileWithSchedule = 1;

} // namespace

GR_RESULT Device::SetPowerProfile(GR_ENUM profile) {
    const GR_RESULT enabled = RequireExtension(Extension::PowerProfile, "grSetPowerProfile", "GR_POWER_PROFILE");
    if (enabled != GR_RESULT_SUCCESS) {
        return enabled;
    }
    if (profile < kFirstPowerProfile || profile > kLastPowerProfile) {
        GR_REPORT_FOR_DEVICE(this, handle_, 526,
                             "Invalid power profile (0x%x) is " GR_TEXT_GIVEN " in grSetPowerProfile", profile);
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    std::lock_guard guard(powerLock_);
    // The range check above keeps the index within 0 to 2: 0x301001 becomes 1, the profile with
    // the schedule.
    const uint32_t index = profile - kFirstPowerProfile;
    // Asking for the current profile again reaches neither the platform nor powerDisplay_.
    if (index == powerProfile_) {
        return GR_RESULT_SUCCESS;
    }
    powerProfile_ = index;
    if (index == kProfileWithSchedule) {
        // Without a power display there is no schedule to apply yet, so keeping the index is
        // enough.
        return powerDisplay_ != nullptr ? powerDisplay_->ApplyPowerSchedule("grSetPowerProfile") : GR_RESULT_SUCCESS;
    }
    // Once forgotten, the display is no longer updated by SetPowerDefaultPerformance.
    powerDisplay_ = nullptr;
    return ConvertPlatformResult(gpu_->platformDevice->SetPowerSchedule(index, nullptr));
}

GR_RESULT Device::SetPowerDefaultPerformance(const float* pPerformance, float* pResult) {
    const GR_RESULT enabled =
        RequireExtension(Extension::PowerProfile, "grSetPowerDefaultPerformance", "GR_POWER_PROFILE");
    if (enabled != GR_RESULT_SUCCESS) {
        return enabled;
    }
    if (pPerformance == nullptr) {
        GR_REPORT_FOR_DEVICE(this, handle_, 10, "The %s pointer is NULL in %s.", "pPerformance",
                             "grSetPowerDefaultPerformance");
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    std::lock_guard guard(powerLock_);
    // Kept even when there is no power display to tell.
    defaultPerformance_ = PerformancePercent(*pPerformance);
    // The power display's schedule runs the new default where no region
    // asks for more; the platform takes it again only under profile 1.
    if (powerDisplay_ != nullptr) {
        const GR_RESULT applied =
            powerDisplay_->SetDefaultPerformance(defaultPerformance_, powerProfile_ == kProfileWithSchedule);
        // An unsupported answer still counts as success, since the default is already kept; other
        // errors return before pResult is written.
        if (applied != GR_RESULT_SUCCESS && applied != GR_RESULT_UNSUPPORTED) {
            return applied;
        }
    }
    // Optional output: converted back from the stored whole percent, so the caller sees the value
    // that was kept.
    if (pResult != nullptr) {
        *pResult = PercentPerformance(defaultPerformance_);
    }
    return GR_RESULT_SUCCESS;
}

GR_RESULT SetPowerProfileEntry(GR_DEVICE device, GR_ENUM profile) {
    return ObjectAs<Device>(device)->SetPowerProfile(profile);
}

GR_RESULT SetPowerDefaultPerformanceEntry(GR_DEVICE device, const float* pPerformance, float* pResult) {
    return ObjectAs<Device>(device)->SetPowerDefaultPerformance(pPerformance, pResult);
}

// The driver raises no power events: registering for them is unsupported.
GR_RESULT RegisterPowerEventEntry(GR_DEVICE) { return GR_RESULT_UNSUPPORTED; }

} // namespace Gr
