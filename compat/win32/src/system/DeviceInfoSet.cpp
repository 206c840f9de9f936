#include "system/DeviceInfoSet.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "core/Wide.h"

namespace win32::system {
namespace {

std::mutex& LiveMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<DeviceInfoSet*>& LiveSets() {
    static auto* sets = new std::set<DeviceInfoSet*>();
    return *sets;
}

} // namespace

DeviceProperty StringProperty(const std::u16string& text) {
    DeviceProperty property;
    property.type = REG_SZ;
    property.bytes.assign((text.size() + 1) * sizeof(WCHAR), 0);
    std::memcpy(property.bytes.data(), text.data(), text.size() * sizeof(WCHAR));
    return property;
}

DeviceProperty MultiStringProperty(const std::vector<std::u16string>& texts) {
    std::u16string joined;
    for (const auto& text : texts) {
        joined += text;
        joined.push_back(u'\0');
    }
    DeviceProperty property = StringProperty(joined);
    property.type = REG_MULTI_SZ;
    return property;
}

std::u16string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return Widen(text);
}

HDEVINFO DeviceInfoSet::Register(DeviceInfoSet* set) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    LiveSets().insert(set);
    return set;
}

DeviceInfoSet* DeviceInfoSet::Find(HDEVINFO handle) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    auto it = LiveSets().find(static_cast<DeviceInfoSet*>(handle));
    return it == LiveSets().end() ? nullptr : *it;
}

bool DeviceInfoSet::Destroy(HDEVINFO handle) {
    DeviceInfoSet* set = nullptr;
    {
        std::lock_guard<std::mutex> lock(LiveMutex());
        auto it = LiveSets().find(static_cast<DeviceInfoSet*>(handle));
        if (it == LiveSets().end()) return false;
        set = *it;
        LiveSets().erase(it);
    }
    delete set;
    return true;
}

const DeviceRecord* DeviceInfoSet::Member(const SP_DEVINFO_DATA& data) const {
    // Reserved carries the member's position plus one, DevInst the same
    // number, as set by SetupDiEnumDeviceInfo.
    if (data.Reserved == 0 || data.Reserved > devices_.size() || data.DevInst != data.Reserved) return nullptr;
    return &devices_[data.Reserved - 1];
}

} // namespace win32::system
