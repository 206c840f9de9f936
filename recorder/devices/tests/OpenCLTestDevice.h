#pragma once
// What the device and capture tests share: the maker's platform registered
// for this process before its first OpenCL call, and images moved in and out
// of the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "devices/DeviceOpenCL.h"
#include "gfx/OpenCLPlatform.h"
#include "testsupport/TestSupport.h"

namespace opencltest {

inline void RegisterPlatform() {
    static const bool registered = gfx::RegisterOpenCLPlatform(valtor::test::BinDir().string());
    ASSERT_TRUE(registered) << "libqvxocl.so is not in " << valtor::test::BinDir();
}

// One initialised device per test program: building the kernel program is
// the slow part, and every test takes the device as it stands.
inline DeviceOpenCL* SharedDevice() {
    static DeviceOpenCL* device = [] {
        RegisterPlatform();
        auto* d = new DeviceOpenCL(valtor::test::EmptyFolderInRoot("opencl-cache"));
        return d->Init() == 0 ? d : nullptr;
    }();
    return device;
}

inline cl_mem MakeImage(DeviceOpenCL* device, cl_channel_order order, int width, int height, const void* pixels) {
    const cl_image_format format{order, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = size_t(width);
    desc.image_height = size_t(height);
    desc.image_depth = 1;
    desc.image_array_size = 1;
    return clCreateImage(device->GetContext(), CL_MEM_READ_WRITE | (pixels ? CL_MEM_COPY_HOST_PTR : 0), &format, &desc,
                         const_cast<void*>(pixels), nullptr);
}

inline std::vector<uint8_t> ReadImage(DeviceOpenCL* device, cl_mem image, int width, int height, int channels) {
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * size_t(channels));
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(width), size_t(height), 1};
    EXPECT_EQ(
        clEnqueueReadImage(device->GetQueue(), image, CL_TRUE, origin, region, 0, 0, bytes.data(), 0, nullptr, nullptr),
        CL_SUCCESS);
    return bytes;
}

} // namespace opencltest
