/*
 * Turns the header's plain records into the surface library's size-stamped input and output
 * structs, calls its tiled back ends and copies the answers back. The handle from Create is an
 * untyped Object pointer that the queries cast back to the tiled library. LayOut, ElementOffset
 * and ElementEquation start from the same level query, so an address is computed from the pitch,
 * height and mode that the layout reports. No results are cached between calls.
 */
#include "gfxip/TiledAddrCalls.h"

#include "addr/TiledLib.h"

#include <cstring>

namespace Ardo1::TiledAddrCalls {

namespace {

// Creation flags: rows chosen by index, and the oldest chips' surface
// information.
constexpr uint32_t CreateUseTileIndex = 1u << 2;
constexpr uint32_t CreateOldestSurfaceInfo = 1u << 4;
constexpr uint32_t TileWordCount = 32;
constexpr uint32_t MacroWordCount = 16;

// The client value is the integer Create stored, the address of the caller's Memory record; the
// caller's own client pointer lies one step further, inside that record.
void* Alloc(const SurfaceAddr::AllocRecord* record) {
    const auto* memory = reinterpret_cast<const Memory*>(record->client);
    return memory->alloc(memory->client, record->bytes);
}

void Free(const SurfaceAddr::FreeRecord* record) {
    const auto* memory = reinterpret_cast<const Memory*>(record->client);
    memory->free(memory->client, record->memory);
}

// Goes through Object because the handle was made from an Object pointer: a void pointer has to be
// cast back to its original type before the step down to TiledLib can apply a base offset.
SurfaceAddr::TiledLib* Lib(void* library) {
    return static_cast<SurfaceAddr::TiledLib*>(static_cast<SurfaceAddr::Object*>(library));
}

} // namespace

void* Create(uint32_t family, uint32_t revision, const Config& config, const Memory* memory) {
    // The word counts below are fixed at 32 and 16, so both tables must be present and hold that
    // many words.
    if (config.tileModeWords == nullptr || config.macroModeWords == nullptr) {
        return nullptr;
    }
    SurfaceAddr::CreateInput input{};
    input.size = sizeof input;
    input.chipClass = SurfaceAddr::ChipClassOlder;
    input.family = family;
    input.revision = revision;
    input.alloc = &Alloc;
    input.free = &Free;
    input.flags = CreateUseTileIndex | (config.oldestSurfaceInfo ? CreateOldestSurfaceInfo : 0);
    input.config[0] = config.addrConfig;
    input.config[1] = config.backendDisableMask;
    input.config[2] = config.bankCode;
    input.config[3] = config.rankCode;
    // The table goes in by address: the pointer's bytes are copied across entries 4 and 5 and the
    // word count follows at 6. The macro table repeats this at 8, 9 and 10.
    std::memcpy(&input.config[4], &config.tileModeWords, sizeof config.tileModeWords);
    input.config[6] = TileWordCount;
    std::memcpy(&input.config[8], &config.macroModeWords, sizeof config.macroModeWords);
    input.config[10] = MacroWordCount;
    input.client = reinterpret_cast<uint64_t>(memory);
    SurfaceAddr::CreateOutput output{};
    output.size = sizeof output;
    // An Ok result without a library still counts as failure, so callers have just null to test.
    if (SurfaceAddr::CreateLibrary(&input, &output) != SurfaceAddr::Result::Ok || output.library == nullptr) {
        return nullptr;
    }
    // The older chip class makes only the tiled back ends.
    return output.library;
}

void Destroy(void* library) { delete static_cast<SurfaceAddr::Object*>(library); }

namespace {

// The library's surface query of a level.
SurfaceAddr::TiledSurfaceInput SurfaceInputOf(const Query& query) {
    namespace TiledFlag = SurfaceAddr::TiledFlag;
    using SurfaceAddr::TileMode;
    SurfaceAddr::TiledSurfaceInput in{};
    in.size = sizeof in;
    // Linear wins over any mode in the query. Otherwise a negative mode asks for Auto, which the
    // element order below may still replace.
    if (query.linear) {
        in.tileMode = int32_t(TileMode::LinearPadded);
    } else {
        in.tileMode = query.tileMode >= 0 ? query.tileMode : int32_t(TileMode::Auto);
    }
    in.bitsPerPixel = query.bitsPerElement;
    // Zero samples means one. Fragments follow samples, so a query cannot ask for fewer fragments
    // than samples.
    in.samples = query.samples == 0 ? 1 : query.samples;
    in.fragments = in.samples;
    in.width = query.width;
    in.height = query.height;
    in.slices = query.slices;
    in.mipLevel = query.mipLevel;
    in.mipLevels = 1;
    in.flags = (query.depth ? TiledFlag::Depth : 0) | (query.stencil ? TiledFlag::Stencil : 0) |
               (query.volume ? TiledFlag::Volume : 0) | (query.textureCompatible ? TiledFlag::TextureCompatible : 0);
    if (query.microKind >= 0) {
        // The library picks its own order for a mode it chooses, so a wish
        // names the mode too: a rotated one where the library has them,
        // else the macro-thin mode of the order asked for.
        in.microKind = uint32_t(query.microKind);
        // A linear surface or an explicit mode keeps its mode and passes just the order. Order 1
        // with mode -1 goes out as MacroThin, while order 3 with mode -1 stays Auto and adds
        // PreferRotated.
        if (!query.linear && query.tileMode < 0) {
            if (in.microKind == uint32_t(SurfaceAddr::MicroKind::Rotated)) {
                in.flags |= TiledFlag::PreferRotated;
            } else {
                in.tileMode = int32_t(TileMode::MacroThin);
            }
        }
    } else {
        in.microKind = query.depth || query.stencil ? uint32_t(SurfaceAddr::MicroKind::Depth)
                                                    : uint32_t(SurfaceAddr::MicroKind::Thin);
    }
    in.tileIndex = query.tileIndex < 0 ? -1 : query.tileIndex;
    in.pitchRequest = query.pitchInElements;
    return in;
}

// The library's layout of the level, with its tile information.
bool QueryLevel(void* library, const Query& query, SurfaceAddr::TiledSurfaceInput* in, SurfaceAddr::TileInfo* info,
                SurfaceAddr::TiledSurfaceOutput* out) {
    *in = SurfaceInputOf(query);
    out->size = sizeof *out;
    // The output merely points at info, so info has to live as long as the output is used;
    // ElementOffset passes the same record on to the address call.
    out->tileInfo = info;
    return Lib(library)->QuerySurfaceLayout(in, out) == SurfaceAddr::Result::Ok;
}

} // namespace

bool LayOut(void* library, const Query& query, Layout* layout) {
    SurfaceAddr::TiledSurfaceInput in{};
    SurfaceAddr::TileInfo info{};
    SurfaceAddr::TiledSurfaceOutput out{};
    // The caller's layout is cleared only after the library accepts the surface, so a refused
    // query leaves it as it was.
    if (!QueryLevel(library, query, &in, &info, &out)) {
        return false;
    }
    *layout = {};
    layout->tileMode = out.tileMode;
    layout->tileIndex = out.tileIndex;
    layout->tileType = out.microKind;
    layout->macroModeIndex = out.macroModeIndex;
    layout->equationIndex = out.equationIndex;
    layout->pitch = out.pitch;
    layout->height = out.height;
    layout->slices = out.slices;
    layout->size = out.bytes;
    layout->sliceSize = out.sliceBytes;
    layout->alignment = out.baseAlign;
    layout->blockWidth = out.blockWidth;
    layout->blockHeight = out.blockHeight;
    layout->blockDepth = out.blockDepth;
    return true;
}

bool ElementOffset(void* library, const Element& element, uint64_t* offset) {
    SurfaceAddr::TiledSurfaceInput in{};
    SurfaceAddr::TileInfo info{};
    SurfaceAddr::TiledSurfaceOutput out{};
    if (!QueryLevel(library, element.query, &in, &info, &out)) {
        return false;
    }
    SurfaceAddr::ElementAddressInput a{};
    a.size = sizeof a;
    a.x = element.x;
    a.y = element.y;
    a.slice = element.slice;
    a.bitsPerElement = in.bitsPerPixel;
    // Addressing takes the pitch, height and mode the layout query returned, not those asked for:
    // the library may have padded the size or chosen the mode, and a wrong pitch would displace
    // the rows.
    a.pitch = out.pitch;
    a.height = out.height;
    a.slices = out.slices;
    a.samples = in.samples;
    a.fragments = in.fragments;
    a.tileMode = out.tileMode;
    a.microKind = out.microKind;
    a.tileInfo = &info;
    a.bankSwizzle = element.bankSwizzle;
    a.pipeSwizzle = element.pipeSwizzle;
    SurfaceAddr::ElementAddressOutput address{};
    address.size = sizeof address;
    if (Lib(library)->AddressFromCoord(&a, &address) != SurfaceAddr::Result::Ok) {
        return false;
    }
    *offset = address.address;
    return true;
}

bool ElementEquation(void* library, const Element& element, ElementBits* bits) {
    SurfaceAddr::TiledSurfaceInput in{};
    SurfaceAddr::TileInfo info{};
    SurfaceAddr::TiledSurfaceOutput out{};
    if (!QueryLevel(library, element.query, &in, &info, &out) || out.equationIndex < 0) {
        return false;
    }
    const SurfaceAddr::TiledLib& lib = *Lib(library);
    const SurfaceAddr::Equation* table = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    // The result describes a row-major grid of blocks one slice deep, so the padded pitch has to
    // be a whole number of them: pitch 256 with blocks 64 wide gives 4 a row.
    if (uint32_t(out.equationIndex) >= lib.GetEquationTable(&table) || table == nullptr ||
        !lib.EquationBlock(out.equationIndex, &width, &height, &depth) || depth != 1 || width == 0 || height == 0 ||
        out.pitch % width != 0) {
        return false;
    }
    const SurfaceAddr::Equation& equation = table[out.equationIndex];
    const uint64_t blockBytes = uint64_t{width} * height * (in.bitsPerPixel / 8);
    // The block must hold exactly 2^numBits bytes: 64 x 64 elements of 32 bits are 16384 bytes and
    // need 14 bits. Elements under 8 bits give 0 bytes, which passes the first test but equals no
    // power of two. The limit on numBits comes before the shift to keep the shift defined.
    if ((blockBytes & (blockBytes - 1)) != 0 || equation.numBits > 32 ||
        (uint64_t{1} << equation.numBits) != blockBytes) {
        return false;
    }
    *bits = {};
    bits->blockLog2 = equation.numBits;
    bits->blockWidth = width;
    bits->blockHeight = height;
    bits->pitchInBlocks = out.pitch / width;
    for (uint32_t k = 0; k < equation.numBits; ++k) {
        // Address bit k is the XOR of up to three terms. Bit 0 of a term marks it used, bits 1 and
        // 2 pick the coordinate and the rest is the bit number: 0x1B is bit 3 of y and toggles 8
        // in yMask[k]. Toggling lets a bit named twice cancel out, as XOR does.
        for (const SurfaceAddr::ChannelByte term : {equation.addr[k], equation.xor1[k], equation.xor2[k]}) {
            if ((term & 1u) == 0) {
                continue;
            }
            const uint32_t channel = (term >> 1) & 3u;
            const uint32_t index = term >> 3;
            if (channel == 0) {
                bits->xMask[k] ^= 1u << index;
            } else if (channel == 1) {
                bits->yMask[k] ^= 1u << index;
            } else if (((element.slice >> index) & 1u) != 0) {
                // The slice is fixed by the element, so its bits become constants: slice 1 with a
                // term for slice bit 0 at k = 8 toggles 256. The result therefore belongs to this
                // slice.
                bits->xorValue ^= 1u << k;
            }
        }
    }
    return true;
}

} // namespace Ardo1::TiledAddrCalls
