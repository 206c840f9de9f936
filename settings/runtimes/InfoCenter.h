#pragma once
// The system-information runtime as far as this application's frame uses it:
// a lifecycle participant that reports its pages unsupported, and the
// hardware table with the PCI ids of every display adapter.
#include <QString>

#include <mutex>
#include <vector>

#include "GpuHardwareRecord.h"
#include "StandInRuntime.h"

namespace Runtime {

class InfoCenter final : public Core::StandInRuntime {
public:
    InfoCenter();

    // Fills the table from the display adapters once (again after
    // MarkHWInfoStale).
    void EnsureHWInfoCache();
    void MarkHWInfoStale();
    // A copy of the table, filled first when needed; in adapter order.
    std::vector<GpuHardwareRecord> GetHardwareInfo();

    // The record of one PCI device instance id such as
    // "PCI\VEN_1002&DEV_73BF&SUBSYS_0E3A1002&REV_C1\6&1".
    static GpuHardwareRecord RecordFromInstanceId(const QString& instanceId);

private:
    std::mutex mutex_;
    bool filled_ = false;
    std::vector<GpuHardwareRecord> hardware_;
};

} // namespace Runtime
