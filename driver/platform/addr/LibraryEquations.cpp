/*
 * Works out which coordinate bit feeds each address bit inside a swizzled block, and turns that
 * into equations with up to two XOR terms per bit. BuildEquationTable has to run first: its first
 * pass caches one bit sequence per resource type, mode and element size, and its second pass reads
 * that cache to pack the equations that can be built into a table. A sequence may run past the
 * block size, because the thin and thick builders take their XOR partners from the positions above
 * it. EquationIndexOf then looks up the stored index, with -1 where there is no equation.
 */
#include "EquationOrders.h"
#include "Library.h"

#include <algorithm>
#include <cstring>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

// The codes have to fit the two channel bits that Chan reserves.
constexpr uint32_t kChannelX = 0, kChannelY = 1, kChannelZ = 2;

// Bit 0 marks the byte as used, so a zero byte means no channel; bits 1 and 2 hold the channel and
// the bits above them the index. For y2 this gives 1 | 2 | 16 = 19.
constexpr ChannelByte Chan(uint32_t channel, uint32_t index) {
    return static_cast<ChannelByte>(1u | (channel << 1) | (index << 3));
}

// Rounds down, and gives 0 for an input of 0 as well as 1.
uint32_t Log2Of(uint32_t v) {
    uint32_t l = 0;
    while (v > 1) {
        v >>= 1;
        ++l;
    }
    return l;
}

// Appends an order row; x bits of the element move past its byte bits.
uint32_t AppendRow(const char* row, uint32_t elemLog2, uint8_t* sequence, uint32_t at) {
    for (const char* c = row; c[0] != '\0'; c += 2) {
        // A letter other than x or y counts as z, and each index is a single digit.
        const uint32_t channel = c[0] == 'x' ? kChannelX : c[0] == 'y' ? kChannelY : kChannelZ;
        const uint32_t index = static_cast<uint32_t>(c[1] - '0') + (channel == kChannelX ? elemLog2 : 0);
        sequence[at++] = Chan(channel, index);
    }
    return at;
}

} // namespace

// Takes the block bits above the pipe interleave, capped at seLog2_ + pipesLog2_. The arithmetic
// is signed so that a block smaller than the interleave gives 0 instead of wrapping. With an
// interleave of 8 and a cap of 5, b = 16 gives 5 and b = 12 gives 4.
uint32_t Library::PipeXorBits(uint32_t mode) const {
    const int32_t b = static_cast<int32_t>(BlockLog2(mode));
    return static_cast<uint32_t>(
        std::max<int32_t>(0, std::min<int32_t>(b - static_cast<int32_t>(pipeInterleaveLog2_), seLog2_ + pipesLog2_)));
}

// Banks get what the interleave and the pipe bits leave of the block: 16 - 8 - 5 = 3, even if
// banksLog2_ is 4.
uint32_t Library::BankXorBits(uint32_t mode) const {
    const int32_t b = static_cast<int32_t>(BlockLog2(mode));
    const int32_t rest = b - static_cast<int32_t>(PipeXorBits(mode)) - static_cast<int32_t>(pipeInterleaveLog2_);
    return static_cast<uint32_t>(std::max<int32_t>(0, std::min<int32_t>(rest, banksLog2_)));
}

// Lists the coordinate bit for each address bit from bit 0 up; i is the log2 of the element's
// bytes. On failure count is not written and sequence may be partly filled, so callers must go by
// the result.
Result Library::InBlockSequence(uint32_t type, uint32_t mode, uint32_t i, uint8_t* sequence, uint32_t* count) const {
    constexpr uint32_t kMax = kSequenceMax;
    if (i > 4 || mode >= SwizzleModeCount || HasProp(mode, SwizzleProp::Linear)) {
        return Result::InvalidInput;
    }
    const uint32_t b = BlockLog2(mode);
    const uint32_t il = pipeInterleaveLog2_;
    const uint32_t np = PipeXorBits(mode);
    const uint32_t nb = BankXorBits(mode);
    const bool plainXor = HasProp(mode, SwizzleProp::PipeBankXor) && !HasProp(mode, SwizzleProp::BlockLocalXor);
    std::memset(sequence, 0, kMax);
    uint32_t at = 0;
    // The lowest i bits pick the byte within the element, since x counts bytes in these sequences.
    for (; at < i; ++at) {
        sequence[at] = Chan(kChannelX, at);
    }
    uint32_t nextX = 0, nextY = 0, nextZ = 0;
    uint32_t end = b;
    if (IsThin(type, mode)) {
        if (HasProp(mode, SwizzleProp::OrderZ)) {
            if (i > 3) {
                return Result::InvalidInput;
            }
            // For i = 2, bits 2 to 5 become x2 y0 x3 y1, and the shared loop below goes on with y2
            // and x4.
            for (bool x = true; at < 6; x = !x) {
                sequence[at++] = x ? Chan(kChannelX, i + nextX++) : Chan(kChannelY, nextY++);
            }
        } else {
            const uint32_t kind = IsStandardOrder(type, mode)                ? 0
                                  : IsDisplayOrder(type, mode)               ? 1
                                  : HasProp(mode, SwizzleProp::OrderRotated) ? 2
                                                                             : 3;
            if (kind == 3 || kOrder256[kind][i] == nullptr) {
                return Result::InvalidInput;
            }
            at = AppendRow(kOrder256[kind][i], i, sequence, at);
            // The row has used up the coordinate bits inside its unit, so counting resumes at the
            // log2 of the unit's extents.
            nextX = Log2Of(kUnit256[i][0]);
            nextY = Log2Of(kUnit256[i][1]);
        }
        if (plainXor) {
            // BuildEquationThin reads partners up to position il + 2 * np - 1 or il + np + 2 * nb
            // - 1. With il = 8, np = nb = 4 and b = 16 the sequence therefore grows to 20
            // positions. Block-local modes stop at b and find no partners above the block.
            end = std::max({b, il + 2 * np, il + np + 2 * nb});
        }
        for (; at < end && at < kMax; ++at) {
            sequence[at] = (at % 2 == 0) ? Chan(kChannelY, nextY++) : Chan(kChannelX, i + nextX++);
        }
    } else if (IsThick(type, mode)) {
        if (b < 10) {
            return Result::InvalidInput;
        }
        const uint32_t order = HasProp(mode, SwizzleProp::OrderZ) ? 0 : 1;
        at = AppendRow(kOrder1K[order][i], i, sequence, at);
        nextX = Log2Of(kUnit1K[i][0]);
        nextY = Log2Of(kUnit1K[i][1]);
        nextZ = Log2Of(kUnit1K[i][2]);
        if (plainXor) {
            // A thick bit takes two partners, so the reach is three times np or nb instead of
            // twice.
            end = std::max({il + np + 3 * nb, il + 3 * np, b});
        }
        for (; at < end && at < kMax; ++at) {
            // Position 10 gives z, 11 gives y and 12 gives x, each counting on from the 1K unit's
            // extent.
            switch (at % 3) {
            case 0: sequence[at] = Chan(kChannelX, i + nextX++); break;
            case 1: sequence[at] = Chan(kChannelZ, nextZ++); break;
            default: sequence[at] = Chan(kChannelY, nextY++); break;
            }
        }
    } else {
        return Result::InvalidInput;
    }
    *count = at;
    return Result::Ok;
}

// Common start of the thin and thick builders; on null, out is untouched. Just the first b
// positions go into addr, while the caller uses the returned sequence and count to find XOR
// partners above them.
const uint8_t* Library::StartEquation(bool fits, uint32_t type, uint32_t mode, uint32_t elemLog2, Equation* out,
                                      uint32_t* count) const {
    const uint8_t* sequence = CachedSequence(type, mode, elemLog2, count);
    const uint32_t b = BlockLog2(mode);
    if (!fits || sequence == nullptr || b > EquationMaxBits) {
        return nullptr;
    }
    *out = Equation{};
    out->numBits = b;
    std::copy(sequence, sequence + b, out->addr);
    return sequence;
}

Result Library::BuildEquation256(uint32_t type, uint32_t mode, uint32_t elemLog2, Equation* out) const {
    if (!HasProp(mode, SwizzleProp::Block256) || !IsThin(type, mode)) {
        return Result::InvalidInput;
    }
    return BuildEquationThin(type, mode, elemLog2, out);
}

Result Library::BuildEquationThin(uint32_t type, uint32_t mode, uint32_t elemLog2, Equation* out) const {
    uint32_t count = 0;
    const uint8_t* sequence = StartEquation(IsThin(type, mode), type, mode, elemLog2, out, &count);
    if (sequence == nullptr) {
        return Result::InvalidInput;
    }
    if (!HasProp(mode, SwizzleProp::PipeBankXor)) {
        return Result::Ok;
    }
    const uint32_t il = pipeInterleaveLog2_;
    const uint32_t np = PipeXorBits(mode);
    const uint32_t nb = BankXorBits(mode);
    const bool blockLocal = HasProp(mode, SwizzleProp::BlockLocalXor);
    // A position past the sequence yields 0, the empty channel, so that XOR term is absent.
    auto source = [&](uint32_t position) -> ChannelByte { return position < count ? sequence[position] : 0; };
    for (uint32_t j = 0; j < np; ++j) {
        // Partners run in mirrored order: with il = 8 and np = 2, bit 8 takes position 11 and bit
        // 9 position 10.
        out->xor1[il + j] = source(il + 2 * np - 1 - j);
        if (!blockLocal) {
            out->xor2[il + j] = Chan(kChannelZ, np - 1 - j);
        }
    }
    for (uint32_t j = 0; j < nb; ++j) {
        // The bank bits repeat the scheme above the pipe bits: with np = nb = 2, bit 10 takes
        // position 13 and z3, bit 11 takes position 12 and z2.
        out->xor1[il + np + j] = source(il + np + 2 * nb - 1 - j);
        if (!blockLocal) {
            out->xor2[il + np + j] = Chan(kChannelZ, np + nb - 1 - j);
        }
    }
    return Result::Ok;
}

Result Library::BuildEquationThick(uint32_t type, uint32_t mode, uint32_t elemLog2, Equation* out) const {
    uint32_t count = 0;
    const uint8_t* sequence = StartEquation(IsThick(type, mode), type, mode, elemLog2, out, &count);
    if (sequence == nullptr) {
        return Result::InvalidInput;
    }
    if (!HasProp(mode, SwizzleProp::PipeBankXor)) {
        return Result::Ok;
    }
    const uint32_t il = pipeInterleaveLog2_;
    const uint32_t np = PipeXorBits(mode);
    const uint32_t nb = BankXorBits(mode);
    auto source = [&](uint32_t position) -> ChannelByte { return position < count ? sequence[position] : 0; };
    for (uint32_t j = 0; j < np; ++j) {
        // With il = 8 and np = 2, bit 8 takes positions 13 and 12, and bit 9 takes 11 and 10. No
        // separate slice term is added, as z is already part of the thick sequence.
        out->xor1[il + j] = source(il + 3 * np - 2 * j - 1);
        out->xor2[il + j] = source(il + 3 * np - 2 * j - 2);
    }
    const uint32_t v = il + np;
    for (uint32_t j = 0; j < nb; ++j) {
        out->xor1[v + j] = source(v + 3 * nb - 2 * j - 1);
        out->xor2[v + j] = source(v + 3 * nb - 2 * j - 2);
    }
    return Result::Ok;
}

// A stored count of 0 marks a combination that InBlockSequence refused; it comes back as null,
// just like an argument out of range.
const uint8_t* Library::CachedSequence(uint32_t type, uint32_t mode, uint32_t elemLog2, uint32_t* count) const {
    if (type > Resource3D || mode >= SwizzleModeCount || elemLog2 > 4) {
        *count = 0;
        return nullptr;
    }
    *count = sequenceCounts_[type][mode][elemLog2];
    return *count == 0 ? nullptr : sequences_[type][mode][elemLog2];
}

void Library::BuildEquationTable() {
    for (uint32_t type = 0; type <= Resource3D; ++type) {
        for (uint32_t mode = 0; mode < SwizzleModeCount; ++mode) {
            for (uint32_t i = 0; i < 5; ++i) {
                uint32_t count = 0;
                if (InBlockSequence(type, mode, i, sequences_[type][mode][i], &count) != Result::Ok) {
                    count = 0;
                }
                sequenceCounts_[type][mode][i] = static_cast<uint8_t>(count);
                scatters_[type][mode][i] = BitScatterOf(sequences_[type][mode][i], count);
            }
        }
    }
    equationCount_ = 0;
    for (uint32_t type = Resource2D; type <= Resource3D; ++type) {
        for (uint32_t mode = 0; mode < 32; ++mode) {
            for (uint32_t i = 0; i < 5; ++i) {
                int32_t& cell = equationIndex_[type - 1][mode][i];
                // The -1 stands until an equation is stored, so each continue below leaves the
                // cell marked as having none.
                cell = -1;
                if (HasProp(mode, SwizzleProp::Linear)) {
                    continue;
                }
                if (type == Resource2D && i == 4 && HasProp(mode, SwizzleProp::OrderRotated | SwizzleProp::OrderZ)) {
                    continue;
                }
                if (type == Resource3D && HasProp(mode, SwizzleProp::OrderRotated | SwizzleProp::Block256)) {
                    continue;
                }
                // Carries on rather than leaving the loops, because the remaining cells still have
                // to be set to -1.
                if (equationCount_ >= EquationTableSize) {
                    continue;
                }
                Equation equation{};
                Result result;
                if (type == Resource2D && HasProp(mode, SwizzleProp::Block256)) {
                    result = BuildEquation256(type, mode, i, &equation);
                } else if (IsThin(type, mode)) {
                    result = BuildEquationThin(type, mode, i, &equation);
                } else {
                    result = BuildEquationThick(type, mode, i, &equation);
                }
                // A slot is used up only by an equation that was built, so the indices stay dense.
                if (result == Result::Ok) {
                    equations_[equationCount_] = equation;
                    cell = static_cast<int32_t>(equationCount_++);
                }
            }
        }
    }
}

int32_t Library::EquationIndexOf(const SurfaceInfoInput& input, SurfaceInfoOutput* output) const {
    const uint32_t i = ElemLog2(input.bitsPerPixel);
    int32_t index = -1;
    if (i <= 4 && (input.resourceType == Resource2D || input.resourceType == Resource3D) && input.swizzleMode < 32) {
        index = equationIndex_[input.resourceType - 1][input.swizzleMode][i];
    }
    if (output != nullptr && output->mipInfo != nullptr) {
        // All levels share one index, and mipInfo needs room for one entry even if mipLevels is 0.
        for (uint32_t level = 0; level < std::max(input.mipLevels, 1u); ++level) {
            output->mipInfo[level].equationIndex = index;
        }
    }
    return index;
}

// Without the config bit, records of any size pass.
bool Library::CheckSizes(uint32_t inSize, uint32_t inWant, uint32_t outSize, uint32_t outWant) const {
    return !HasConfig(ConfigBit::CheckRecordSizes) || (inSize == inWant && outSize == outWant);
}

} // namespace Lib
} // namespace SurfaceAddr
