#pragma once
// A stand-in for the surface address library for tests that lay images out.
#include "core/SurfaceLayoutManager.h"

#include <cstddef>
#include <vector>

namespace TestDoubles {

// A stand-in for the surface address library with linear layouts only: rows
// of 64 elements, slices one after another, 256-byte alignment. Mip levels
// from 2 on get another swizzle value, so a change can be seen.
class LinearLibrary final : public SurfaceAddr::Library {
public:
    const SurfaceAddr::TileConfig* TileConfigs(uint32_t* count) const override {
        *count = 2;
        return configs;
    }
    int ComputeSurfaceInfo(const void* input, SurfaceAddr::SurfaceOutput* out) override {
        const auto& in = *static_cast<const SurfaceAddr::SwizzleSurfaceInput*>(input);
        inputs.push_back(in);
        if (in.size != sizeof in || inputs.size() == failAt) {
            return 3;
        }
        const uint32_t pitch = (in.width + 63) & ~63u;
        *out = {};
        out->pitch = in.pitchInElements > pitch ? in.pitchInElements : pitch;
        out->height = in.height;
        out->depth = 1;
        out->size = uint64_t(out->pitch) * in.height * in.bitsPerElement / 8;
        out->alignment = 256;
        out->swizzleMode = in.mipLevel >= 2 ? 5 : 1;
        out->levelCount = levelCount;
        out->needsPipeBankXor = pipeBankXor;
        out->blockWidth = 64;
        out->blockHeight = blockHeight;
        return 0;
    }
    int ComputePipeBankXor(const SurfaceAddr::SwizzleSurfaceInput&, uint32_t* xorValue) override {
        ++xorCalls;
        *xorValue = 0x33;
        return 0;
    }
    void Destroy() override { destroyed = true; }

    SurfaceAddr::TileConfig configs[2] = {};
    std::vector<SurfaceAddr::SwizzleSurfaceInput> inputs;
    size_t failAt = 0;
    uint32_t levelCount = 3;
    uint32_t blockHeight = 0; // 0: the layout names no block
    bool pipeBankXor = false;
    int xorCalls = 0;
    bool destroyed = false;
    bool refuse = false;
};

inline LinearLibrary* g_library = nullptr;

inline int CreateLinearLibrary(const SurfaceAddr::CreateInput& input, SurfaceAddr::Library** out) {
    if (g_library == nullptr || g_library->refuse || input.alloc == nullptr) {
        return 1;
    }
    *out = g_library;
    return 0;
}

// The library is registered before the device is made and taken away after.
struct LibraryRegistration {
    explicit LibraryRegistration(LinearLibrary* library) {
        g_library = library;
        SurfaceAddr::RegisterLibrary(library == nullptr ? nullptr : &CreateLinearLibrary);
    }
    ~LibraryRegistration() {
        SurfaceAddr::RegisterLibrary(nullptr);
        g_library = nullptr;
    }
};

} // namespace TestDoubles
