// The device's power information, read from the kernel driver at the end of
// finalisation through sub-functions of the generic escape: whether power
// information is kept and its feature value, which power features the
// entries offer, and the power tables.
#include "wddm/Adapter.h"
#include "wddm/AdapterInfo.h"
#include "wddm/Device.h"
#include "wddm/Escape.h"

#include <algorithm>
#include <cstring>

namespace Wddm {

namespace {

using ::Platform::Result;

constexpr uint32_t GenericCode = 0x2000000;
constexpr uint32_t InstanceCountSub = 0x110001;
constexpr uint32_t InfoSub = 0x110052;
constexpr uint32_t EntriesSub = 0x110059;
constexpr uint32_t EntryFlagsSub = 0x130035;
constexpr uint32_t TableSub = 0x11004C;
constexpr uint32_t EntryRoom = 6;
constexpr uint32_t EntriesPacketSize = 224 + 20 * (EntryRoom - 1);
// The power features the entries may offer.
constexpr uint32_t FeatureBasic = 1u << 0;
constexpr uint32_t FeatureFull = 1u << 2;
// The table kinds in the order they are asked for.
constexpr uint32_t TableKinds[Device::PowerTableCount] = {1, 2, 3, 4, 5, 6, 6};

// A generic escape of the sub-function with the request's two size words.
void InitGeneric(uint8_t* packet, uint32_t sub, uint32_t first, uint32_t second) {
    InitEscapeHeader(packet, GenericCode, 0);
    WriteAt<uint32_t>(packet, 128, first);
    WriteAt<uint32_t>(packet, 132, second);
    WriteAt<uint32_t>(packet, 136, sub);
}

} // namespace

Result Device::LoadPowerInformation() {
    uint32_t bits = 0;
    const Result asked = adapter_->QueryFeatureBits(&bits);
    if (asked != ::Platform::Success || (bits & 1u) == 0) {
        powerMode_ = PowerModeNone;
        return asked;
    }
    Result result = DeterminePowerMode();
    if (result != ::Platform::Success || powerMode_ != PowerModeAvailable) {
        return result;
    }
    result = ReadPowerEntryFlags();
    return result == ::Platform::Success ? ReadPowerTables() : result;
}

Result Device::DeterminePowerMode() {
    powerMode_ = PowerModeNone;
    powerFeatureValue_ = 0;
    uint8_t count[184] = {};
    InitGeneric(count, InstanceCountSub, 16, 16);
    WriteAt<uint32_t>(count, 148, 32);
    WriteAt<uint32_t>(count, 152, 32);
    if (SendEscape(count, sizeof count, false) != ::Platform::Success || ReadAt<uint32_t>(count, 176) == 0) {
        return ::Platform::Success;
    }
    uint8_t info[176] = {};
    InitGeneric(info, InfoSub, 16, 16);
    WriteAt<uint32_t>(info, 148, 24);
    WriteAt<uint32_t>(info, 152, 24);
    const Result sent = SendEscape(info, sizeof info, false);
    if (sent != ::Platform::Success) {
        powerMode_ = PowerModeQueryFailed;
        return ::Platform::Success;
    }
    powerMode_ = PowerModeAvailable;
    powerFeatureValue_ = info[152 + 9];
    return ::Platform::Success;
}

// The first entry offering the full feature set ends the walk; the outcome
// is that of the last escape sent.
Result Device::ReadPowerEntryFlags() {
    powerFeatures_ &= ~(FeatureBasic | FeatureFull);
    uint8_t entries[EntriesPacketSize] = {};
    InitGeneric(entries, EntriesSub, 52, 52);
    WriteAt<uint32_t>(entries, 184, 16 + 20 * EntryRoom);
    WriteAt<uint32_t>(entries, 188, 16 + 20 * EntryRoom);
    Result result = SendEscape(entries, sizeof entries, false);
    if (result != ::Platform::Success) {
        return result;
    }
    // Entries beyond the room asked for are not there to read.
    const uint32_t count = std::min(ReadAt<uint32_t>(entries, 192), EntryRoom);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t query[172] = {};
        InitGeneric(query, EntryFlagsSub, 16, 16);
        WriteAt<uint32_t>(query, 140, ReadAt<uint32_t>(entries, 204 + 20 * i));
        WriteAt<uint32_t>(query, 148, 20);
        WriteAt<uint32_t>(query, 152, 20);
        result = SendEscape(query, sizeof query, false);
        if (result != ::Platform::Success) {
            return result;
        }
        const uint32_t flags = ReadAt<uint32_t>(query, 156);
        if ((flags & 2u) != 0) {
            powerFeatures_ |= FeatureBasic | FeatureFull;
            break;
        }
        if ((flags & 1u) != 0) {
            powerFeatures_ |= FeatureBasic;
        }
    }
    return result;
}

// A refused table leaves itself and every later one empty. A table of more
// entries than a record holds keeps the first six.
Result Device::ReadPowerTables() {
    std::memset(powerTables_, 0, sizeof powerTables_);
    Result result = ::Platform::Success;
    for (uint32_t t = 0; t < PowerTableCount && result == ::Platform::Success; ++t) {
        uint8_t packet[300] = {};
        InitGeneric(packet, TableSub, 24, 24);
        WriteAt<uint32_t>(packet, 148, TableKinds[t]);
        WriteAt<uint32_t>(packet, 156, 140);
        WriteAt<uint32_t>(packet, 160, 140);
        result = SendEscape(packet, sizeof packet, false);
        if (result == ::Platform::Success) {
            PowerTable& table = powerTables_[t];
            table.count = std::min(ReadAt<uint32_t>(packet, 164), 6u);
            std::memcpy(table.entries, packet + 168, sizeof(uint32_t) * 3 * table.count);
        }
    }
    // The two tables of kind 6 are told apart by their first entry's third
    // value.
    powerTables_[5].entries[0][2] = 0;
    powerTables_[6].entries[0][2] = 1;
    return result;
}

} // namespace Wddm
