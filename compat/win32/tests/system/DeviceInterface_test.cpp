#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MachineJsonFixture.h"
#include "win32/system.h"

namespace {

using DeviceInterfaces = systemtest::MachineJsonTest;

const char* kCatalogue = R"({"gpus": [{"vendorId": 7861}], "kmt": {"adapters": [
  {"path": "\\\\?\\PCI#VEN_1EB5&DEV_73BF#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}"},
  {"path": "\\\\?\\ROOT#basicrender#0000#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}"},
  {"gpus": [{"vendorId": 4098, "deviceId": 26591}]}
]}})";

SP_DEVICE_INTERFACE_DATA NewInterface() {
    SP_DEVICE_INTERFACE_DATA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    return data;
}

// Every interface path of the set, read as a caller of the platform does:
// into a fixed buffer of the detail record.
std::vector<std::u16string> Paths(HDEVINFO set) {
    std::vector<std::u16string> paths;
    SP_DEVICE_INTERFACE_DATA data = NewInterface();
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DISPLAY_DEVICE_ARRIVAL, i, &data); ++i) {
        alignas(8) uint8_t buffer[268] = {};
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer);
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, sizeof buffer, nullptr, nullptr)) << i;
        paths.emplace_back(reinterpret_cast<const char16_t*>(buffer + 4));
        EXPECT_EQ(data.Flags, SPINT_ACTIVE);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    return paths;
}

TEST_F(DeviceInterfaces, DisplayAdapterInterfacesListTheSimulatedDriversAdapters) {
    Write(kCatalogue);
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DISPLAY_DEVICE_ARRIVAL, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_PROFILE | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    const std::vector<std::u16string> expected = {
        u"\\\\?\\PCI#VEN_1EB5&DEV_73BF#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}",
        u"\\\\?\\ROOT#basicrender#0000#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}",
        u"\\\\?\\PCI#VEN_1002&DEV_67DF#2#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}",
    };
    EXPECT_EQ(Paths(set), expected);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(DeviceInterfaces, SetsThatListNothing) {
    Write(kCatalogue);
    const GUID other = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    struct Case {
        const char* name;
        const GUID* guid;
        const char* enumerator;
    } cases[] = {
        {"another interface class", &other, nullptr},
        {"another enumerator", &GUID_DISPLAY_DEVICE_ARRIVAL, "USB"},
    };
    for (const Case& c : cases) {
        HDEVINFO set = SetupDiGetClassDevsA(c.guid, c.enumerator, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        ASSERT_NE(set, INVALID_HANDLE_VALUE) << c.name;
        EXPECT_TRUE(Paths(set).empty()) << c.name;
        SetupDiDestroyDeviceInfoList(set);
    }
    // A device set of the display class holds no interfaces.
    HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_DISPLAY, nullptr, nullptr, DIGCF_PRESENT);
    EXPECT_TRUE(Paths(devices).empty());
    SetupDiDestroyDeviceInfoList(devices);
    // PCI is where the adapters are.
    HDEVINFO pci = SetupDiGetClassDevsW(&GUID_DISPLAY_DEVICE_ARRIVAL, u"pci", nullptr, DIGCF_DEVICEINTERFACE);
    EXPECT_EQ(Paths(pci).size(), 3u);
    SetupDiDestroyDeviceInfoList(pci);
}

TEST_F(DeviceInterfaces, DetailSizesAndRefusals) {
    Write(kCatalogue);
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DISPLAY_DEVICE_ARRIVAL, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data = NewInterface();
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DISPLAY_DEVICE_ARRIVAL, 0, &data));
    const std::u16string first = u"\\\\?\\PCI#VEN_1EB5&DEV_73BF#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
    const DWORD needed = static_cast<DWORD>(sizeof(DWORD) + (first.size() + 1) * sizeof(WCHAR));

    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, needed);

    std::vector<uint8_t> buffer(needed + 8, 0xCC);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // One byte short: nothing is written past what the caller offered.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buffer[needed - 2], 0xCC);
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data() + 4)), first);
    EXPECT_EQ(buffer[needed], 0xCC);

    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    SP_DEVICE_INTERFACE_DATA stale = data;
    stale.Reserved = 9;
    SP_DEVICE_INTERFACE_DATA wrongSize = data;
    wrongSize.cbSize = 4;
    const auto bad = reinterpret_cast<HDEVINFO>(0x1234);
    struct Refusal {
        const char* name;
        std::function<BOOL()> call;
        DWORD error;
    } refusals[] = {
        {"bad set", [&] { return SetupDiGetDeviceInterfaceDetailW(bad, &data, nullptr, 0, nullptr, nullptr); },
         ERROR_INVALID_HANDLE},
        {"record of no interface",
         [&] { return SetupDiGetDeviceInterfaceDetailW(set, &stale, nullptr, 0, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"record of a wrong size",
         [&] { return SetupDiGetDeviceInterfaceDetailW(set, &wrongSize, nullptr, 0, nullptr, nullptr); },
         ERROR_INVALID_USER_BUFFER},
        {"detail of a wrong size",
         [&] {
             detail->cbSize = 4;
             return SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr);
         },
         ERROR_INVALID_USER_BUFFER},
        {"no buffer with a size",
         [&] { return SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 8, nullptr, nullptr); },
         ERROR_INVALID_USER_BUFFER},
        {"device record", [&] { return SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, nullptr, &device); },
         ERROR_NOT_SUPPORTED},
        {"enumeration of a bad set",
         [&] { return SetupDiEnumDeviceInterfaces(bad, nullptr, &GUID_DISPLAY_DEVICE_ARRIVAL, 0, &data); },
         ERROR_INVALID_HANDLE},
        {"enumeration without a class", [&] { return SetupDiEnumDeviceInterfaces(set, nullptr, nullptr, 0, &data); },
         ERROR_INVALID_PARAMETER},
        {"enumeration into a wrong size",
         [&] { return SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DISPLAY_DEVICE_ARRIVAL, 0, &wrongSize); },
         ERROR_INVALID_USER_BUFFER},
        {"enumeration of a device's interfaces",
         [&] { return SetupDiEnumDeviceInterfaces(set, &device, &GUID_DISPLAY_DEVICE_ARRIVAL, 0, &data); },
         ERROR_NOT_SUPPORTED},
    };
    for (const Refusal& r : refusals) {
        SetLastError(0);
        EXPECT_FALSE(r.call()) << r.name;
        EXPECT_EQ(GetLastError(), r.error) << r.name;
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_DEVICEINTERFACE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
