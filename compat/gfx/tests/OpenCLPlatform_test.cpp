#include "gfx/OpenCLPlatform.h"

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

std::string PlatformText(cl_platform_id platform, cl_platform_info name) {
    size_t size = 0;
    if (clGetPlatformInfo(platform, name, 0, nullptr, &size) != CL_SUCCESS) return "<failed>";
    std::string text(size, '\0');
    clGetPlatformInfo(platform, name, size, text.data(), nullptr);
    return text.c_str();
}

class OpenCLPlatform : public testing::Test {
protected:
    void SetUp() override {
        static const bool registered = gfx::RegisterOpenCLPlatform(valtor::test::BinDir().string());
        ASSERT_TRUE(registered);
        cl_uint count = 0;
        ASSERT_EQ(clGetPlatformIDs(1, &platform_, &count), CL_SUCCESS);
        ASSERT_EQ(count, 1u) << "only the maker's platform is registered for this process";
    }
    cl_platform_id platform_ = nullptr;
};

TEST_F(OpenCLPlatform, PresentsTheMakersVendorAndVersion) {
    EXPECT_EQ(PlatformText(platform_, CL_PLATFORM_VENDOR), "Quennix, Inc.");
    EXPECT_EQ(PlatformText(platform_, CL_PLATFORM_VERSION), "OpenCL 1.2");
    const std::string extensions = PlatformText(platform_, CL_PLATFORM_EXTENSIONS);
    for (const char* name : {"cl_khr_icd", "cl_khr_d3d11_sharing", "cl_khr_dx9_media_sharing", "cl_khr_gl_sharing"})
        EXPECT_NE(extensions.find(name), std::string::npos) << name;
    char small[4];
    EXPECT_EQ(clGetPlatformInfo(platform_, CL_PLATFORM_VENDOR, sizeof(small), small, nullptr), CL_INVALID_VALUE);
    size_t exact = 0;
    clGetPlatformInfo(platform_, CL_PLATFORM_VENDOR, 0, nullptr, &exact);
    std::string fits(exact, '\0');
    EXPECT_EQ(clGetPlatformInfo(platform_, CL_PLATFORM_VENDOR, exact, fits.data(), nullptr), CL_SUCCESS);
}

TEST_F(OpenCLPlatform, OffersAGpuDevice) {
    cl_device_id device = nullptr;
    cl_uint count = 0;
    ASSERT_EQ(clGetDeviceIDs(platform_, CL_DEVICE_TYPE_GPU, 1, &device, &count), CL_SUCCESS);
    EXPECT_GE(count, 1u);
}

// The sharing properties name objects the implementation cannot see; the
// platform takes them off and the context is made for the device.
TEST_F(OpenCLPlatform, ContextsTakeTheSharingProperties) {
    cl_device_id device = nullptr;
    ASSERT_EQ(clGetDeviceIDs(platform_, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
    int surface = 0;
    const auto object = reinterpret_cast<cl_context_properties>(&surface);
    const auto platform = reinterpret_cast<cl_context_properties>(platform_);
    using namespace gfx::OpenCLVendor;
    const std::vector<std::vector<cl_context_properties>> lists = {
        {kContextD3D11Device, object, kContextInteropUserSync, CL_TRUE, CL_CONTEXT_PLATFORM, platform, 0},
        {kContextAdapterD3D9Ex, object, kContextInteropUserSync, CL_TRUE, CL_CONTEXT_PLATFORM, platform, 0},
        {kContextD3D11Device, object, kGlContext, object, kWglHdc, object, kContextInteropUserSync, CL_TRUE,
         CL_CONTEXT_PLATFORM, platform, 0},
        {CL_CONTEXT_PLATFORM, platform, 0},
    };
    for (const auto& list : lists) {
        cl_int error = CL_SUCCESS;
        cl_context context = clCreateContext(list.data(), 1, &device, nullptr, nullptr, &error);
        EXPECT_EQ(error, CL_SUCCESS) << list.size();
        if (context) clReleaseContext(context);
    }
}

} // namespace
