/*
 * Checks where a surface places a desktop or a region inside a captured texture that may be
 * larger, rotated or scaled, and how its reference count, copies and image ownership behave. Plane
 * 0 stands for the whole texture and plane 1 for the placed rectangle, which the two table tests
 * read through one helper. The tests before the last pass a null image, so they need no OpenCL
 * device; the last one counts real OpenCL references. Surfaces are created with new and destroyed
 * through their own Release.
 */
#include "capture/KZRDSurface.h"

#include <gtest/gtest.h>

#include "../../devices/tests/OpenCLTestDevice.h"
#include "capture/FormatGeneration.h"

namespace {

// The defaulted comparison covers all six numbers, so a case fails when a single offset, size or
// pitch is off.
struct Placement {
    int32_t x, y, w, h, pitchW, pitchH;
    bool operator==(const Placement&) const = default;
};

// Copies the numbers out of plane 1, so the result stays valid after the surface is released.
Placement PlacementOf(KZRDSurface* surface) {
    nqs::NQSPlane* p = surface->GetPlaneAt(1);
    return {p->GetOffsetX(), p->GetOffsetY(), p->GetWidth(), p->GetHeight(), p->GetWidthPitch(), p->GetHeightPitch()};
}

struct DesktopCase {
    const char* name;
    int32_t textureW, textureH, desktopW, desktopH, scaling;
    Placement expected;
};

TEST(KZRDSurface, DesktopPlacementInTheTexture) {
    // Offsets are half the spare room: 2560 - 1920 = 640 gives 320, and one spare column gives 1 /
    // 2 = 0. With the aspect kept, 1024x768 in 1920x1080 grows to 1080 * 1024 / 768 = 1440 wide
    // and starts at (1920 - 1440) / 2 = 240. The pitches keep the unscaled size, here 1024x768.
    const DesktopCase cases[] = {
        {"centred", 2560, 1440, 1920, 1080, 0, {320, 180, 1920, 1080, 1920, 1080}},
        {"aspect kept, same aspect", 2560, 1440, 1920, 1080, 2, {0, 0, 2560, 1440, 1920, 1080}},
        {"full panel", 2560, 1440, 1920, 1080, 1, {0, 0, 2560, 1440, 1920, 1080}},
        {"unknown scaling", 2560, 1440, 1920, 1080, 7, {0, 0, 2560, 1440, 1920, 1080}},
        {"portrait desktop on a landscape texture", 1920, 1080, 1080, 1920, 0, {0, 0, 1920, 1080, 1920, 1080}},
        {"texture exactly the desktop", 1920, 1080, 1920, 1080, 0, {0, 0, 1920, 1080, 1920, 1080}},
        {"texture one column wider", 1921, 1080, 1920, 1080, 0, {0, 0, 1920, 1080, 1920, 1080}},
        {"4:3 desktop kept in a 16:9 texture", 1920, 1080, 1024, 768, 2, {240, 0, 1440, 1080, 1024, 768}},
        {"wide desktop kept in a 4:3 texture", 1600, 1200, 1280, 720, 2, {0, 150, 1600, 900, 1280, 720}},
        {"square texture keeps a portrait desktop", 2000, 2000, 1080, 1920, 0, {460, 40, 1080, 1920, 1080, 1920}},
    };
    for (const DesktopCase& c : cases) {
        auto* s = new KZRDSurface(nullptr, c.textureW, c.textureH, 0, c.desktopW, c.desktopH, c.scaling, 1, {}, false);
        const Placement got = PlacementOf(s);
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.x << "," << got.y << " " << got.w << "x" << got.h
                                   << " pitch " << got.pitchW << "x" << got.pitchH;
        // Plane 0 keeps the texture's width wherever the desktop was placed.
        EXPECT_EQ(s->GetPlaneAt(0)->GetWidth(), c.textureW);
        // Nobody called Acquire, so this single Release already destroys the surface and answers
        // 0.
        EXPECT_EQ(s->Release(), 0);
    }
}

struct RegionCase {
    const char* name;
    int32_t rotation, textureW, textureH, desktopW, desktopH, scaling;
    Placement expected;
};

TEST(KZRDSurface, RegionPlacementFollowsRotationAndScaling) {
    // Left, top, right, bottom: the region is 400x300. Rotated by 180 it starts at 1920 - 500 =
    // 1420 and 1080 - 400 = 680. Rotated by 90 its sides swap to 300x400, x becomes the old top
    // 100 and y becomes 1920 - 500 = 1420. A desktop centred in a larger texture adds its own
    // offset, 100 + 320 = 420, and a doubled one doubles offsets and sizes.
    const Core::RegionRect region{100, 100, 500, 400};
    const RegionCase cases[] = {
        {"unrotated", 0, 1920, 1080, 1920, 1080, 0, {100, 100, 400, 300, 400, 300}},
        {"rotated 180", 180, 1920, 1080, 1920, 1080, 0, {1420, 680, 400, 300, 400, 300}},
        {"rotated 90", 90, 1080, 1920, 1920, 1080, 0, {100, 1420, 300, 400, 300, 400}},
        {"rotated 270", 270, 1080, 1920, 1920, 1080, 0, {680, 100, 300, 400, 300, 400}},
        {"centred in a larger texture", 0, 2560, 1440, 1920, 1080, 0, {420, 280, 400, 300, 400, 300}},
        {"stretched to a larger texture", 0, 3840, 2160, 1920, 1080, 1, {200, 200, 800, 600, 800, 600}},
        {"aspect kept in a wider texture", 0, 2560, 1080, 1920, 1080, 2, {420, 100, 400, 300, 400, 300}},
        {"unknown scaling in a larger texture", 0, 2560, 1440, 1920, 1080, 5, {0, 0, 400, 300, 400, 300}},
    };
    // One description serves the whole table; the loop overwrites its width and height for each
    // case before the surface is built.
    Core::DesktopInfo desktop;
    for (const RegionCase& c : cases) {
        desktop.width = c.desktopW;
        desktop.height = c.desktopH;
        auto* s = new KZRDSurface(nullptr, c.textureW, c.textureH, c.rotation, region, desktop, 400, 300, c.scaling, 1,
                                  {}, false);
        const Placement got = PlacementOf(s);
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.x << "," << got.y << " " << got.w << "x" << got.h;
        ASSERT_TRUE(s->GetDesktop());
        EXPECT_EQ(s->GetRegion().right, 500);
        s->Release();
    }
}

TEST(KZRDSurface, AnswersOfTheSurfaceInterface) {
    auto* s = new KZRDSurface(nullptr, 64, 32, 0, 64, 32, 0, 6, {}, true);
    EXPECT_EQ(s->GetMemoryType(), 4);
    // Converting to the memory type the surface already has succeeds with 0; the other type tried
    // is refused with 10, the same answer SetCrop gives.
    EXPECT_EQ(s->Convert(4), 0);
    EXPECT_EQ(s->Convert(3), 10);
    EXPECT_EQ(s->GetDataType(), 1);
    EXPECT_EQ(s->GetFormat(), 3);
    EXPECT_EQ(s->GetFrameType(), -1);
    EXPECT_EQ(s->SetCrop(0, 0, 1, 1), 10);
    EXPECT_EQ(s->GetPlaneAt(2), nullptr);
    EXPECT_EQ(s->GetPlaneAt(-1), nullptr);
    EXPECT_EQ(s->GetPts(), 0);
    s->SetPts(1234);
    EXPECT_EQ(s->GetPts(), 1234);
    s->SetDuration(99);
    // The duration set just before is dropped: the surface goes on answering 0.
    EXPECT_EQ(s->GetDuration(), 0);
    // Both calls answer 1, so the plane's count does not move with its holders as the surface's
    // does.
    EXPECT_EQ(s->GetPlaneAt(0)->Acquire(), 1);
    EXPECT_EQ(s->GetPlaneAt(0)->Release(), 1);
    s->Release();
}

// The count starts at 1 for no holder: the second holder's release frees it.
TEST(KZRDSurface, ReleaseThatLeavesOneOrLessDestroys) {
    auto* s = new KZRDSurface(nullptr, 64, 32, 0, 64, 32, 0, 1, {}, false);
    EXPECT_EQ(s->Acquire(), 2);
    EXPECT_EQ(s->Acquire(), 3);
    EXPECT_EQ(s->Release(), 2);
    // The count went 1, 2, 3 and back to 2; this release would leave 1, so the surface is
    // destroyed and 0 is answered instead of 1.
    EXPECT_EQ(s->Release(), 0);
}

TEST(KZRDSurface, CopyKeepsStateAndGeometryButNoImage) {
    // The generation is shared by the whole process, so it is set to a known start: the original
    // is built at generation 1.
    Pipelines::FormatGeneration::Reset();
    Pipelines::FormatGeneration::Increment();
    OverlayStateFlags flags;
    flags.kzrdRenderingOff = true;
    auto* original = new KZRDSurface(nullptr, 2560, 1440, 90, 1920, 1080, 0, 7, flags, true);
    original->SetPts(55);
    // The current generation is now 2. The copy must still report 1, which shows that it takes the
    // number from the original and not from the counter.
    Pipelines::FormatGeneration::Increment();
    auto* copy = new KZRDSurface(*original);
    EXPECT_EQ(copy->GetRenderMode(), 7);
    EXPECT_TRUE(copy->GetFlags().kzrdRenderingOff);
    EXPECT_TRUE(copy->GetPrivacy());
    EXPECT_EQ(copy->GetRotation(), 90);
    EXPECT_EQ(copy->GetFormatGeneration(), 1u);
    // The original's time stamp 55 is not carried over; a copy starts at 0 until it is stamped.
    EXPECT_EQ(copy->GetPts(), 0);
    EXPECT_EQ(copy->GetPlaneAt(0)->GetNative(), nullptr);
    EXPECT_EQ(PlacementOf(copy), PlacementOf(original));
    EXPECT_EQ(copy->GetDesktop(), nullptr);
    EXPECT_EQ(copy->GetCaptureBuffer(), nullptr);
    copy->Release();
    original->Release();
    // Puts the shared counter back so that later tests do not inherit this one's increments.
    Pipelines::FormatGeneration::Reset();
}

// The count stays 0 when the query fails, which matches neither of the expected values 2 and 1, so
// a failed query shows up as a failed test.
cl_uint ReferencesOf(cl_mem image) {
    cl_uint count = 0;
    clGetMemObjectInfo(image, CL_MEM_REFERENCE_COUNT, sizeof(count), &count, nullptr);
    return count;
}

// The desktop surface owns one reference to its image and gives it back; a
// copy never touches it.
TEST(KZRDSurface, OnlyTheDesktopSurfaceReleasesItsImage) {
    DeviceOpenCL* device = opencltest::SharedDevice();
    ASSERT_TRUE(device);
    cl_mem image = opencltest::MakeImage(device, CL_BGRA, 8, 8, nullptr);
    ASSERT_TRUE(image);
    clRetainMemObject(image); // the surface's reference
    auto* surface = new KZRDSurface(image, 8, 8, 0, 8, 8, 0, 1, {}, false);
    cl_event conversion = clCreateUserEvent(device->GetContext(), nullptr);
    ASSERT_TRUE(conversion);
    clRetainEvent(conversion); // the surface's reference
    surface->SetConversionEvent(conversion);
    auto* copy = new KZRDSurface(*surface);
    EXPECT_EQ(copy->GetPlaneAt(0)->GetNative(), nullptr);
    copy->Release();
    // One reference is the test's own and one the surface's; releasing the copy must not have
    // lowered the count.
    EXPECT_EQ(ReferencesOf(image), 2u);
    surface->Release();
    EXPECT_EQ(ReferencesOf(image), 1u);
    cl_uint events = 0;
    clGetEventInfo(conversion, CL_EVENT_REFERENCE_COUNT, sizeof(events), &events, nullptr);
    EXPECT_EQ(events, 1u) << "the surface released the conversion event it owned";
    // A user event has no command behind it to finish it, so it is completed by hand before its
    // last reference goes.
    clSetUserEventStatus(conversion, CL_COMPLETE);
    clReleaseEvent(conversion);
    clReleaseMemObject(image);
}

} // namespace
