#include "newest/SurfaceAddrCalls.h"

#include "addr/Library.h"

namespace Ardo4::SurfaceAddrCalls {

namespace {

// Modes of 64 KiB blocks with the pipe and bank bits XOR-ed in: standard
// element order for colour, Z order for depth and stencil.
constexpr uint32_t ModeLinear = 0;
constexpr uint32_t ModeColor = 25;
constexpr uint32_t ModeDepth = 24;

void* Alloc(const SurfaceAddr::AllocRecord* record) {
    const auto* memory = reinterpret_cast<const Memory*>(record->client);
    return memory->alloc(memory->client, record->bytes);
}

void Free(const SurfaceAddr::FreeRecord* record) {
    const auto* memory = reinterpret_cast<const Memory*>(record->client);
    memory->free(memory->client, record->memory);
}

SurfaceAddr::Library* Lib(void* library) {
    return static_cast<SurfaceAddr::Library*>(static_cast<SurfaceAddr::Object*>(library));
}

} // namespace

void* Create(uint32_t family, uint32_t revision, uint32_t configWord, const Memory* memory) {
    SurfaceAddr::CreateInput input{};
    input.size = sizeof input;
    input.chipClass = SurfaceAddr::ChipClassNewest;
    input.family = family;
    input.revision = revision;
    input.alloc = &Alloc;
    input.free = &Free;
    input.config[0] = configWord;
    input.client = reinterpret_cast<uint64_t>(memory);
    SurfaceAddr::CreateOutput output{};
    output.size = sizeof output;
    if (SurfaceAddr::CreateLibrary(&input, &output) != SurfaceAddr::Result::Ok || output.library == nullptr) {
        return nullptr;
    }
    // The newest chip class always makes the swizzle-mode library.
    return output.library;
}

void Destroy(void* library) { delete static_cast<SurfaceAddr::Object*>(library); }

bool LayOut(void* library, const Query& query, Layout* layout) {
    SurfaceAddr::SurfaceInfoInput in{};
    in.size = sizeof in;
    in.flags = query.depth     ? SurfaceAddr::SurfaceFlag::Depth
               : query.stencil ? SurfaceAddr::SurfaceFlag::Stencil
                               : SurfaceAddr::SurfaceFlag::Color;
    in.swizzleMode = query.linear ? ModeLinear : (query.depth || query.stencil) ? ModeDepth : ModeColor;
    in.resourceType = SurfaceAddr::Resource2D;
    in.bitsPerPixel = query.bitsPerElement;
    in.width = query.width;
    in.height = query.height;
    in.depth = 1;
    in.mipLevels = 1;
    in.samples = query.samples == 0 ? 1 : query.samples;
    in.fragments = in.samples;
    in.pitchInElements = query.pitchInElements;
    SurfaceAddr::SurfaceInfoOutput out{};
    out.size = sizeof out;
    if (Lib(library)->QuerySurfaceLayout(&in, &out) != SurfaceAddr::Result::Ok) {
        return false;
    }
    *layout = {};
    layout->swizzleMode = in.swizzleMode;
    layout->pitch = out.pitch;
    layout->height = out.height;
    layout->size = out.surfSize;
    layout->alignment = out.baseAlign;
    layout->blockWidth = out.blockWidth;
    layout->blockHeight = out.blockHeight;
    layout->blockDepth = out.blockSlices;
    layout->pipeBankXor = (Lib(library)->Property(in.swizzleMode) & SurfaceAddr::SwizzleProp::PipeBankXor) != 0;
    return true;
}

bool ElementOffset(void* library, const Element& element, uint64_t* offset) {
    SurfaceAddr::TiledAddressInput in{};
    in.size = sizeof in;
    in.x = element.x;
    in.y = element.y;
    in.swizzleMode = element.linear ? ModeLinear : ModeColor;
    in.flags = SurfaceAddr::SurfaceFlag::Color;
    in.resourceType = SurfaceAddr::Resource2D;
    in.bitsPerElement = element.bitsPerElement;
    in.width = element.width;
    in.height = element.height;
    in.depth = 1;
    in.mipLevels = 1;
    in.samples = 1;
    in.fragments = 1;
    in.pipeBankXor = element.pipeBankXor;
    in.pitchInElements = element.pitchInElements;
    SurfaceAddr::TiledAddressOutput out{};
    out.size = sizeof out;
    if (Lib(library)->TiledAddressFromCoord(&in, &out) != SurfaceAddr::Result::Ok) {
        return false;
    }
    *offset = out.address;
    return true;
}

bool PipeBankXor(void* library, uint32_t surfaceIndex, uint32_t swizzleMode, uint32_t samples, uint32_t* value) {
    SurfaceAddr::PipeBankXorInput in{};
    in.size = sizeof in;
    in.surfaceIndex = surfaceIndex;
    in.swizzleMode = swizzleMode;
    in.samples = samples == 0 ? 1 : samples;
    in.fragments = in.samples;
    SurfaceAddr::XorOutput out{};
    out.size = sizeof out;
    if (Lib(library)->PipeBankXor(&in, &out) != SurfaceAddr::Result::Ok) {
        return false;
    }
    *value = out.value;
    return true;
}

} // namespace Ardo4::SurfaceAddrCalls
