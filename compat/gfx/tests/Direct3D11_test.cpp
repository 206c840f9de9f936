// DXGI lists the GPUs of machine.json with their desktops as outputs;
// Direct3D 11 devices keep textures in host memory that map and copy by
// region, and a hardware device on the maker's adapter brings the driver's
// extension into the process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/d3d11.h"
#include "machine/MachineRoot.h"

namespace {

// The second GPU carries two desktops side by side: 1280 + 1920 = 3200 is where the third display
// begins.
constexpr char kMachine[] = R"({"driver":{"version":"26.12.1","registryPath":"x"},
  "gpus":[{"name":"Other","vendorId":32902,"bus":0},{"name":"Valtor A","vendorId":7861,"deviceId":29775,"bus":3}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":1280,"height":720}},
              {"gpu":1,"position":{"x":1280},"current":{"width":1920,"height":1080}},
              {"gpu":1,"position":{"x":3200},"current":{"width":1920,"height":1080}}]})";

class Direct3D11 : public testing::Test {
protected:
    void SetUp() override {
        // The machine file has to be written before the factory is created, because the adapters
        // are expected to come from it.
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
        ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory_)), S_OK);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so the factory may still be null
        // here.
        if (factory_) factory_->Release();
    }
    // Hands the caller a reference to release. A failed enumeration only records a failure, so the
    // pointer can come back null.
    IDXGIAdapter* Adapter(UINT index) {
        IDXGIAdapter* adapter = nullptr;
        EXPECT_EQ(factory_->EnumAdapters(index, &adapter), S_OK);
        return adapter;
    }
    IDXGIFactory* factory_ = nullptr;
};

TEST_F(Direct3D11, AdaptersAreTheGpusWithTheirDesktopsAsOutputs) {
    IDXGIAdapter* none = nullptr;
    EXPECT_EQ(factory_->EnumAdapters(2, &none), DXGI_ERROR_NOT_FOUND);
    struct Case {
        UINT adapter;
        UINT vendor;
        // Display names count through the whole machine rather than per adapter, so the second
        // adapter begins at DISPLAY2.
        std::vector<std::u16string> outputs;
    } cases[] = {{0, 32902, {u"\\\\.\\DISPLAY1"}}, {1, 1002, {u"\\\\.\\DISPLAY2", u"\\\\.\\DISPLAY3"}}};
    for (const Case& c : cases) {
        IDXGIAdapter* adapter = Adapter(c.adapter);
        ASSERT_NE(adapter, nullptr);
        DXGI_ADAPTER_DESC desc{};
        ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
        EXPECT_EQ(desc.VendorId, c.vendor) << "the maker's GPUs report 1002";
        // The identifier is the adapter index plus one, so the first adapter has 1 and not zero.
        EXPECT_EQ(desc.AdapterLuid.LowPart, c.adapter + 1);
        // Runs one step past the expected outputs, so a surplus output fails too: for the second
        // adapter, 0 and 1 give displays and 2 must find nothing.
        for (UINT o = 0; o <= c.outputs.size(); ++o) {
            IDXGIOutput* output = nullptr;
            if (o == c.outputs.size()) {
                EXPECT_EQ(adapter->EnumOutputs(o, &output), DXGI_ERROR_NOT_FOUND);
                break;
            }
            ASSERT_EQ(adapter->EnumOutputs(o, &output), S_OK);
            DXGI_OUTPUT_DESC outputDesc{};
            ASSERT_EQ(output->GetDesc(&outputDesc), S_OK);
            EXPECT_EQ(std::u16string(outputDesc.DeviceName), c.outputs[o]);
            output->Release();
        }
        adapter->Release();
    }
}

TEST_F(Direct3D11, DevicesOnAdaptersOrInSoftware) {
    IDXGIAdapter* other = Adapter(0);
    IDXGIAdapter* makers = Adapter(1);
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    // This level is passed as the whole list, so there is no other level to settle for and
    // creation must fail.
    const D3D_FEATURE_LEVEL unknownLevel[] = {static_cast<D3D_FEATURE_LEVEL>(0x9300)};
    // The refused rows each break one rule. A given adapter requires the unknown driver type,
    // while a null adapter requires a definite one.
    struct Case {
        const char* name;
        IDXGIAdapter* adapter;
        D3D_DRIVER_TYPE type;
        const D3D_FEATURE_LEVEL* levels;
        UINT count;
        UINT sdk;
        HRESULT result;
    } cases[] = {
        {"adapter", other, D3D_DRIVER_TYPE_UNKNOWN, levels, 1, D3D11_SDK_VERSION, S_OK},
        {"software", nullptr, D3D_DRIVER_TYPE_SOFTWARE, nullptr, 0, D3D11_SDK_VERSION, S_OK},
        {"adapter with a driver type", other, D3D_DRIVER_TYPE_HARDWARE, levels, 1, D3D11_SDK_VERSION, E_INVALIDARG},
        {"no adapter for unknown", nullptr, D3D_DRIVER_TYPE_UNKNOWN, levels, 1, D3D11_SDK_VERSION, E_INVALIDARG},
        {"no level it has", other, D3D_DRIVER_TYPE_UNKNOWN, unknownLevel, 1, D3D11_SDK_VERSION, E_INVALIDARG},
        {"another SDK", other, D3D_DRIVER_TYPE_UNKNOWN, levels, 1, 6, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        ID3D11Device* device = nullptr;
        D3D_FEATURE_LEVEL level{};
        EXPECT_EQ(D3D11CreateDevice(c.adapter, c.type, nullptr, 0, c.levels, c.count, c.sdk, &device, &level, nullptr),
                  c.result)
            << c.name;
        // The refused rows are expected to leave the pointer null, so only the created devices are
        // examined and released.
        if (device) {
            // With a list, the first level in it is granted; with none, the device reports 11_1.
            EXPECT_EQ(level, c.levels ? c.levels[0] : D3D_FEATURE_LEVEL_11_1) << c.name;
            // Zero shows that the test held the last reference.
            EXPECT_EQ(device->Release(), 0u) << c.name;
        }
    }
    // This has to come before the next creation: the loop made devices on the other adapter and in
    // software, and neither may load the extension.
    EXPECT_EQ(GetModuleHandleW(u"vkqdxx64.dll"), nullptr) << "no device on the maker's adapter yet";
    ID3D11Device* device = nullptr;
    ASSERT_EQ(D3D11CreateDevice(makers, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 1, D3D11_SDK_VERSION, &device,
                                nullptr, nullptr),
              S_OK);
    EXPECT_NE(GetModuleHandleW(u"vkqdxx64.dll"), nullptr) << "the driver's extension came with the device";
    // The index leads back from the device to the second GPU in the machine file.
    EXPECT_EQ(gfx::DeviceAdapterIndex(device), 1);
    device->Release();
    other->Release();
    makers->Release();
}

TEST_F(Direct3D11, TexturesMapAndCopyByRegion) {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_SOFTWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, &context),
              S_OK);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 8;
    desc.Height = 4;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    // Both access flags are set because the tests map textures of this description for writing as
    // well as for reading.
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE | D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* source = nullptr;
    ID3D11Texture2D* target = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &source), S_OK);
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &target), S_OK);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(source, 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
    // Eight pixels of four bytes make 32; the offsets below use that number directly.
    EXPECT_EQ(mapped.RowPitch, 32u);
    // Fills all four bytes of a pixel with its index, y * 8 + x, so any byte tells where the pixel
    // came from: (2, 1) holds 10.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
            std::memset(static_cast<uint8_t*>(mapped.pData) + y * 32 + x * 4, int(y * 8 + x), 4);
    context->Unmap(source, 0);
    // Left, top, front, then right, bottom, back, with the far sides exclusive: columns 2 to 4 of
    // rows 1 and 2.
    const D3D11_BOX box{2, 1, 0, 5, 3, 1};
    context->CopySubresourceRegion(target, 0, 6, 2, 0, source, 0, &box); // clipped at the right edge
    ASSERT_EQ(context->Map(target, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const uint8_t* t = static_cast<const uint8_t*>(mapped.pData);
    // The box's first pixel, (2, 1), lands on (6, 2) with the value 10. Its neighbour one right
    // and one down, (3, 2), lands on (7, 3) with 19. The third column would fall on column 8,
    // which does not exist.
    EXPECT_EQ(t[2 * 32 + 6 * 4], 1 * 8 + 2);
    EXPECT_EQ(t[3 * 32 + 7 * 4], 2 * 8 + 3);
    // The target was created without initial data, so zero here also relies on new textures
    // starting out cleared.
    EXPECT_EQ(t[2 * 32 + 5 * 4], 0) << "outside the destination";
    context->Unmap(target, 0);

    struct Refused {
        const char* name;
        void (*change)(D3D11_TEXTURE2D_DESC&);
    } refused[] = {
        {"no size", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 0; }},
        {"unknown format", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_UNKNOWN; }},
        {"odd NV12", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_NV12, d.Width = 7; }},
        {"bound staging", [](D3D11_TEXTURE2D_DESC& d) { d.BindFlags = D3D11_BIND_RENDER_TARGET; }},
        {"too large", [](D3D11_TEXTURE2D_DESC& d) { d.Height = 16385; }},
    };
    for (const Refused& r : refused) {
        // Each case begins again from the description that worked above, so its one change is the
        // reason for the refusal. NV12 shares chroma between pairs of pixels, which rules out a
        // width of 7, and a height of 16385 is one over the Direct3D 11 limit of 16384.
        D3D11_TEXTURE2D_DESC bad = desc;
        r.change(bad);
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&bad, nullptr, &texture), E_INVALIDARG) << r.name;
        EXPECT_EQ(texture, nullptr) << r.name;
    }
    D3D11_TEXTURE2D_DESC writeOnly = desc;
    writeOnly.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&writeOnly, nullptr, &texture), S_OK);
    // Reading needs the read flag from creation; staging usage alone does not grant it.
    EXPECT_EQ(context->Map(texture, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);

    // NV12: luma rows, then half as many chroma rows; a copy moves both.
    D3D11_TEXTURE2D_DESC nv12 = desc;
    nv12.Format = DXGI_FORMAT_NV12;
    // Four luma rows and two chroma rows of eight bytes, 48 in all, with the chroma starting at
    // byte 32.
    std::vector<uint8_t> bytes(8 * 6);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    const D3D11_SUBRESOURCE_DATA initial{bytes.data(), 8, 0};
    ID3D11Texture2D* nv12Source = nullptr;
    ID3D11Texture2D* nv12Target = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&nv12, &initial, &nv12Source), S_OK);
    ASSERT_EQ(device->CreateTexture2D(&nv12, nullptr, &nv12Target), S_OK);
    // A null box means the whole texture, so the chroma has to travel along with the luma.
    context->CopySubresourceRegion(nv12Target, 0, 0, 0, 0, nv12Source, 0, nullptr);
    ASSERT_EQ(context->Map(nv12Target, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Comparing one block of 48 bytes expects the mapped rows to be eight bytes apart, with no
    // padding.
    EXPECT_EQ(std::memcmp(mapped.pData, bytes.data(), bytes.size()), 0);
    context->Unmap(nv12Target, 0);

    for (IUnknown* object :
         {static_cast<IUnknown*>(source), static_cast<IUnknown*>(target), static_cast<IUnknown*>(texture),
          static_cast<IUnknown*>(nv12Source), static_cast<IUnknown*>(nv12Target), static_cast<IUnknown*>(context)})
        object->Release();
    // Checked after the textures and the context are gone, so a reference that one of them failed
    // to give back would show here.
    EXPECT_EQ(device->Release(), 0u);
}

} // namespace
