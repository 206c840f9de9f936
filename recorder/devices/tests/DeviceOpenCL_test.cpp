/*
 * Exercises the OpenCL device from its build options and cache keys up to real program builds,
 * image conversion and the binary cache on disk. Option strings and keys are checked through
 * static functions that need no device. The build and conversion tests borrow one shared device,
 * while the cache test makes two devices in turn on the same folder to compare a cold start with a
 * warm one. The last test needs a process in which OpenCL has not been used yet, so it runs in a
 * child.
 */
#include "devices/DeviceOpenCL.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "OpenCLTestDevice.h"
#include "devices/KernelProgram.h"

namespace {

// Returns 0 when the file cannot be read. A file swapped for a newly written one gets another
// inode number, so an unchanged number shows that the entry was not replaced.
ino_t InodeOf(const std::filesystem::path& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

TEST(DeviceOpenCL, BuildOptionsFollowTheDeviceVersion) {
    // Each option brings its own leading space, so the parts can be joined in any combination and
    // the plain case stays empty.
    EXPECT_EQ(DeviceOpenCL::BuildOptions(1, false), "");
    EXPECT_EQ(DeviceOpenCL::BuildOptions(1, true), " -D DVR_BGRA_VER");
    EXPECT_EQ(DeviceOpenCL::BuildOptions(2, false), " -cl-std=CL2.0 -D DVR_READ_WRITE_IMAGE");
    EXPECT_EQ(DeviceOpenCL::BuildOptions(2, true), " -cl-std=CL2.0 -D DVR_READ_WRITE_IMAGE -D DVR_BGRA_VER");
    // Version 3 builds with the same options as version 2, so the choice is "2 or later" and not
    // an exact match.
    EXPECT_EQ(DeviceOpenCL::BuildOptions(3, false), DeviceOpenCL::BuildOptions(2, false));
}

TEST(DeviceOpenCL, CacheKeysSeparateOptionsDevicesAndSources) {
    std::set<uint64_t> keys;
    const auto source = KernelProgram::Source();
    for (int major : {1, 2})
        for (bool bgra : {false, true})
            keys.insert(DeviceOpenCL::ProgramKey("gpu", DeviceOpenCL::BuildOptions(major, bgra), source));
    // Version 1 without BGRA has empty options, so this key differs from one in the loop by the
    // device name alone, and the next one by the source alone.
    keys.insert(DeviceOpenCL::ProgramKey("other gpu", "", source));
    keys.insert(DeviceOpenCL::ProgramKey("gpu", "", "changed"));
    // The device name ends where the options start.
    keys.insert(DeviceOpenCL::ProgramKey("gpu ", "-D X", source));
    // Joined without a separator, this pair and the one above would both read "gpu -D X" and give
    // one key.
    keys.insert(DeviceOpenCL::ProgramKey("gpu", " -D X", source));
    // Four keys from the loop (two versions, with and without BGRA) and four single ones; any
    // collision makes the set smaller than 8.
    EXPECT_EQ(keys.size(), 8u);
}

TEST(DeviceOpenCL, InitFindsTheMakersPlatformAndBuildsBothPrograms) {
    DeviceOpenCL* device = opencltest::SharedDevice();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->IsInitialized());
    EXPECT_TRUE(device->GetProgram());
    EXPECT_TRUE(device->GetBgraProgram());
    EXPECT_TRUE(device->GetQueue());
    EXPECT_TRUE(device->GetQueue2());
    EXPECT_NE(device->GetQueue(), device->GetQueue2());
    EXPECT_GE(device->GetVersionMajor(), 1);
    cl_int error = CL_SUCCESS;
    // Creating a kernel by name shows that the BGRA program was really built and contains it,
    // which a non-null program handle alone does not prove.
    cl_kernel kernel = clCreateKernel(device->GetBgraProgram(), "capture", &error);
    EXPECT_EQ(error, CL_SUCCESS);
    if (kernel) clReleaseKernel(kernel);
    device->CopyImage();
}

// A second start takes both programs from the cache and leaves its files as
// they are; an emptied file is built again from source and replaced.
// Unsigned 8-bit integer images become normalised ones with the same bytes;
// a normalised image passes unchanged.
TEST(DeviceOpenCL, ConvertImageMakesIntegerImagesNormalised) {
    DeviceOpenCL* device = opencltest::SharedDevice();
    ASSERT_TRUE(device);
    struct Case {
        cl_channel_type type;
        bool converted;
    } cases[] = {{CL_UNSIGNED_INT8, true}, {CL_UNORM_INT8, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(8 * 4 * 4);
        // 7 is odd, so the 128 bytes all differ modulo 256, and a swapped channel or shifted row
        // shows up in the comparison.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
        const cl_image_format format{CL_RGBA, c.type};
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = 8;
        desc.image_height = 4;
        cl_mem image = clCreateImage(device->GetContext(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, &desc,
                                     bytes.data(), nullptr);
        ASSERT_TRUE(image);
        // Kept only to compare handles. ConvertImage may put another image in its place, so from
        // here on the test uses and releases whatever image holds.
        cl_mem before = image;
        device->ConvertImage(&image);
        EXPECT_EQ(image != before, c.converted);
        cl_image_format now{};
        ASSERT_EQ(clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof now, &now, nullptr), CL_SUCCESS);
        EXPECT_EQ(now.image_channel_data_type, cl_channel_type(CL_UNORM_INT8));
        EXPECT_EQ(now.image_channel_order, cl_channel_order(CL_RGBA));
        std::vector<uint8_t> read(bytes.size());
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {8, 4, 1};
        // A blocking read, so the bytes are there when the call returns. A 2D image needs depth 1
        // in the region, and pitch 0 means tightly packed rows of 8 * 4 = 32 bytes.
        ASSERT_EQ(clEnqueueReadImage(device->GetQueue(), image, CL_TRUE, origin, region, 0, 0, read.data(), 0, nullptr,
                                     nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(read, bytes);
        clReleaseMemObject(image);
    }
}

// Runs a cold start, empties one of the two cached binaries, then runs a second start on the same
// folder. The scopes end each device before the files are looked at.
TEST(DeviceOpenCL, BinaryCacheIsReusedAndAnEmptyEntryRebuilt) {
    opencltest::RegisterPlatform();
    const auto cache = valtor::test::EmptyFolderInRoot("cache-reuse");
    {
        DeviceOpenCL first(cache);
        ASSERT_EQ(first.Init(), 0);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Has to stop the test on failure, because files[0] and files[1] are used below. The directory
    // order is unspecified, so either program may be the one that gets emptied.
    ASSERT_EQ(files.size(), 2u) << "one binary per build";
    for (const auto& file : files) {
        EXPECT_EQ(file.filename(), "0");
        EXPECT_GT(std::filesystem::file_size(file), 0u);
    }
    const ino_t kept = InodeOf(files[0]);
    // Truncating leaves the entry in place with zero bytes, so the second start finds a file but
    // no usable binary in it.
    std::ofstream(files[1], std::ios::trunc).close();
    {
        DeviceOpenCL second(cache);
        ASSERT_EQ(second.Init(), 0);
        EXPECT_TRUE(second.GetProgram());
        EXPECT_TRUE(second.GetBgraProgram());
    }
    EXPECT_EQ(InodeOf(files[0]), kept);
    EXPECT_GT(std::filesystem::file_size(files[1]), 0u);
    // No temporary file may stay behind, whether an entry was reused or rebuilt.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
        EXPECT_EQ(entry.path().extension().string().find(".tmp"), std::string::npos) << entry.path();
}

// Without the maker's platform the device stays empty; the loader reads its
// vendors once, so this runs in a child process of its own.
TEST(DeviceOpenCLDeathTest, WithoutTheMakersPlatformInitAnswersOne) {
    // This style runs the test binary afresh for the child instead of only forking, so the loader
    // has not read its vendors before the variable is set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto empty = valtor::test::EmptyFolderInRoot("no-vendors");
    // Failed expectations in the child would not reach the parent, so all three conditions are
    // folded into the exit code: 0 only if Init answered 1, the device is not initialised and it
    // has no context.
    EXPECT_EXIT(
        {
            setenv("OCL_ICD_VENDORS", empty.c_str(), 1);
            DeviceOpenCL device({});
            const int32_t result = device.Init();
            std::exit(result == 1 && !device.IsInitialized() && !device.GetContext() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
