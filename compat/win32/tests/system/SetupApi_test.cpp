#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MachineJsonFixture.h"
#include "win32/system.h"

namespace {

using SetupApi = systemtest::MachineJsonTest;

const char* kTwoGpus = R"({"gpus": [
  {"name": "Valtor RX 9700", "vendorId": 7861, "deviceId": 29775, "subsystemId": 2049, "revisionId": 192,
   "bus": 3, "device": 0, "function": 0},
  {"name": "Valtor RX 560", "vendorId": 7861, "deviceId": 26591, "subsystemId": 305441741, "revisionId": 199,
   "bus": 10, "device": 2, "function": 1},
  {"name": "no ids"}
]})";

// A literal with its embedded terminators, as property bytes hold them.
template <size_t N> std::u16string Text(const char16_t (&literal)[N]) { return std::u16string(literal, N - 1); }

SP_DEVINFO_DATA NewData() {
    SP_DEVINFO_DATA data;
    std::memset(&data, 0, sizeof(data));
    data.cbSize = sizeof(data);
    return data;
}

std::u16string StringProperty(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property, DWORD* type = nullptr) {
    DWORD needed = 0;
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, data, property, nullptr, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> bytes(needed);
    DWORD regType = 0;
    DWORD again = 0;
    EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, data, property, &regType, bytes.data(), needed, &again));
    EXPECT_EQ(again, needed);
    if (type) *type = regType;
    std::u16string text(needed / sizeof(WCHAR), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(WCHAR));
    return text;
}

TEST_F(SetupApi, ListsTheDisplayAdaptersOfMachineJson) {
    Write(kTwoGpus);
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_DISPLAY, nullptr, nullptr, DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data = NewData();
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_TRUE(data.ClassGuid == GUID_DEVCLASS_DISPLAY);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &data));
    SetLastError(0);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &data)); // the entry without ids is not a device
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(SetupApi, PropertiesOfAnAdapter) {
    Write(kTwoGpus);
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_DISPLAY, nullptr, nullptr, DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    const struct {
        DWORD index;
        DWORD property;
        DWORD type;
        std::u16string value;
    } cases[] = {
        {0, SPDRP_DEVICEDESC, REG_SZ, Text(u"Valtor RX 9700\0")},
        {0, SPDRP_HARDWAREID, REG_MULTI_SZ,
         Text(u"PCI\\VEN_1EB5&DEV_744F&SUBSYS_08011EB5&REV_C0\0"
              u"PCI\\VEN_1EB5&DEV_744F&SUBSYS_08011EB5\0"
              u"PCI\\VEN_1EB5&DEV_744F&REV_C0\0"
              u"PCI\\VEN_1EB5&DEV_744F\0"
              u"PCI\\VEN_1EB5&DEV_744F&CC_030000\0"
              u"PCI\\VEN_1EB5&DEV_744F&CC_0300\0\0")},
        {0, SPDRP_DRIVER, REG_SZ, Text(u"{4d36e968-e325-11ce-bfc1-08002be10318}\\0000\0")},
        {0, SPDRP_LOCATION_INFORMATION, REG_SZ, Text(u"PCI bus 3, device 0, function 0\0")},
        {1, SPDRP_DRIVER, REG_SZ, Text(u"{4d36e968-e325-11ce-bfc1-08002be10318}\\0001\0")},
        {1, SPDRP_LOCATION_INFORMATION, REG_SZ, Text(u"PCI bus 10, device 2, function 1\0")},
    };
    for (const auto& c : cases) {
        SP_DEVINFO_DATA data = NewData();
        ASSERT_TRUE(SetupDiEnumDeviceInfo(set, c.index, &data));
        DWORD type = 0;
        EXPECT_EQ(StringProperty(set, &data, c.property, &type), c.value) << c.index << "/" << c.property;
        EXPECT_EQ(type, c.type);
    }
    // A 32-bit subsystem id is taken whole.
    SP_DEVINFO_DATA second = NewData();
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &second));
    const std::u16string ids = StringProperty(set, &second, SPDRP_HARDWAREID);
    EXPECT_EQ(ids.substr(0, ids.find(u'\0')), u"PCI\\VEN_1EB5&DEV_67DF&SUBSYS_1234ABCD&REV_C7");
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(SetupApi, InstanceId) {
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_DISPLAY, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA data = NewData();
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    DWORD needed = 0;
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(set, &data, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::u16string id(needed, u'#');
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdW(set, &data, id.data(), needed, nullptr));
    EXPECT_EQ(std::u16string(id.c_str()), u"PCI\\VEN_1EB5&DEV_744F&SUBSYS_08011EB5&REV_C0\\3&0&0");
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(SetupApi, PropertyErrors) {
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_DISPLAY, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA data = NewData();
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    SP_DEVINFO_DATA wrongSize = data;
    wrongSize.cbSize = sizeof(data) + 4;
    SP_DEVINFO_DATA noMember = data;
    noMember.Reserved = 99;
    noMember.DevInst = 99;
    BYTE small[4];
    const struct {
        HDEVINFO set;
        SP_DEVINFO_DATA* data;
        DWORD property;
        BYTE* buffer;
        DWORD size;
        DWORD error;
    } cases[] = {
        {set, &data, SPDRP_DEVICEDESC, small, sizeof(small), ERROR_INSUFFICIENT_BUFFER},
        {set, &data, SPDRP_DEVICEDESC, nullptr, 8, ERROR_INVALID_USER_BUFFER},
        {set, &data, SPDRP_MAXIMUM_PROPERTY, nullptr, 0, ERROR_INVALID_REG_PROPERTY},
        {set, &data, SPDRP_BUSNUMBER, nullptr, 0, ERROR_INVALID_DATA},
        {set, &wrongSize, SPDRP_DEVICEDESC, nullptr, 0, ERROR_INVALID_USER_BUFFER},
        {set, &noMember, SPDRP_DEVICEDESC, nullptr, 0, ERROR_INVALID_PARAMETER},
        {set, nullptr, SPDRP_DEVICEDESC, nullptr, 0, ERROR_INVALID_USER_BUFFER},
        {INVALID_HANDLE_VALUE, &data, SPDRP_DEVICEDESC, nullptr, 0, ERROR_INVALID_HANDLE},
        {reinterpret_cast<HDEVINFO>(uintptr_t{0x1234}), &data, SPDRP_DEVICEDESC, nullptr, 0, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(c.set, c.data, c.property, nullptr, c.buffer, c.size, nullptr))
            << c.property << " " << c.error;
        EXPECT_EQ(GetLastError(), c.error) << c.property;
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // A destroyed set is gone.
    SetLastError(0);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SetupApi, OtherClassesAndEnumeratorsAreEmpty) {
    const GUID net = {0x4d36e972, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    const struct {
        const GUID* guid;
        const char16_t* enumerator;
        DWORD flags;
        bool hasAdapter;
    } cases[] = {
        {&net, nullptr, DIGCF_PRESENT, false},
        {&GUID_DEVCLASS_DISPLAY, u"USB", DIGCF_PRESENT, false},
        {&GUID_DEVCLASS_DISPLAY, u"pci", DIGCF_PRESENT, true},
        {&GUID_DEVCLASS_DISPLAY, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, false},
        {nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES, true},
    };
    for (const auto& c : cases) {
        HDEVINFO set = SetupDiGetClassDevsW(c.guid, c.enumerator, nullptr, c.flags);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        SP_DEVINFO_DATA data = NewData();
        SetLastError(0);
        EXPECT_EQ(SetupDiEnumDeviceInfo(set, 0, &data), c.hasAdapter ? TRUE : FALSE);
        if (!c.hasAdapter) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
        }
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    }
    SetLastError(0);
    EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SetupApi, EnumerationNeedsTheRecordSize) {
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_DISPLAY, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA data = NewData();
    data.cbSize = 0;
    SetLastError(0);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

} // namespace
