// The host's pictures come from the image resource library when it is
// installed, else from the host itself; a library that lacks an id gives no
// picture, and a damaged one keeps its stream beside the failed bitmap.
#include "control/base/ImageResources.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "testsupport/TestSupport.h"
#include "win32/stringresources.h"

namespace {

namespace fs = std::filesystem;

// GDI+ runs only between SetUp and TearDown, so a test must free each bitmap before it returns;
// the bodies do that through Free.
class ImageResources : public testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }
    // The bitmap goes first because GDI+ may read from the stream for as long as the bitmap lives.
    // Pictures from the host have no stream, hence the null check.
    static void Free(PngResource& pair) {
        delete pair.bitmap;
        if (pair.stream) pair.stream->Release();
    }
    ULONG_PTR token_ = 0;
};

// Loads with an empty install folder. The host's ids run from 103 to 158, and each must decode
// without a stream beside it.
TEST_F(ImageResources, WithoutALibraryAllPicturesComeFromTheHost) {
    for (uint16_t id = 103; id <= 158; ++id) {
        PngResource pair = LoadPngResource(id, u"");
        ASSERT_TRUE(pair.bitmap) << id;
        EXPECT_EQ(pair.bitmap->GetLastStatus(), Gdiplus::Ok) << id;
        EXPECT_EQ(pair.stream, nullptr) << id;
        Free(pair);
    }
    struct Size {
        uint16_t id;
        UINT width, height;
    } sizes[] = {{103, 32, 32},  {107, 48, 48}, {110, 1024, 1024}, {146, 445, 394},
                 {155, 200, 64}, {156, 4, 100}, {158, 268, 268}};
    // Exact sizes show that an id leads to its own picture; a good status alone would also pass if
    // two ids were swapped.
    for (const Size& s : sizes) {
        PngResource pair = LoadPngResource(s.id, u"");
        ASSERT_TRUE(pair.bitmap);
        EXPECT_EQ(pair.bitmap->GetWidth(), s.width) << s.id;
        EXPECT_EQ(pair.bitmap->GetHeight(), s.height) << s.id;
        Free(pair);
    }
    // The nearest ids on either side of the range, 102 and 159, give neither bitmap nor stream.
    for (uint16_t outside : {102, 159}) {
        PngResource pair = LoadPngResource(outside, u"");
        EXPECT_EQ(pair.bitmap, nullptr) << outside;
        EXPECT_EQ(pair.stream, nullptr) << outside;
    }
}

TEST_F(ImageResources, AnInstalledLibraryServesEveryIdItself) {
    const fs::path folder = valtor::test::EmptyFolderInRoot("install");
    const std::string library = (folder / "kinrecres_image.dll").string();
    // The library file is written without any strings; its pictures go into a folder named after
    // it with .rsrc added.
    ASSERT_TRUE(ValtorWriteStringTable(std::u16string(library.begin(), library.end()).c_str(), nullptr, nullptr, 0));
    fs::create_directories(library + ".rsrc");
    // Its own 107: the host's 200 x 64 picture of 155 copied under that id.
    fs::copy_file(valtor::test::BinDir() / "recorder_control_base_unit_tests.rsrc" / "png-155.png",
                  library + ".rsrc/png-107.png");
    // Id 108 is present but undecodable, which is a different case from 155, which the library
    // lacks.
    std::ofstream(library + ".rsrc/png-108.png", std::ios::binary) << "not a picture";
    const std::string where = folder.string();
    const std::u16string install(where.begin(), where.end());

    PngResource own = LoadPngResource(107, install);
    ASSERT_TRUE(own.bitmap);
    EXPECT_EQ(own.bitmap->GetWidth(), 200u) << "the library's picture, not the host's";
    Free(own);
    // The host does have a 155, 200 x 64, so a null bitmap here can only mean that the library
    // alone was asked.
    PngResource missing = LoadPngResource(155, install);
    EXPECT_EQ(missing.bitmap, nullptr) << "no fallback to the host for one id";
    PngResource damaged = LoadPngResource(108, install);
    ASSERT_TRUE(damaged.bitmap);
    EXPECT_EQ(damaged.bitmap->GetWidth(), 0u) << "a bitmap that failed (its status read by the loader)";
    EXPECT_NE(damaged.stream, nullptr) << "kept beside the failed bitmap";
    // A failed bitmap is still an object and its stream still holds a reference, so both are
    // released as for a good picture.
    Free(damaged);
}

} // namespace
