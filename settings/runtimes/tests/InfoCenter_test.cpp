// The system-information runtime's hardware table: the PCI ids of the display
// adapters of the machine.
#include <gtest/gtest.h>

#include <QString>

#include "GpuIdLists.h"
#include "InfoCenter.h"

namespace {

using Runtime::GpuHardwareRecord;

TEST(GpuIdLists, HardwareTableHoldsTheDisplayAdaptersOfTheMachine) {
    // The vendor must come from VEN_ and not from SUBSYS_, which also ends in 1002 here. The
    // prefixes are dropped, the hexadecimal digits stay as text, and the part after the second
    // backslash belongs to none of the three fields.
    const GpuHardwareRecord parsed =
        Runtime::InfoCenter::RecordFromInstanceId("PCI\\VEN_1002&DEV_73BF&SUBSYS_0E3A1002&REV_C1\\6&1");
    EXPECT_EQ(parsed.vendorId, "1002");
    EXPECT_EQ(parsed.deviceId, "73BF");
    EXPECT_EQ(parsed.revisionId, "C1");

    Runtime::InfoCenter info;
    const std::vector<GpuHardwareRecord> table = info.GetHardwareInfo();
    // An assertion, because the lines below read table[0].
    ASSERT_FALSE(table.empty()) << "the default machine has a GPU";
    EXPECT_FALSE(table[0].vendorId.isEmpty());
    EXPECT_FALSE(table[0].deviceId.isEmpty());
    QString devices, vendors;
    Utilities::FormatGpuIdLists(table, &devices, &vendors);
    // The text for the devices opens with the first record's id and a dash, so the order of the
    // table carries over into the list.
    EXPECT_TRUE(devices.startsWith(table[0].deviceId + "-")) << devices.toStdString();
}

} // namespace
