#include "GPUInfo.h"

#include <utility>

#include "ComponentId.h"
#include "DisplayLibrary.h"
#include "ErrorFlags.h"
#include "Logger.h"
#include "ServiceLocator.h"
#include "oxl/oxl.h"

namespace Core {

namespace {

const std::pair<const char*, int32_t> kAspectNames[] = {
    {"MMVideo", GPUInfo::MMVideo},
    {"Valtor3D", GPUInfo::Valtor3D},
    {"Juxtral", GPUInfo::Juxtral},
    {"Clockvane5.Desktop", GPUInfo::Clockvane5Desktop},
    {"MultiVPU2", GPUInfo::MultiVPU2},
    {"MultiVPU4", GPUInfo::MultiVPU4},
    {"FramelockGenlock", GPUInfo::FramelockGenlock},
};

} // namespace

GPUInfo::GPUInfo(int32_t vendorId_, int32_t bdf_, bool multiGpuSupported_, bool tuningSupported_, bool multiGpuEnabled_,
                 int32_t adapterIndex_, int32_t present_, bool external_, const std::string& aspectText,
                 int32_t asicKind_, int32_t gpuClass_, std::string adapterName, std::string driverRegistryPath,
                 std::string pnpString, std::set<int32_t> adapterIndices_)
    : vendorId(vendorId_), bdf(bdf_), multiGpuSupported(multiGpuSupported_), tuningSupported(tuningSupported_),
      multiGpuEnabled(multiGpuEnabled_), adapterIndex(adapterIndex_), present(present_), external(external_),
      aspects(ParseAspects(aspectText)), asicKind(asicKind_), gpuClass(gpuClass_),
      adapterIndices(std::move(adapterIndices_)), adapterName_(std::move(adapterName)),
      driverRegistryPath_(std::move(driverRegistryPath)), pnpString_(std::move(pnpString)) {}

GPUInfo::GPUInfo(GPUInfo&& other) noexcept : GPUInfo() { *this = std::move(other); }

GPUInfo& GPUInfo::operator=(GPUInfo&& other) noexcept {
    if (this == &other) return *this;
    GPUInfo& self = *this;
    // Copy what is cheap, move the containers, then leave the source empty.
    self.vendorId = other.vendorId;
    self.bdf = other.bdf;
    self.multiGpuSupported = other.multiGpuSupported;
    self.tuningSupported = other.tuningSupported;
    self.multiGpuEnabled = other.multiGpuEnabled;
    self.multiGpuStateStale = other.multiGpuStateStale;
    self.adapterIndex = other.adapterIndex;
    self.present = other.present;
    self.external = other.external;
    self.aspects = std::move(other.aspects);
    self.asicKind = other.asicKind;
    self.gpuClass = other.gpuClass;
    self.adapterIndices = std::move(other.adapterIndices);
    for (int i = 0; i < 5; ++i) self.further[i] = other.further[i];
    self.adapterName_ = std::move(other.adapterName_);
    self.driverRegistryPath_ = std::move(other.driverRegistryPath_);
    self.pnpString_ = std::move(other.pnpString_);
    const GPUInfo empty;
    other = empty;
    return *this;
}

std::set<int32_t> GPUInfo::ParseAspects(const std::string& text) {
    std::set<int32_t> codes;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of(";,", start);
        const std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (const auto& [known, code] : kAspectNames)
            if (name == known) codes.insert(code);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return codes;
}

bool GPUInfo::IsPrimary() const {
    using PrimaryFn = int (*)(void*, int*);
    auto primary = DisplayLibrary::Get<PrimaryFn>(OxlEntry::Adapter_Primary_Get);
    int index = -1;
    if (!primary || primary(DisplayLibrary::GetContext(), &index) != 0) return false;
    return adapterIndices.count(index) != 0;
}

bool GPUInfo::IsMaster() const {
    using CapsFn = int (*)(void*, int, int*, int*, OxlTandemrixCombination**);
    using StateFn = int (*)(void*, int, const OxlTandemrixCombination*, OxlTandemrixInfo*);
    auto caps = DisplayLibrary::Get<CapsFn>(OxlEntry::Adapter_Tandemrix_Caps);
    auto state = DisplayLibrary::Get<StateFn>(OxlEntry::Adapter_TandemrixX2_Get);
    if (!caps || !state) return false;
    void* context = DisplayLibrary::GetContext();
    int preferred = 0;
    int count = 0;
    OxlTandemrixCombination* list = nullptr;
    bool active = false;
    if (caps(context, adapterIndex, &preferred, &count, &list) >= 0 && list) {
        for (int i = 0; i < count && !active; ++i) {
            OxlTandemrixInfo info{};
            active = state(context, adapterIndex, &list[i], &info) == 0 && info.supported == 1 && info.state == 1;
        }
    }
    DisplayLibrary::FreeBuffer(reinterpret_cast<void**>(&list));
    return active;
}

int32_t GPUInfo::GetEnabledAdapterIndex() const {
    Logger::LogWarning(system_services_component, L"GetEnabledAdapterIndex was called.");
    if (ServiceLocator::GetErrorFlags()->IsSet(2)) return -1;
    using ListFn = int (*)(void*, int, int*, void**);
    using ActiveFn = int (*)(void*, int, int*);
    auto list = DisplayLibrary::Get<ListFn>(OxlEntry::Adapter_AdapterInfoX3_Get);
    auto active = DisplayLibrary::Get<ActiveFn>(OxlEntry::Adapter_Active_Get);
    if (!list || !active) return -1;
    void* context = DisplayLibrary::GetRefreshedContext();
    int count = 0;
    void* records = nullptr;
    int32_t found = -1;
    if (list(context, -1, &count, &records) == 0 && records) {
        const auto* entries = static_cast<const OxlAdapterRecord*>(records);
        for (int i = 0; i < count && found < 0; ++i) {
            const OxlAdapterRecord& e = entries[i];
            if (e.present == 0 || MakeBDF(e.bus, e.device, e.function) != bdf) continue;
            int on = 0;
            if (active(context, e.adapterIndex, &on) == 0 && on == 1) found = e.adapterIndex;
        }
    }
    DisplayLibrary::FreeBuffer(&records);
    return found;
}

int32_t GPUInfo::AsicKindOf(int32_t types, int32_t validMask) {
    const int32_t bits = types & validMask;
    if (bits & 0x80) return 6;
    if (bits & 0x40) return 4;
    if (bits & 0x4) return 2;
    if (bits & 0x1) return 1;
    if (bits & 0x8) return 3;
    if (bits & 0x20) return 5;
    return 0;
}

int32_t GPUInfo::GpuClassOf(int32_t types, int32_t validMask) {
    const int32_t bits = types & validMask;
    if (bits & 0x1) return 2;
    if (bits & 0x2) return 1;
    return 0;
}

} // namespace Core
