#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MachineJsonFixture.h"
#include "win32/registry.h"
#include "win32/system.h"

namespace {

using PortDevices = systemtest::MachineJsonTest;

const char* kPorts = R"({"ports": [
  {"port": "com3", "name": "LED Cube", "vendorId": 5824, "productId": 1155, "instance": "CUBE0001"},
  {"port": "COM1"},
  {"port": "LPT1"}, {"port": "COM0"}, {"port": "COM256"}, {"port": "COM07"}, {"port": 4}, "COM9",
  {"port": "COM3", "name": "a second COM3"},
  {"port": "COM12", "vendorId": 65536, "productId": 1}
]})";

SP_DEVINFO_DATA NewData() {
    SP_DEVINFO_DATA data;
    std::memset(&data, 0, sizeof(data));
    data.cbSize = sizeof(data);
    return data;
}

std::u16string Property(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property) {
    std::vector<BYTE> bytes(512);
    DWORD size = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, data, property, nullptr, bytes.data(), 512, &size)) return u"<none>";
    std::u16string text(size / sizeof(WCHAR), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(WCHAR));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

std::u16string KeyText(HKEY key, const char16_t* name) {
    WCHAR text[300] = {};
    DWORD size = sizeof(text);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) return u"";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return text;
}

HDEVINFO PortsSet(const char16_t* enumerator = nullptr) {
    GUID guid{};
    DWORD count = 0;
    EXPECT_TRUE(SetupDiClassGuidsFromNameW(u"Ports", &guid, 1, &count));
    EXPECT_EQ(count, 1u);
    return SetupDiGetClassDevsExW(&guid, enumerator, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
}

TEST_F(PortDevices, ClassNamesGiveTheirClass) {
    const struct {
        const char16_t* name;
        const GUID* guid;
    } cases[] = {{u"Ports", &GUID_DEVCLASS_PORTS},
                 {u"PORTS", &GUID_DEVCLASS_PORTS},
                 {u"display", &GUID_DEVCLASS_DISPLAY},
                 {u"Modem", nullptr},
                 {u"", nullptr}};
    for (const auto& c : cases) {
        GUID guid{};
        DWORD count = 7;
        EXPECT_TRUE(SetupDiClassGuidsFromNameW(c.name, &guid, 1, &count));
        EXPECT_EQ(count, c.guid ? 1u : 0u);
        if (c.guid) {
            EXPECT_TRUE(guid == *c.guid);
        }
    }
    DWORD count = 0;
    SetLastError(0);
    EXPECT_FALSE(SetupDiClassGuidsFromNameW(u"Ports", nullptr, 0, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(count, 1u);
    SetLastError(0);
    EXPECT_FALSE(SetupDiClassGuidsFromNameW(u"Ports", nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PortDevices, ListsTheValidPortsOfMachineJsonWithTheirProperties) {
    Write(kPorts);
    HDEVINFO set = PortsSet();
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA cube = NewData();
    SP_DEVINFO_DATA board = NewData();
    SP_DEVINFO_DATA wide = NewData();
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &cube));
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &board));
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 2, &wide));
    SP_DEVINFO_DATA none = NewData();
    SetLastError(0);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 3, &none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(cube.ClassGuid == GUID_DEVCLASS_PORTS);

    const struct {
        SP_DEVINFO_DATA* data;
        DWORD property;
        std::u16string expected;
    } cases[] = {
        {&cube, SPDRP_HARDWAREID, std::u16string(u"USB\\VID_16C0&PID_0483&REV_0100\0USB\\VID_16C0&PID_0483", 52)},
        {&cube, SPDRP_FRIENDLYNAME, u"LED Cube (COM3)"},
        {&cube, SPDRP_DEVICEDESC, u"LED Cube"},
        {&cube, SPDRP_CLASS, u"Ports"},
        {&cube, SPDRP_CLASSGUID, u"{4d36e978-e325-11ce-bfc1-08002be10318}"},
        {&cube, SPDRP_SERVICE, u"usbser"},
        {&cube, SPDRP_LOCATION_INFORMATION, u"<none>"},
        {&board, SPDRP_HARDWAREID, std::u16string(u"ACPI\\PNP0501\0*PNP0501", 21)},
        {&board, SPDRP_FRIENDLYNAME, u"Communications Port (COM1)"},
        {&board, SPDRP_DRIVER, u"{4d36e978-e325-11ce-bfc1-08002be10318}\\0001"},
        // Ids beyond 16 bits are no USB device: the port is the board's.
        {&wide, SPDRP_FRIENDLYNAME, u"Communications Port (COM12)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Property(set, c.data, c.property), c.expected) << c.property;
    }
    WCHAR id[128] = {};
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdW(set, &cube, id, 128, nullptr));
    EXPECT_EQ(std::u16string(id), u"USB\\VID_16C0&PID_0483\\CUBE0001");
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(PortDevices, TheHardwareKeyHoldsPortAndSymbolicName) {
    Write(kPorts);
    HDEVINFO set = PortsSet();
    const struct {
        DWORD index;
        const char16_t* port;
        const char16_t* symbolic;
    } cases[] = {
        {0, u"COM3", u"\\??\\USB#VID_16C0&PID_0483#CUBE0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"},
        {1, u"COM1", u"\\??\\ACPI#PNP0501#2#{86e0d1e0-8089-11d0-9ce4-08003e301f73}"},
    };
    for (const auto& c : cases) {
        SP_DEVINFO_DATA data = NewData();
        ASSERT_TRUE(SetupDiEnumDeviceInfo(set, c.index, &data));
        HKEY key = SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        ASSERT_NE(key, static_cast<HKEY>(INVALID_HANDLE_VALUE));
        EXPECT_EQ(KeyText(key, u"PortName"), c.port);
        EXPECT_EQ(KeyText(key, u"SymbolicName"), c.symbolic);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        HKEY driver = SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
        ASSERT_NE(driver, static_cast<HKEY>(INVALID_HANDLE_VALUE));
        EXPECT_EQ(RegCloseKey(driver), ERROR_SUCCESS);
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(PortDevices, BadKeyRequestsFailWithTheirError) {
    Write(kPorts);
    HDEVINFO set = PortsSet();
    SP_DEVINFO_DATA data = NewData();
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    SP_DEVINFO_DATA stranger = NewData();
    stranger.DevInst = stranger.Reserved = 40;
    const struct {
        HDEVINFO set;
        SP_DEVINFO_DATA* data;
        DWORD scope, profile, type;
        DWORD error;
    } cases[] = {
        {set, &data, 0, 0, DIREG_DEV, ERROR_INVALID_FLAGS},
        {set, &data, DICS_FLAG_CONFIGSPECIFIC, 3, DIREG_DEV, ERROR_INVALID_FLAGS},
        {set, &data, DICS_FLAG_GLOBAL, 0, DIREG_BOTH, ERROR_INVALID_FLAGS},
        {set, &stranger, DICS_FLAG_GLOBAL, 0, DIREG_DEV, ERROR_INVALID_PARAMETER},
        {set, nullptr, DICS_FLAG_GLOBAL, 0, DIREG_DEV, ERROR_INVALID_USER_BUFFER},
        {reinterpret_cast<HDEVINFO>(0x1234), &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(SetupDiOpenDevRegKey(c.set, c.data, c.scope, c.profile, c.type, KEY_READ),
                  static_cast<HKEY>(INVALID_HANDLE_VALUE));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(PortDevices, EnumeratorAndMachineChooseTheDevices) {
    Write(kPorts);
    const struct {
        const char16_t* enumerator;
        DWORD count;
    } cases[] = {{u"USB", 1}, {u"acpi", 2}, {u"PCI", 0}, {u"", 3}};
    for (const auto& c : cases) {
        HDEVINFO set = PortsSet(c.enumerator);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        DWORD count = 0;
        SP_DEVINFO_DATA data = NewData();
        while (SetupDiEnumDeviceInfo(set, count, &data)) ++count;
        EXPECT_EQ(count, c.count);
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    }
    SetLastError(0);
    EXPECT_EQ(
        SetupDiGetClassDevsExW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT, nullptr, u"\\\\other", nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(PortDevices, ANewListSeesTheMachineAsItIsNow) {
    Write(kPorts);
    HDEVINFO before = PortsSet();
    Write(R"({"ports": []})");
    HDEVINFO after = PortsSet();
    SP_DEVINFO_DATA data = NewData();
    EXPECT_TRUE(SetupDiEnumDeviceInfo(before, 0, &data));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(after, 0, &data));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(before));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(after));
}

} // namespace
