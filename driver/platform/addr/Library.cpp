#include "Library.h"
#include "LayoutMath.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

constexpr uint32_t kProps[SwizzleModeCount] = {
    0x1,   0x42,  0x82,  0x102, 0x24,  0x44,  0x84,  0x104, 0x28,  0x48,  0x88,
    0x108, 0x30,  0x50,  0x90,  0x110, 0x628, 0x648, 0x688, 0x708, 0x224, 0x244,
    0x284, 0x304, 0x228, 0x248, 0x288, 0x308, 0x230, 0x250, 0x290, 0x310, 0x1,
};

// Block shapes by element log2.
constexpr uint32_t kBlock256_2D[5][2] = {{16, 16}, {16, 8}, {8, 8}, {8, 4}, {4, 4}};
constexpr uint32_t kBlock1K_3D[5][3] = {{16, 8, 8}, {8, 8, 8}, {8, 8, 4}, {8, 4, 4}, {4, 4, 4}};
constexpr uint32_t kBlock256_3DStd[5][3] = {{16, 4, 4}, {8, 4, 4}, {4, 4, 4}, {2, 4, 4}, {1, 4, 4}};
constexpr uint32_t kBlock256_3DOther[5][3] = {{8, 4, 8}, {4, 4, 8}, {4, 4, 4}, {4, 2, 4}, {2, 2, 4}};

// A configuration field whose value is in the table gives 2^value and
// stores value as its log2; anything else leaves both at 0.
void DecodeField(uint32_t word, uint32_t shift, uint32_t bits, uint32_t maxValue, uint32_t* count, uint32_t* log2,
                 uint32_t base = 1) {
    const uint32_t value = (word >> shift) & ((1u << bits) - 1);
    if (value <= maxValue) {
        *count = base << value;
        *log2 = value;
    }
}

} // namespace

Library::Library(const ClientFields& fields) : Object(fields, ChipClassNewest) {
    std::copy(std::begin(kProps), std::end(kProps), props_);
    for (auto& byType : equationIndex_) {
        for (auto& byMode : byType) {
            std::fill(std::begin(byMode), std::end(byMode), -1);
        }
    }
    RenewLayoutSerial();
}

void Library::RenewLayoutSerial() {
    // Starts at 1 so a zeroed key never matches.
    static std::atomic<uint64_t> next{1};
    layoutSerial_ = next.fetch_add(1, std::memory_order_relaxed);
}

uint32_t Library::ChipFamilyToInternal(uint32_t family, uint32_t revision) {
    RenewLayoutSerial();
    revisionFlags_ = (family == 141 || family == 142) ? 1u : 0u;
    displayFlags_ = 0;
    if (family == 141) {
        displayFlags_ |= 1u;
    }
    if (family == 142 && revision >= 1 && revision <= 254) {
        displayFlags_ |= 2u;
    }
    workaroundFlags_ = 1u;
    if (family == 141 && revision >= 20) {
        workaroundFlags_ |= (1u << 2) | (1u << 3);
    }
    return 8;
}

bool Library::InitFromConfig(const CreateInput& input) {
    RenewLayoutSerial();
    if ((revisionFlags_ & 1u) == 0) {
        return false;
    }
    const uint32_t word = input.config[0];
    DecodeField(word, 0, 3, 5, &pipes_, &pipesLog2_);
    DecodeField(word, 3, 3, 3, &pipeInterleave_, &pipeInterleaveLog2_, 256);
    if (pipeInterleave_ != 0) {
        pipeInterleaveLog2_ += 8;
    }
    DecodeField(word, 6, 2, 3, &maxCompFrags_, &maxCompFragsLog2_);
    DecodeField(word, 12, 3, 4, &banks_, &banksLog2_);
    DecodeField(word, 19, 2, 3, &shaderEngines_, &seLog2_);
    DecodeField(word, 26, 2, 2, &rbPerSe_, &rbPerSeLog2_);
    varBlockLog2_ = std::clamp<uint32_t>(input.config[11], 17, 20);
    BuildEquationTable();
    return true;
}

uint32_t Library::GetEquationTable(const Equation** first) const {
    *first = equationCount_ != 0 ? equations_ : nullptr;
    return equationCount_;
}

uint32_t Library::BlockLog2(uint32_t mode) const {
    const uint32_t p = Property(mode);
    if ((p & (SwizzleProp::Linear | SwizzleProp::Block256)) != 0) {
        return 8;
    }
    if ((p & SwizzleProp::Block4K) != 0) {
        return 12;
    }
    if ((p & SwizzleProp::Block64K) != 0) {
        return 16;
    }
    if ((p & SwizzleProp::BlockVar) != 0) {
        return varBlockLog2_;
    }
    return 0;
}

uint32_t Library::BlockBytes(uint32_t mode) const {
    const uint32_t log2 = BlockLog2(mode);
    return log2 == 0 ? 1 : 1u << log2;
}

uint32_t Library::MaxBaseAlignment() const {
    constexpr uint32_t kMode = 25;
    if (HasProp(kMode, SwizzleProp::PipeBankXor) && !HasProp(kMode, SwizzleProp::Linear | SwizzleProp::Block256)) {
        return BlockBytes(kMode);
    }
    return 256;
}

uint32_t Library::MaxMetaBaseAlignment() const {
    const uint32_t pipeBits = std::min(pipesLog2_ + seLog2_, 5u);
    const uint64_t pipeFactor = 1ull << pipeBits;
    const uint64_t backEnds = uint64_t{shaderEngines_} * rbPerSe_;
    const uint64_t block25 = BlockBytes(25);

    uint64_t first = uint64_t{pipeInterleave_} * backEnds * pipeFactor;
    if (pipeFactor > 2) {
        first *= pipeFactor / 2;
    }
    first = std::max<uint64_t>(first, 4ull << (seLog2_ + rbPerSeLog2_ + 10));
    if ((workaroundFlags_ & 1u) != 0) {
        first = std::max(first, block25);
    }
    if ((workaroundFlags_ & (1u << 2)) != 0) {
        first *= pipeFactor;
    }

    uint64_t second = (pipeFactor == 1 && backEnds == 1) ? 65536 : std::min<uint64_t>(backEnds << 18, 0x800000);
    uint64_t floor = maxCompFrags_ == 0 ? 0 : 8 / maxCompFrags_ * uint64_t{pipeInterleave_} * backEnds * pipeFactor;
    if ((workaroundFlags_ & 1u) != 0) {
        floor = std::max(floor, block25);
    }
    second = std::max(second, floor);
    return static_cast<uint32_t>(std::min<uint64_t>(std::max(first, second), UINT32_MAX));
}

bool Library::IsStandardOrder(uint32_t type, uint32_t mode) const {
    return HasProp(mode, SwizzleProp::OrderStandard) ||
           (type == Resource3D && HasProp(mode, SwizzleProp::OrderDisplay));
}

bool Library::IsDisplayOrder(uint32_t type, uint32_t mode) const {
    return type == Resource2D && HasProp(mode, SwizzleProp::OrderDisplay);
}

bool Library::IsThin(uint32_t type, uint32_t mode) const {
    return type == Resource2D ||
           (type == Resource3D && !HasProp(mode, SwizzleProp::OrderZ | SwizzleProp::OrderStandard));
}

bool Library::IsThick(uint32_t type, uint32_t mode) const {
    return type == Resource3D && HasProp(mode, SwizzleProp::OrderZ | SwizzleProp::OrderStandard);
}

bool Library::IsEquationSupported(uint32_t type, uint32_t mode, uint32_t elemLog2) const {
    if (elemLog2 >= 5 || HasProp(mode, SwizzleProp::Linear) || mode >= SwizzleModeCount) {
        return false;
    }
    if (type == Resource2D) {
        return elemLog2 < 4 || !HasProp(mode, SwizzleProp::OrderRotated | SwizzleProp::OrderZ);
    }
    if (type == Resource3D) {
        return !HasProp(mode, SwizzleProp::OrderRotated | SwizzleProp::Block256);
    }
    return false;
}

uint32_t Library::ElemLog2(uint32_t bpe) {
    if (bpe < 16) {
        return 0;
    }
    uint32_t bytes = bpe / 8;
    uint32_t halvings = 0;
    while (bytes > 3) {
        bytes >>= 1;
        ++halvings;
    }
    return halvings + 1;
}

Result Library::BlockDims(uint32_t bpe, uint32_t type, uint32_t mode, Dims3* out) const {
    const uint32_t b = BlockLog2(mode);
    const uint32_t i = ElemLog2(bpe);
    if (i > 4) {
        return Result::InvalidInput;
    }
    if (IsThin(type, mode)) {
        if (b < 8) {
            return Result::InvalidInput;
        }
        *out = {kBlock256_2D[i][0] << ((b - 8) / 2), kBlock256_2D[i][1] << (b - b / 2 - 4), 1};
        return Result::Ok;
    }
    if (IsThick(type, mode)) {
        // A thick block holds at least the 1 KiB unit.
        if (b < 10) {
            return Result::InvalidInput;
        }
        const uint32_t e = (b - 10) / 3;
        const uint32_t f = (b - 10) % 3;
        *out = {kBlock1K_3D[i][0] << e, kBlock1K_3D[i][1] << (e + f / 2), kBlock1K_3D[i][2] << (e + (f != 0 ? 1 : 0))};
        return Result::Ok;
    }
    return Result::InvalidInput;
}

Result Library::BlockDimsForSamples(uint32_t bpe, uint32_t samples, uint32_t type, uint32_t mode, Dims3* out) const {
    const Result result = BlockDims(bpe, type, mode, out);
    if (result != Result::Ok || samples < 2 || !IsThin(type, mode)) {
        return result;
    }
    const uint32_t l = Log2Of(samples);
    const uint32_t lo = l / 2;
    const uint32_t hi = l - lo;
    if ((BlockLog2(mode) & 1u) != 0) {
        out->width >>= lo;
        out->height >>= hi;
    } else {
        out->width >>= hi;
        out->height >>= lo;
    }
    // A tiny block at many samples would shift to nothing; keep one element
    // so no caller divides by zero.
    out->width = std::max(out->width, 1u);
    out->height = std::max(out->height, 1u);
    return Result::Ok;
}

Dims3 Library::Block256Dims(uint32_t type, uint32_t mode, uint32_t elemLog2) const {
    const uint32_t i = std::min(elemLog2, 4u);
    if (IsThin(type, mode)) {
        return {kBlock256_2D[i][0], kBlock256_2D[i][1], 1};
    }
    const auto& row = IsStandardOrder(type, mode) ? kBlock256_3DStd[i] : kBlock256_3DOther[i];
    return {row[0], row[1], row[2]};
}

Dims3 Library::TailBlockDims(uint32_t type, uint32_t mode, Dims3 block) const {
    const uint32_t b = BlockLog2(mode);
    if (IsThick(type, mode)) {
        switch (b % 3) {
        case 0: block.height >>= 1; break;
        case 1: block.width >>= 1; break;
        default: block.depth >>= 1; break;
        }
    } else if ((b & 1u) != 0) {
        block.height >>= 1;
    } else {
        block.width >>= 1;
    }
    return block;
}

uint32_t Library::GrowthAxis(uint32_t type, uint32_t mode, uint32_t width, uint32_t height, uint32_t depth) const {
    if (IsThick(type, mode)) {
        if (width >= height && width >= depth) {
            return 0;
        }
        if (width < height && height >= depth) {
            return 1;
        }
        return 2;
    }
    return width >= height ? 0 : 1;
}

uint32_t Library::MetaPipeBits(bool pipeAligned, uint32_t mode) const {
    if (!pipeAligned) {
        return 0;
    }
    uint32_t bits = std::min(pipesLog2_ + seLog2_, 5u);
    if (HasProp(mode, SwizzleProp::PipeBankXor)) {
        const uint32_t b = BlockLog2(mode);
        bits = std::min(bits, b > pipeInterleaveLog2_ ? b - pipeInterleaveLog2_ : 0u);
    }
    return bits;
}

} // namespace Lib
} // namespace SurfaceAddr
