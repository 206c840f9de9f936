#include "core/DesktopInfo.h"

namespace Core {

DesktopDevice::~DesktopDevice() {
    typedef int (*DestroyFn)(void*, uint32_t);
    auto destroy = reinterpret_cast<DestroyFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kDesktopDeviceDestroy));
    if (handle_ != 0 && destroy) destroy(DisplayLibrary::GetContext(), handle_);
    handle_ = 0;
}

bool DesktopInfo::QueryCaptureState(int32_t* state) const {
    using StateFn = int (*)(void*, int, int, int*);
    auto get = reinterpret_cast<StateFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kWtvmStateGet));
    int answer = 2;
    const bool ok = get && get(DisplayLibrary::GetContext(), adapterIndex, vidPnSource, &answer) == 0;
    *state = ok ? answer : 2;
    return ok;
}

bool DesktopInfo::IsCapturable() const {
    int32_t state = 2;
    if (!QueryCaptureState(&state)) return false;
    return state != 3 && state != 4 && state != 7;
}

DesktopInfo::DesktopInfo(const DesktopInfo& other)
    : gpu(other.gpu), rotation(other.rotation), width(other.width), height(other.height), x(other.x), y(other.y),
      primary(other.primary), type(other.type), scaling(other.scaling), name(other.name),
      vidPnSource(other.vidPnSource), adapterIndex(other.adapterIndex), device(other.device), pipState(0),
      displays(other.displays) {}

DesktopInfo& DesktopInfo::operator=(const DesktopInfo& other) {
    if (this == &other) return *this;
    gpu = other.gpu;
    rotation = other.rotation;
    width = other.width;
    height = other.height;
    x = other.x;
    y = other.y;
    primary = other.primary;
    type = other.type;
    scaling = other.scaling;
    name = other.name;
    vidPnSource = other.vidPnSource;
    adapterIndex = other.adapterIndex;
    device = other.device;
    displays = other.displays;
    return *this;
}

DesktopInfo::DesktopInfo(DesktopInfo&& other) noexcept { *this = std::move(other); }

DesktopInfo& DesktopInfo::operator=(DesktopInfo&& other) noexcept {
    if (this == &other) return *this;
    gpu = other.gpu;
    rotation = other.rotation;
    width = other.width;
    height = other.height;
    x = other.x;
    y = other.y;
    primary = other.primary;
    type = other.type;
    scaling = other.scaling;
    name = std::move(other.name);
    vidPnSource = other.vidPnSource;
    adapterIndex = other.adapterIndex;
    device = std::move(other.device);
    displays = std::move(other.displays);
    other.gpu = -1;
    other.rotation = other.width = other.height = other.x = other.y = 0;
    other.primary = false;
    other.type = other.scaling = 0;
    other.name.clear();
    other.displays.clear();
    return *this;
}

DesktopInfo DesktopInfo::CopyInto(DesktopInfo* target, const DesktopInfo& source) {
    *target = source;
    return *target;
}

} // namespace Core
