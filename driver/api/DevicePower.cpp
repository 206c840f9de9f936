// The device's power profile, its default performance and the power event.
#include "api/Device.h"
#include "api/Messages.h"
#include "api/PhysicalGpu.h"
#include "api/ResultCodes.h"

namespace Gr {

namespace {

constexpr GR_ENUM kFirstPowerProfile = 0x301000;
constexpr GR_ENUM kLastPowerProfile = 0x301002;

// A performance (0.0-1.0) in percent: -1 below the range (and for what is
// no number), 100 above it, else rounded.
int32_t PerformancePercent(float performance) {
    if (!(performance >= 0.0f)) {
        return -1;
    }
    if (performance > 1.0f) {
        return 100;
    }
    return static_cast<int32_t>(performance * 100.0f + 0.5f);
}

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
    if (profile - kFirstPowerProfile == powerProfile_) {
        return GR_RESULT_SUCCESS;
    }
    return GR_RESULT_ERROR_UNAVAILABLE;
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
    // No display has power regions yet, so no schedule carries the default.
    defaultPerformance_ = PerformancePercent(*pPerformance);
    if (pResult != nullptr) {
        *pResult = defaultPerformance_ < 0 ? 0.0f : static_cast<float>(defaultPerformance_) / 100.0f;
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
