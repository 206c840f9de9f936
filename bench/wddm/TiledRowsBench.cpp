// Reading a tiled 1920 x 1080 four-byte image into rows on the CPU, as the
// presents of tiled swap-chain images do after their bytes are copied:
// every pixel placed through the subresource's address equation, with and
// without the red and blue swap, on a newest chip and on an older one (the
// tiled library's row equation). The floor moves the same bytes as plain
// rows (a linear image's read), so the ratio is what the tiling costs.
#include "BenchDevice.h"

#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "core/TiledRows.h"
#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"
#include "wddm/Device.h"
#include "wddm/Platform.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

void RunTiledRows(benchmark::State& state, bool swap, uint32_t family = 141) {
    ::Platform::AllocCallbacks callbacks{};
    std::unique_ptr<Wddm::Platform> platform =
        bench_wddm::OpenDevice("valtor-bench-tiled-rows", "gpuva", &callbacks, family, 1);
    if (platform == nullptr) {
        state.SkipWithError("no device over the simulated driver");
        return;
    }
    ::Platform::Device* device = platform->GetDevice(0);
    ::Platform::ImageCreateInfo ci{};
    ci.imageType = ::Platform::ImageType2d;
    ci.swizzledFormat = {32, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}};
    ci.width = kWidth;
    ci.height = kHeight;
    ci.depth = 1;
    ci.mipLevels = 1;
    ci.arraySize = 1;
    ci.samples = 1;
    ci.fragments = 1;
    ci.tiling = 1;
    ci.usage = ::Platform::ImageUsageShaderRead;
    const ::Platform::SurfaceLayoutManager* layout = device->GetSurfaceLayoutManager();
    std::vector<uint64_t> place(
        (::Platform::Image::PlacementSize(device, ci, layout->AddrRecordSize()) + sizeof(::Platform::Image)) / 8 + 2);
    auto* image = new (place.data())::Platform::Image(device, ci, {}, place.data() + sizeof(::Platform::Image) / 8 + 1);
    if (image->Init() != ::Platform::Success) {
        state.SkipWithError("the tiled image was not laid out");
    } else {
        const ::Platform::SubresourceRecord& record = image->Subresources()[0];
        std::vector<uint8_t> tiled(record.size, 0x5A);
        std::vector<uint8_t> rows(size_t(kWidth) * 4 * kHeight);
        const ::Platform::TiledRowsCopy copy{tiled.data(), record.size, rows.data(), kWidth * 4, swap};
        for (auto _ : state) {
            if (::Platform::ReadTiledRows(*layout, *image, 0, copy) != ::Platform::Success) {
                state.SkipWithError("the rows were not read");
                break;
            }
            benchmark::DoNotOptimize(rows.data());
        }
    }
    image->Destroy();
    platform->Destroy();
    platform.release();
}

void BM_RowCopy1080pFloor(benchmark::State& state) {
    std::vector<uint8_t> tiled(size_t(kWidth) * 4 * kHeight, 0x5A);
    std::vector<uint8_t> rows(tiled.size());
    for (auto _ : state) {
        for (uint32_t y = 0; y < kHeight; ++y) {
            std::memcpy(rows.data() + size_t(y) * kWidth * 4, tiled.data() + size_t(y) * kWidth * 4, kWidth * 4);
        }
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RowCopy1080pFloor)->Unit(benchmark::kMillisecond);

void BM_TiledRows1080p(benchmark::State& state) { RunTiledRows(state, false); }
BENCHMARK(BM_TiledRows1080p)->Unit(benchmark::kMillisecond);

void BM_TiledRows1080pSwapped(benchmark::State& state) { RunTiledRows(state, true); }
BENCHMARK(BM_TiledRows1080pSwapped)->Unit(benchmark::kMillisecond);

void BM_TiledRows1080pOlderChip(benchmark::State& state) { RunTiledRows(state, false, 130); }
BENCHMARK(BM_TiledRows1080pOlderChip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
