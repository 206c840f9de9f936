#include <gtest/gtest.h>

#include <string>

#include "../system/MachineJsonFixture.h"
#include "win32/dosdevices.h"
#include "win32/kernel.h"

namespace {

class DosDevices : public systemtest::MachineJsonTest {};

TEST_F(DosDevices, DrivesComeFromTheMachineInLetterOrder) {
    Write(R"({"volumes": {"d:": "\\Device\\HarddiskVolume10", "C:": "\\Device\\HarddiskVolume1",
                          "CC": "\\Device\\X", "E:": "", "F:": 3}})");
    const std::u16string expected(u"C:\\\0D:\\\0\0", 9);
    // Too small by one: the size needed, nothing written.
    WCHAR buffer[16];
    EXPECT_EQ(GetLogicalDriveStringsW(8, buffer), 9u);
    EXPECT_EQ(GetLogicalDriveStringsW(9, buffer), 8u);
    EXPECT_EQ(std::u16string(buffer, 9), expected);

    struct Case {
        const char16_t* drive;
        std::u16string device; // empty: unknown
    } cases[] = {
        {u"C:", u"\\Device\\HarddiskVolume1"},
        {u"d:", u"\\Device\\HarddiskVolume10"},
        {u"E:", u""},
        {u"CC", u""},
    };
    for (const Case& c : cases) {
        WCHAR target[64] = {};
        const DWORD n = QueryDosDeviceW(c.drive, target, 64);
        if (c.device.empty()) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        } else {
            EXPECT_EQ(n, c.device.size() + 2);
            EXPECT_EQ(std::u16string(target), c.device);
        }
    }
    // The device and its two zeros must fit.
    WCHAR exact[25];
    EXPECT_EQ(QueryDosDeviceW(u"C:", exact, 24), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(QueryDosDeviceW(u"C:", exact, 25), 25u);
}

TEST_F(DosDevices, AMachineWithoutVolumesHasNoDrives) {
    Write("{}");
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GetLogicalDriveStringsW(4, buffer), 0u);
    EXPECT_EQ(buffer[0], u'\0');
    WCHAR target[8];
    EXPECT_EQ(QueryDosDeviceW(u"C:", target, 8), 0u);
}

} // namespace
