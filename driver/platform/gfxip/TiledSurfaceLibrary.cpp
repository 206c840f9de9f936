#include "gfxip/TiledSurfaceLibrary.h"

#include "core/Formats.h"
#include "core/ImageTypes.h"
#include "gfxip/TiledAddrCalls.h"

#include <new>

namespace Ardo1 {

namespace {

constexpr uint32_t OldestGfxLevel = 1;
constexpr uint32_t NewestTiledGfxLevel = 4;

// Linear surfaces have no tile type; depth and stencil surfaces take the
// depth order; colour ones any of the others.
uint32_t TileTypesOf(const TiledAddrCalls::Query& query) {
    namespace Bit = SurfaceAddr::TileTypeBit;
    if (query.linear) {
        return 0;
    }
    if (query.depth || query.stencil) {
        return Bit::Depth;
    }
    return Bit::Display | Bit::Thin | Bit::Rotated;
}

// The library's element order of one tile-type bit.
int32_t MicroKindOf(uint32_t bit) {
    switch (bit) {
    case SurfaceAddr::TileTypeBit::Depth: return 2;
    case SurfaceAddr::TileTypeBit::Display: return 0;
    case SurfaceAddr::TileTypeBit::Rotated: return 3;
    default: return 1;
    }
}

// The library's query of a surface; false for one it cannot take. allowed
// gets the tile types the surface may be laid out in.
bool QueryOf(const SurfaceAddr::TileSurfaceInput& in, TiledAddrCalls::Query* out, uint32_t* allowed) {
    if (in.size != sizeof in) {
        return false;
    }
    TiledAddrCalls::Query query{};
    query.bitsPerElement = in.bitsPerElement;
    // The library counts elements: a block-compressed element is a block
    // of 4 x 4 texels.
    const ::Platform::FormatInfo* format = ::Platform::GetFormatInfo(in.format);
    const bool blocks = format != nullptr && (format->properties & ::Platform::FormatBlockCompressed) != 0;
    query.width = blocks ? (in.width + 3) / 4 : in.width;
    query.height = blocks ? (in.height + 3) / 4 : in.height;
    query.slices = in.slices;
    query.mipLevel = in.mipLevel;
    query.samples = in.samples;
    query.pitchInElements = in.pitchInElements;
    query.tileMode = in.tileMode;
    query.tileIndex = in.tileIndex;
    // The untiled kind has the compression bit among its own, so only
    // the tiled kind carries it as a switch.
    namespace Kind = SurfaceAddr::TileSurfaceKind;
    const uint32_t readableTiled = Kind::Tiled | Kind::CompressionReadable;
    if (in.kind != 0 && in.kind != Kind::Tiled && in.kind != readableTiled && in.kind != Kind::Untiled) {
        return false;
    }
    query.linear = in.kind != 0 ? in.kind == Kind::Untiled : (in.flags & SurfaceAddr::TileSurfaceFlag::Tiled) == 0;
    query.textureCompatible = in.kind == readableTiled;
    query.depth = (in.flags & SurfaceAddr::TileSurfaceFlag::Depth) != 0;
    query.stencil = (in.flags & SurfaceAddr::TileSurfaceFlag::Stencil) != 0;
    query.volume = (in.flags & SurfaceAddr::TileSurfaceFlag::Volume) != 0;
    *allowed = TileTypesOf(query);
    query.microKind = -1;
    if (in.tileTypeChoice != 0) {
        // A choice the surface cannot take is refused, so the caller can
        // ask again without it rather than get another type unasked.
        const uint32_t usable = in.tileTypeChoice & *allowed;
        if ((in.tileTypeChoice & ~SurfaceAddr::TileTypeBit::All) != 0 || usable == 0) {
            return false;
        }
        query.microKind = MicroKindOf(usable & (0u - usable));
    }
    *out = query;
    return true;
}

class TiledLibrary final : public SurfaceAddr::Library {
public:
    explicit TiledLibrary(const SurfaceAddr::CreateInput& input) : memory_{input.alloc, input.free, input.client} {}

    bool Init(const SurfaceAddr::CreateInput& input) {
        if (input.registers == nullptr || input.registerCount < SurfaceAddr::TileRegisterCount ||
            input.tileModeCount != 32 || input.macroModeCount != 16) {
            return false;
        }
        TiledAddrCalls::Config config{};
        config.addrConfig = input.registers[SurfaceAddr::TileRegisterAddrConfig];
        config.backendDisableMask = input.registers[SurfaceAddr::TileRegisterBackendDisable];
        config.bankCode = input.registers[SurfaceAddr::TileRegisterBankCode];
        config.rankCode = input.registers[SurfaceAddr::TileRegisterRankCode];
        config.tileModeWords = input.tileModeWords;
        config.macroModeWords = input.macroModeWords;
        config.oldestSurfaceInfo = input.gfxIpLevel == OldestGfxLevel;
        library_ = TiledAddrCalls::Create(input.family, input.revision, config, &memory_);
        return library_ != nullptr;
    }

    const SurfaceAddr::TileConfig* TileConfigs(uint32_t* count) const override {
        *count = 0;
        return nullptr;
    }

    int ComputeSurfaceInfo(const void* input, SurfaceAddr::SurfaceOutput* out) override {
        const auto& in = *static_cast<const SurfaceAddr::TileSurfaceInput*>(input);
        TiledAddrCalls::Query query{};
        uint32_t allowed = 0;
        if (!QueryOf(in, &query, &allowed)) {
            return 1;
        }
        TiledAddrCalls::Layout layout{};
        if (!TiledAddrCalls::LayOut(library_, query, &layout)) {
            return 1;
        }
        *out = {};
        out->pitch = layout.pitch;
        out->height = layout.height;
        out->depth = layout.slices;
        out->size = layout.size;
        out->sliceSize = layout.sliceSize;
        out->alignment = layout.alignment;
        out->blockWidth = layout.blockWidth;
        out->blockHeight = layout.blockHeight;
        out->blockDepth = layout.blockDepth;
        out->levelCount = in.mipCount;
        out->tileIndex = layout.tileIndex;
        out->tileMode = layout.tileMode;
        out->tileType = layout.tileType;
        out->macroModeIndex = layout.macroModeIndex;
        out->equationIndex = layout.equationIndex;
        out->tileTypeFlags = allowed;
        return 0;
    }

    // The element's offset in the level's surface, as the layout query of
    // the level describes it.
    int ComputeElementOffset(const SurfaceAddr::ElementInput& input, uint64_t* offset) override {
        TiledAddrCalls::Element element{};
        return ElementOf(input, &element) && TiledAddrCalls::ElementOffset(library_, element, offset) ? 0 : 1;
    }

    int ComputeElementEquation(const SurfaceAddr::ElementInput& input, SurfaceAddr::ElementEquation* out) override {
        TiledAddrCalls::Element element{};
        TiledAddrCalls::ElementBits bits{};
        if (!ElementOf(input, &element) || !TiledAddrCalls::ElementEquation(library_, element, &bits)) {
            return 1;
        }
        SurfaceAddr::ToElementEquation(bits, out);
        return 0;
    }

    // Tile-mode surfaces take their bank and pipe swizzles per image, not
    // an XOR value per surface.
    int ComputePipeBankXor(const SurfaceAddr::SwizzleSurfaceInput&, uint32_t* xorValue) override {
        *xorValue = 0;
        return 1;
    }

    void Destroy() override {
        const TiledAddrCalls::Memory memory = memory_;
        this->~TiledLibrary();
        memory.free(memory.client, this);
    }

private:
    // The library's view of a tiled element of the level the input names.
    static bool ElementOf(const SurfaceAddr::ElementInput& input, TiledAddrCalls::Element* element) {
        uint32_t allowed = 0;
        if (input.tiledSurface == nullptr || !QueryOf(*input.tiledSurface, &element->query, &allowed) ||
            element->query.linear) {
            return false;
        }
        element->x = input.x;
        element->y = input.y;
        element->slice = input.slice;
        element->bankSwizzle = input.bankSwizzle;
        element->pipeSwizzle = input.pipeSwizzle;
        return true;
    }

    ~TiledLibrary() {
        if (library_ != nullptr) {
            TiledAddrCalls::Destroy(library_);
        }
    }

    TiledAddrCalls::Memory memory_;
    void* library_ = nullptr;
};

bool ProgramsRows(const SurfaceAddr::CreateInput& input) {
    if (input.tileModeWords == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < input.tileModeCount; ++i) {
        if (input.tileModeWords[i] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int CreateTiledSurfaceLibrary(const SurfaceAddr::CreateInput& input, SurfaceAddr::Library** out) {
    *out = nullptr;
    if (input.gfxIpLevel < OldestGfxLevel || input.gfxIpLevel > NewestTiledGfxLevel) {
        return 0;
    }
    // A chip whose kernel driver programs no rows (the hardware-less device)
    // has nothing to lay images out by: its images stay without layouts
    // rather than being laid out on a guess.
    if (!ProgramsRows(input)) {
        return 0;
    }
    void* memory = input.alloc(input.client, sizeof(TiledLibrary));
    if (memory == nullptr) {
        return 1;
    }
    auto* library = new (memory) TiledLibrary(input);
    if (!library->Init(input)) {
        library->Destroy();
        return 1;
    }
    *out = library;
    return 0;
}

} // namespace Ardo1
