// Image-view descriptors of both generations for a table of views that
// walks every branch of the writers: formats of each kind (plain, raw,
// block-compressed, packed, planar, depth), every view type, swizzles in and
// out of range, mip and slice ranges at their field edges, LODs around the
// rounding and clamping points, multisampling and metadata. The words are
// the ones the writers gave before their fast paths were written, so a
// faster writer has to give every word back bit for bit.
#include "TestDoubles.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"
#include "gfxip/ImageDescriptorFields.h"
#include "gfxip/ViewImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace ::Platform;
using GfxIp::ImageViewInfo;
using Words = std::array<uint32_t, 8>;

// Every format the table knows has a hardware format, except the ones past
// 150, so the writers' "no such format" path is walked too.
bool AnyImageFormat(uint32_t, uint32_t format, GfxIp::ImageFormat* out) {
    // Failure leaves out unwritten, and the view formats 152, 157 and 4000 then show 0 in the
    // format bits of word 1. Format 32 gives 0x20 and 4, packed from bit 20 as 0x20 | 4 << 6 =
    // 0x120, the start of the plain row's 0x1200C001.
    if (format > 150) {
        return false;
    }
    *out = {format & 0x3Fu, (format >> 3) & 0xFu};
    return true;
}

GfxIp::HwSettings g_rowSettings;
const GfxIp::HwSettings* RowSettings(const Device*) { return &g_rowSettings; }

// Bit 10 of format 50's optimal features marks it as usable for depth.
FormatSupport g_rowFeatures[FormatCount];

// An image whose subresources, planes and metadata are fields a row sets;
// subresources past mip 0 sit further into memory so a wrong base lookup
// shows in the address words.
struct RowImage final : GfxIp::ViewImage {
    // The four extents differ, so word 2 tells which one a writer used. Stored as size minus one
    // with the height from bit 14, 640 x 360 reads 0x0059C27F, the padded 704 x 384 reads
    // 0x005FC2BF, the element extent 160 x 90 reads 0x0016409F and the padded element extent 176 x
    // 96 reads 0x0017C0AF.
    RowImage() {
        info.imageType = GfxIp::ImageType2d;
        info.format = {32, {2, 3, 4, 5}};
        info.extent = {640, 360, 1};
        info.mipLevels = 5;
        info.arraySize = 8;
        info.samples = info.fragments = 1;
        info.tiling = 1;
        sub.format = info.format;
        sub.extent = {640, 360, 1};
        sub.paddedExtent = {704, 384, 1};
        sub.elementExtent = {160, 90, 1};
        sub.paddedElementExtent = {176, 96, 1};
        sub.offset = 0x2000;
        sub.tileSwizzle = 6;
        planes[0] = {0, 9, 704, 320, false};
        planes[1] = {0x4A000, 25, 352, 160, false};
        planes[2] = {0x70000, 3, 176, 96, false};
    }
    const GfxIp::BlitImageInfo& Info() const override { return info; }
    uint32_t Flags() const override { return flags; }
    uint32_t ViewType() const override { return viewType; }
    uint32_t PlaneCount() const override { return planeCount; }
    bool Subresource(const GfxIp::Subresource& s, GfxIp::ViewSubresource* out) const override {
        *out = sub;
        // Mip 0 of slice 0 shows as 0x23456726 in word 0. The older writer's usual lookup of slice
        // 2 adds 0x2000 and gives 0x23456746. Mip 3 of slice 2 adds 0x30000 more, and 3 to the
        // swizzle, and gives 0x23456A49.
        out->offset += uint64_t{s.mipLevel} * 0x10000 + uint64_t{s.arraySlice} * 0x1000;
        out->tileSwizzle += s.mipLevel;
        // The output is filled in either case, so the row without a subresource gives zero words
        // only if the writer goes by this result.
        return subresourceFound;
    }
    GfxIp::ViewPlane Plane(uint32_t plane) const override { return planes[plane < 3 ? plane : 0]; }
    bool GpuAddress(uint64_t* address) const override {
        *address = memory;
        return memory != 0;
    }
    uint32_t FirstMipTailLevel() const override { return mipTail; }
    bool HasDepthMetadata() const override { return depthMetadata; }
    uint64_t MetadataAddress(const GfxIp::Subresource& s) const override {
        // In word 7, which drops the low 8 bits, a mip adds 1 and a slice adds 0x100. The newest
        // writer asks for slice 0 in most compressed rows and ORs in the swizzle 9, for 0x88009.
        // The older writer asks for slice 2 and leaves the swizzle out, for 0x88200.
        return 0x8800000 + uint64_t{s.mipLevel} * 0x100 + uint64_t{s.arraySlice} * 0x10000;
    }
    uint32_t MetadataSwizzle() const override { return 9; }
    uint64_t MipMetadataOffset(uint32_t mip) const override { return 0x4000 * (mip + 1); }
    bool Fmask(GfxIp::ViewFmask*) const override { return false; }

    GfxIp::BlitImageInfo info = {};
    GfxIp::ViewSubresource sub = {};
    GfxIp::ViewPlane planes[3] = {};
    uint32_t flags = 0;
    uint32_t viewType = 1;
    uint32_t planeCount = 1;
    uint32_t mipTail = 3;
    uint64_t memory = 0x12345670000ull;
    bool subresourceFound = true;
    bool depthMetadata = false;
};

// What a row changes: the view, the image and the device's settings.
struct RowSetup {
    // These refer to locals of Write, the fixture's image and the global settings, so a change
    // takes effect at once. A row's function must not keep them beyond its call.
    ImageViewInfo& view;
    RowImage& image;
    GfxIp::HwSettings& settings;
    uint32_t& addrConfig;
};

struct Row {
    const char* name;
    std::function<void(RowSetup&)> change;
    Words newest;
    Words older;
};

// Gives the image and its subresource the same format number and leaves the channel swizzle stored
// beside it alone. A row that wants the two to differ has to set the subresource's format after
// this call, which would overwrite it.
void SetFormats(RowSetup& s, uint32_t image, uint32_t view) {
    s.image.info.format.format = image;
    s.image.sub.format.format = image;
    s.view.format = view;
}

class ImageViewWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        layer.imageFormat = &AnyImageFormat;
        layer.settings = &RowSettings;
        g_rowSettings = {};
        g_rowFeatures[50].optimal = 1u << 10;
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, &layer);
        GfxIp::RegisterHwLayer(GfxIpFamilyOlder, &layer);
        f.device->SetFormatSupportTable(g_rowFeatures);
    }
    void TearDown() override {
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, nullptr);
        GfxIp::RegisterHwLayer(GfxIpFamilyOlder, nullptr);
        f.device->SetFormatSupportTable(nullptr);
    }

    ImageViewInfo View() const {
        ImageViewInfo v = {};
        v.image = static_cast<const GfxIp::ViewImage*>(&image);
        v.viewType = 1;
        v.format = 32;
        // Selects 0 and 1 pass through, 2 to 5 become 4 to 7, and 6, 7 and 255 become 0. At three
        // bits each from bit 0 of word 3, the order here gives 4 | 5 << 3 | 6 << 6 | 7 << 9 =
        // 0xFAC. The newest writer also derives a channel order, at bit 29 of word 4, from where
        // select 2 stands; the older words of the swizzle rows have 0 there.
        v.swizzle[0] = 2;
        v.swizzle[1] = 3;
        v.swizzle[2] = 4;
        v.swizzle[3] = 5;
        // Word 3 has four bits each for the first and last level, 1 and 1 + 3 - 1 = 3 here. Larger
        // numbers wrap and do not run into the next field: mips 15 and 16 are stored as 15 and 0,
        // and an image of 17 levels stores 16 as 0 at bit 28 of the newest word 5.
        v.baseMip = 1;
        v.mipCount = 3;
        // Slice fields are 13 bits wide and wrap, so slices 8191 and 8192 are stored as 0x1FFF and
        // 0. The newest words have the last slice in word 4 and the first in word 5. The older
        // word 5 holds both, 5 << 13 | 2 = 0xA002 for this view, and its word 4 holds the array
        // size 8 - 1.
        v.baseSlice = 2;
        v.sliceCount = 4;
        // Stored from bit 8 of word 1 in steps of 1/256, so 0.75 gives 0xC0. NaN and negative
        // values give 0, and large values stop at 0xFFF. A value just under half a step must give
        // 0, which adding 0.5 in float and truncating would miss, because that sum rounds up to 1.
        v.minLod = 0.75f;
        // Class 1 leaves the top four bits of word 2 at 0. In the filter rows, classes 0 and 4 use
        // the default from the settings: default 2 gives the same 7 as class 3 does, and default 3
        // gives 0.
        v.filterClass = 1;
        return v;
    }

    // The words of both generations for the row's view.
    std::pair<Words, Words> Write(const Row& row) {
        // A fresh image and cleared settings keep one row's changes out of the next. Assigning to
        // the member leaves its address as it was, which is the address View() stores below.
        image = RowImage{};
        g_rowSettings = {};
        // The two rows that replace this value expect the same words as the plain view.
        uint32_t addrConfig = 1u << 26;
        ImageViewInfo view = View();
        RowSetup setup{view, image, g_rowSettings, addrConfig};
        // The change has to run before the device is set up, because addrConfig is a local that is
        // copied into the chip properties afterwards.
        row.change(setup);
        Words newest = {};
        Words older = {};
        f.device->ChipProps().gfxIpLevel = 5;
        f.device->ChipProps().newest.addrConfig = addrConfig;
        Ardo4::WriteImageViewDescriptors(f.device, 1, &view, newest.data());
        // Both writers get the same view and image; what changes between the two calls is the
        // device's level.
        f.device->ChipProps().gfxIpLevel = 3;
        Ardo1::WriteImageViewDescriptors(f.device, 1, &view, older.data());
        return {newest, older};
    }

    TestDoubles::DeviceFixture f;
    GfxIp::HwLayer layer = {};
    RowImage image;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A row gives a name, its change, the newest words and then the older ones. The plain newest words
// hold the address 0x12345672000 >> 8 with swizzle 6, format 0x120, LOD 0xC0, 640 x 360, levels 1
// to 3, the plane's 9 at bit 20 of word 3, its pitch 704 - 1 at bit 13 of word 4, slices 2 to 5,
// and 5 - 1 levels at the top of word 5. The older pitch follows the subresource's extents, so the
// rows that change a plane's pitch leave it alone.
const Row kViewRows[] = {
    {"the plain view", [](RowSetup&) {},
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    // Formats of each kind, as the image's and the view's.
    {"an 8-bit view of a 32-bit image", [](RowSetup& s) { SetFormats(s, 32, 14); },
     {0x23456726, 0x04E0C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a 64-bit view of a 32-bit image", [](RowSetup& s) { SetFormats(s, 32, 75); },
     {0x23456726, 0x24B0C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x24B0C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a view format with no hardware format", [](RowSetup& s) { SetFormats(s, 32, 152); },
     {0x23456726, 0x0000C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x0000C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a format number past the table", [](RowSetup& s) { SetFormats(s, 32, 4000); },
     {0x23456726, 0x0000C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x0000C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a block-compressed view of a block-compressed image", [](RowSetup& s) { SetFormats(s, 89, 90); },
     {0x23456726, 0x2DA0C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2DA0C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a 128-bit plain view of a block-compressed image", [](RowSetup& s) { SetFormats(s, 89, 81); },
     {0x23456726, 0x2910C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2910C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a plain view of a block-compressed image at mip 31",
     [](RowSetup& s) {
         // At base mip 1 the newest writer scales the element extent up and holds it to the padded
         // 176 x 96. A 32-bit shift by 31 pushes every set bit of 160 and 90 out, and this row
         // expects 160 x 90. The level fields wrap: 31 is stored as 15 and 33 as 1.
         SetFormats(s, 89, 81);
         s.view.baseMip = 31;
     },
     {0x23456726, 0x2910C001, 0x0016409F, 0xD091FFAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2910C001, 0x0016409F, 0xD201FFAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a plain view of a block-compressed image at mip 32",
     [](RowSetup& s) {
         SetFormats(s, 89, 81);
         // C++ leaves a 32-bit shift by 32 undefined, so the result must not rest on one. The row
         // expects the padded 176 x 96 again, unlike mip 31, and levels 32 and 34 wrap to 0 and 2.
         s.view.baseMip = 32;
     },
     {0x23456726, 0x2910C001, 0x0017C0AF, 0xD0920FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2910C001, 0x0016409F, 0xD2020FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a raw view of a macro-pixel packed image", [](RowSetup& s) { SetFormats(s, 153, 72); },
     {0x23456A49, 0x2480C001, 0x0017C0AF, 0xD0931FAC, 0x002BE005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2480C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    // A packed image whose subresource is stated in the raw view's 32-bit
    // format: the view keeps the extent, at half the width.
    {"a raw view of a packed image whose subresource is 32-bit",
     [](RowSetup& s) {
         SetFormats(s, 153, 72);
         // This has to follow SetFormats, which sets the subresource to 153 as well. The newest
         // words then take the padded 704 x 384 with width and pitch halved to 352, while the
         // older ones keep 640 x 360.
         s.image.sub.format.format = 72;
     },
     {0x23456A49, 0x2480C001, 0x005FC15F, 0xD0931FAC, 0x002BE005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2480C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a raw view of a macro-pixel packed image at its mip tail",
     [](RowSetup& s) {
         SetFormats(s, 153, 72);
         // For these packed images the newest writer takes the address of the first mip-tail
         // level, 3. A view that starts at that level gets 0 in both level fields, while the views
         // from mip 1 keep levels 1 to 3.
         s.view.baseMip = 3;
     },
     {0x23456A49, 0x2480C001, 0x0017C0AF, 0xD0900FAC, 0x002BE005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2480C001, 0x0016409F, 0xD2053FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a raw view of a macro-pixel packed image of one mip",
     [](RowSetup& s) {
         SetFormats(s, 153, 72);
         // With one mip the newest address is that of mip 0, slice 0, and the pitch stays 704
         // without halving. The older word 3 loses bit 25, which the rows with several mips have
         // set.
         s.image.info.mipLevels = 1;
     },
     {0x23456726, 0x2480C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x0C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2480C001, 0x0016409F, 0xD0031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a raw view of a packed image with its second pitch",
     [](RowSetup& s) {
         SetFormats(s, 153, 72);
         // The second pitch, 320, goes in unhalved as 319, where the first pitch, 704, would be
         // halved to 352.
         s.image.planes[0].useSecondPitch = true;
     },
     {0x23456A49, 0x2480C001, 0x0017C0AF, 0xD0931FAC, 0x0027E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2480C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a 32-bit view of a 16-bit packed image", [](RowSetup& s) { SetFormats(s, 158, 32); },
     {0x23456726, 0x1200C001, 0x0017C057, 0xD0931FAC, 0x000AE005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0016404F, 0xD2031FAC, 0x000AE007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a YUV packed view of a YUV packed image", [](RowSetup& s) { SetFormats(s, 157, 157); },
     {0x23456726, 0x0000C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x0000C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"one slice of a planar image",
     [](RowSetup& s) {
         SetFormats(s, 162, 14);
         // For one slice of an image with several planes the newest writer puts the slice into the
         // address: slice 2 adds 0x2000, the swizzle is left out and the first-slice field is 0,
         // though the last-slice field still says 2. The older address is that of slice 2 in any
         // case.
         s.view.sliceCount = 1;
         s.image.planeCount = 2;
     },
     {0x23456740, 0x04E0C001, 0x0017C0AF, 0xD0931FAC, 0x0057E002, 0x4C000000, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x00004002, 0x00000000, 0x00000000}},
    {"slices of a two-plane image",
     [](RowSetup& s) {
         SetFormats(s, 162, 14);
         // With several slices and planes, both writers keep the width of 176 but store a height
         // of 861 in place of the element height, and the newest pitch drops from 704 to 176. The
         // next row has the same formats and one plane, and there the newest words go back to 176
         // x 96 with pitch 704.
         s.image.planeCount = 2;
     },
     {0x23456726, 0x04E0C001, 0x00D700AF, 0xD0931FAC, 0x0015E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x00D700AF, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"slices of a planar image of one plane", [](RowSetup& s) { SetFormats(s, 162, 14); },
     {0x23456726, 0x04E0C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"the second plane's aspect",
     [](RowSetup& s) {
         SetFormats(s, 162, 14);
         s.image.planeCount = 3;
         // Aspect 2 selects plane 1 in the newest words, seen as its 25, or 0x19, at bit 20 of
         // word 3. The older words match those of the two-plane row above.
         s.view.aspect = 2;
     },
     {0x23456726, 0x04E0C001, 0x00D700AF, 0xD1931FAC, 0x0015E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x00D700AF, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"the third plane's aspect with its second pitch",
     [](RowSetup& s) {
         SetFormats(s, 162, 14);
         s.image.planeCount = 3;
         s.view.aspect = 7;
         // Plane 2 shows as its 3 at bit 20 of the newest word 3. The pitch field holds 860, the
         // same number as the height field, and neither of the plane's own pitches, 176 and 96.
         s.image.planes[2].useSecondPitch = true;
     },
     {0x23456726, 0x04E0C001, 0x00D700AF, 0xD0331FAC, 0x006B8005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x00D700AF, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"an 8-bit view of a depth image with depth metadata",
     [](RowSetup& s) {
         // The code of format 14 would be 0x4E, but the newest writer gives 0x7B for an 8-bit view
         // of a depth image that has depth metadata. The older writer keeps 0x4E.
         SetFormats(s, 84, 14);
         s.image.depthMetadata = true;
     },
     {0x23456726, 0x07B0C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"an 8-bit view of a 16-bit depth-usable image with depth metadata",
     [](RowSetup& s) {
         SetFormats(s, 50, 14);
         s.image.depthMetadata = true;
     },
     {0x23456726, 0x07B0C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"the same on a linear image, whose features do not allow depth",
     [](RowSetup& s) {
         SetFormats(s, 50, 14);
         s.image.depthMetadata = true;
         // Tiling 0 selects the linear features, where format 50 has no depth bit, so format 14
         // gets its plain 0x4E in the newest words too.
         s.image.info.tiling = 0;
     },
     {0x23456726, 0x04E0C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x04E0C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a 16-bit view of a depth image with depth metadata",
     [](RowSetup& s) {
         // The replacement code is for the 8-bit view: format 50 keeps its own 0x1B2 in both
         // generations.
         SetFormats(s, 84, 50);
         s.image.depthMetadata = true;
     },
     {0x23456726, 0x1B20C001, 0x0017C0AF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1B20C001, 0x0016409F, 0xD2031FAC, 0x0015E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a raw 32-bit view of an image allowing raw views",
     [](RowSetup& s) {
         SetFormats(s, 32, 73);
         // The flag makes the newest writer use 0x1D4 for this raw view, while the older one
         // writes the code of format 73, 0x249.
         s.image.flags = GfxIp::ViewImageFlag::RawView;
     },
     {0x23456726, 0x1D40C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x2490C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a raw view of compressed metadata with compressed views on",
     [](RowSetup& s) {
         SetFormats(s, 32, 73);
         s.image.flags = GfxIp::ViewImageFlag::RawView;
         s.image.sub.metadataCompressed = true;
         // With this setting on and the subresource compressed, the newest writer keeps format
         // 73's own 0x249 and does not switch to 0x1D4.
         s.settings.compressedViews = true;
     },
     {0x23456726, 0x2490C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00600000, 0x00088009},
     {0x23456746, 0x2490C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00600000, 0x00088200}},
    // View types, with and without samples.
    {"a 1D view", [](RowSetup& s) { s.view.viewType = 0; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xC2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a 1D view of an image that views as 2D",
     [](RowSetup& s) {
         s.view.viewType = 0;
         // This repeats the constructor's value, so the words match the row above: the newest type
         // follows the image and is the 2D 0xD, while the older one follows the view and is 0xC.
         // In the next row the image views as 1D and both give 0xC.
         s.image.viewType = 1;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xC2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a 1D view of an image that views as 1D",
     [](RowSetup& s) {
         s.view.viewType = 0;
         s.image.viewType = 0;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xC0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xC2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a 3D view", [](RowSetup& s) { s.view.viewType = 2; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xA0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xA2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a cube view", [](RowSetup& s) { s.view.viewType = 3; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xB0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xB2031FAC, 0x0057E000, 0x0000A002, 0x00000000, 0x00000000}},
    {"a view type past the known ones", [](RowSetup& s) { s.view.viewType = 9; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0x00931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0x02031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a 2D view of 8 samples, 4 fragments",
     [](RowSetup& s) {
         s.image.info.samples = 8;
         // The level fields hold 0 and log2(4) = 2 in both generations, taken from the fragments
         // and not from the 8 samples. The newest word 5 has the same 2 at its top in place of the
         // level count.
         s.image.info.fragments = 4;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xF0920FAC, 0x0057E005, 0x2C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xF2020FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a sample-index view of 4 samples",
     [](RowSetup& s) {
         s.view.viewType = 4;
         // The field at bit 13 of the newest word 5 holds log2(4) + 1 = 3, hence 0x6000. The older
         // writer gives type 0 to views with a sample index.
         s.view.samples = 4;
         s.image.info.samples = s.image.info.fragments = 4;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xF0920FAC, 0x0057E005, 0x2C006002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0x02020FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"a sample-index view of one sample",
     [](RowSetup& s) {
         s.view.viewType = 4;
         // One sample is stored as log2(1) + 1 = 1. The image itself is single-sampled, so the
         // newest words keep type 0xD and levels 1 to 3.
         s.view.samples = 1;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C002002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0x02031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    // 3D images: their depth or a slice range.
    {"a 3D image's whole depth",
     [](RowSetup& s) {
         s.image.info.imageType = GfxIp::ImageType3d;
         s.image.sub.extent.depth = 64;
         s.view.viewType = 2;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xA0931FAC, 0x0057E03F, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xA2031FAC, 0x0057E03F, 0x0000A002, 0x00000000, 0x00000000}},
    {"a slice range of a 3D image",
     [](RowSetup& s) {
         s.image.info.imageType = GfxIp::ImageType3d;
         s.image.sub.extent.depth = 64;
         s.view.viewType = 2;
         s.view.flags = GfxIp::ImageViewFlag::SliceRange3d;
         s.view.sliceOffset3d = 5;
         // The newest last slice is the end of the range scaled up from mip 1, ((5 + 7) << 1) - 1
         // = 23. The older words keep the whole depth, 63, in word 4 and store the unscaled range,
         // 5 to 11, in word 5.
         s.view.sliceCount3d = 7;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xA0931FAC, 0x0057E017, 0x4C000005, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xA2031FAC, 0x0057E03F, 0x00016005, 0x00000000, 0x00000000}},
    {"a slice range of a 3D image's mip 3",
     [](RowSetup& s) {
         s.image.info.imageType = GfxIp::ImageType3d;
         s.image.sub.extent.depth = 64;
         s.view.viewType = 2;
         s.view.baseMip = 3;
         s.view.flags = GfxIp::ImageViewFlag::SliceRange3d;
         s.view.sliceOffset3d = 1;
         // The newest field holds 23 again, now from ((1 + 2) << 3) - 1, so the shift follows the
         // base mip.
         s.view.sliceCount3d = 2;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xA0953FAC, 0x0057E017, 0x4C000001, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xA2053FAC, 0x0057E03F, 0x00004001, 0x00000000, 0x00000000}},
    // Swizzles: each channel order and selects out of range.
    {"swizzle BGRA", [](RowSetup& s) { s.view.swizzle[0] = 4, s.view.swizzle[2] = 2; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931F2E, 0x8057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031F2E, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"swizzle ARGB",
     [](RowSetup& s) { s.view.swizzle[0] = 5, s.view.swizzle[1] = 2, s.view.swizzle[2] = 3, s.view.swizzle[3] = 4; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931D67, 0xA057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031D67, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"swizzle ABGR",
     [](RowSetup& s) { s.view.swizzle[0] = 5, s.view.swizzle[1] = 4, s.view.swizzle[2] = 3, s.view.swizzle[3] = 2; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931977, 0x4057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031977, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"swizzle with X in the second channel", [](RowSetup& s) { s.view.swizzle[0] = 3, s.view.swizzle[1] = 2; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FA5, 0xA057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FA5, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"swizzle with X in the third channel",
     [](RowSetup& s) { s.view.swizzle[0] = 4, s.view.swizzle[2] = 2, s.view.swizzle[1] = 5, s.view.swizzle[3] = 3; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931B3E, 0x8057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031B3E, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"swizzle with X last after Y",
     [](RowSetup& s) { s.view.swizzle[0] = 4, s.view.swizzle[1] = 5, s.view.swizzle[2] = 3, s.view.swizzle[3] = 2; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD093197E, 0x4057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD203197E, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"swizzle of zeros and ones",
     [](RowSetup& s) { s.view.swizzle[0] = 0, s.view.swizzle[1] = 1, s.view.swizzle[2] = 0, s.view.swizzle[3] = 1; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931208, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031208, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"swizzle selects 6, 7 and 255",
     [](RowSetup& s) { s.view.swizzle[0] = 6, s.view.swizzle[1] = 7, s.view.swizzle[2] = 255, s.view.swizzle[3] = 5; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931E00, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031E00, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    // Mip and slice ranges at their field edges.
    {"mips 0 to 0", [](RowSetup& s) { s.view.baseMip = 0, s.view.mipCount = 1; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0900FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD2000FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"mips 15 and 16", [](RowSetup& s) { s.view.baseMip = 15, s.view.mipCount = 2; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD090FFAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD200FFAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"sixteen levels",
     [](RowSetup& s) { s.image.info.mipLevels = 16, s.view.baseMip = 0, s.view.mipCount = 16; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD09F0FAC, 0x0057E005, 0xFC000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD20F0FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"seventeen levels", [](RowSetup& s) { s.image.info.mipLevels = 17; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x0C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"slices up to 8191", [](RowSetup& s) { s.view.baseSlice = 8190, s.view.sliceCount = 2; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057FFFF, 0x4C001FFE, 0x00000000, 0x00000000},
     {0x23476706, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x03FFFFFE, 0x00000000, 0x00000000}},
    {"slices past 8191", [](RowSetup& s) { s.view.baseSlice = 8191, s.view.sliceCount = 2; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E000, 0x4C001FFF, 0x00000000, 0x00000000},
     {0x23476716, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x00001FFF, 0x00000000, 0x00000000}},
    {"base slice 8192", [](RowSetup& s) { s.view.baseSlice = 8192, s.view.sliceCount = 1; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E000, 0x4C000000, 0x00000000, 0x00000000},
     {0x23476726, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x00000000, 0x00000000, 0x00000000}},
    {"a padded extent asked for", [](RowSetup& s) { s.view.flags = GfxIp::ImageViewFlag::PaddedExtent; },
     {0x23456726, 0x1200C001, 0x005FC2BF, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x005FC2BF, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"extents of 16384 and 1",
     [](RowSetup& s) {
         s.image.sub.extent = {16384, 1, 1};
         // Both sizes are the largest that fit: 16384 - 1 fills the 14-bit width and 65536 - 1 the
         // 16-bit pitch. The older pitch stays 704 because it does not come from the plane.
         s.image.planes[0].pitch = 65536;
     },
     {0x23456726, 0x1200C001, 0x00003FFF, 0xD0931FAC, 0x1FFFE005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x00003FFF, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"extents of 16385 and pitch 65537",
     [](RowSetup& s) {
         s.image.sub.extent = {16385, 16385, 1};
         // One more wraps to 0 in the width, the height and the newest pitch, without carrying
         // into the neighbouring fields.
         s.image.planes[0].pitch = 65537;
     },
     {0x23456726, 0x1200C001, 0x00000000, 0xD0931FAC, 0x00000005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x00000000, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    // LODs around the rounding and clamping points.
    {"LOD NaN", [](RowSetup& s) { s.view.minLod = kNaN; },
     {0x23456726, 0x12000001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x12000001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"LOD below zero", [](RowSetup& s) { s.view.minLod = -1.0f; },
     {0x23456726, 0x12000001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x12000001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"LOD just under half a step", [](RowSetup& s) { s.view.minLod = std::nextafter(0.5f, 0.0f) / 256.0f; },
     {0x23456726, 0x12000001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x12000001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"LOD half a step", [](RowSetup& s) { s.view.minLod = 0.5f / 256.0f; },
     {0x23456726, 0x12000101, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x12000101, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"LOD one and a half steps", [](RowSetup& s) { s.view.minLod = 1.5f / 256.0f; },
     {0x23456726, 0x12000201, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x12000201, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"LOD just under 16", [](RowSetup& s) { s.view.minLod = 15.996094f; },
     {0x23456726, 0x120FFF01, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x120FFF01, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"LOD 16 and past", [](RowSetup& s) { s.view.minLod = 1000.0f; },
     {0x23456726, 0x120FFF01, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x120FFF01, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"LOD infinite", [](RowSetup& s) { s.view.minLod = std::numeric_limits<float>::infinity(); },
     {0x23456726, 0x120FFF01, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x120FFF01, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    // Filter classes and their default.
    {"filter class 0 with default 2",
     [](RowSetup& s) { s.view.filterClass = 0, s.settings.defaultFilterClass = 2; },
     {0x23456726, 0x1200C001, 0x7059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x7059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"filter class 3", [](RowSetup& s) { s.view.filterClass = 3; },
     {0x23456726, 0x1200C001, 0x7059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x7059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"filter class 4 with default 3",
     [](RowSetup& s) { s.view.filterClass = 4, s.settings.defaultFilterClass = 3; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    // Address configuration, memory and metadata.
    {"a wide address configuration", [](RowSetup& s) { s.addrConfig = 3u << 19; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"the other wide field", [](RowSetup& s) { s.addrConfig = 1u << 27; },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"no memory bound", [](RowSetup& s) { s.image.memory = 0; },
     {0x00000000, 0x1200C000, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x00000000, 0x1200C000, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"memory past 40 bits", [](RowSetup& s) { s.image.memory = 0xFFFFFF0000ull + 0x123400000000ull; },
     {0x33FFFF26, 0x1200C013, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00000000, 0x00000000},
     {0x33FFFF46, 0x1200C013, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00000000, 0x00000000}},
    {"no subresource", [](RowSetup& s) { s.image.subresourceFound = false; },
     {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000},
     {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000}},
    {"compressed metadata, read",
     [](RowSetup& s) {
         s.image.sub.metadataCompressed = true;
         // Five bits are set and four are kept: 0xF lands at the bottom of the newest word 6 and
         // from bit 27 of the older word 4.
         s.view.lowBits = 0x1F;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x0060000F, 0x00088009},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x7857E007, 0x0000A002, 0x00600000, 0x00088200}},
    {"compressed metadata, written",
     [](RowSetup& s) {
         s.image.sub.metadataCompressed = true;
         // A written view gets no metadata address and loses bit 21 of word 6, while bit 22 stays.
         s.view.flags = GfxIp::ImageViewFlag::Written;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00400000, 0x00000000},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00400000, 0x00000000}},
    {"compressed metadata with shader compression",
     [](RowSetup& s) {
         s.image.sub.metadataCompressed = true;
         // This drops bit 22 of word 6 in both generations. The older metadata address becomes
         // memory plus the mip 0 offset, 0x12345674000, which word 7 holds as 0x23456740; the
         // newest one does not change.
         s.image.flags = GfxIp::ViewImageFlag::ShaderCompression;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931FAC, 0x0057E005, 0x4C000002, 0x00200000, 0x00088009},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031FAC, 0x0057E007, 0x0000A002, 0x00200000, 0x23456740}},
    {"compressed metadata, swapped channels",
     [](RowSetup& s) {
         s.image.sub.metadataCompressed = true;
         // The swapped order shows in the swizzle bits but leaves both metadata words as they are
         // in the plain compressed case.
         s.view.swizzle[0] = 4, s.view.swizzle[2] = 2;
     },
     {0x23456726, 0x1200C001, 0x0059C27F, 0xD0931F2E, 0x8057E005, 0x4C000002, 0x00600000, 0x00088009},
     {0x23456746, 0x1200C001, 0x0059C27F, 0xD2031F2E, 0x0057E007, 0x0000A002, 0x00600000, 0x00088200}},
    {"compressed metadata of slice 3, mip 2",
     [](RowSetup& s) {
         s.image.sub.metadataCompressed = true;
         SetFormats(s, 153, 72);
         s.view.baseSlice = 3;
         // The newest writer asks for the metadata of the mip-tail level 3 and not of the view's
         // mip 2: 0x8830300 >> 8 is 0x88303, and ORing in the swizzle 9 gives 0x8830B. The older
         // writer asks for mip 0 of slice 3, which gives 0x88300.
         s.view.baseMip = 2;
     },
     {0x23456A59, 0x2480C001, 0x0017C0AF, 0xD0942FAC, 0x002BE006, 0x4C000003, 0x00600000, 0x0008830B},
     {0x23456756, 0x2480C001, 0x0016409F, 0xD2042FAC, 0x0015E007, 0x0000C003, 0x00600000, 0x00088300}},
    {"no image", [](RowSetup& s) { s.view.image = nullptr; },
     {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000},
     {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000}},
};

TEST_F(ImageViewWordsTest, EveryViewOfTheTableGivesItsWordsInBothGenerations) {
    for (const Row& row : kViewRows) {
        // The checks below do not stop the loop, so a failing run reports all rows that differ,
        // and this trace says which row a mismatch belongs to.
        SCOPED_TRACE(row.name);
        const auto [newest, older] = Write(row);
        EXPECT_EQ(newest, row.newest);
        EXPECT_EQ(older, row.older);
    }
}

} // namespace

// The LOD field rounds half away from zero, as the library's rounding does,
// at every half step of the field and at the floats on either side of it.
TEST(MinLodFieldTest, RoundsEveryHalfStepAndItsNeighboursAsTheLibraryDoes) {
    // 1/512 is half a step of the field. The range starts below 0 and ends at 8196 / 512, just
    // past 16, so both clamps are crossed. Small integers divided by a power of two are exact
    // floats, so an odd k is a true tie: k = 1 scales to 0.5 and must give 1.
    for (int32_t k = -4; k <= 2 * 4096 + 4; ++k) {
        const float half = static_cast<float>(k) / 512.0f;
        for (const float lod : {std::nextafter(half, -1.0f), half, std::nextafter(half, 100.0f)}) {
            // 15.996094f is the float 4095 / 256, so the clamped value scales to 4095 at most, the
            // largest the 12-bit field holds.
            const float clamped = lod < 0.0f ? 0.0f : (lod > 15.996094f ? 15.996094f : lod);
            const auto expect = static_cast<uint32_t>(std::lround(clamped * 256.0f));
            // A wrong rounding could miss thousands of values, so the test stops at the first one
            // and prints its LOD.
            ASSERT_EQ(GfxIp::MinLodField(lod), expect > 0xFFF ? 0xFFFu : expect) << lod;
        }
    }
}
