// The core's graphics-engine command buffers reach the blit manager through
// the graphics device: a forwarded fill records the blit manager's dispatch.
#include "BlitFixture.h"
#include "LinearSurfaceLibrary.h"

#include "core/ComputeCmdBuffer.h"
#include "core/Image.h"
#include "gfxip/PlatformImage.h"
#include "core/GfxCmdStream.h"

#include <cstring>
#include <functional>

namespace {

// A stream nothing is recorded into: the blit side below takes the work.
class IdleStream final : public GfxCmdStream {
public:
    // The stream gets no allocator (nullptr) and fixed constructor arguments; the tests need it to
    // exist as a constructor argument, not to hold commands.
    explicit IdleStream(::Platform::Device* device)
        : GfxCmdStream(device, nullptr, EngineTypeCompute, 0, 4, 0, 4, false, false) {}
    // The writers return 0 and leave the pointer they are given untouched, so a command buffer
    // that did call them would advance by nothing.
    uint32_t WriteNop(uint32_t, uint32_t*) override { return 0; }
    uint32_t WriteConditionalCall(uint32_t, uint64_t, uint64_t, uint64_t, uint32_t*) override { return 0; }
    uint32_t WriteCall(uint64_t, uint32_t, uint32_t, bool, uint32_t*) override { return 0; }
    void PatchConditionalCall(const PendingPatch&, uint64_t, uint32_t) override {}
};

// Does not derive from BlitCmdBuffer, which makes it the failing half of these tests: a command
// forwarded from it has nowhere to record and must end in ErrorUnavailable. BlitCompute adds the
// second base on top of it.
class PlainCompute : public ComputeCmdBuffer {
public:
    // The engine defaults to compute; the present-copy test passes the universal engine instead,
    // because the layouts it expects depend on the engine of the command buffer and not on the
    // stream's.
    explicit PlainCompute(::Platform::Device* device, GfxCmdStream* stream, uint32_t engine = EngineTypeCompute)
        : ComputeCmdBuffer(device, CmdBufferCreateInfo{nullptr, QueueTypeCompute, engine, 0}, nullptr, stream) {}
    Result AddPreamble() override { return Success; }
    void WriteEventCmd(GpuMemory*, uint64_t, uint32_t, uint32_t) override {}
};

// A compute command buffer whose blit side is the fixture's recorder.
class BlitCompute final : public PlainCompute, public BlitCmdBuffer {
public:
    using PlainCompute::PlainCompute;
    // From here on each override hands its arguments to rec untouched, so the text lines of a
    // forwarded command can be compared with those of a direct call on a RecordingCmdBuffer. An
    // override that changed or dropped an argument would make the comparison fail for a reason
    // outside the forwarding.
    void CmdSaveComputeState(uint32_t flags) override { rec.CmdSaveComputeState(flags); }
    void CmdRestoreComputeState(uint32_t flags) override { rec.CmdRestoreComputeState(flags); }
    void CmdBindPipeline(PipelineBindPoint point, const InternalPipeline* pipeline) override {
        rec.CmdBindPipeline(point, pipeline);
    }
    uint32_t* AllocateEmbeddedUserData(uint32_t dwords, uint32_t align, PipelineBindPoint point,
                                       uint32_t entry) override {
        // The recorder's own pointer goes back to the caller, so descriptors and constants written
        // through it land in the recorder's storage, where the tests read them as rec.embedded.
        return rec.AllocateEmbeddedUserData(dwords, align, point, entry);
    }
    void CmdSetUserData(PipelineBindPoint point, uint32_t first, uint32_t count, const uint32_t* values) override {
        rec.CmdSetUserData(point, first, count, values);
    }
    void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) override { rec.CmdDispatch(x, y, z); }
    void BeginTransferWindows(const GpuMemory* memory, uint32_t count, const uint64_t* bases) override {
        rec.BeginTransferWindows(memory, count, bases);
    }
    void SetTransferWindow(uint64_t base) override { rec.SetTransferWindow(base); }
    void EndTransferWindows() override { rec.EndTransferWindows(); }
    // The one override that does not go to rec: a status reported by the blit manager becomes the
    // error of the command buffer itself, which is what the tests read with RecordingError().
    void SetRecordedStatus(Result status) override { SetRecordingError(status); }
    void CmdBarrier(const BarrierInfo& barrier) override { rec.CmdBarrier(barrier); }
    // The engine and the compute capability are the recorder's answers, not the engine given to
    // the constructor, so the blit manager sees the same kind of command buffer as in a direct
    // run.
    uint32_t EngineType() const override { return rec.EngineType(); }
    bool IsComputeCapable() const override { return rec.IsComputeCapable(); }
    BlitGraphicsCmdBuffer* Graphics() override { return rec.Graphics(); }
    // Public so that a test can set up the recorder before the command and read its lines and
    // embedded data afterwards.
    RecordingCmdBuffer rec;
};

class BlitForwardingTest : public BlitManagerTest {};

// Checks the bracket around the dispatch by position: the save comes first, the pipeline bind
// directly after it, and the restore last. The same fill is then repeated on a command buffer
// without a blit side.
TEST_F(BlitForwardingTest, ForwardedFillsRecordTheBlitManagersDispatch) {
    ASSERT_EQ(blit->Init(), Success);
    const ResourceProcessing* forwarding = gfx->GetResourceProcessing();
    ASSERT_NE(forwarding, nullptr);
    IdleStream stream(f.device);
    BlitCompute cb(f.device, &stream);
    cb.SetResourceProcessing(forwarding);
    cb.CmdFillMemory(*memories[0], 0, 64, 1);
    const std::vector<std::string> lines = cb.rec.Lines();
    // front() and back() are undefined on an empty vector, so this has to stop the test and not
    // merely report.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "save 1") << "outside an internal operation the fill saves the compute state";
    EXPECT_EQ(lines[1], "bind 0 34");
    EXPECT_EQ(lines.back(), "restore 1");
    EXPECT_EQ(cb.RecordingError(), Success);

    // A command buffer without a blit side gets no copy run on a guess.
    PlainCompute plain(f.device, &stream);
    plain.SetResourceProcessing(forwarding);
    plain.CmdFillMemory(*memories[0], 0, 64, 1);
    EXPECT_EQ(plain.RecordingError(), ErrorUnavailable);
}

// The clears of buffers, buffer views and bound targets reach the blit
// manager with their arguments unchanged: each records through the
// forwarding exactly what the blit manager records when called directly,
// and without a blit side the recording fails "unavailable".
class ClearForwardingTest : public BlitDrawTest {};

// Each case runs three ways: directly on the blit manager to get the expected lines and status,
// through the forwarding on a BlitCompute, and on two plain command buffers that must fail.
TEST_F(ClearForwardingTest, BufferAndBoundTargetClearsRecordWhatTheBlitManagerRecords) {
    // A second manager, used by the buffer view case alone: that clear is given a raw descriptor,
    // and this manager takes the size of a descriptor slot, here 8 dwords, before it is
    // initialised.
    DecodingBlitManager decoding(gfx);
    decoding.SetDescriptorSlotDwords(8);
    ASSERT_EQ(decoding.Init(), Success);
    // The forwarding takes the address of a manager pointer, not the manager. Both pointer
    // variables are declared before the forwardings that use them, so they are destroyed after
    // them.
    const BlitManager* manager = blit;
    const BlitForwarding forwarding(&manager);
    const BlitManager* decodingManager = &decoding;
    const BlitForwarding decodingForwarding(&decodingManager);
    const ClearColor color = {0, {9, 0, 0, 0}};
    const SwizzledFormat format = {14, {2, 3, 4, 5}};
    // The count passed with the array decides how much of it is used: the buffer ranges case
    // passes 2, the view case passes 1 and so uses {3, 5} alone, and the whole buffer case passes
    // 0 with a null pointer.
    const BufferRange ranges[2] = {{3, 5}, {40, 7}};
    // The first word is an address 40 bytes past the start of memories[0], so the view does not
    // begin where the memory does.
    const uint64_t viewDescriptor[2] = {memories[0]->GpuVirtAddr() + 40, 80};
    BoundColorTarget target = {3, {32, {2, 3, 4, 5}}, 8, 4, {ClearColor::TypeFloat, {}}};
    const float half = 0.5f;
    // Copies the bits of 0.5f, 0x3F000000, into the second value. A plain assignment to an integer
    // word would convert the number and store 0.
    std::memcpy(&target.color.values[1], &half, sizeof half);
    const BoundClearRegion regions[2] = {{4, 5, 6, 7, 2, 3}, {0, 0, 16, 16, 0, 1}};
    // Both callables take base class pointers, so one forwarded entry runs on BlitCompute and
    // PlainCompute alike. A null through selects the forwarding to the fixture's manager.
    struct Case {
        const char* name;
        std::function<void(GfxCmdBuffer*)> forwarded;
        std::function<void(BlitCmdBuffer*)> direct;
        const BlitForwarding* through = nullptr;
    };
    // The lambdas capture by reference, so the colours, ranges and regions above must outlive this
    // table. The two lambdas of a case must keep identical arguments, or the comparison means
    // nothing.
    const Case cases[] = {
        {"buffer ranges",
         [&](GfxCmdBuffer* cb) { cb->CmdClearColorBuffer(*memories[0], color, format, 16, 200, 2, ranges); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearColorBuffer(cb, *memories[0], color, format, 16, 200, 2, ranges); }},
        {"whole buffer",
         [&](GfxCmdBuffer* cb) { cb->CmdClearColorBuffer(*memories[1], color, format, 0, 64, 0, nullptr); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearColorBuffer(cb, *memories[1], color, format, 0, 64, 0, nullptr); }},
        {"buffer view",
         [&](GfxCmdBuffer* cb) { cb->CmdClearBufferView(*memories[0], color, viewDescriptor, 1, ranges); },
         [&](BlitCmdBuffer* cb) { decoding.CmdClearBufferView(cb, *memories[0], color, viewDescriptor, 1, ranges); },
         &decodingForwarding},
        {"bound colour targets", [&](GfxCmdBuffer* cb) { cb->CmdClearBoundColorTargets(1, &target, 2, regions); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearBoundColorTargets(cb, 1, &target, 2, regions); }},
        {"bound depth and stencil",
         [&](GfxCmdBuffer* cb) { cb->CmdClearBoundDepthStencilTargets(0.25f, 7, 4, 2, 3, 2, regions); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearBoundDepthStencilTargets(cb, 0.25f, 7, 4, 2, 3, 2, regions); }},
        {"bound depth only",
         [&](GfxCmdBuffer* cb) { cb->CmdClearBoundDepthStencilTargets(1.0f, 0, 1, 1, 1, 1, regions); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearBoundDepthStencilTargets(cb, 1.0f, 0, 1, 1, 1, 1, regions); }},
    };
    IdleStream stream(f.device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines direct = Run([&](RecordingCmdBuffer* cb) { c.direct(cb); });
        // Saved at once because lastStatus describes the latest Run. The forwarded recording is
        // held to this status and not to Success, so both sides have to agree on an error too.
        const Result directStatus = lastStatus;
        ASSERT_FALSE(direct.empty());
        // The list is global and the direct run may have added to it; emptying it lets the
        // forwarded run start without those views.
        g_imageViews.clear();
        BlitCompute cb(f.device, &stream);
        // Run supplies the recorder of the direct call, but this one is built here, so it is given
        // the fixture's graphics capability, manager and allocator by hand. That must happen
        // before the command is recorded, as the bound target clears may draw.
        cb.rec.graphicsCapable = graphicsCapable;
        cb.rec.graphics.blit = blit;
        cb.rec.graphics.allocator = linearAllocator.get();
        const BlitForwarding* through = c.through != nullptr ? c.through : &forwarding;
        cb.SetResourceProcessing(through);
        c.forwarded(&cb);
        EXPECT_EQ(cb.rec.Lines(), direct);
        EXPECT_EQ(cb.RecordingError(), directStatus);

        // Two different ways to the same error follow: plain has a forwarding but no blit side,
        // while bare was never given a resource processing at all.
        PlainCompute plain(f.device, &stream);
        plain.SetResourceProcessing(through);
        c.forwarded(&plain);
        EXPECT_EQ(plain.RecordingError(), ErrorUnavailable) << "no blit side";
        PlainCompute bare(f.device, &stream);
        c.forwarded(&bare);
        EXPECT_EQ(bare.RecordingError(), ErrorUnavailable) << "no resource processing";
    }
    // This manager was initialised by the test and not by the fixture, so the test releases its
    // objects, after the last case that uses it.
    decoding.DestroyInternalObjects();
}

// Scaled and present copies over images laid out by the linear stand-in
// library, which the blit manager reads through their blit views.
struct LinearLayouts {
    // Declared before the registration that points to it, so the registration is destroyed first
    // and does not outlast the library.
    TestDoubles::LinearLibrary library;
    TestDoubles::LibraryRegistration registration{&library};
};

// Ignores both format arguments and gives one fixed answer, so the plain, sRGB and YUV formats of
// these tests all resolve to the same image format.
bool FourByteImageFormat(uint32_t, uint32_t, GfxIp::ImageFormat* out) {
    *out = {0xA, 1};
    return true;
}

// What reaches the resource processing of a scaled copy.
class ScaledCopyRecorder final : public ResourceProcessing {
public:
    // Stands in for the forwarding to catch the copy before the blit manager sees it. The method
    // is const in the interface, which is why the fields it fills are mutable.
    void CmdScaledCopyImage(GfxCmdBuffer*, const ::Platform::ScaledCopyInfo& c, bool srgb) const override {
        copy = c;
        // Copying the info copies just the pointer to its regions, and the caller's array may be
        // gone when the test looks. The first region is therefore kept by value, or a zeroed one
        // if the count is 0.
        region = c.regionCount != 0 ? c.regions[0] : ScaledCopyRegion{};
        srgbAsUnorm = srgb;
        ++calls;
    }
    mutable ::Platform::ScaledCopyInfo copy = {};
    mutable ScaledCopyRegion region = {};
    mutable bool srgbAsUnorm = false;
    mutable int calls = 0;
};

// LinearLayouts comes first in the base list, so the library is registered before the blit fixture
// is constructed and stays registered until after that fixture is destroyed.
class ScaledCopyForwardingTest : private LinearLayouts, public BlitManagerTest {
protected:
    // The base SetUp runs first because the manager and device used below come from it.
    void SetUp() override {
        BlitManagerTest::SetUp();
        ASSERT_EQ(blit->Init(), Success);
        srgb = Formats::ToSrgb(32);
        // Three formats are marked readable: 32, its sRGB counterpart and 164. The other entries
        // stay value-initialised, so a test using a further format has to add it here.
        features[32] = features[srgb] = features[164] = {FormatFeatureShaderRead, FormatFeatureShaderRead};
        f.device->SetFormatSupportTable(features.data());
        layer.imageFormat = &FourByteImageFormat;
    }
    // The images were made on the fixture's device, so they go before the base tears it down.
    // Destroy is called instead of delete because their memory belongs to places.
    void TearDown() override {
        for (GfxIp::PlatformImage* image : images) {
            image->Destroy();
        }
        BlitManagerTest::TearDown();
    }
    // Builds a one-mip, one-slice 2D image with placement new inside a buffer owned by the
    // fixture, and lists it for TearDown. The caller must not free the returned pointer.
    GfxIp::PlatformImage* Make(uint32_t width, uint32_t height, uint32_t format) {
        ImageCreateInfo ci{};
        ci.imageType = ::Platform::ImageType2d;
        ci.swizzledFormat = {format, {SwizzleZ, SwizzleY, SwizzleX, SwizzleW}};
        ci.width = width;
        ci.height = height;
        ci.depth = 1;
        ci.mipLevels = 1;
        ci.arraySize = 1;
        ci.samples = ci.fragments = 1;
        ci.tiling = 1;
        ci.usage = ImageUsageShaderRead;
        const uint32_t recordSize = f.device->GetSurfaceLayoutManager()->AddrRecordSize();
        // Sizes are in 8-byte words, with spare words for the rounded-down divisions. If
        // PlacementSize were 100 and the object 200 bytes, this gives 12 + 25 + 2 = 39 words; the
        // second area starts at word 26 and keeps 13 words, or 104 bytes, enough for the 100.
        places.emplace_back(Image::PlacementSize(f.device, ci, recordSize) / 8 + sizeof(GfxIp::PlatformImage) / 8 + 2);
        uint64_t* place = places.back().data();
        auto* image = new (place) GfxIp::PlatformImage(f.device, ci, {}, place + sizeof(GfxIp::PlatformImage) / 8 + 1);
        // An EXPECT, since an ASSERT needs a function returning void. The image is listed even
        // when Init fails, so TearDown still destroys it.
        EXPECT_EQ(image->Init(), Success);
        images.push_back(image);
        return image;
    }

    uint32_t srgb = 0;
    std::vector<FormatSupport> features = std::vector<FormatSupport>(FormatCount);
    // One buffer per image. When the outer vector grows it moves the inner ones, whose heap memory
    // stays where it is, so images made earlier keep their addresses.
    std::vector<std::vector<uint64_t>> places;
    std::vector<GfxIp::PlatformImage*> images;
};

// The present copy is one point-sampled scaled copy of the whole source
// onto a box of its size at the offset, between the layouts a present
// leaves on the command buffer's engine; only an sRGB source is copied as
// plain numbers.
TEST_F(ScaledCopyForwardingTest, PresentCopiesAreOneWholeImageScaledCopy) {
    IdleStream stream(f.device);
    ScaledCopyRecorder recorder;
    GfxIp::PlatformImage* src = Make(40, 24, 32);
    GfxIp::PlatformImage* srgbSrc = Make(40, 24, srgb);
    GfxIp::PlatformImage* dst = Make(64, 48, 32);
    struct Case {
        const char* name;
        uint32_t engine;
        const Image* src;
        uint32_t srcLayout, dstLayout;
        bool srgbAsUnorm;
    };
    const Case cases[] = {
        {"universal engine", EngineTypeUniversal, src, 0x01000400, 0x01000080, false},
        {"compute engine", EngineTypeCompute, src, 0x02000400, 0x02000080, false},
        {"sRGB source", EngineTypeUniversal, srgbSrc, 0x01000400, 0x01000080, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainCompute cb(f.device, &stream, c.engine);
        cb.SetResourceProcessing(&recorder);
        // One recorder serves all cases, so the count restarts here. The ASSERT after the copy
        // then proves that the fields checked below come from this case and not from the one
        // before.
        recorder.calls = 0;
        // The negative y shows that the offset is passed on without clamping: the 24 rows run from
        // -3 to 21 and the expected height stays 24.
        cb.CmdCopyImageForPresent(*c.src, *dst, {7, -3, 0});
        ASSERT_EQ(recorder.calls, 1);
        EXPECT_EQ(recorder.copy.srcImage, c.src);
        EXPECT_EQ(recorder.copy.dstImage, dst);
        EXPECT_EQ(recorder.copy.srcLayout, c.srcLayout);
        EXPECT_EQ(recorder.copy.dstLayout, c.dstLayout);
        EXPECT_EQ(recorder.copy.regionCount, 1u);
        EXPECT_EQ(recorder.copy.filter, 0u);
        EXPECT_EQ(recorder.copy.rotation, 0u);
        EXPECT_EQ(recorder.copy.flags, 0u);
        EXPECT_EQ(recorder.srgbAsUnorm, c.srgbAsUnorm);
        const ScaledCopyRegion& r = recorder.region;
        EXPECT_EQ(r.srcSubres.mipLevel, 0u);
        EXPECT_EQ(r.srcSubres.arraySlice, 0u);
        EXPECT_EQ(r.srcOffset.x, 0);
        // The extents come from the 40 by 24 source, not from the 64 by 48 destination.
        EXPECT_EQ(r.srcExtent.width, 40);
        EXPECT_EQ(r.srcExtent.height, 24);
        EXPECT_EQ(r.srcExtent.depth, 1);
        EXPECT_EQ(r.dstOffset.x, 7);
        EXPECT_EQ(r.dstOffset.y, -3);
        EXPECT_EQ(r.dstExtent.width, 40);
        EXPECT_EQ(r.dstExtent.height, 24);
        EXPECT_EQ(r.numSlices, 1u);
    }
}

// Through the device's forwarding the scaled copy records what the blit
// manager records for the images' blit views; a copy naming no image is
// refused, and without a blit side the recording fails "unavailable".
TEST_F(ScaledCopyForwardingTest, ScaledCopiesReachTheBlitManagerThroughTheImagesBlitViews) {
    IdleStream stream(f.device);
    const ResourceProcessing* forwarding = gfx->GetResourceProcessing();
    ASSERT_NE(forwarding, nullptr);
    GfxIp::PlatformImage* src = Make(40, 24, srgb);
    GfxIp::PlatformImage* dst = Make(64, 48, 32);
    ScaledCopyRegion region = {};
    region.srcExtent = {40, 24, 1};
    // The negative width makes the box reach back from x 60 to x 10, and y runs from 2 to 32, so
    // it lies inside the 64 by 48 destination while being both mirrored and scaled.
    region.dstOffset = {60, 2, 0};
    region.dstExtent = {-50, 30, 1};
    region.numSlices = 1;
    const uint32_t key[4] = {1, 2, 3, 4};
    const ::Platform::ScaledCopyInfo copy = {src, 0, dst, 0, 1, &region, 0x15, 2, key, ScaledCopyFlag::SrcColorKey};

    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "present copy" : "client copy");
        // Same values as copy but of the GfxIp type, which the blit manager takes directly; the
        // two must be changed together.
        const GfxIp::ScaledCopyInfo views = {src, 0, dst, 0, 1, &region, 0x15, 2, key, ScaledCopyFlag::SrcColorKey};
        g_imageViews.clear();
        const Lines direct = Run([&](RecordingCmdBuffer* cb) {
            if (present) {
                // Spells out by hand the region that CmdCopyImageForPresent has to build for the
                // offset {5, 6, 0}: the whole source onto a box of the same size.
                const ScaledCopyRegion whole = {{}, {}, {40, 24, 1}, {}, {5, 6, 0}, {40, 24, 1}, 1};
                // The layouts are 0 here although the present path passes those of its engine; the
                // recordings are still expected to match, so a layout must not show up in them.
                const GfxIp::ScaledCopyInfo p = {src, 0, dst, 0, 1, &whole, 0, 0, nullptr, 0};
                blit->CmdScaledCopyImage(cb, p, ScaledCopyOption::SrgbAsUnorm);
            } else {
                blit->CmdScaledCopyImage(cb, views, 0);
            }
        });
        // Copies are taken now because the next Run replaces last, and the view list is emptied
        // before the forwarded call.
        const std::vector<std::vector<uint32_t>> directData = last;
        const std::vector<ImageViewInfo> directViews = g_imageViews;
        // A fixed count keeps two equally short or empty recordings from passing as a match.
        ASSERT_EQ(direct.size(), 5u);
        g_imageViews.clear();
        BlitCompute cb(f.device, &stream);
        cb.SetResourceProcessing(forwarding);
        if (present) {
            cb.CmdCopyImageForPresent(*src, *dst, {5, 6, 0});
        } else {
            cb.CmdScaledCopyImage(copy);
        }
        EXPECT_EQ(cb.rec.Lines(), direct);
        EXPECT_EQ(cb.rec.embedded, directData) << "the same descriptors and constants";
        // Must stop the test on a mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(g_imageViews.size(), directViews.size());
        for (size_t i = 0; i < g_imageViews.size(); ++i) {
            EXPECT_EQ(g_imageViews[i].image, directViews[i].image);
            EXPECT_EQ(g_imageViews[i].format, directViews[i].format);
        }
        EXPECT_EQ(cb.RecordingError(), Success);
    }
    // Relies on the order {false, true} above: the list still holds the views of the last pass,
    // the present copy. With the order reversed it would hold those of the client copy.
    EXPECT_EQ(g_imageViews[1].format, 32u) << "the present copy reads the sRGB source as plain numbers";

    BlitCompute refused(f.device, &stream);
    refused.SetResourceProcessing(forwarding);
    ::Platform::ScaledCopyInfo noSource = copy;
    // Changed on a copy of the info, because the intact one is used again below.
    noSource.srcImage = nullptr;
    refused.CmdScaledCopyImage(noSource);
    EXPECT_EQ(refused.RecordingError(), ErrorInvalidValue);
    // The refusal comes before anything is recorded, so there is not even a saved compute state
    // left to restore.
    EXPECT_TRUE(refused.rec.Lines().empty());

    PlainCompute plain(f.device, &stream);
    plain.SetResourceProcessing(forwarding);
    plain.CmdScaledCopyImage(copy);
    EXPECT_EQ(plain.RecordingError(), ErrorUnavailable);
    PlainCompute bare(f.device, &stream);
    // Uses the present entry point, so the missing resource processing is tested on that path as
    // well as on the clears.
    bare.CmdCopyImageForPresent(*src, *dst, {0, 0, 0});
    EXPECT_EQ(bare.RecordingError(), ErrorUnavailable);
}

// Colour-space and packed-pixel copies record through the forwarding what
// the blit manager records for the images' blit views.
TEST_F(ScaledCopyForwardingTest, ColourSpaceAndPackedPixelCopiesReachTheBlitManager) {
    IdleStream stream(f.device);
    const ResourceProcessing* forwarding = gfx->GetResourceProcessing();
    GfxIp::PlatformImage* rgb = Make(64, 32, 32);
    GfxIp::PlatformImage* target = Make(64, 32, 32);
    GfxIp::PlatformImage* yuv = Make(64, 32, 164);
    ColorSpaceConversionRegion region = {};
    region.srcExtent = {64, 32};
    region.dstOffset = {4, 2};
    // Scales the 64 by 32 source down to 40 by 20 at (4, 2), ending at (44, 22) inside the
    // destination.
    region.dstExtent = {40, 20};
    region.sliceCount = 1;
    // The twelve coefficients all differ, so one that is swapped or lost on its way into the
    // embedded data shows up in the comparison.
    const ColorSpaceConversionTable table = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
    ImageCopyRegion packed = {};
    packed.extent = {30, 10, 1};
    packed.numSlices = 1;
    struct Case {
        const char* name;
        std::function<void(GfxCmdBuffer*)> forwarded;
        std::function<void(BlitCmdBuffer*)> direct;
        // The number of lines the direct call must record. It is checked before the comparison and
        // differs by direction: 7 when the YUV image is written, 5 when it is read.
        size_t lines;
    };
    const Case cases[] = {
        {"RGB to YUV",
         [&](GfxCmdBuffer* cb) { cb->CmdColorSpaceConversionCopy(*rgb, 0, *yuv, 0, 1, &region, 5, table); },
         [&](BlitCmdBuffer* cb) { blit->CmdColorSpaceConversionCopy(cb, *rgb, 0, *yuv, 0, 1, &region, 5, table); }, 7},
        {"YUV to RGB",
         [&](GfxCmdBuffer* cb) { cb->CmdColorSpaceConversionCopy(*yuv, 0, *rgb, 0, 1, &region, 5, table); },
         [&](BlitCmdBuffer* cb) { blit->CmdColorSpaceConversionCopy(cb, *yuv, 0, *rgb, 0, 1, &region, 5, table); }, 5},
        {"packed pixels", [&](GfxCmdBuffer* cb) { cb->CmdCopyImageToPackedPixelImage(*rgb, *target, packed, 5); },
         [&](BlitCmdBuffer* cb) { blit->CmdCopyImageToPackedPixelImage(cb, *rgb, *target, packed, 5); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_imageViews.clear();
        const Lines direct = Run([&](RecordingCmdBuffer* cb) { c.direct(cb); });
        const std::vector<std::vector<uint32_t>> directData = last;
        ASSERT_EQ(direct.size(), c.lines);
        g_imageViews.clear();
        BlitCompute cb(f.device, &stream);
        cb.SetResourceProcessing(forwarding);
        c.forwarded(&cb);
        EXPECT_EQ(cb.rec.Lines(), direct);
        // The lines alone would not reveal wrong descriptors or constants, so the embedded words
        // are compared as well.
        EXPECT_EQ(cb.rec.embedded, directData);
        EXPECT_EQ(cb.RecordingError(), Success);
        PlainCompute plain(f.device, &stream);
        plain.SetResourceProcessing(forwarding);
        c.forwarded(&plain);
        EXPECT_EQ(plain.RecordingError(), ErrorUnavailable);
    }
}

} // namespace
