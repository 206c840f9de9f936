#pragma once
// A tiled library made from the rows the simulated kernel driver programs
// for a chip, or from words a test gives.
#include "TestAllocator.h"

#include "TileWords.h"
#include "addr/TiledLibA.h"
#include "addr/TiledLibB.h"

#include <cstring>

namespace SurfaceAddr::Testing {

struct TiledConfig {
    uint32_t addrConfig = 0x20000000; // 256-byte interleave, 4 KiB rows
    uint32_t bankCode = 1; // 8 banks
    uint32_t rankCode = 0;
    const uint32_t* tileWords = nullptr;
    uint32_t tileCount = 0;
    const uint32_t* macroWords = nullptr;
    uint32_t macroCount = 0;
    uint32_t creationFlags = 0;
};

inline CreateInput MakeTiledInput(CountingAllocator& allocator, uint32_t family, uint32_t revision,
                                  const TiledConfig& c) {
    CreateInput input = MakeCreateInput(allocator, family, revision, c.addrConfig);
    input.chipClass = ChipClassOlder;
    input.flags = c.creationFlags;
    std::memset(input.config, 0, sizeof input.config);
    input.config[0] = c.addrConfig;
    input.config[2] = c.bankCode;
    input.config[3] = c.rankCode;
    std::memcpy(&input.config[4], &c.tileWords, sizeof c.tileWords);
    input.config[6] = c.tileCount;
    std::memcpy(&input.config[8], &c.macroWords, sizeof c.macroWords);
    input.config[10] = c.macroCount;
    return input;
}

class TiledFixture {
public:
    // The chip's own rows and address configuration from the kernel driver.
    TiledFixture(uint32_t family, uint32_t revision, uint32_t addrConfig, uint32_t creationFlags = 0)
        : words_(kmt::LookUpTileWords(family, revision)) {
        TiledConfig c;
        c.addrConfig = addrConfig;
        c.tileWords = words_.tileModes;
        c.macroWords = words_.macroModes;
        c.creationFlags = creationFlags;
        Create(family, revision, c);
    }
    TiledFixture(uint32_t family, uint32_t revision, const TiledConfig& c) : words_{} { Create(family, revision, c); }
    ~TiledFixture() { delete library_; }
    TiledFixture(const TiledFixture&) = delete;
    TiledFixture& operator=(const TiledFixture&) = delete;

    TiledLib& operator*() const { return *library_; }
    TiledLib* operator->() const { return library_; }
    TiledLibB& B() const { return static_cast<TiledLibB&>(*library_); }
    Result CreateResult() const { return result_; }
    const CountingAllocator& Allocator() const { return allocator_; }

private:
    void Create(uint32_t family, uint32_t revision, const TiledConfig& c) {
        CreateInput input = MakeTiledInput(allocator_, family, revision, c);
        CreateOutput output{};
        output.size = sizeof(output);
        result_ = CreateLibrary(&input, &output);
        library_ = static_cast<TiledLib*>(output.library);
    }

    kmt::TileWords words_;
    CountingAllocator allocator_;
    TiledLib* library_ = nullptr;
    Result result_ = Result::Failed;
};

inline TiledSurfaceInput TiledSurface(TileMode mode, uint32_t bpp, uint32_t width, uint32_t height,
                                      uint32_t slices = 1) {
    TiledSurfaceInput in{};
    in.size = sizeof(in);
    in.tileMode = int32_t(mode);
    in.bitsPerPixel = bpp;
    in.samples = 1;
    in.width = width;
    in.height = height;
    in.slices = slices;
    in.mipLevels = 1;
    in.microKind = uint32_t(MicroKind::Thin);
    in.tileIndex = -1;
    return in;
}

inline TiledSurfaceOutput TiledOutput(TileInfo* info = nullptr) {
    TiledSurfaceOutput out{};
    out.size = sizeof(out);
    out.tileInfo = info;
    return out;
}

} // namespace SurfaceAddr::Testing
