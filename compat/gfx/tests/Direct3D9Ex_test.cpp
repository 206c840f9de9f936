// Direct3D 9Ex lists the desktops of machine.json as adapters and makes
// windowed devices on them; calls it cannot serve are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/d3d9.h"
#include "machine/MachineRoot.h"

namespace {

constexpr char kMachine[] = R"({"driver":{"version":"26.12.1","registryPath":"x"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"deviceId":29775,"bus":3},{"name":"Headless","vendorId":7861,"bus":5}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":1920,"height":1080,"refreshHz":144}},
              {"gpu":0,"position":{"x":1920},"current":{"width":1280,"height":720}}]})";

TEST(Direct3D9Ex, AdaptersAreTheDesktopsOfTheMachine) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
    IDirect3D9Ex* direct3D = nullptr;
    EXPECT_EQ(Direct3DCreate9Ex(31, &direct3D), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &direct3D), S_OK);
    ASSERT_EQ(direct3D->GetAdapterCount(), 2u) << "a GPU without a desktop has no adapter";
    D3DADAPTER_IDENTIFIER9 identifier{};
    ASSERT_EQ(direct3D->GetAdapterIdentifier(1, 0, &identifier), S_OK);
    EXPECT_STREQ(identifier.DeviceName, "\\\\.\\DISPLAY2");
    EXPECT_STREQ(identifier.Description, "Valtor A");
    EXPECT_EQ(identifier.VendorId, 7861u);
    EXPECT_EQ(identifier.DeviceId, 29775u);
    EXPECT_EQ(direct3D->GetAdapterIdentifier(2, 0, &identifier), D3DERR_INVALIDCALL);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &mode), S_OK);
    EXPECT_EQ(mode.Width, 1920u);
    EXPECT_EQ(mode.Height, 1080u);
    EXPECT_EQ(mode.RefreshRate, 144u);
    D3DCAPS9 caps{};
    ASSERT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), S_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = presentation.BackBufferHeight = 1;
    presentation.Windowed = TRUE;
    presentation.hDeviceWindow = GetDesktopWindow();
    struct Case {
        const char* name;
        UINT adapter;
        DWORD flags;
        BOOL windowed;
        HRESULT result;
    } cases[] = {
        {"hardware vertex processing", 1, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, TRUE, S_OK},
        {"software vertex processing", 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING, TRUE, S_OK},
        {"both kinds", 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING, TRUE,
         D3DERR_INVALIDCALL},
        {"no kind", 0, D3DCREATE_MULTITHREADED, TRUE, D3DERR_INVALIDCALL},
        {"full screen", 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, FALSE, D3DERR_INVALIDCALL},
        {"no such adapter", 2, D3DCREATE_HARDWARE_VERTEXPROCESSING, TRUE, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        presentation.Windowed = c.windowed;
        IDirect3DDevice9Ex* device = nullptr;
        EXPECT_EQ(direct3D->CreateDeviceEx(c.adapter, D3DDEVTYPE_HAL, GetDesktopWindow(), c.flags, &presentation,
                                           nullptr, &device),
                  c.result)
            << c.name;
        if (c.result != S_OK) {
            EXPECT_EQ(device, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(device, nullptr) << c.name;
        IDirect3DDevice9* plain = nullptr;
        ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice9, reinterpret_cast<void**>(&plain)), S_OK);
        IDirect3D9* owner = nullptr;
        ASSERT_EQ(plain->GetDirect3D(&owner), S_OK);
        EXPECT_EQ(owner, static_cast<IDirect3D9*>(direct3D));
        owner->Release();
        plain->Release();
        EXPECT_EQ(device->Release(), 0u) << c.name;
    }
    EXPECT_EQ(direct3D->Release(), 0u) << "every device gave its reference back";
}

} // namespace
