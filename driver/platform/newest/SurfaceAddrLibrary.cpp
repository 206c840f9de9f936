/*
 * Implements the core's surface library interface for one graphics level on top of
 * SurfaceAddrCalls, and passes other levels to the tiled library. Registration installs
 * CreateSwizzleLibrary, which takes memory from the client's callback, constructs the object there
 * and lets Init make the inner library; Destroy undoes both. Queries translate the core's records
 * into plain ones and turn true or false into 0 or 1. The only state that changes between queries
 * is the surface counter.
 */
#include "newest/SurfaceAddrLibrary.h"

#include "core/Formats.h"
#include "core/ImageTypes.h"
#include "core/SurfaceAddr.h"
#include "gfxip/TiledSurfaceLibrary.h"
#include "newest/SurfaceAddrCalls.h"

#include <atomic>
#include <new>

namespace Ardo4 {

namespace {

// Graphics level of the chips this library serves.
constexpr uint32_t NewestGfxLevel = 5;
constexpr uint32_t FlagDepth = 0x2;
constexpr uint32_t FlagStencil = 0x4;

// Lives in memory from the client's callback, so it must end through Destroy; the private
// destructor stops a plain delete from outside. The object must stay where it was built, because
// the inner library keeps the address of its memory_ member.
class SwizzleLibrary final : public SurfaceAddr::Library {
public:
    explicit SwizzleLibrary(const SurfaceAddr::CreateInput& input) : memory_{input.alloc, input.free, input.client} {}

    // Kept apart from the constructor because it can fail. Only the first register is read, and a
    // missing register list gives a configuration word of 0.
    bool Init(const SurfaceAddr::CreateInput& input) {
        const uint32_t config = input.registers != nullptr && input.registerCount != 0 ? input.registers[0] : 0;
        library_ = SurfaceAddrCalls::Create(input.family, input.revision, config, &memory_);
        return library_ != nullptr;
    }

    // There is no tile table; the count of 0 goes with the null pointer, so a loop over it ends at
    // once.
    const SurfaceAddr::TileConfig* TileConfigs(uint32_t* count) const override {
        *count = 0;
        return nullptr;
    }

    int ComputeSurfaceInfo(const void* input, SurfaceAddr::SurfaceOutput* out) override {
        const auto& in = *static_cast<const SurfaceAddr::SwizzleSurfaceInput*>(input);
        // The input arrives untyped, so its size is the one sign that it is the expected record;
        // it is tested before the other fields are read.
        if (in.size != sizeof in) {
            return 1;
        }
        SurfaceAddrCalls::Query query{};
        query.bitsPerElement = in.bitsPerElement;
        // The library counts elements: a block-compressed element is a block
        // of 4 x 4 texels, so its texel extent would make the image sixteen
        // times too large (and its pitch four times too wide).
        const ::Platform::FormatInfo* format = ::Platform::GetFormatInfo(in.format);
        // An unknown format is treated as one texel per element.
        const bool blocks = format != nullptr && (format->properties & ::Platform::FormatBlockCompressed) != 0;
        // Partial blocks round up: 10 texels need 3 blocks, 8 need 2. The pitch is already in
        // elements and is not divided.
        query.width = blocks ? (in.width + 3) / 4 : in.width;
        query.height = blocks ? (in.height + 3) / 4 : in.height;
        query.samples = in.samples;
        query.pitchInElements = in.pitchInElements;
        query.linear = in.tiling == 0;
        query.depth = (in.flags & FlagDepth) != 0;
        query.stencil = (in.flags & FlagStencil) != 0;
        SurfaceAddrCalls::Layout layout{};
        if (!SurfaceAddrCalls::LayOut(library_, query, &layout)) {
            return 1;
        }
        *out = {};
        out->pitch = layout.pitch;
        out->height = layout.height;
        out->depth = 1;
        out->swizzleMode = layout.swizzleMode;
        out->size = layout.size;
        out->alignment = layout.alignment;
        out->blockWidth = layout.blockWidth;
        out->blockHeight = layout.blockHeight;
        out->blockDepth = layout.blockDepth;
        // Each subresource is laid out as a surface of its own; the count is
        // the whole surface's, so one-level images are told apart.
        out->levelCount = in.mipCount;
        out->needsPipeBankXor = layout.pipeBankXor;
        return 0;
    }

    int ComputePipeBankXor(const SurfaceAddr::SwizzleSurfaceInput& input, uint32_t* xorValue) override {
        // Must choose the mode as LayOut does, linear first, or the XOR value would belong to
        // another mode than the surface's.
        const uint32_t mode = input.tiling == 0 ? 0 : (input.flags & (FlagDepth | FlagStencil)) != 0 ? 24 : 25;
        // Images may be made on several threads at once.
        const uint32_t index = surfaceIndex_.fetch_add(1, std::memory_order_relaxed);
        return SurfaceAddrCalls::PipeBankXor(library_, index, mode, input.samples, xorValue) ? 0 : 1;
    }

    // Nothing is scaled here, unlike in ComputeSurfaceInfo: for block-compressed images the
    // coordinates and extents must already count blocks.
    int ComputeElementOffset(const SurfaceAddr::ElementInput& input, uint64_t* offset) override {
        const SurfaceAddrCalls::Element element{input.x,           input.y,          input.bitsPerElement,
                                                input.width,       input.height,     input.pitchInElements,
                                                input.pipeBankXor, input.tiling == 0};
        return SurfaceAddrCalls::ElementOffset(library_, element, offset) ? 0 : 1;
    }

    int ComputeElementEquation(const SurfaceAddr::ElementInput& input, SurfaceAddr::ElementEquation* out) override {
        // The coordinates are 0 because the equation holds for the whole surface and
        // ElementEquation does not read them.
        const SurfaceAddrCalls::Element element{0,
                                                0,
                                                input.bitsPerElement,
                                                input.width,
                                                input.height,
                                                input.pitchInElements,
                                                input.pipeBankXor,
                                                input.tiling == 0};
        SurfaceAddrCalls::ElementBits bits{};
        if (!SurfaceAddrCalls::ElementEquation(library_, element, &bits)) {
            return 1;
        }
        SurfaceAddr::ToElementEquation(bits, out);
        return 0;
    }

    void Destroy() override {
        // The callbacks are copied out first, since the destructor ends the member that holds them
        // and the free call comes after it.
        const SurfaceAddrCalls::Memory memory = memory_;
        this->~SwizzleLibrary();
        memory.free(memory.client, this);
    }

private:
    ~SwizzleLibrary() {
        // The handle is null when Init failed. The inner library goes while memory_ still exists,
        // as members end after this body.
        if (library_ != nullptr) {
            SurfaceAddrCalls::Destroy(library_);
        }
    }

    SurfaceAddrCalls::Memory memory_;
    void* library_ = nullptr;
    std::atomic<uint32_t> surfaceIndex_{0};
};

int CreateSwizzleLibrary(const SurfaceAddr::CreateInput& input, SurfaceAddr::Library** out) {
    *out = nullptr;
    // The older generations' chips take the tiled back ends.
    if (input.gfxIpLevel != NewestGfxLevel) {
        return Ardo1::CreateTiledSurfaceLibrary(input, out);
    }
    // The callback must return memory aligned for the class, because placement new does not check
    // it.
    void* memory = input.alloc(input.client, sizeof(SwizzleLibrary));
    if (memory == nullptr) {
        return 1;
    }
    auto* library = new (memory) SwizzleLibrary(input);
    if (!library->Init(input)) {
        // The object is already constructed, so Destroy both ends it and returns its memory; the
        // caller's pointer stays null.
        library->Destroy();
        return 1;
    }
    *out = library;
    return 0;
}

} // namespace

// A library the process registered before (a test's stand-in) is kept.
void RegisterSurfaceAddrLibrary() {
    if (SurfaceAddr::RegisteredLibrary() == nullptr) {
        SurfaceAddr::RegisterLibrary(&CreateSwizzleLibrary);
    }
}

} // namespace Ardo4
