#pragma once
// One row of the system-information runtime's hardware table.
#include <QString>

namespace Runtime {

// The ids of one GPU as its PCI device instance id gives them, hexadecimal
// texts as written there ("1002", "73BF", "C1"); empty when unknown.
struct GpuHardwareRecord {
    QString vendorId;
    QString deviceId;
    QString revisionId;
};

} // namespace Runtime
