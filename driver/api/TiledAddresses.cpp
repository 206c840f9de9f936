/*
 * Answers where one element of a tiled surface lies in bytes by putting the question to the
 * surface address library. Ready makes that library at most once, on host memory, and keeps the
 * pointer; Address then describes the surface as a one-level 2D query and hands back the library's
 * offset. Address never makes the library itself, so it answers false until a call of Ready has
 * succeeded.
 */
#include "api/TiledAddresses.h"

#include "addr/AddressRecords.h"
#include "addr/Library.h"
#include "addr/Records.h"
#include "addr/SurfaceInfoRecords.h"
#include "api/HostCallbacks.h"

namespace Gr {

namespace {

constexpr size_t kLibraryAlignment = 16;
constexpr GR_ENUM kInternalAllocation = 0x2E01;

void* Alloc(const SurfaceAddr::AllocRecord* record) {
    return HostAlloc(static_cast<size_t>(record->bytes), kLibraryAlignment, kInternalAllocation);
}

void Free(const SurfaceAddr::FreeRecord* record) { HostFree(record->memory); }

// The stored pointer is untyped, so it goes back to the Object base first and only then down to
// Library.
const SurfaceAddr::Library* Lib(void* library) {
    return static_cast<const SurfaceAddr::Library*>(static_cast<SurfaceAddr::Object*>(library));
}

} // namespace

TiledAddresses::~TiledAddresses() {
    // The delete goes through the Object type because deleting a void pointer would run no
    // destructor.
    if (library_ != nullptr) {
        delete static_cast<SurfaceAddr::Object*>(library_);
    }
}

bool TiledAddresses::Ready(const ChipAddressing& chip) {
    // Concurrent first callers wait here until one has finished. A failed creation also uses up
    // the flag, so later calls skip the block, ignore their chip argument and report the same null
    // library.
    std::call_once(once_, [&] {
        SurfaceAddr::CreateInput input{};
        input.size = sizeof input;
        input.chipClass = SurfaceAddr::ChipClassNewest;
        input.family = chip.family;
        input.revision = chip.revision;
        input.alloc = &Alloc;
        input.free = &Free;
        input.config[0] = chip.configWord;
        SurfaceAddr::CreateOutput output{};
        output.size = sizeof output;
        if (SurfaceAddr::CreateLibrary(&input, &output) == SurfaceAddr::Result::Ok) {
            library_ = output.library;
        }
    });
    return library_ != nullptr;
}

bool TiledAddresses::Address(const TiledSurface& surface, uint32_t x, uint32_t y, uint32_t sample,
                             uint64_t* offset) const {
    if (library_ == nullptr) {
        return false;
    }
    SurfaceAddr::TiledAddressInput in{};
    in.size = sizeof in;
    in.x = x;
    in.y = y;
    in.sample = sample;
    in.swizzleMode = surface.swizzleMode;
    // Any kind other than 1 and 2 is asked for as colour.
    in.flags = surface.kind == 1   ? SurfaceAddr::SurfaceFlag::Depth
               : surface.kind == 2 ? SurfaceAddr::SurfaceFlag::Stencil
                                   : SurfaceAddr::SurfaceFlag::Color;
    in.resourceType = SurfaceAddr::Resource2D;
    in.bitsPerElement = surface.bitsPerElement;
    in.width = surface.width;
    in.height = surface.height;
    in.depth = 1;
    in.mipLevels = 1;
    in.samples = surface.samples;
    in.fragments = surface.samples;
    in.pipeBankXor = surface.pipeBankXor;
    in.pitchInElements = surface.pitchInElements;
    SurfaceAddr::TiledAddressOutput out{};
    out.size = sizeof out;
    // The caller's offset is written only after the library accepts the query; on false it keeps
    // its old value.
    if (Lib(library_)->TiledAddressFromCoord(&in, &out) != SurfaceAddr::Result::Ok) {
        return false;
    }
    *offset = out.address;
    return true;
}

} // namespace Gr
