// The kernels of the program run on the real OpenCL implementation.
#include "devices/KernelProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "OpenCLTestDevice.h"

namespace {

// Runs each kernel on small hand-made images and compares the bytes it writes with values worked
// out on the CPU. A test makes its images, sets the kernel's arguments by position, lets Run
// execute it to the end and reads the output back. The device with its two built programs, plain
// and BGRA, is shared by the whole process, whereas images, buffers and kernels belong to one test
// and are released by the fixture. Most comparisons allow a small tolerance, because colours pass
// through floats and are rounded to 8 bits.
constexpr float kColourMatrix[12] = {0.062f,  0.062f,  0.614f, 0.183f,  0.5f,    0.439f,
                                     -0.338f, -0.101f, 0.5f,   -0.040f, -0.399f, 0.439f};

// Holds the handles a test creates, so that they are released even when a failed assertion ends
// the test early. The device is borrowed and must not be deleted here.
class KernelProgramTest : public testing::Test {
protected:
    void SetUp() override {
        device_ = opencltest::SharedDevice();
        // SharedDevice gives null when its Init failed. A fatal failure in SetUp keeps the test
        // body from running, so the bodies may use device_ unchecked.
        ASSERT_TRUE(device_);
    }
    void TearDown() override {
        for (cl_mem m : objects_) clReleaseMemObject(m);
        for (cl_kernel k : kernels_) clReleaseKernel(k);
    }
    // Registers the object for release and passes it through, so creation and registration fit in
    // one expression. The check is an EXPECT because a gtest ASSERT cannot be used in a function
    // that returns a value.
    cl_mem Keep(cl_mem m) {
        EXPECT_TRUE(m);
        objects_.push_back(m);
        return m;
    }
    cl_kernel Kernel(cl_program program, const char* name) {
        cl_kernel k = clCreateKernel(program, name, nullptr);
        EXPECT_TRUE(k) << name;
        kernels_.push_back(k);
        return k;
    }
    // Starts one work item for each position of a width by height grid and leaves the group size
    // to the implementation. Waiting for the queue to finish means that the output is complete
    // when a test reads it.
    void Run(cl_kernel kernel, size_t width, size_t height) {
        const size_t global[2] = {width, height};
        ASSERT_EQ(clEnqueueNDRangeKernel(device_->GetQueue(), kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr),
                  CL_SUCCESS);
        clFinish(device_->GetQueue());
    }
    // Fills arguments from 0 upwards in the order given. clSetKernelArg copies the value, so
    // pointing into a local array is enough.
    template <typename... Mems> void SetMems(cl_kernel kernel, Mems... mems) {
        const cl_mem all[] = {mems...};
        for (size_t i = 0; i < sizeof...(mems); ++i) clSetKernelArg(kernel, cl_uint(i), sizeof(cl_mem), &all[i]);
    }
    // The capture kernel with its images and the colour matrix in place; the
    // rectangles (arguments 4-11) are each test's own.
    cl_kernel Capture(cl_program program, cl_mem in, cl_mem y, cl_mem uv) {
        // Each group of four in kColourMatrix is an offset followed by the weights of blue, green
        // and red; the groups are for Y, U and V in turn. The buffer takes a copy, and becomes
        // argument 3.
        cl_mem mat = Keep(clCreateBuffer(device_->GetContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                         sizeof(kColourMatrix), const_cast<float*>(kColourMatrix), nullptr));
        cl_kernel k = Kernel(program, "capture");
        SetMems(k, in, y, uv, mat);
        return k;
    }
    // Sets consecutive integer arguments from index first on. The values go in as cl_int, so float
    // arguments cannot be set this way.
    template <typename... Ints> void SetInts(cl_kernel kernel, cl_uint first, Ints... values) {
        const cl_int all[] = {values...};
        for (size_t i = 0; i < sizeof...(values); ++i)
            clSetKernelArg(kernel, first + cl_uint(i), sizeof(cl_int), &all[i]);
    }

    DeviceOpenCL* device_ = nullptr;
    std::vector<cl_mem> objects_;
    std::vector<cl_kernel> kernels_;
};

// Chroma images are four-channel here: the implementation has no
// two-channel images, and the kernels write U and V to the first two.
//
// A 4 x 2 BGRA desktop (white, black, red, green / blue, white, white, white)
// converted 1:1 into an 8 x 4 frame whose picture starts at column 2.
TEST_F(KernelProgramTest, CaptureConvertsThroughTheMatrixAndPaintsBordersBlack) {
    // Bytes stand in the order blue, green, red, alpha, so 0, 0, 255, 255 is red.
    const uint8_t desktop[] = {255, 255, 255, 255, 0,   0,   0,   255, 0,   0,   255, 255, 0,   255, 0,   255,
                               255, 0,   0,   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    cl_mem in = Keep(opencltest::MakeImage(device_, CL_BGRA, 4, 2, desktop));
    cl_mem y = Keep(opencltest::MakeImage(device_, CL_R, 8, 4, nullptr));
    // Chroma has half the luma size in each direction: 8 x 4 luma goes with 4 x 2 chroma.
    cl_mem uv = Keep(opencltest::MakeImage(device_, CL_RGBA, 4, 2, nullptr));
    cl_kernel k = Capture(device_->GetBgraProgram(), in, y, uv);
    // The source rectangle comes first, at (0, 0) and 4 x 2 in size, then the destination at (2,
    // 1) with the same size. The picture therefore covers columns 2 to 5 of rows 1 and 2.
    SetInts(k, 4, 0, 0, 4, 2, 2, 1, 4, 2);
    Run(k, 8, 4);
    const auto luma = opencltest::ReadImage(device_, y, 8, 4, 1);
    const auto chroma = opencltest::ReadImage(device_, uv, 4, 2, 4);
    // One step of tolerance covers rounding either way: red is 0.245 x 255 = 62.5, which may end
    // as 62 or 63.
    auto near = [](int got, int want) { return std::abs(got - want) <= 1; };
    // Row 0 and row 3 and columns 0, 1, 6, 7 are border: luma 0.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(luma[x], 0) << x;
        EXPECT_EQ(luma[3 * 8 + x], 0) << x;
    }
    EXPECT_EQ(luma[8 + 1], 0);
    EXPECT_EQ(luma[8 + 6], 0);
    EXPECT_TRUE(near(luma[8 + 2], 235)) << int(luma[8 + 2]); // white: 0.921
    EXPECT_TRUE(near(luma[8 + 3], 16)) << int(luma[8 + 3]); // black: 0.062
    EXPECT_TRUE(near(luma[8 + 4], 62)) << int(luma[8 + 4]); // red: 0.062 + 0.183
    EXPECT_TRUE(near(luma[8 + 5], 172)) << int(luma[8 + 5]); // green: 0.062 + 0.614
    EXPECT_TRUE(near(luma[16 + 2], 32)) << int(luma[16 + 2]); // blue: 0.062 + 0.062
    // Chroma comes from even positions only: (2, 2) is the blue pixel, and
    // (0, 0), (2, 0) are border; (4, 2) white.
    EXPECT_TRUE(near(chroma[0], 128) && near(chroma[1], 128));
    // Chroma texel (1, 1) belongs to luma position (2, 2). Its byte offset is (1 x 4 + 1) x 4 =
    // 20.
    const uint8_t* blue = &chroma[(1 * 4 + 1) * 4];
    EXPECT_TRUE(near(blue[0], int((0.5 + 0.439) * 255 + 0.5))) << int(blue[0]);
    EXPECT_TRUE(near(blue[1], int((0.5 - 0.040) * 255 + 0.5))) << int(blue[1]);
    const uint8_t* white = &chroma[(1 * 4 + 2) * 4];
    // For white the weights cancel out, as in 0.439 - 0.338 - 0.101 = 0, and only the offset of
    // 0.5 remains.
    EXPECT_TRUE(near(white[0], 128) && near(white[1], 128)) << int(white[0]) << "," << int(white[1]);
}

// The plain build reads the colour as it stands: a BGRA red reads as blue.
TEST_F(KernelProgramTest, PlainCaptureDoesNotSwap) {
    const uint8_t red[] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    cl_mem in = Keep(opencltest::MakeImage(device_, CL_BGRA, 2, 2, red));
    cl_mem y = Keep(opencltest::MakeImage(device_, CL_R, 2, 2, nullptr));
    cl_mem uv = Keep(opencltest::MakeImage(device_, CL_RGBA, 1, 1, nullptr));
    cl_kernel k = Capture(device_->GetProgram(), in, y, uv);
    SetInts(k, 4, 0, 0, 2, 2, 0, 0, 2, 2);
    Run(k, 2, 2);
    const auto luma = opencltest::ReadImage(device_, y, 2, 2, 1);
    // This is the offset plus the weight of blue, about 32. Had red been weighed as red, the
    // result would be about 62.
    EXPECT_NEAR(luma[0], (0.062 + 0.062) * 255, 1.0);
}

TEST_F(KernelProgramTest, CaptureScalesWithTheLinearSampler) {
    // Left half black, right half white, shrunk from 8 to 4 columns.
    std::vector<uint8_t> pixels(8 * 2 * 4, 255);
    for (int yy = 0; yy < 2; ++yy)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) pixels[(yy * 8 + x) * 4 + c] = 0;
    cl_mem in = Keep(opencltest::MakeImage(device_, CL_BGRA, 8, 2, pixels.data()));
    cl_mem y = Keep(opencltest::MakeImage(device_, CL_R, 4, 2, nullptr));
    cl_mem uv = Keep(opencltest::MakeImage(device_, CL_RGBA, 2, 1, nullptr));
    cl_kernel k = Capture(device_->GetBgraProgram(), in, y, uv);
    SetInts(k, 4, 0, 0, 8, 2, 0, 0, 4, 2);
    Run(k, 4, 2);
    const auto luma = opencltest::ReadImage(device_, y, 4, 2, 1);
    // Only the outer columns are checked. Their source pixels lie away from the edge between
    // columns 3 and 4, so filtering cannot mix black and white there.
    EXPECT_NEAR(luma[0], 16, 2);
    EXPECT_NEAR(luma[3], 235, 2);
}

TEST_F(KernelProgramTest, BlackFrameIsLumaZeroAndNeutralChroma) {
    cl_mem y = Keep(opencltest::MakeImage(device_, CL_R, 6, 4, nullptr));
    cl_mem uv = Keep(opencltest::MakeImage(device_, CL_RGBA, 3, 2, nullptr));
    cl_kernel k = Kernel(device_->GetProgram(), "blackframe_nv12");
    SetMems(k, y, uv);
    Run(k, 6, 4);
    // Luma is 0 as in the capture kernel's borders, not the 16 that a black desktop pixel gets
    // from the matrix offset.
    for (uint8_t v : opencltest::ReadImage(device_, y, 6, 4, 1)) EXPECT_EQ(v, 0);
    const auto chroma = opencltest::ReadImage(device_, uv, 3, 2, 4);
    for (size_t i = 0; i < chroma.size(); i += 4) {
        EXPECT_NEAR(chroma[i], 128, 1);
        EXPECT_NEAR(chroma[i + 1], 128, 1);
    }
}

TEST_F(KernelProgramTest, HorizontalBlurKeepsAUniformImageAndSetsAlpha) {
    std::vector<uint8_t> pixels(16 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 40;
        pixels[i + 1] = 120;
        pixels[i + 2] = 200;
        // An input alpha of 10 tells a kernel that writes 255 from one that merely copies or blurs
        // alpha.
        pixels[i + 3] = 10;
    }
    cl_mem in = Keep(opencltest::MakeImage(device_, CL_RGBA, 16, 4, pixels.data()));
    cl_mem out = Keep(opencltest::MakeImage(device_, CL_RGBA, 16, 4, nullptr));
    cl_kernel k = Kernel(device_->GetProgram(), "blur_h");
    SetMems(k, in, out);
    SetInts(k, 2, 0, 0, 0, 0);
    Run(k, 16, 4);
    const auto result = opencltest::ReadImage(device_, out, 16, 4, 4);
    for (size_t i = 0; i < result.size(); i += 4) {
        // The centre weight and both sides add up to 0.2 + 2 x (0.2 + 0.1 + 0.08 + 0.02) = 1, so a
        // uniform colour comes out unchanged, at the edges as well.
        EXPECT_NEAR(result[i], 40, 1);
        EXPECT_NEAR(result[i + 1], 120, 1);
        EXPECT_NEAR(result[i + 2], 200, 1);
        EXPECT_EQ(result[i + 3], 255);
    }
}

// An edge between two colours is softened by exactly the five weights.
TEST_F(KernelProgramTest, HorizontalBlurWeighsNeighboursByDistance) {
    std::vector<uint8_t> pixels(16 * 1 * 4, 0);
    // Column 8 leaves at least four columns on either side, so the whole spread from 4 to 12 is
    // visible and no edge handling enters the result.
    for (int c = 0; c < 4; ++c) pixels[8 * 4 + c] = 250; // one bright column at x = 8
    cl_mem in = Keep(opencltest::MakeImage(device_, CL_RGBA, 16, 1, pixels.data()));
    cl_mem out = Keep(opencltest::MakeImage(device_, CL_RGBA, 16, 1, nullptr));
    cl_kernel k = Kernel(device_->GetProgram(), "blur_h");
    SetMems(k, in, out);
    SetInts(k, 2, 0, 0, 0, 0);
    Run(k, 16, 1);
    const auto result = opencltest::ReadImage(device_, out, 16, 1, 4);
    const double weights[] = {0.2, 0.2, 0.1, 0.08, 0.02};
    for (int x = 0; x < 16; ++x) {
        const int distance = std::abs(x - 8);
        // Going outwards from column 8 this expects 50, 50, 25, 20 and 5, then 0 from a distance
        // of five on.
        const double expected = distance < 5 ? 250 * weights[distance] : 0;
        EXPECT_NEAR(result[size_t(x) * 4], expected, 1.0) << x;
    }
}

// The copy moves a window of the input by its offsets; the swapped build
// exchanges red and blue on the way.
TEST_F(KernelProgramTest, CopyMovesAWindowAndTheSwappedBuildExchangesRedAndBlue) {
    std::vector<uint8_t> pixels(8 * 4 * 4);
    // The 128 bytes are all different, so a pixel taken from the wrong place or a channel in the
    // wrong position shows up.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
    cl_mem in = Keep(opencltest::MakeImage(device_, CL_RGBA, 8, 4, pixels.data()));
    for (bool swapped : {false, true}) {
        // The output starts from known zeros, so that a write outside the window can be detected.
        std::vector<uint8_t> zeros(8 * 4 * 4, 0);
        cl_mem out = Keep(opencltest::MakeImage(device_, CL_RGBA, 8, 4, zeros.data()));
        cl_kernel k = Kernel(swapped ? device_->GetBgraProgram() : device_->GetProgram(), "copyImage");
        SetMems(k, in, out);
        SetInts(k, 2, 3, 1, 1, 2); // source (3, 1) to destination (1, 2)
        Run(k, 2, 2);
        const auto result = opencltest::ReadImage(device_, out, 8, 4, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint8_t* got = &result[size_t(y * 8 + x) * 4];
                const bool inside = x >= 1 && x < 3 && y >= 2 && y < 4;
                if (!inside) {
                    EXPECT_EQ(got[0] | got[1] | got[2] | got[3], 0) << x << "," << y;
                    continue;
                }
                // Undoes the move: destination (1, 2) comes from source (3, 1), so x grows by 2
                // and y shrinks by 1.
                const uint8_t* from = &pixels[size_t((y - 1) * 8 + (x + 2)) * 4];
                EXPECT_EQ(got[0], from[swapped ? 2 : 0]) << x << "," << y;
                EXPECT_EQ(got[1], from[1]);
                EXPECT_EQ(got[2], from[swapped ? 0 : 2]);
                EXPECT_EQ(got[3], from[3]);
            }
        }
    }
}

// Down a column, at the top edge the first row repeats through the
// clamped samples.
TEST_F(KernelProgramTest, VerticalBlurWeighsRowsAndRepeatsTheEdge) {
    std::vector<uint8_t> pixels(1 * 16 * 4, 0);
    for (int c = 0; c < 4; ++c) pixels[c] = 200; // the top row bright
    cl_mem in = Keep(opencltest::MakeImage(device_, CL_RGBA, 1, 16, pixels.data()));
    cl_mem out = Keep(opencltest::MakeImage(device_, CL_RGBA, 1, 16, nullptr));
    cl_kernel k = Kernel(device_->GetProgram(), "blur_v");
    SetMems(k, in, out);
    SetInts(k, 2, 0, 0, 0, 0);
    Run(k, 1, 16);
    const auto result = opencltest::ReadImage(device_, out, 1, 16, 4);
    const double weights[] = {0.2, 0.2, 0.1, 0.08, 0.02};
    for (int y = 0; y < 16; ++y) {
        // Taps at rows y - 4 .. y + 4; those above row 0 read row 0.
        double expected = 0;
        // Row 0 gets 200 x (0.2 + 0.2 + 0.1 + 0.08 + 0.02) = 120, because five taps read the
        // bright row. Row 1 gets 80, row 4 gets 4, and from row 5 on nothing is left.
        for (int i = -4; i <= 4; ++i)
            if (y + i <= 0) expected += 200 * weights[std::abs(i)];
        EXPECT_NEAR(result[size_t(y) * 4], expected, 1.0) << y;
        EXPECT_EQ(result[size_t(y) * 4 + 3], 255) << y;
    }
}

// The key's mask: 0 within the inner radius of the key colour's chroma, a
// ramp to the outer radius, 1 beyond; the alpha mask then takes it as the
// picture's alpha.
TEST_F(KernelProgramTest, ChromaKeyMasksByChromaDistanceAndTheMaskBecomesAlpha) {
    // Channels as the kernel reads them (c0, c1, c2) of four pixels.
    const uint8_t pixels[4][4] = {{20, 200, 30, 255}, {60, 180, 60, 255}, {200, 40, 220, 255}, {128, 128, 128, 255}};
    // The U and V rows of kColourMatrix written out for c0 as red, c1 as green and c2 as blue, so
    // that the test has its own chroma to compare with.
    auto chroma = [](const uint8_t* p) {
        const float c0 = p[0] / 255.0f, c1 = p[1] / 255.0f, c2 = p[2] / 255.0f;
        return std::pair<float, float>{-0.101f * c0 - 0.338f * c1 + 0.439f * c2 + 0.5f,
                                       0.439f * c0 - 0.399f * c1 - 0.040f * c2 + 0.5f};
    };
    const auto [keyU, keyV] = chroma(pixels[0]);
    const float inner = 0.05f, outer = 0.30f;
    cl_mem in = Keep(opencltest::MakeImage(device_, CL_RGBA, 4, 1, pixels));
    const cl_image_format single{CL_R, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 4;
    desc.image_height = 1;
    cl_mem mask = Keep(clCreateImage(device_->GetContext(), CL_MEM_READ_WRITE, &single, &desc, nullptr, nullptr));
    cl_kernel key = Kernel(device_->GetProgram(), "chromakey");
    SetMems(key, in, mask);
    // Arguments 2 to 5 are floats: the inner radius, the outer radius, then the key's U and V.
    for (cl_uint i = 2; i < 6; ++i) {
        const float value[] = {inner, outer, keyU, keyV};
        clSetKernelArg(key, i, sizeof(float), &value[i - 2]);
    }
    Run(key, 4, 1);
    const auto masked = opencltest::ReadImage(device_, mask, 4, 1, 1);
    for (int i = 0; i < 4; ++i) {
        const auto [u, v] = chroma(pixels[i]);
        const float d = std::hypot(u - keyU, v - keyV);
        // Pixel 1 is the one on the ramp: its distance of about 0.114 gives (0.114 - 0.05) / 0.25
        // = 0.256, a mask of about 65. Pixel 0 is the key itself and gives 0, while pixels 2 and 3
        // lie beyond 0.30 and give 255.
        const float expected = d <= inner ? 0 : d <= outer ? (d - inner) / (outer - inner) : 1;
        // The ramp turns a distance of 0.25 into 255 steps, so an error of 0.003 in the distance
        // already moves the mask by about 3.
        EXPECT_NEAR(masked[size_t(i)], expected * 255, 3.0) << "pixel " << i << " distance " << d;
    }
    EXPECT_EQ(masked[0], 0) << "the key colour itself is transparent";

    cl_kernel apply = Kernel(device_->GetProgram(), "alphaMask");
    // The same image is input and output, so the picture is changed in place and is read back from
    // in below.
    SetMems(apply, in, in, mask);
    Run(apply, 4, 1);
    const auto result = opencltest::ReadImage(device_, in, 4, 1, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(result[size_t(i) * 4], pixels[i][0]);
        EXPECT_EQ(result[size_t(i) * 4 + 2], pixels[i][2]);
        EXPECT_EQ(result[size_t(i) * 4 + 3], masked[size_t(i)]) << "pixel " << i;
    }
}

} // namespace
