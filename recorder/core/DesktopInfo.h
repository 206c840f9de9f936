#pragma once
// One desktop of the host's topology, copied by value between the capture,
// pipeline, overlay and control code. Copies share the driver's desktop
// device handle; the last copy to go destroys it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/DisplayLibrary.h"

namespace Core {

// Owns a desktop device handle of the display library.
class DesktopDevice {
public:
    explicit DesktopDevice(uint32_t handle) : handle_(handle) {}
    DesktopDevice(const DesktopDevice&) = delete;
    DesktopDevice& operator=(const DesktopDevice&) = delete;
    ~DesktopDevice();
    uint32_t Handle() const { return handle_; }

private:
    uint32_t handle_;
};

class DesktopInfo {
public:
    enum Type { kSingle = 0, kClone = 1, kSurround = 2 };

    DesktopInfo() = default;
    DesktopInfo(const DesktopInfo& other);
    DesktopInfo& operator=(const DesktopInfo& other);
    DesktopInfo(DesktopInfo&& other) noexcept;
    DesktopInfo& operator=(DesktopInfo&& other) noexcept;
    ~DesktopInfo() = default;

    std::u16string GetName() const { return name; }
    // Assigns source to target and hands back a copy of the result.
    static DesktopInfo CopyInto(DesktopInfo* target, const DesktopInfo& source);
    uint32_t DeviceHandle() const { return device ? device->Handle() : 0; }
    // False while the driver reports the desktop's capture as blocked by
    // protected content, a compositor that is off or an unsupported 3D
    // program (states 3, 4 and 7), and when it cannot be asked: content the
    // driver may be protecting is never captured on a guess.
    bool IsCapturable() const;
    // The driver's capture state of this desktop in *state (preset to 2,
    // available); false when the query failed.
    bool QueryCaptureState(int32_t* state) const;

    int32_t gpu = -1; // BDF
    int32_t rotation = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool primary = false;
    int32_t type = kSingle;
    int32_t scaling = 0; // 0 off, 1 expansion, 2 expansion keeping the aspect ratio
    std::u16string name;
    int32_t vidPnSource = 0;
    int32_t adapterIndex = -1;
    std::shared_ptr<DesktopDevice> device;
    // Picture-in-picture state; lives only in the topology's own records.
    uint8_t pipState = 0;
    std::vector<DisplayIdentity> displays;
};

} // namespace Core
