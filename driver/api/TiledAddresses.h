#pragma once
// Where the elements of a tiled subresource lie in its bytes, as the surface
// address library places them. Copies that are not of whole subresources
// onto images laid out alike move element by element through these
// addresses. One library serves a device; it is made on first use.
#include <cstdint>
#include <mutex>

namespace Gr {

// One subresource as the layout step described it to the library: a
// single-level surface of its own.
struct TiledSurface {
    uint32_t swizzleMode;
    uint32_t kind; // 0 colour, 1 depth, 2 stencil
    uint32_t bitsPerElement;
    uint32_t width; // elements
    uint32_t height;
    uint32_t samples;
    uint32_t pipeBankXor;
    uint32_t pitchInElements; // 0: the library's own
};

struct ChipAddressing {
    uint32_t family;
    uint32_t revision;
    uint32_t configWord;
};

class TiledAddresses {
public:
    TiledAddresses() = default;
    TiledAddresses(const TiledAddresses&) = delete;
    TiledAddresses& operator=(const TiledAddresses&) = delete;
    ~TiledAddresses();

    // Makes the library once; false when none serves the chip or there was
    // no memory for it (asked again, the answer stays).
    bool Ready(const ChipAddressing& chip);
    // The byte offset of element (x, y), sample, from the subresource's
    // start; false for a surface or an element the library refuses.
    bool Address(const TiledSurface& surface, uint32_t x, uint32_t y, uint32_t sample, uint64_t* offset) const;

private:
    std::once_flag once_;
    void* library_ = nullptr;
};

} // namespace Gr
