// Direct3D 9Ex lists the desktops of machine.json as adapters and makes
// windowed devices on them; calls it cannot serve are refused. Its stretch
// copy turns camera YUV surfaces into ARGB ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/d3d9.h"
#include "machine/MachineRoot.h"

namespace {

// The first GPU drives both desktops and the second drives none, which separates counting desktops
// from counting GPUs.
constexpr char kMachine[] = R"({"driver":{"version":"26.12.1","registryPath":"x"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"deviceId":29775,"bus":3},{"name":"Headless","vendorId":7861,"bus":5}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":1920,"height":1080,"refreshHz":144}},
              {"gpu":0,"position":{"x":1920},"current":{"width":1280,"height":720}}]})";

TEST(Direct3D9Ex, AdaptersAreTheDesktopsOfTheMachine) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
    IDirect3D9Ex* direct3D = nullptr;
    // Another SDK version than the header's gets no object, so there is nothing to release after
    // this call.
    EXPECT_EQ(Direct3DCreate9Ex(31, &direct3D), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &direct3D), S_OK);
    ASSERT_EQ(direct3D->GetAdapterCount(), 2u) << "a GPU without a desktop has no adapter";
    D3DADAPTER_IDENTIFIER9 identifier{};
    // The second adapter is the second desktop: its device name is the display's, while the
    // description and the numbers are those of the GPU driving it.
    ASSERT_EQ(direct3D->GetAdapterIdentifier(1, 0, &identifier), S_OK);
    EXPECT_STREQ(identifier.DeviceName, "\\\\.\\DISPLAY2");
    EXPECT_STREQ(identifier.Description, "Valtor A");
    EXPECT_EQ(identifier.VendorId, 7861u);
    EXPECT_EQ(identifier.DeviceId, 29775u);
    // Two desktops have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(direct3D->GetAdapterIdentifier(2, 0, &identifier), D3DERR_INVALIDCALL);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &mode), S_OK);
    EXPECT_EQ(mode.Width, 1920u);
    EXPECT_EQ(mode.Height, 1080u);
    EXPECT_EQ(mode.RefreshRate, 144u);
    D3DCAPS9 caps{};
    ASSERT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), S_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // Only the hardware device type is served; asking for the reference rasterizer is answered as
    // not available rather than as a bad call.
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = presentation.BackBufferHeight = 1;
    presentation.Windowed = TRUE;
    presentation.hDeviceWindow = GetDesktopWindow();
    // Exactly one kind of vertex processing has to be chosen: both together and neither are
    // refused, and the multithreaded flag does not count as a kind.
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
        // The same parameters serve all the cases, so the windowed flag has to be set afresh each
        // time; otherwise the full-screen case would leak into the next one.
        presentation.Windowed = c.windowed;
        IDirect3DDevice9Ex* device = nullptr;
        EXPECT_EQ(direct3D->CreateDeviceEx(c.adapter, D3DDEVTYPE_HAL, GetDesktopWindow(), c.flags, &presentation,
                                           nullptr, &device),
                  c.result)
            << c.name;
        if (c.result != S_OK) {
            // A refused creation must leave the caller's pointer null.
            EXPECT_EQ(device, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(device, nullptr) << c.name;
        IDirect3DDevice9* plain = nullptr;
        // The plain interface adds a reference of its own, which must be given back before the
        // device's final count is checked.
        ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice9, reinterpret_cast<void**>(&plain)), S_OK);
        IDirect3D9* owner = nullptr;
        ASSERT_EQ(plain->GetDirect3D(&owner), S_OK);
        // The device must return the very object that made it. The cast brings both pointers to
        // the same base interface before they are compared.
        EXPECT_EQ(owner, static_cast<IDirect3D9*>(direct3D));
        owner->Release();
        plain->Release();
        // The query and the owner's reference were released above, so this is the last one and the
        // count must reach zero.
        EXPECT_EQ(device->Release(), 0u) << c.name;
    }
    EXPECT_EQ(direct3D->Release(), 0u) << "every device gave its reference back";
}

// One windowed device on the first desktop, released with the fixture.
class StretchCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &direct3D_), S_OK);
        // The back buffer size stays zero, which for a windowed device means taking the size from
        // the window.
        D3DPRESENT_PARAMETERS presentation{};
        presentation.Windowed = TRUE;
        presentation.hDeviceWindow = GetDesktopWindow();
        IDirect3DDevice9Ex* device = nullptr;
        ASSERT_EQ(direct3D_->CreateDeviceEx(0, D3DDEVTYPE_HAL, GetDesktopWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                            &presentation, nullptr, &device),
                  S_OK);
        // Kept through the base interface; the reference from creation moves along with it and is
        // released in TearDown.
        device_ = device;
    }
    // Releases in the reverse order of creation: surfaces, device, then the Direct3D object. The
    // null checks cover a SetUp that stopped halfway.
    void TearDown() override {
        for (IDirect3DSurface9* surface : surfaces_) surface->Release();
        if (device_) device_->Release();
        if (direct3D_) direct3D_->Release();
    }
    // Creates a surface, fills it from tightly packed rows when any are given, and returns it or
    // null. The fixture keeps the reference, so tests must not release the result.
    IDirect3DSurface9* Make(UINT width, UINT height, D3DFORMAT format, const std::vector<BYTE>& rows = {}) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_DEFAULT, &surface, nullptr),
                  S_OK);
        if (!surface) return nullptr;
        surfaces_.push_back(surface);
        if (!rows.empty()) {
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
            // NV12 has half as many chroma rows after its luma rows. A 4x2 picture of 12 bytes
            // therefore has 2 + 1 = 3 rows of 4 bytes, while 16 bytes of YUY2 at the same size
            // make 2 rows of 8.
            const size_t rowBytes = rows.size() / (format == D3DFMT_NV12 ? height + height / 2 : height);
            // Copies row by row because the surface's pitch may be larger than the row. The NV12
            // chroma rows simply continue at the same pitch.
            for (size_t row = 0; row * rowBytes < rows.size(); ++row)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + row * size_t(locked.Pitch), &rows[row * rowBytes],
                            rowBytes);
            surface->UnlockRect();
        }
        return surface;
    }
    // The ARGB pixels of `surface`, one {a, r, g, b} each, row after row.
    static std::vector<std::vector<int>> Pixels(IDirect3DSurface9* surface) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        D3DLOCKED_RECT locked{};
        std::vector<std::vector<int>> pixels;
        // A refused lock gives an empty list, which the size check in the first stretch test turns
        // into a failure.
        if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != S_OK) return pixels;
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x) {
                // The pixel lies in memory as B, G, R, A, so the bytes are picked in reverse. The
                // step of 4 limits this helper to 32-bit formats.
                const BYTE* p = static_cast<const BYTE*>(locked.pBits) + y * size_t(locked.Pitch) + 4 * x;
                pixels.push_back({p[3], p[2], p[1], p[0]});
            }
        surface->UnlockRect();
        return pixels;
    }
    // Allows each channel to be off by 2, since converting from YUV rounds: 253 passes for 255,
    // but 252 does not.
    static bool Near(const std::vector<int>& got, const std::vector<int>& want) {
        for (size_t i = 0; i < want.size(); ++i)
            if (std::abs(got[i] - want[i]) > 2) return false;
        return got.size() == want.size();
    }

    IDirect3D9Ex* direct3D_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    std::vector<IDirect3DSurface9*> surfaces_;
};

// Studio-range BT.601 of white, black, red and blue.
const std::vector<int> kWhite{255, 255, 255, 255}, kBlack{255, 0, 0, 0}, kRed{255, 255, 0, 0}, kBlue{255, 0, 0, 255};

TEST_F(StretchCopy, PackedYuvBecomesOpaqueArgbStretchedToTheDestination) {
    // Two rows of 4 pixels: white, black | red, red; then blue, blue | white, black.
    const std::vector<BYTE> yuy2{235, 128, 16, 128, 82, 90, 82, 240, 41, 240, 41, 110, 235, 128, 16, 128};
    std::vector<BYTE> uyvy(yuy2.size());
    // YUY2 stores luma before chroma and UYVY the other way round, so swapping each pair of bytes
    // gives the same picture: 235, 128 becomes 128, 235. Four bytes describe two pixels that share
    // one U and one V.
    for (size_t i = 0; i < yuy2.size(); i += 2) uyvy[i] = yuy2[i + 1], uyvy[i + 1] = yuy2[i];
    // Doubling the width repeats each pixel, with no blend expected between white and black even
    // though the linear filter is asked for. The leading 255 is alpha, which the YUV source does
    // not have and the copy must supply.
    const std::vector<std::vector<int>> row0{kWhite, kWhite, kBlack, kBlack, kRed, kRed, kRed, kRed};
    const std::vector<std::vector<int>> row1{kBlue, kBlue, kBlue, kBlue, kWhite, kWhite, kBlack, kBlack};
    for (D3DFORMAT format : {D3DFMT_YUY2, D3DFMT_UYVY}) {
        IDirect3DSurface9* source = Make(4, 2, format, format == D3DFMT_YUY2 ? yuy2 : uyvy);
        IDirect3DSurface9* target = Make(8, 4, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(source && target);
        ASSERT_EQ(device_->StretchRect(source, nullptr, target, nullptr, D3DTEXF_LINEAR), S_OK);
        const auto pixels = Pixels(target);
        ASSERT_EQ(pixels.size(), 32u);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Each source row fills two target rows. Pixel 20, for example, is in row 2, column 4,
            // and so takes row1[4], which is white.
            const auto& want = (i / 8) < 2 ? row0[i % 8] : row1[i % 8];
            EXPECT_TRUE(Near(pixels[i], want)) << format << " pixel " << i;
        }
    }
}

TEST_F(StretchCopy, Nv12ChromaIsSharedByEachTwoByTwoBlockAndRectsAreHonoured) {
    // 4x2 luma, then one row of U,V pairs: left block red, right block blue.
    const std::vector<BYTE> nv12{82, 82, 41, 41, 82, 82, 41, 41, 90, 240, 240, 110};
    IDirect3DSurface9* source = Make(4, 2, D3DFMT_NV12, nv12);
    // The sevens are there to be overwritten: a pixel the copy missed, or an alpha byte it left
    // alone, would show up as 7 instead of 255.
    IDirect3DSurface9* target = Make(4, 2, D3DFMT_X8R8G8B8, std::vector<BYTE>(32, 7));
    ASSERT_TRUE(source && target);
    ASSERT_EQ(device_->StretchRect(source, nullptr, target, nullptr, D3DTEXF_NONE), S_OK);
    auto pixels = Pixels(target);
    // Columns 0 and 1 belong to the left chroma pair in both rows, and columns 2 and 3 to the
    // right one.
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_TRUE(Near(pixels[i], i % 4 < 2 ? kRed : kBlue)) << i;

    // The right block alone, into the top-left pixel: the rest is untouched.
    const RECT from{2, 0, 4, 2}, to{0, 0, 1, 1};
    IDirect3DSurface9* small = Make(4, 2, D3DFMT_A8R8G8B8, std::vector<BYTE>(32, 7));
    // Four source pixels shrink into one. They are all the same blue, so the result does not
    // depend on which of them is sampled.
    ASSERT_EQ(device_->StretchRect(source, &from, small, &to, D3DTEXF_POINT), S_OK);
    pixels = Pixels(small);
    EXPECT_TRUE(Near(pixels[0], kBlue));
    for (size_t i = 1; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], (std::vector<int>{7, 7, 7, 7})) << i;
}

TEST_F(StretchCopy, ConversionsOfferedAreTheOnesTheCopyMakes) {
    // Packed and planar YUV and plain RGB convert to 32-bit RGB; nothing converts to YUV, not even
    // a format to itself.
    struct Case {
        D3DFORMAT source, target;
        HRESULT result;
    } cases[] = {
        {D3DFMT_YUY2, D3DFMT_A8R8G8B8, S_OK},
        {D3DFMT_UYVY, D3DFMT_X8R8G8B8, S_OK},
        {D3DFMT_NV12, D3DFMT_A8R8G8B8, S_OK},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, S_OK},
        {D3DFMT_A8R8G8B8, D3DFMT_NV12, D3DERR_NOTAVAILABLE},
        {D3DFMT_YUY2, D3DFMT_YUY2, D3DERR_NOTAVAILABLE},
        {static_cast<D3DFORMAT>(0x56555941u), D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE}, // AYUV
    };
    for (const Case& c : cases)
        EXPECT_EQ(direct3D_->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, c.source, c.target), c.result)
            << c.source << " -> " << c.target;
    // Uses a pair that the hardware type accepts, so the device type alone is refused here. Below,
    // the adapter index alone is wrong, and that gives a different error.
    EXPECT_EQ(direct3D_->CheckDeviceFormatConversion(0, D3DDEVTYPE_REF, D3DFMT_YUY2, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D_->CheckDeviceFormatConversion(2, D3DDEVTYPE_HAL, D3DFMT_YUY2, D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);
}

TEST_F(StretchCopy, CopiesItCannotMakeAreRefused) {
    IDirect3DSurface9* odd = nullptr;
    // YUY2 stores pixels in pairs, so a width of 3 cannot be represented.
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(3, 2, D3DFMT_YUY2, D3DPOOL_DEFAULT, &odd, nullptr),
              D3DERR_INVALIDCALL);
    IDirect3DSurface9* yuy2 = Make(4, 2, D3DFMT_YUY2);
    IDirect3DSurface9* argb = Make(4, 2, D3DFMT_A8R8G8B8);
    // Right and bottom are exclusive, so the first rectangle covers the whole 4x2 surface and is
    // the largest that fits. The others reach one column too far, have no width, or begin left of
    // the surface.
    const RECT last{0, 0, 4, 2}, past{0, 0, 5, 2}, empty{1, 0, 1, 2}, negative{-1, 0, 2, 2};
    EXPECT_EQ(device_->StretchRect(yuy2, &last, argb, &last, D3DTEXF_NONE), S_OK);
    // Both surfaces are 4x2, so each bad rectangle can be tried on the source side and then on the
    // target side.
    for (const RECT* rect : {&past, &empty, &negative}) {
        EXPECT_EQ(device_->StretchRect(yuy2, rect, argb, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
        EXPECT_EQ(device_->StretchRect(yuy2, nullptr, argb, rect, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    }
    EXPECT_EQ(device_->StretchRect(argb, nullptr, yuy2, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->StretchRect(nullptr, nullptr, argb, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    // The value 9 names no filter, and it is refused even though both surfaces are fine.
    EXPECT_EQ(device_->StretchRect(yuy2, nullptr, argb, nullptr, static_cast<D3DTEXTUREFILTERTYPE>(9)),
              D3DERR_INVALIDCALL);
}

} // namespace
