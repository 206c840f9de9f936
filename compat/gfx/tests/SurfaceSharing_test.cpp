// Direct3D 9Ex off-screen surfaces, and Direct3D textures and surfaces
// shared with the maker's OpenCL platform: kernels read and write the very
// bytes the CPU then sees through Map and LockRect.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/OpenCLPlatform.h"
#include "gfx/d3d11.h"
#include "gfx/d3d9.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr UINT kWidth = 8;
constexpr UINT kHeight = 4;
constexpr size_t kPackedBytes = kWidth * (kHeight + kHeight / 2);

std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> bytes(kPackedBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 3);
    return bytes;
}

// What the kernel below makes of the pattern: luma + 1, U + 1, V + 2.
std::vector<uint8_t> Stepped() {
    std::vector<uint8_t> bytes = Pattern();
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(bytes[i] + (i < kWidth * kHeight ? 1 : i % 2 + 1));
    return bytes;
}

IDirect3DDevice9Ex* MakeDevice9() {
    IDirect3D9Ex* direct3D = nullptr;
    if (Direct3DCreate9Ex(D3D_SDK_VERSION, &direct3D) != S_OK) return nullptr;
    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = presentation.BackBufferHeight = 1;
    presentation.Windowed = TRUE;
    presentation.hDeviceWindow = GetDesktopWindow();
    IDirect3DDevice9Ex* device = nullptr;
    direct3D->CreateDeviceEx(0, D3DDEVTYPE_HAL, GetDesktopWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &presentation,
                             nullptr, &device);
    direct3D->Release();
    return device;
}

TEST(Direct3D9ExSurfaces, Nv12SurfacesAreSharedAndLockedWhole) {
    IDirect3DDevice9Ex* device = MakeDevice9();
    ASSERT_NE(device, nullptr);
    DWORD state = 1;
    EXPECT_EQ(device->GetRenderState(D3DRS_POINTSIZE, &state), S_OK);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(device->SetRenderState(D3DRS_POINTSIZE, 0x7FB02001), S_OK);
    EXPECT_EQ(device->GetRenderState(D3DRS_POINTSIZE, &state), S_OK);
    EXPECT_EQ(state, 0x7FB02001u);

    HANDLE shared = nullptr;
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_NV12, D3DPOOL_DEFAULT, &surface, &shared),
              S_OK);
    EXPECT_NE(shared, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.Format, D3DFMT_NV12);
    EXPECT_EQ(desc.Width, kWidth);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);

    const std::vector<uint8_t> pattern = Pattern();
    D3DLOCKED_RECT locked{};
    const RECT part{0, 0, 2, 2};
    EXPECT_EQ(surface->LockRect(&locked, &part, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    EXPECT_EQ(locked.Pitch, INT(kWidth));
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked already";
    std::memcpy(locked.pBits, pattern.data(), pattern.size());
    ASSERT_EQ(surface->UnlockRect(), S_OK);
    EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, pattern.data(), pattern.size()), 0);
    std::memset(locked.pBits, 0, pattern.size());
    surface->UnlockRect();
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, pattern.data(), pattern.size()), 0) << "a read-only lock writes nothing back";
    surface->UnlockRect();
    surface->Release();

    struct Refused {
        const char* name;
        UINT width;
        D3DFORMAT format;
        D3DPOOL pool;
        bool share;
        HANDLE given;
    } refused[] = {
        {"odd NV12", 7, D3DFMT_NV12, D3DPOOL_DEFAULT, false, nullptr},
        {"unknown format", 8, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, false, nullptr},
        {"managed pool", 8, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false, nullptr},
        {"shared outside the default pool", 8, D3DFMT_NV12, D3DPOOL_SYSTEMMEM, true, nullptr},
        {"a handle to open", 8, D3DFMT_NV12, D3DPOOL_DEFAULT, true, reinterpret_cast<HANDLE>(0x40)},
        {"too wide", 16385, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, false, nullptr},
    };
    for (const Refused& r : refused) {
        HANDLE handle = r.given;
        IDirect3DSurface9* made = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(r.width, 2, r.format, r.pool, &made, r.share ? &handle : nullptr),
                  D3DERR_INVALIDCALL)
            << r.name;
        EXPECT_EQ(made, nullptr) << r.name;
    }
    IDirect3DSurface9* widest = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(16384, 2, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &widest, nullptr),
              S_OK);
    if (widest) widest->Release();
    device->Release();
}

using CreateFromD3D11Fn = cl_mem(CL_API_CALL*)(cl_context, cl_mem_flags, ID3D11Texture2D*, UINT, cl_int*);
using PlaneFn = cl_mem(CL_API_CALL*)(cl_context, cl_mem, cl_uint, cl_int*);
using CreateFromDx9Fn = cl_mem(CL_API_CALL*)(cl_context, cl_mem_flags, cl_uint, void*, cl_uint, cl_int*);
using MoveFn = cl_int(CL_API_CALL*)(cl_command_queue, cl_uint, const cl_mem*, cl_uint, const cl_event*, cl_event*);

struct Dx9SurfaceInfo {
    IDirect3DSurface9* resource;
    HANDLE sharedHandle;
};

// "take" reads both planes into a buffer (the surface's bytes as the kernel
// sees them), "put" writes them back stepped: luma + 1, U + 1, V + 2.
constexpr char kStep[] = R"(
__kernel void take(__read_only image2d_t y, __read_only image2d_t uv, __global float* out) {
    int2 p = (int2)(get_global_id(0), get_global_id(1));
    int w = get_global_size(0);
    out[p.y * w + p.x] = read_imagef(y, p).x;
    if (p.x % 2 == 0 && p.y % 2 == 0) {
        float4 c = read_imagef(uv, p / 2);
        int at = get_global_size(0) * get_global_size(1) + (p.y / 2) * w + p.x;
        out[at] = c.x;
        out[at + 1] = c.y;
    }
}
__kernel void put(__write_only image2d_t y, __write_only image2d_t uv, __global const float* in) {
    int2 p = (int2)(get_global_id(0), get_global_id(1));
    int w = get_global_size(0);
    write_imagef(y, p, (float4)(in[p.y * w + p.x] + 1.0f / 255.0f, 0, 0, 1));
    if (p.x % 2 == 0 && p.y % 2 == 0) {
        int at = get_global_size(0) * get_global_size(1) + (p.y / 2) * w + p.x;
        write_imagef(uv, p / 2, (float4)(in[at] + 1.0f / 255.0f, in[at + 1] + 2.0f / 255.0f, 0, 1));
    }
})";

class SurfaceSharing : public testing::Test {
protected:
    void SetUp() override {
        static const bool registered = gfx::RegisterOpenCLPlatform(valtor::test::BinDir().string());
        ASSERT_TRUE(registered);
        cl_platform_id platform = nullptr;
        ASSERT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        ASSERT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device_, nullptr), CL_SUCCESS);
        context_ = clCreateContext(nullptr, 1, &device_, nullptr, nullptr, nullptr);
        ASSERT_NE(context_, nullptr);
        queue_ = clCreateCommandQueue(context_, device_, 0, nullptr);
        auto get = [platform](const char* name) { return clGetExtensionFunctionAddressForPlatform(platform, name); };
        fromD3D11_ = reinterpret_cast<CreateFromD3D11Fn>(get("clCreateFromD3D11Texture2DKHR"));
        plane_ = reinterpret_cast<PlaneFn>(get("clGetPlaneFromImageQvx"));
        fromDx9_ = reinterpret_cast<CreateFromDx9Fn>(get("clCreateFromDX9MediaSurfaceKHR"));
        acquireD3D11_ = reinterpret_cast<MoveFn>(get("clEnqueueAcquireD3D11ObjectsKHR"));
        releaseD3D11_ = reinterpret_cast<MoveFn>(get("clEnqueueReleaseD3D11ObjectsKHR"));
        acquireDx9_ = reinterpret_cast<MoveFn>(get("clEnqueueAcquireDX9MediaSurfacesKHR"));
        releaseDx9_ = reinterpret_cast<MoveFn>(get("clEnqueueReleaseDX9MediaSurfacesKHR"));
        ASSERT_TRUE(fromD3D11_ && plane_ && fromDx9_ && acquireD3D11_ && releaseD3D11_ && acquireDx9_ && releaseDx9_);
    }
    void TearDown() override {
        if (queue_) clReleaseCommandQueue(queue_);
        if (context_) clReleaseContext(context_);
    }

    // Runs the two kernels over the NV12 planes and waits for them.
    void Step(cl_mem y, cl_mem uv) {
        const char* source = kStep;
        cl_program program = clCreateProgramWithSource(context_, 1, &source, nullptr, nullptr);
        ASSERT_EQ(clBuildProgram(program, 1, &device_, "", nullptr, nullptr), CL_SUCCESS);
        cl_mem values = clCreateBuffer(context_, CL_MEM_READ_WRITE, kPackedBytes * sizeof(float), nullptr, nullptr);
        const size_t global[2] = {kWidth, kHeight};
        for (const char* name : {"take", "put"}) {
            cl_kernel kernel = clCreateKernel(program, name, nullptr);
            clSetKernelArg(kernel, 0, sizeof y, &y);
            clSetKernelArg(kernel, 1, sizeof uv, &uv);
            clSetKernelArg(kernel, 2, sizeof values, &values);
            EXPECT_EQ(clEnqueueNDRangeKernel(queue_, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr),
                      CL_SUCCESS);
            clFinish(queue_);
            clReleaseKernel(kernel);
        }
        clReleaseMemObject(values);
        clReleaseProgram(program);
    }

    cl_device_id device_ = nullptr;
    cl_context context_ = nullptr;
    cl_command_queue queue_ = nullptr;
    CreateFromD3D11Fn fromD3D11_ = nullptr;
    PlaneFn plane_ = nullptr;
    CreateFromDx9Fn fromDx9_ = nullptr;
    MoveFn acquireD3D11_ = nullptr;
    MoveFn releaseD3D11_ = nullptr;
    MoveFn acquireDx9_ = nullptr;
    MoveFn releaseDx9_ = nullptr;
};

TEST_F(SurfaceSharing, Direct3D11Nv12PlanesWorkInPlace) {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, &context),
              S_OK);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = kWidth;
    desc.Height = kHeight;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
    const std::vector<uint8_t> pattern = Pattern();
    const D3D11_SUBRESOURCE_DATA initial{pattern.data(), kWidth, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, &initial, &texture), S_OK);

    cl_int error = 0;
    EXPECT_EQ(fromD3D11_(context_, CL_MEM_READ_WRITE, texture, 1, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_VALUE) << "subresource 1";
    EXPECT_EQ(fromD3D11_(context_, CL_MEM_READ_WRITE, nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, -1007);
    cl_mem whole = fromD3D11_(context_, CL_MEM_READ_WRITE, texture, 0, &error);
    ASSERT_NE(whole, nullptr) << error;
    EXPECT_EQ(plane_(context_, whole, 2, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_VALUE) << "NV12 has two planes";
    cl_mem y = plane_(context_, whole, 0, &error);
    cl_mem uv = plane_(context_, whole, 1, &error);
    ASSERT_TRUE(y && uv);
    EXPECT_EQ(plane_(context_, y, 0, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_MEM_OBJECT) << "a plane has no planes";
    cl_image_format format{};
    size_t width = 0;
    clGetImageInfo(y, CL_IMAGE_FORMAT, sizeof format, &format, nullptr);
    EXPECT_EQ(format.image_channel_order, cl_channel_order(CL_R));
    EXPECT_EQ(format.image_channel_data_type, cl_channel_type(CL_UNORM_INT8));
    clGetImageInfo(uv, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
    EXPECT_EQ(width, kWidth / 2);

    ASSERT_EQ(acquireD3D11_(queue_, 1, &whole, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(acquireD3D11_(queue_, 1, &whole, 0, nullptr, nullptr), -1008);
    Step(y, uv);
    ASSERT_EQ(releaseD3D11_(queue_, 1, &whole, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(releaseD3D11_(queue_, 1, &whole, 0, nullptr, nullptr), -1009);

    // The CPU reads the texture through a staging copy, as the encoder does.
    D3D11_TEXTURE2D_DESC stagingDesc = desc;
    stagingDesc.BindFlags = 0;
    stagingDesc.MiscFlags = 0;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&stagingDesc, nullptr, &staging), S_OK);
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const std::vector<uint8_t> expected = Stepped();
    EXPECT_EQ(
        std::vector<uint8_t>(static_cast<uint8_t*>(mapped.pData), static_cast<uint8_t*>(mapped.pData) + kPackedBytes),
        expected);
    context->Unmap(staging, 0);

    // The images keep the texture alive after the caller lets it go.
    for (cl_mem image : {whole, y}) clReleaseMemObject(image);
    staging->Release();
    EXPECT_GE(texture->Release(), 1u) << "the chroma image still holds it";
    clReleaseMemObject(uv);
    context->Release();
    device->Release();
}

TEST_F(SurfaceSharing, Direct3D9ExNv12PlanesWorkInPlace) {
    IDirect3DDevice9Ex* device = MakeDevice9();
    ASSERT_NE(device, nullptr);
    HANDLE shared = nullptr;
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_NV12, D3DPOOL_DEFAULT, &surface, &shared),
              S_OK);
    const std::vector<uint8_t> pattern = Pattern();
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    std::memcpy(locked.pBits, pattern.data(), pattern.size());
    surface->UnlockRect();

    cl_int error = 0;
    Dx9SurfaceInfo info{surface, shared};
    Dx9SurfaceInfo otherHandle{surface, reinterpret_cast<HANDLE>(uintptr_t(shared) + 4)};
    EXPECT_EQ(fromDx9_(context_, CL_MEM_READ_WRITE, 0x2020, &info, 0, &error), nullptr);
    EXPECT_EQ(error, -1010) << "only the 9Ex adapter kind";
    EXPECT_EQ(fromDx9_(context_, CL_MEM_READ_WRITE, 0x2021, &otherHandle, 0, &error), nullptr);
    EXPECT_EQ(error, -1011) << "another surface's handle";
    EXPECT_EQ(fromDx9_(context_, CL_MEM_READ_WRITE, 0x2021, &info, 2, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_VALUE);
    EXPECT_EQ(fromDx9_(context_, CL_MEM_READ_WRITE | CL_MEM_READ_ONLY, 0x2021, &info, 0, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_VALUE) << "two kinds of access";
    cl_mem planes[2] = {fromDx9_(context_, CL_MEM_READ_WRITE, 0x2021, &info, 0, &error),
                        fromDx9_(context_, CL_MEM_READ_WRITE, 0x2021, &info, 1, &error)};
    ASSERT_TRUE(planes[0] && planes[1]) << error;
    EXPECT_EQ(acquireD3D11_(queue_, 2, planes, 0, nullptr, nullptr), CL_INVALID_MEM_OBJECT) << "not a D3D11 object";
    ASSERT_EQ(acquireDx9_(queue_, 2, planes, 0, nullptr, nullptr), CL_SUCCESS);
    Step(planes[0], planes[1]);
    ASSERT_EQ(releaseDx9_(queue_, 2, planes, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(releaseDx9_(queue_, 1, planes, 0, nullptr, nullptr), -1013);

    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    const std::vector<uint8_t> expected = Stepped();
    EXPECT_EQ(
        std::vector<uint8_t>(static_cast<uint8_t*>(locked.pBits), static_cast<uint8_t*>(locked.pBits) + kPackedBytes),
        expected);
    surface->UnlockRect();
    for (cl_mem plane : planes) clReleaseMemObject(plane);
    EXPECT_EQ(surface->Release(), 0u) << "the images gave their references back";
    device->Release();
}

} // namespace
