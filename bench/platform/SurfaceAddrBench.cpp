// The surface address library's hot paths on one thread: addresses of a
// 64 KiB XOR mode, equation evaluation, and the layout of a full mip chain.
#include "addr/EquationEvaluator.h"
#include "addr/Library.h"
#include "addr/TiledLib.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace SurfaceAddr;

// aligned_alloc wants a size that is a multiple of the alignment, so the request is rounded up to
// the next 64: 100 bytes become 128, and 128 stay 128.
void* Alloc(const AllocRecord* record) { return std::aligned_alloc(64, (record->bytes + 63) / 64 * 64); }
// Memory from aligned_alloc is given back with plain free, so this pairs with Alloc and both must
// change together.
void Free(const FreeRecord* record) { std::free(record->memory); }

struct BenchLibrary {
    BenchLibrary() {
        CreateInput input{};
        input.size = sizeof(input);
        input.chipClass = ChipClassNewest;
        input.family = 141;
        input.revision = 1;
        input.alloc = &Alloc;
        input.free = &Free;
        // Five fields packed at bits 0, 6, 12, 19 and 26, which together make 0x04084082.
        input.config[0] = 2u | (2u << 6) | (4u << 12) | (1u << 19) | (1u << 26);
        input.config[11] = 18;
        CreateOutput output{};
        output.size = sizeof(output);
        CreateLibrary(&input, &output);
        library = static_cast<Library*>(output.library);
        // Taken from the create output and not released here; the evaluation benchmark indexes it
        // with what EquationIndexOf returns.
        equations = output.equations;
    }
    ~BenchLibrary() { delete library; }
    Library* library = nullptr;
    const Equation* equations = nullptr;
};

// A second-generation tiled library of 2 pipes, 256-byte interleave and
// 4 KiB rows; the surfaces name their own tile settings.
struct BenchTiledLibrary {
    BenchTiledLibrary() {
        // Static, because the library is handed their addresses and outlives this constructor's
        // locals.
        static const uint32_t tileWords[32] = {};
        static const uint32_t macroWords[16] = {};
        const uint32_t* tiles = tileWords;
        const uint32_t* macros = macroWords;
        CreateInput input{};
        input.size = sizeof(input);
        input.chipClass = ChipClassOlder;
        input.family = 130;
        input.revision = 1;
        input.alloc = &Alloc;
        input.free = &Free;
        input.config[0] = 0x20000000;
        input.config[2] = 1;
        // Copies the bytes of the pointer itself, not the table behind it: sizeof tiles is the
        // size of a pointer, 8 on a 64-bit build. The macro table's pointer goes in the same way
        // from config[8].
        std::memcpy(&input.config[4], &tiles, sizeof tiles);
        std::memcpy(&input.config[8], &macros, sizeof macros);
        CreateOutput output{};
        output.size = sizeof(output);
        CreateLibrary(&input, &output);
        library = static_cast<TiledLib*>(output.library);
    }
    ~BenchTiledLibrary() { delete library; }
    TiledLib* library = nullptr;
};

// One surface and one tile setting throughout; only the coordinates change between calls, so the
// set-up stays out of the timed loop.
void BM_ElementAddressFromCoordMacroThin(benchmark::State& state) {
    BenchTiledLibrary lib;
    const TileInfo info{8, 1, 1, 2, 512, 1};
    ElementAddressInput in{};
    in.size = sizeof(in);
    in.bitsPerElement = 32;
    in.pitch = 4096;
    in.height = 4096;
    in.slices = 1;
    in.samples = 1;
    in.tileMode = int32_t(TileMode::MacroThin);
    in.microKind = uint32_t(MicroKind::Thin);
    in.tileInfo = &info;
    ElementAddressOutput out{sizeof(out), 0, 0, 0, 0};
    uint32_t x = 0;
    for (auto _ : state) {
        // One counter gives both coordinates: the low 12 bits are x and the next 12 are y, so both
        // stay inside the 4096 x 4096 surface. After 43 steps of 97 the counter is 4,171, which
        // gives x 75 and y 1. As 97 is odd, all 2^24 positions come up before the walk repeats.
        in.x = x & 4095;
        in.y = (x >> 12) & 4095;
        lib.library->AddressFromCoord(&in, &out);
        benchmark::DoNotOptimize(out.address);
        x += 97;
    }
    // One address per iteration, so the items rate reads as addresses per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ElementAddressFromCoordMacroThin);

// The same coordinate walk as the macro-tiled benchmark, so the two figures differ by library and
// mode and not by access pattern.
void BM_TiledAddressFromCoord64KXor(benchmark::State& state) {
    BenchLibrary lib;
    TiledAddressInput in{};
    in.size = sizeof(in);
    in.swizzleMode = 25;
    in.resourceType = Resource2D;
    in.bitsPerElement = 32;
    in.width = 4096;
    in.height = 4096;
    in.depth = 1;
    in.mipLevels = 1;
    in.samples = 1;
    in.fragments = 1;
    TiledAddressOutput out{sizeof(out), 0, 0};
    uint32_t x = 0;
    for (auto _ : state) {
        in.x = x & 4095;
        in.y = (x >> 12) & 4095;
        lib.library->TiledAddressFromCoord(&in, &out);
        benchmark::DoNotOptimize(out.address);
        x += 97;
    }
    state.SetItemsProcessed(state.iterations());
}
// Depth metadata address of one 8 x 8 unit, the equation taken from the
// library's two-key cache each call.
void BM_DepthMetaAddress(benchmark::State& state) {
    BenchLibrary lib;
    DepthMetaAddressInput in{};
    in.size = sizeof(in);
    in.flags = MetaFlag::PipeAligned | MetaFlag::BackEndAligned;
    in.swizzleMode = 24;
    in.bitsPerElement = 32;
    in.width = 4096;
    in.height = 4096;
    in.slices = 1;
    in.mipLevels = 1;
    in.fragments = 1;
    MetaAddressOutput out{sizeof(out), 0, 0};
    uint32_t x = 0;
    for (auto _ : state) {
        in.x = x & 4095;
        in.y = (x >> 12) & 4095;
        lib.library->DepthMetaAddress(&in, &out);
        benchmark::DoNotOptimize(out.address);
        // A step of 776 is 97 units of 8 pixels, so x stays a multiple of 8 and two calls in a row
        // never fall in the same 8 x 8 unit. Six steps make 4,656, which gives x 560 and y 1.
        x += 97 * 8;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TiledAddressFromCoord64KXor);
BENCHMARK(BM_DepthMetaAddress);

// Surfaces addressed in turn: two (a copy's source and destination) stay
// remembered; with three every call misses the remembered layouts.
void BM_TiledAddressFromCoordSurfacesInTurn(benchmark::State& state) {
    BenchLibrary lib;
    // Comes from the Arg values below and must not exceed 3, the length of the input array.
    const uint32_t surfaces = static_cast<uint32_t>(state.range(0));
    TiledAddressInput in[3] = {};
    for (uint32_t k = 0; k < 3; ++k) {
        in[k].size = sizeof(in[k]);
        in[k].swizzleMode = 25;
        in[k].resourceType = Resource2D;
        in[k].bitsPerElement = 32;
        // Sizes 4096, 2048 and 1024 make the three surfaces differ; the other fields are the same
        // for all of them. All three are filled even when only two are used.
        in[k].width = 4096 >> k;
        in[k].height = 4096 >> k;
        in[k].depth = 1;
        in[k].mipLevels = 1;
        in[k].samples = 1;
        in[k].fragments = 1;
    }
    TiledAddressOutput out{sizeof(out), 0, 0};
    uint32_t x = 0, turn = 0;
    for (auto _ : state) {
        TiledAddressInput& a = in[turn];
        // Steps through the surfaces in a ring: 0, 1, 0, 1 with two and 0, 1, 2, 0 with three.
        turn = turn + 1 == surfaces ? 0 : turn + 1;
        // Masked to 10 bits instead of 12, so that a position also fits the smallest surface, 1024
        // x 1024. The same mask serves all surfaces, which keeps the walk alike between the
        // two-surface and three-surface runs.
        a.x = x & 1023;
        a.y = (x >> 10) & 1023;
        lib.library->TiledAddressFromCoord(&a, &out);
        benchmark::DoNotOptimize(out.address);
        x += 97;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TiledAddressFromCoordSurfacesInTurn)->Arg(2)->Arg(3);

void BM_EquationEvaluation(benchmark::State& state) {
    BenchLibrary lib;
    SurfaceInfoInput in{};
    in.swizzleMode = 25;
    in.resourceType = Resource2D;
    in.bitsPerPixel = 32;
    // The lookup and the evaluator's construction happen once, ahead of the loop, so only Evaluate
    // is timed.
    const EquationEvaluator eq(lib.equations[lib.library->EquationIndexOf(in, nullptr)]);
    uint32_t x = 0;
    for (auto _ : state) {
        // The x argument is in bytes and y in rows: at 32 bits per element x is shifted left by 2,
        // so element 97 goes in as 388.
        benchmark::DoNotOptimize(eq.Evaluate((x & 4095) << 2, (x >> 12) & 4095, 0));
        x += 97;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EquationEvaluation);

void BM_QuerySurfaceLayout4K13Mips(benchmark::State& state) {
    BenchLibrary lib;
    SurfaceInfoInput in{};
    in.size = sizeof(in);
    in.swizzleMode = 25;
    in.resourceType = Resource2D;
    in.format = 13;
    in.width = 4096;
    in.height = 4096;
    // 4096 is 2^12, so halving down to 1 x 1 gives 13 levels. The levels vector below needs an
    // entry for each, so the two counts must change together.
    in.mipLevels = 13;
    std::vector<MipLevelInfo> levels(13);
    for (auto _ : state) {
        // The output is rebuilt on each pass, size and array pointer included, while the level
        // array is reused, so the loop itself allocates nothing here. One iteration is the layout
        // of the whole chain.
        SurfaceInfoOutput out{};
        out.size = sizeof(out);
        out.mipInfo = levels.data();
        lib.library->QuerySurfaceLayout(&in, &out);
        benchmark::DoNotOptimize(out.surfSize);
    }
}
BENCHMARK(BM_QuerySurfaceLayout4K13Mips);

} // namespace

// Expands to the program's main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
