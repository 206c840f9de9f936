#include "InfoCenter.h"

#include <windows.h>

#include "ComponentId.h"
#include "SystemUtils.h"

namespace Runtime {

namespace {

std::vector<GpuHardwareRecord> ReadDisplayAdapters() {
    std::vector<GpuHardwareRecord> records;
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_DISPLAY, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE || !set) return records;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        WCHAR id[MAX_PATH] = {};
        if (!SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_PATH, nullptr)) continue;
        records.push_back(InfoCenter::RecordFromInstanceId(QString::fromStdU16String(id)));
    }
    SetupDiDestroyDeviceInfoList(set);
    return records;
}

} // namespace

InfoCenter::InfoCenter() : StandInRuntime(Core::infocenter_runtime_component, L"SYSTEM INFORMATION") {}

GpuHardwareRecord InfoCenter::RecordFromInstanceId(const QString& instanceId) {
    GpuHardwareRecord record;
    record.vendorId = Utilities::PnpDeviceIdField(instanceId, QStringLiteral("VEN")).value_or(QString());
    Utilities::ParsePnpDeviceId(instanceId, &record.deviceId, &record.revisionId);
    return record;
}

void InfoCenter::EnsureHWInfoCache() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (filled_) return;
    hardware_ = ReadDisplayAdapters();
    filled_ = true;
}

void InfoCenter::MarkHWInfoStale() {
    std::lock_guard<std::mutex> guard(mutex_);
    filled_ = false;
}

std::vector<GpuHardwareRecord> InfoCenter::GetHardwareInfo() {
    EnsureHWInfoCache();
    std::lock_guard<std::mutex> guard(mutex_);
    return hardware_;
}

} // namespace Runtime
