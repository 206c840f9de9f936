// The Direct3D 9Ex device is made on the adapter whose GDI name is the
// desktop's, in any letter case, as a multithreaded windowed device.
#include "devices/DeviceDX9.h"

#include <gtest/gtest.h>

#include "machine/MachineRoot.h"

namespace {

// Two GPUs, the second driving two desktops: adapters \\.\DISPLAY1 to 3.
constexpr char kMachine[] = R"({"driver":{"version":"26.12.1","registryPath":"x"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"deviceId":29775,"bus":3},
          {"name":"Valtor B","vendorId":7861,"deviceId":29776,"bus":4}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":320,"height":180}},
              {"gpu":1,"position":{"x":320},"current":{"width":640,"height":360}},
              {"gpu":1,"position":{"x":960},"current":{"width":640,"height":360}}]})";

TEST(DeviceDX9, MadeOnTheAdapterOfTheDesktopsName) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
    struct Case {
        const char16_t* name;
        int32_t result;
        uint32_t adapter;
    } cases[] = {{u"\\\\.\\DISPLAY1", 0, 0},
                 {u"\\\\.\\display3", 0, 2},
                 {u"\\\\.\\DISPLAY2", 0, 1},
                 {u"\\\\.\\DISPLAY4", 1, 0},
                 {u"", 1, 0}};
    for (const Case& c : cases) {
        DeviceDX9 device;
        EXPECT_EQ(device.GetDevice(), nullptr);
        ASSERT_EQ(device.Init(c.name), c.result) << static_cast<int>(c.adapter);
        IDirect3DDevice9* d3d = device.GetDevice();
        if (c.result != 0) {
            EXPECT_EQ(d3d, nullptr);
            continue;
        }
        ASSERT_NE(d3d, nullptr);
        EXPECT_EQ(device.GetAdapter(), c.adapter);
        D3DDEVICE_CREATION_PARAMETERS parameters{};
        ASSERT_EQ(d3d->GetCreationParameters(&parameters), S_OK);
        EXPECT_EQ(parameters.AdapterOrdinal, c.adapter);
        EXPECT_EQ(parameters.DeviceType, D3DDEVTYPE_HAL);
        EXPECT_EQ(parameters.BehaviorFlags, 0x846u) << "hardware vertex processing, multithreaded";
        EXPECT_EQ(parameters.hFocusWindow, GetDesktopWindow());
        // The caller's reference and the device's own.
        EXPECT_EQ(d3d->Release(), 1u);
    }
}

} // namespace
