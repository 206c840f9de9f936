// The graphics IP layer: one image-view, one buffer-view and one sampler
// descriptor written,
// and memory regions split into transfer windows (1,000 and 10,000 regions,
// to show the cost grows with the region count alone).
#include "TestDoubles.h"

#include "gfxip/CopyRegionSplitting.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/ViewImage.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace TestDoubles;

// One view is written per iteration. Passing the view through DoNotOptimize first makes the
// compiler treat its contents as unknown, so the constants below can't be folded into a ready-made
// descriptor, and doing the same with the output keeps the write from being dropped as unused. The
// image-view and sampler benchmarks follow the same pattern.
void BM_WriteBufferViewDescriptor(benchmark::State& state) {
    DeviceFixture f;
    // SkipWithError only marks the run as failed and does not leave the function. The return keeps
    // the null device from being used further down.
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    GfxIp::BufferViewInfo view = {0x123456789000ull, 4096, 16, 5, {2, 3, 4, 5}};
    uint32_t out[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(view);
        Ardo4::WriteTypedBufferDescriptors(f.device, 1, &view, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WriteBufferViewDescriptor);

// A 2D image of four mips in one plane, with bound memory.
struct BenchImage final : GfxIp::ViewImage {
    // All four extents of the subresource are the image's own, so the writer sees no padding and
    // no difference between texels and elements.
    BenchImage() {
        info.imageType = GfxIp::ImageType2d;
        info.format = {32, {2, 3, 4, 5}};
        info.extent = {1920, 1080, 1};
        info.mipLevels = 4;
        info.arraySize = 1;
        info.samples = info.fragments = 1;
        info.tiling = 1;
        sub.format = info.format;
        sub.extent = sub.paddedExtent = sub.elementExtent = sub.paddedElementExtent = info.extent;
    }
    const GfxIp::BlitImageInfo& Info() const override { return info; }
    uint32_t Flags() const override { return 0; }
    uint32_t ViewType() const override { return 1; }
    uint32_t PlaneCount() const override { return 1; }
    // The requested subresource is ignored: mips 1 to 3 report the same 1920 by 1080 extent as mip
    // 0. The call can't fail, so the writer's failure path is not part of the timing.
    bool Subresource(const GfxIp::Subresource&, GfxIp::ViewSubresource* out) const override {
        *out = sub;
        return true;
    }
    GfxIp::ViewPlane Plane(uint32_t) const override { return {0, 9, 1920, 0, false}; }
    bool GpuAddress(uint64_t* address) const override {
        *address = 0x100000000ull;
        return true;
    }
    // Equal to the mip count, so none of the levels 0 to 3 lies in a mip tail.
    uint32_t FirstMipTailLevel() const override { return 4; }
    bool HasDepthMetadata() const override { return false; }
    uint64_t MetadataAddress(const GfxIp::Subresource&) const override { return 0; }
    uint32_t MetadataSwizzle() const override { return 0; }
    uint64_t MipMetadataOffset(uint32_t) const override { return 0; }
    bool Fmask(GfxIp::ViewFmask*) const override { return false; }

    // Zeroed before the constructor body runs, so the fields it does not set stay zero.
    GfxIp::BlitImageInfo info = {};
    GfxIp::ViewSubresource sub = {};
};

void BM_WriteImageViewDescriptor(benchmark::State& state) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    f.device->ChipProps().gfxIpLevel = 5;
    const BenchImage image;
    GfxIp::ImageViewInfo view = {};
    // The view holds only a pointer, so the image is a local that outlives the loop.
    view.image = static_cast<const GfxIp::ViewImage*>(&image);
    view.viewType = 1;
    view.format = 32;
    view.swizzle[0] = 2;
    view.swizzle[1] = 3;
    view.swizzle[2] = 4;
    view.swizzle[3] = 5;
    view.mipCount = 4;
    view.sliceCount = 1;
    view.filterClass = 1;
    uint32_t out[8];
    for (auto _ : state) {
        benchmark::DoNotOptimize(view);
        Ardo4::WriteImageViewDescriptors(f.device, 1, &view, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WriteImageViewDescriptor);

void BM_WriteSamplerDescriptor(benchmark::State& state) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    GfxIp::SamplerInfo sampler = {1, 10, 0, 1, 2, 0.5f, 16, 3, 0.0f, 12.0f, 1, 0, 0.0f, 0, 0};
    uint32_t out[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampler);
        Ardo4::WriteSamplerDescriptors(f.device, 1, &sampler, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WriteSamplerDescriptor);

void BM_SplitMemoryRegions(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    // Every third region is larger than the window and splits in three.
    std::vector<GfxIp::MemoryCopyRegion> regions(n);
    for (uint32_t i = 0; i < n; ++i) {
        regions[i] = {uint64_t{i} * 8192, uint64_t{i} * 8192, i % 3 == 0 ? 10000u : 100u};
    }
    // Room for the worst case, in which every region splits in three. A 10000-byte region gives
    // 4096 + 4096 + 1808, a 100-byte one stays whole, so 1,000 regions give 334 * 3 + 666 = 1668
    // pieces in 3000 slots.
    std::vector<GfxIp::MemoryCopyRegion> pieces(3 * n);
    std::vector<uint64_t> bases(3 * n);
    for (auto _ : state) {
        uint32_t count = 0;
        GfxIp::SplitMemoryCopyRegions(callbacks, 4096, 0x100000, n, regions.data(),
                                      {&count, pieces.data(), bases.data()});
        benchmark::DoNotOptimize(count);
    }
    state.counters["units"] = n;
    // The rate multiplies n by the iterations and divides by the time; kInvert turns that into
    // seconds per region. With 1,000 regions and 5 microseconds an iteration it shows 5 ns. Equal
    // values for both arguments mean the cost is linear.
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitMemoryRegions)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
