// The platform's public settings as the driver leaves them for the
// platform's own layers: the words it adjusts for known applications, and
// the two lines the overlay shows (the application and the renderer).
#include "api/GpuSettings.h"
#include "core/DeviceTypes.h"

#include <cstdio>
#include <cstring>

namespace Gr {

namespace {

constexpr size_t kLineSize = 61;
constexpr size_t kRendererLine = 0x25;
constexpr size_t kApplicationLine = 0x62;
constexpr size_t kFeatureWord = 0x0C;
constexpr size_t kOverlayFlagsWord = 0xA4;
constexpr size_t kLimitPair = 0xAC;
constexpr uint32_t kOverlayFlagBit = 1u << 5;

uint32_t WordAt(const unsigned char* bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}
void SetWordAt(unsigned char* bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes + offset, &value, sizeof value);
}

} // namespace

void AdjustClientSettings(Platform::ClientSettings* block, const GpuSettings& settings, uint32_t applicationId,
                          const char* appName, const char* engineName) {
    static_assert(kLimitPair + 8 <= sizeof(Platform::ClientSettings), "the platform's public block");
    if (block == nullptr) {
        return;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(block);
    // Application 5's byte lies past the end of the platform's block: the
    // platform keeps no such setting, so that application changes nothing.
    if (settings.Word(GpuSettings::AppAdjustments) == 1 && applicationId == 1) {
        SetWordAt(bytes, kOverlayFlagsWord, WordAt(bytes, kOverlayFlagsWord) & ~kOverlayFlagBit);
        SetWordAt(bytes, kFeatureWord, 1);
    }
    // A line that holds text already (from an earlier initialisation of
    // the GPU) is kept. Names are arguments, never the format.
    char* application = reinterpret_cast<char*>(bytes + kApplicationLine);
    const bool hasName = (appName != nullptr && appName[0] != '\0') || (engineName != nullptr && engineName[0] != '\0');
    if (application[0] == '\0' && hasName) {
        std::snprintf(application, kLineSize, "%s", appName != nullptr ? appName : "");
        const size_t length = std::strlen(application);
        if (engineName != nullptr && engineName[0] != '\0' && length < kLineSize - 1) {
            std::snprintf(application + length, kLineSize - length, " (%s)", engineName);
        }
    }
    std::snprintf(reinterpret_cast<char*>(bytes + kRendererLine), kLineSize, "Rendered by Brovel (ICD v%s%s)", "0268",
                  ".0");
    std::memset(bytes + kLimitPair, 0, 8);
}

} // namespace Gr
