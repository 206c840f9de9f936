/*
 * Turns the plain records of the header into the surface address library's own input records,
 * makes one library call and copies the answer back. The handle that Create returns goes into
 * every other call, and Destroy ends it. LayOut chooses the swizzle mode itself; ElementOffset and
 * ElementEquation repeat its choice for colour, so their offsets fit the layout it reported, while
 * the metadata calls take the mode from the caller. Nothing is kept here between calls. A call
 * that answers false has not touched the caller's output.
 */
#include "newest/SurfaceAddrCalls.h"

#include "addr/Library.h"
#include "addr/MetaRecords.h"

#include <cstring>

namespace Ardo4::SurfaceAddrCalls {

namespace {

// Modes of 64 KiB blocks with the pipe and bank bits XOR-ed in: standard
// element order for colour, Z order for depth and stencil.
constexpr uint32_t ModeLinear = 0;
// ComputePipeBankXor in SurfaceAddrLibrary.cpp writes the values 0, 24 and 25 out again, so a
// change here must be made there too.
constexpr uint32_t ModeColor = 25;
constexpr uint32_t ModeDepth = 24;

// The library hands back the client word that Create stored, which is the address of the Memory
// record. The caller's own client pointer is one step further, inside that record.
void* Alloc(const SurfaceAddr::AllocRecord* record) {
    const auto* memory = reinterpret_cast<const Memory*>(record->client);
    return memory->alloc(memory->client, record->bytes);
}

// Takes the same route as Alloc, so a block goes back to the allocator that gave it.
void Free(const SurfaceAddr::FreeRecord* record) {
    const auto* memory = reinterpret_cast<const Memory*>(record->client);
    memory->free(memory->client, record->memory);
}

// The void pointer holds an Object, so it is cast back to Object first and only then down to
// Library; going straight to Library would miss any offset between the two. The downcast is
// unchecked and relies on what Create made.
SurfaceAddr::Library* Lib(void* library) {
    return static_cast<SurfaceAddr::Library*>(static_cast<SurfaceAddr::Object*>(library));
}

} // namespace

void* Create(uint32_t family, uint32_t revision, uint32_t configWord, const Memory* memory) {
    SurfaceAddr::CreateInput input{};
    // Each library input and output record in this file is value-initialised and then stamped with
    // its size, so a field that is not set keeps its default instead of stack contents.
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
    // An Ok result without a library counts as a failure too, so callers need to test for null
    // alone.
    if (SurfaceAddr::CreateLibrary(&input, &output) != SurfaceAddr::Result::Ok || output.library == nullptr) {
        return nullptr;
    }
    // The newest chip class always makes the swizzle-mode library.
    return output.library;
}

// The handle is deleted as the Object it was stored from, the same type Lib starts from. A null
// handle does nothing.
void Destroy(void* library) { delete static_cast<SurfaceAddr::Object*>(library); }

bool LayOut(void* library, const Query& query, Layout* layout) {
    SurfaceAddr::SurfaceInfoInput in{};
    in.size = sizeof in;
    // Depth wins when both depth and stencil are asked for; the library sees a single flag.
    in.flags = query.depth     ? SurfaceAddr::SurfaceFlag::Depth
               : query.stencil ? SurfaceAddr::SurfaceFlag::Stencil
                               : SurfaceAddr::SurfaceFlag::Color;
    // Linear wins over depth and stencil here, although the flag above still names the aspect.
    in.swizzleMode = query.linear ? ModeLinear : (query.depth || query.stencil) ? ModeDepth : ModeColor;
    in.resourceType = SurfaceAddr::Resource2D;
    in.bitsPerPixel = query.bitsPerElement;
    in.width = query.width;
    in.height = query.height;
    in.depth = 1;
    in.mipLevels = 1;
    // A sample count of 0 means 1, and each sample has its own fragment.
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
    // This is a property of the mode, not of this surface; it tells the caller whether to ask
    // PipeBankXor for a value.
    layout->pipeBankXor = (Lib(library)->Property(in.swizzleMode) & SurfaceAddr::SwizzleProp::PipeBankXor) != 0;
    return true;
}

// Width, height, pitch and element size must be those the surface was laid out with, or the offset
// belongs to a different layout. Depth and stencil surfaces do not fit, as the mode is linear or
// colour only.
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

// Describes each address bit inside a block by a mask of x bits and a mask of y bits, taken from
// the library's equation table. The element's own x and y are not read. The bits are written only
// after every check has passed.
bool ElementEquation(void* library, const Element& element, ElementBits* bits) {
    // Only whole-byte elements pass: 32 bits does, 12 does not.
    if (element.linear || element.bitsPerElement == 0 || element.bitsPerElement % 8 != 0) {
        return false;
    }
    const SurfaceAddr::Library& lib = *Lib(library);
    SurfaceAddr::SurfaceInfoInput in{};
    in.size = sizeof in;
    in.flags = SurfaceAddr::SurfaceFlag::Color;
    in.swizzleMode = ModeColor;
    in.resourceType = SurfaceAddr::Resource2D;
    in.bitsPerPixel = element.bitsPerElement;
    // An empty extent is raised to 1 so that the layout query still describes a real surface.
    in.width = element.width == 0 ? 1 : element.width;
    in.height = element.height == 0 ? 1 : element.height;
    in.depth = 1;
    in.mipLevels = 1;
    in.samples = 1;
    in.fragments = 1;
    in.pitchInElements = element.pitchInElements;
    SurfaceAddr::SurfaceInfoOutput layout{};
    layout.size = sizeof layout;
    if (lib.QuerySurfaceLayout(&in, &layout) != SurfaceAddr::Result::Ok || layout.blockWidth == 0 ||
        layout.blockHeight == 0) {
        return false;
    }
    const int32_t index = lib.EquationIndexOf(in, nullptr);
    const SurfaceAddr::Equation* table = nullptr;
    const uint32_t count = lib.GetEquationTable(&table);
    const uint32_t blockLog2 = lib.BlockLog2(in.swizzleMode);
    // The index is checked against the table before it is used, and the block limit keeps the XOR
    // value below within 32 bits.
    if (index < 0 || uint32_t(index) >= count || table == nullptr || blockLog2 > 31) {
        return false;
    }
    // Addressing refuses an XOR value wider than the mode's pipe and bank
    // bits; so does its equation.
    const uint32_t xorBits = lib.PipeXorBits(in.swizzleMode) + lib.BankXorBits(in.swizzleMode);
    // With 4 XOR bits the limit is 16, so 15 passes and 16 is refused; with none only 0 passes.
    // The 64-bit shift stays defined for 32 bits.
    if (uint64_t{element.pipeBankXor} >= (uint64_t{1} << xorBits)) {
        return false;
    }
    const SurfaceAddr::Equation& eq = table[index];
    *bits = {};
    // Stops at the shortest of the equation, its arrays and the block; address bits past that keep
    // empty masks.
    for (uint32_t k = 0; k < eq.numBits && k < SurfaceAddr::EquationMaxBits && k < blockLog2; ++k) {
        // Each byte names one coordinate bit: bit 0 marks it used, bits 1 and 2 give the channel,
        // the rest the bit number. 0x2B is used, channel 1, bit 5, so it flips 0x20 in the y mask.
        // Because terms are XOR-ed in, a coordinate bit named twice cancels out, as it would in
        // the address.
        for (SurfaceAddr::ChannelByte c : {eq.addr[k], eq.xor1[k], eq.xor2[k]}) {
            const uint32_t channel = (c >> 1) & 3u;
            const uint32_t bit = c >> 3;
            // A single-slice surface's z is 0: its terms drop out.
            if ((c & 1u) == 0 || bit >= 32 || channel > 1) {
                continue;
            }
            (channel == 0 ? bits->xMask : bits->yMask)[k] ^= 1u << bit;
        }
    }
    bits->blockLog2 = blockLog2;
    bits->blockWidth = layout.blockWidth;
    bits->blockHeight = layout.blockHeight;
    // A pitch of 512 elements with blocks 128 wide gives 4 blocks a row. The zero width was
    // refused above.
    bits->pitchInBlocks = layout.mipChainPitch / layout.blockWidth;
    // The count of trailing zeros is undefined for 0, so an interleave of 0 is taken as 1 and
    // shifts by nothing; 256 gives 8.
    const uint32_t interleaveLog2 = uint32_t(__builtin_ctz(lib.PipeInterleave() == 0 ? 1 : lib.PipeInterleave()));
    // The XOR value sits above the interleave bits and is cut to the block: 3 with an interleave
    // of 256 and a 64 KiB block becomes 0x300.
    bits->xorValue = uint32_t((uint64_t{element.pipeBankXor} << interleaveLog2) & ((uint64_t{1} << blockLog2) - 1));
    return true;
}

// The caller supplies the running index, since no count is kept here.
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

namespace {

// CopyLevels copies raw bytes between the two records. Only their size is checked, so the order of
// the fields has to be kept equal by hand.
static_assert(sizeof(MetaMip) == sizeof(SurfaceAddr::MetaMipRecord));

// The fields depth metadata and colour masks report alike.
template <class Out> void TakeMaskLayout(const Out& out, MetaLayout* layout) {
    *layout = {};
    layout->alignment = out.baseAlign;
    layout->sliceSize = out.sliceSize;
    layout->size = out.metaSize;
    layout->blockWidth = out.blockWidth;
    layout->blockHeight = out.blockHeight;
    // Blocks are one slice deep here, and the unit extents stay 0 because only CompressionMeta has
    // them.
    layout->blockDepth = 1;
    layout->blocksPerSlice = out.blocksPerSlice;
}

// The library fills its own records; the caller's get a copy.
void CopyLevels(const SurfaceAddr::MetaMipRecord* from, MetaMip* to) {
    if (to != nullptr) {
        // Copies all 15 records, 420 bytes, whatever the mip count; those the library did not fill
        // are zero from the caller's initialiser.
        std::memcpy(to, from, sizeof(MetaMip) * MetaMipLimit);
    }
}

} // namespace

bool DepthMeta(void* library, const MetaQuery& query, MetaLayout* layout) {
    SurfaceAddr::MetaMipRecord levels[MetaMipLimit] = {};
    SurfaceAddr::DepthMetaInput in{};
    in.size = sizeof in;
    in.flags = query.flags;
    // The surface flags, and the resource type further down, travel in the record's reserved
    // words.
    in.reserved0 = query.surfaceFlags;
    in.swizzleMode = query.swizzleMode;
    in.width = query.width;
    in.height = query.height;
    in.slices = query.depth;
    in.mipLevels = query.mipLevels;
    in.reserved1 = query.resourceType;
    SurfaceAddr::DepthMetaOutput out{};
    out.size = sizeof out;
    out.levels = levels;
    // The level count is tested first, so the library is not called with more levels than the
    // local array holds: 15 passes, 16 is refused.
    if (query.mipLevels > MetaMipLimit || Lib(library)->DepthMetaInfo(&in, &out) != SurfaceAddr::Result::Ok) {
        return false;
    }
    TakeMaskLayout(out, layout);
    CopyLevels(levels, query.levels);
    return true;
}

bool CompressionMeta(void* library, const MetaQuery& query, MetaLayout* layout) {
    SurfaceAddr::MetaMipRecord levels[MetaMipLimit] = {};
    SurfaceAddr::CompressionMetaInput in{};
    in.size = sizeof in;
    in.flags = query.flags;
    in.reserved = query.surfaceFlags;
    in.resourceType = query.resourceType;
    in.swizzleMode = query.swizzleMode;
    in.bitsPerElement = query.bitsPerElement;
    in.width = query.width;
    in.height = query.height;
    in.depth = query.depth;
    in.fragments = query.fragments;
    in.mipLevels = query.mipLevels;
    in.dataSize = query.dataSize;
    SurfaceAddr::CompressionMetaOutput out{};
    out.size = sizeof out;
    out.levels = levels;
    // Guards the local level array in the same way as DepthMeta.
    if (query.mipLevels > MetaMipLimit || Lib(library)->CompressionMetaInfo(&in, &out) != SurfaceAddr::Result::Ok) {
        return false;
    }
    *layout = {};
    layout->alignment = out.baseAlign;
    layout->sliceSize = out.bytesPerSlice;
    layout->size = out.metaSize;
    layout->blockWidth = out.blockWidth;
    layout->blockHeight = out.blockHeight;
    layout->blockDepth = out.blockDepth;
    layout->unitWidth = out.unitWidth;
    layout->unitHeight = out.unitHeight;
    layout->unitDepth = out.unitDepth;
    layout->blocksPerSlice = out.blocksPerSlice;
    CopyLevels(levels, query.levels);
    return true;
}

// Colour masks have no level records, so the query's mip count is not passed on and its levels
// array is left as it was.
bool ColorMaskMeta(void* library, const MetaQuery& query, MetaLayout* layout) {
    SurfaceAddr::ColorMaskMetaInput in{};
    in.size = sizeof in;
    in.flags = query.flags;
    in.reserved0 = query.surfaceFlags;
    in.reserved1 = query.resourceType;
    in.swizzleMode = query.swizzleMode;
    in.width = query.width;
    in.height = query.height;
    in.slices = query.depth;
    SurfaceAddr::ColorMaskMetaOutput out{};
    out.size = sizeof out;
    if (Lib(library)->ColorMaskMetaInfo(&in, &out) != SurfaceAddr::Result::Ok) {
        return false;
    }
    TakeMaskLayout(out, layout);
    return true;
}

// Samples and fragments go through as given; a 0 is not raised to 1 as in LayOut.
bool Fmask(void* library, const FmaskQuery& query, FmaskLayout* layout) {
    SurfaceAddr::FmaskInput in{};
    in.size = sizeof in;
    in.swizzleMode = query.swizzleMode;
    in.width = query.width;
    in.height = query.height;
    in.slices = query.slices;
    in.samples = query.samples;
    in.fragments = query.fragments;
    SurfaceAddr::FmaskOutput out{};
    out.size = sizeof out;
    if (Lib(library)->QueryFmaskLayout(&in, &out) != SurfaceAddr::Result::Ok) {
        return false;
    }
    *layout = {};
    layout->alignment = out.baseAlign;
    layout->size = out.fmaskBytes;
    layout->bitsPerElement = out.bpp;
    layout->pitch = out.pitch;
    return true;
}

} // namespace Ardo4::SurfaceAddrCalls
