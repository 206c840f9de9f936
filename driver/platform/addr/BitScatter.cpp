#include "BitScatter.h"

#include <immintrin.h>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

// Bit deposit and extract exist from the BMI2 extension on; the AMD
// families before 19h run them in microcode, slower than the walk.
bool FastBitDeposit() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("amdfam17h");
}

const bool kFastBitDeposit = FastBitDeposit();

} // namespace

bool FastBitDepositAvailable() { return kFastBitDeposit; }

BitScatter BitScatterOf(const uint8_t* sequence, uint32_t count) {
    BitScatter s{};
    s.usable = kFastBitDeposit && count <= 64;
    int32_t last[3] = {-1, -1, -1};
    for (uint32_t p = 0; p < count && s.usable; ++p) {
        const uint8_t c = sequence[p];
        const uint32_t k = (c >> 1) & 3u;
        if ((c & 1u) == 0 || k == 3) {
            continue; // a constant zero bit
        }
        const int32_t bit = c >> 3;
        if (bit <= last[k]) {
            s.usable = false; // out of order, or read twice
            break;
        }
        last[k] = bit;
        s.source[k] |= uint64_t{1} << bit;
        s.target[k] |= uint64_t{1} << p;
    }
    return s;
}

__attribute__((target("bmi2"))) uint64_t Scatter(const BitScatter& s, uint64_t x, uint64_t y, uint64_t z) {
    return _pdep_u64(_pext_u64(x, s.source[0]), s.target[0]) | _pdep_u64(_pext_u64(y, s.source[1]), s.target[1]) |
           _pdep_u64(_pext_u64(z, s.source[2]), s.target[2]);
}

} // namespace Lib
} // namespace SurfaceAddr
