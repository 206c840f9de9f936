#include "core/ElementTables.h"

namespace Platform {

namespace {

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Bit k of the result: the parity of value's bits that mask[k] selects.
uint32_t EvaluateBits(const uint32_t (&mask)[32], uint32_t rows, uint32_t value) {
    uint32_t bits = 0;
    for (uint32_t k = 0; k < rows; ++k) {
        bits |= uint32_t(__builtin_parity(mask[k] & value)) << k;
    }
    return bits;
}

void FillTables(const uint32_t (&mask)[32], uint32_t rows, uint32_t (&tables)[4][256]) {
    for (uint32_t b = 0; b < 4; ++b) {
        for (uint32_t value = 0; value < 256; ++value) {
            tables[b][value] = EvaluateBits(mask, rows, value << (8 * b));
        }
    }
}

// The low address bits that are x's own bits in order, which no other
// address bit reads: a row's bytes that far apart stay side by side.
uint32_t RunLog2(const SurfaceAddr::ElementEquation& equation) {
    uint32_t run = 0;
    while (run < equation.blockLog2 && equation.xMask[run] == (1u << run) && equation.yMask[run] == 0 &&
           ((equation.xorValue >> run) & 1u) == 0) {
        ++run;
    }
    for (uint32_t k = run; k < equation.blockLog2; ++k) {
        while (run > 0 && (equation.xMask[k] & ((1u << run) - 1)) != 0) {
            --run;
        }
    }
    return run;
}

} // namespace

bool ElementTables::Init(const SurfaceAddr::ElementEquation& equation) {
    if (equation.blockLog2 > 31 || !IsPowerOfTwo(equation.blockWidth) || !IsPowerOfTwo(equation.blockHeight) ||
        equation.pitchInBlocks > (uint64_t{1} << 31)) {
        return false;
    }
    // Every row of blocks a 32-bit y can reach must start within 64 bits,
    // so no offset wraps onto another element's.
    const uint32_t heightLog2 = uint32_t(__builtin_ctz(equation.blockHeight));
    const unsigned __int128 last =
        (static_cast<unsigned __int128>(equation.pitchInBlocks) * ((uint64_t{UINT32_MAX} >> heightLog2) + 1))
        << equation.blockLog2;
    if ((last >> 64) != 0) {
        return false;
    }
    FillTables(equation.xMask, equation.blockLog2, x_);
    FillTables(equation.yMask, equation.blockLog2, y_);
    const uint32_t inBlock = equation.blockLog2 == 0 ? 0 : (UINT32_MAX >> (32 - equation.blockLog2));
    xorValue_ = equation.xorValue & inBlock;
    blockLog2_ = equation.blockLog2;
    widthLog2_ = uint32_t(__builtin_ctz(equation.blockWidth));
    heightLog2_ = heightLog2;
    pitchInBlocks_ = equation.pitchInBlocks;
    runLog2_ = RunLog2(equation);
    return true;
}

} // namespace Platform
