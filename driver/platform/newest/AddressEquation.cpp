#include "newest/AddressEquation.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VALTOR_EQUATION_WIDE 1
#endif

namespace Ardo4 {

namespace {

using Masks = uint32_t[EquationKinds][EquationMaxRows];

#if defined(VALTOR_EQUATION_WIDE)
// All 32 rows in two registers of 16 lanes where the processor has them:
// each kind's masked input is folded in with one three-way logic operation,
// the two halves share the parity folds below 16 bits, and the lanes' low
// bits come out as the two comparison masks.
__attribute__((target("avx512f"))) uint32_t EvaluateWide(const Masks& masks, const uint32_t (&x)[EquationKinds]) {
    // Truth tables of the three-way operation (a, b, c): a ^ (b & c), and
    // (a & b) | c.
    constexpr int XorAnd = 0x78;
    constexpr int AndOr = 0xEA;
    __m512i lo = _mm512_setzero_si512();
    __m512i hi = _mm512_setzero_si512();
    for (uint32_t k = 0; k < EquationKinds; ++k) {
        const __m512i in = _mm512_set1_epi32(static_cast<int>(x[k]));
        lo = _mm512_ternarylogic_epi32(lo, in, _mm512_loadu_si512(&masks[k][0]), XorAnd);
        hi = _mm512_ternarylogic_epi32(hi, in, _mm512_loadu_si512(&masks[k][16]), XorAnd);
    }
    lo = _mm512_xor_si512(lo, _mm512_srli_epi32(lo, 16));
    hi = _mm512_xor_si512(hi, _mm512_srli_epi32(hi, 16));
    // Rows 0-15 in the low halves, rows 16-31 in the high ones: the folds
    // below keep each half's bits to itself.
    __m512i v = _mm512_ternarylogic_epi32(lo, _mm512_set1_epi32(0xFFFF), _mm512_slli_epi32(hi, 16), AndOr);
    v = _mm512_xor_si512(v, _mm512_srli_epi32(v, 8));
    v = _mm512_xor_si512(v, _mm512_srli_epi32(v, 4));
    v = _mm512_xor_si512(v, _mm512_srli_epi32(v, 2));
    v = _mm512_xor_si512(v, _mm512_srli_epi32(v, 1));
    const uint32_t low = _mm512_test_epi32_mask(v, _mm512_set1_epi32(1));
    const uint32_t high = _mm512_test_epi32_mask(v, _mm512_set1_epi32(0x10000));
    return low | high << 16;
}

bool HasWideLanes() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

// Rows 8q to 8q+7 of the five kinds' masks, each ANDed with its input and
// all five combined (inlined and unrolled: the four sums stay in registers).
__attribute__((target("avx2"), always_inline)) inline __m256i
MaskedSum(const Masks& masks, const uint32_t (&x)[EquationKinds], uint32_t q) {
    const auto* m = reinterpret_cast<const __m256i*>(&masks[0][8 * q]);
    // A kind's masks lie four registers after the kind before.
    const __m256i a = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(x[0])), _mm256_loadu_si256(m));
    const __m256i b = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(x[1])), _mm256_loadu_si256(m + 4));
    const __m256i c = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(x[2])), _mm256_loadu_si256(m + 8));
    const __m256i d = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(x[3])), _mm256_loadu_si256(m + 12));
    const __m256i e = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(x[4])), _mm256_loadu_si256(m + 16));
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d)), e);
}

// All 32 rows in four registers of eight lanes. Each row's parity is folded
// only as far as its register must keep it apart: two registers share one at
// 16 bits, all four at 8 bits (a byte a row), so the last three folds serve
// every row at once. The bytes are then put in row order for one mask.
__attribute__((target("avx2"))) uint32_t EvaluateEights(const Masks& masks, const uint32_t (&x)[EquationKinds]) {
    const __m256i v[4] = {MaskedSum(masks, x, 0), MaskedSum(masks, x, 1), MaskedSum(masks, x, 2),
                          MaskedSum(masks, x, 3)};
    // Rows 8q+j: lane j of v[q]. Rows 0-7 fold into the low half of each
    // lane, rows 8-15 into the high half (the left shift folds upwards);
    // likewise rows 16-23 and 24-31.
    const __m256i lo01 = _mm256_xor_si256(v[0], _mm256_srli_epi32(v[0], 16));
    const __m256i hi01 = _mm256_xor_si256(v[1], _mm256_slli_epi32(v[1], 16));
    const __m256i lo23 = _mm256_xor_si256(v[2], _mm256_srli_epi32(v[2], 16));
    const __m256i hi23 = _mm256_xor_si256(v[3], _mm256_slli_epi32(v[3], 16));
    __m256i w01 = _mm256_blend_epi16(lo01, hi01, 0xAA);
    __m256i w23 = _mm256_blend_epi16(lo23, hi23, 0xAA);
    // Rows 0-15 into the low byte of each half, rows 16-31 into the high
    // byte: lane j then holds rows j, 16+j, 8+j, 24+j in its bytes 0-3.
    w01 = _mm256_xor_si256(w01, _mm256_srli_epi16(w01, 8));
    w23 = _mm256_xor_si256(w23, _mm256_slli_epi16(w23, 8));
    __m256i b = _mm256_blendv_epi8(w01, w23, _mm256_set1_epi16(static_cast<short>(0xFF00)));
    // A byte's low bits take only bits of the same byte in these folds.
    b = _mm256_xor_si256(b, _mm256_srli_epi16(b, 4));
    b = _mm256_xor_si256(b, _mm256_srli_epi16(b, 2));
    b = _mm256_xor_si256(b, _mm256_srli_epi16(b, 1));
    // Within each 128-bit half, the bytes of one row group together (rows
    // 0-3, 8-11, 16-19, 24-27 in the low half, 4-7, 12-15 ... in the high
    // one); then the groups of four are interleaved into row order.
    const __m256i byRow = _mm256_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15, 0, 4, 8, 12, 2, 6, 10,
                                           14, 1, 5, 9, 13, 3, 7, 11, 15);
    b = _mm256_shuffle_epi8(b, byRow);
    b = _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(b, 7)));
}

// Inlined in both callers: the answer is a load, not a call per evaluation.
inline __attribute__((always_inline)) bool HasEightLanes() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

bool Relates(TermOrder order, const EquationBit& p, const EquationBit& q) {
    const auto before = [](const EquationBit& a, const EquationBit& b) {
        if (a.kind == b.kind) {
            return a.index < b.index;
        }
        if (a.kind == 3 || b.kind == 4) {
            return true;
        }
        if (b.kind == 3 || a.kind == 4) {
            return false;
        }
        if (a.index == b.index) {
            return a.kind < b.kind;
        }
        return a.index < b.index;
    };
    const bool equal = p.kind == q.kind && p.index == q.index;
    switch (order) {
    case TermOrder::Before: return before(p, q);
    case TermOrder::Equal: return equal;
    case TermOrder::After: return !before(p, q) && !equal;
    }
    return false;
}

uint32_t AddressEquation::Evaluate(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4) const {
#if defined(VALTOR_EQUATION_WIDE)
    if (HasWideLanes()) {
        // Rows past n may keep masks; they report nothing.
        const uint32_t all = EvaluateWide(masks_, {x0, x1, x2, x3, x4});
        return rows_ >= 32 ? all : all & ((1u << rows_) - 1);
    }
    // Not through EvaluateByEights: a call would cost the path much of its
    // gain.
    if (HasEightLanes()) {
        const uint32_t all = EvaluateEights(masks_, {x0, x1, x2, x3, x4});
        return rows_ >= 32 ? all : all & ((1u << rows_) - 1);
    }
#endif
    return EvaluateByFours(x0, x1, x2, x3, x4);
}

uint32_t AddressEquation::EvaluateByEights(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4) const {
#if defined(VALTOR_EQUATION_WIDE)
    if (HasEightLanes()) {
        const uint32_t all = EvaluateEights(masks_, {x0, x1, x2, x3, x4});
        return rows_ >= 32 ? all : all & ((1u << rows_) - 1);
    }
#endif
    return EvaluateByFours(x0, x1, x2, x3, x4);
}

uint32_t AddressEquation::EvaluateByFours(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4) const {
    uint32_t result = 0;
#if defined(__SSE2__)
    // Four rows at a time: the five masked inputs folded to their parity in
    // each lane, the lanes' low bits gathered through the sign bits.
    const __m128i in[EquationKinds] = {_mm_set1_epi32(static_cast<int>(x0)), _mm_set1_epi32(static_cast<int>(x1)),
                                       _mm_set1_epi32(static_cast<int>(x2)), _mm_set1_epi32(static_cast<int>(x3)),
                                       _mm_set1_epi32(static_cast<int>(x4))};
    for (uint32_t i = 0; i < rows_; i += 4) {
        __m128i v = _mm_setzero_si128();
        for (uint32_t k = 0; k < EquationKinds; ++k) {
            v = _mm_xor_si128(v, _mm_and_si128(in[k], _mm_load_si128(reinterpret_cast<const __m128i*>(&masks_[k][i]))));
        }
        v = _mm_xor_si128(v, _mm_srli_epi32(v, 16));
        v = _mm_xor_si128(v, _mm_srli_epi32(v, 8));
        v = _mm_xor_si128(v, _mm_srli_epi32(v, 4));
        v = _mm_xor_si128(v, _mm_srli_epi32(v, 2));
        v = _mm_xor_si128(v, _mm_srli_epi32(v, 1));
        result |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(v, 31)))) << i;
    }
    // The last group of four may reach past n: those rows report nothing.
    return rows_ >= 32 ? result : result & ((1u << rows_) - 1);
#else
    for (uint32_t i = 0; i < rows_; ++i) {
        const uint32_t bits =
            (x0 & masks_[0][i]) ^ (x1 & masks_[1][i]) ^ (x2 & masks_[2][i]) ^ (x3 & masks_[3][i]) ^ (x4 & masks_[4][i]);
        result |= static_cast<uint32_t>(__builtin_parity(bits)) << i;
    }
    return result;
#endif
}

uint32_t AddressEquation::TermCount(uint32_t row) const {
    if (row >= EquationMaxRows) {
        return 0;
    }
    uint32_t n = 0;
    for (uint32_t k = 0; k < EquationKinds; ++k) {
        n += static_cast<uint32_t>(std::popcount(masks_[k][row]));
    }
    return n;
}

void AddressEquation::MoveRows(AddressEquation* dest, uint32_t at, const AddressEquation& src, uint32_t from,
                               uint32_t n) {
    if (n == 0) {
        return;
    }
    for (uint32_t k = 0; k < EquationKinds; ++k) {
        std::memmove(&dest->masks_[k][at], &src.masks_[k][from], sizeof(uint32_t) * n);
    }
}

void AddressEquation::ZeroRow(uint32_t row) {
    for (uint32_t k = 0; k < EquationKinds; ++k) {
        masks_[k][row] = 0;
    }
}

void AddressEquation::CopyRows(AddressEquation* dest, uint32_t first, int32_t count) const {
    uint32_t n = count < 0 ? rows_ : static_cast<uint32_t>(count);
    // No row lies past the 32th, in either equation.
    const uint32_t room = first < EquationMaxRows ? EquationMaxRows - first : 0;
    n = n < room ? n : room;
    MoveRows(dest, 0, *this, first, n);
    dest->rows_ = n;
}

void AddressEquation::RemoveTerms(TermOrder order, const EquationBit& reference, uint32_t row, uint32_t kind,
                                  uint32_t kindFilter) {
    if ((kindFilter != 5 && kindFilter != kind) || row >= EquationMaxRows || kind >= EquationKinds) {
        return;
    }
    uint32_t& mask = masks_[kind][row];
    for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
        const uint32_t j = static_cast<uint32_t>(std::countr_zero(bits));
        if (Relates(order, EquationBit{kind, static_cast<uint8_t>(j)}, reference)) {
            mask &= ~(1u << j);
        }
    }
}

void AddressEquation::Prune(TermOrder order, const EquationBit& reference, uint32_t kindFilter) {
    uint32_t row = 0;
    while (row < rows_) {
        for (uint32_t k = 0; k < EquationKinds; ++k) {
            RemoveTerms(order, reference, row, k, kindFilter);
        }
        if (TermCount(row) != 0) {
            ++row;
            continue;
        }
        MoveRows(this, row, *this, row + 1, rows_ - row - 1);
        --rows_;
        ZeroRow(rows_);
    }
}

void AddressEquation::Shift(int32_t s, uint32_t first) {
    const int64_t lo = first;
    const int64_t hi = rows_;
    if (lo >= hi || s == 0) {
        return;
    }
    const auto take = [&](int64_t r) {
        const int64_t from = r - s;
        if (from >= lo && from < hi) {
            MoveRows(this, static_cast<uint32_t>(r), *this, static_cast<uint32_t>(from), 1);
        } else {
            ZeroRow(static_cast<uint32_t>(r));
        }
    };
    // From the top when moving up, from the bottom when moving down, so no
    // row is read after it was overwritten.
    if (s > 0) {
        for (int64_t r = hi - 1; r >= lo; --r) {
            take(r);
        }
    } else {
        for (int64_t r = lo; r < hi; ++r) {
            take(r);
        }
    }
}

bool AddressEquation::FindRuns(uint32_t imageFlags, uint32_t setting, uint32_t threshold, uint32_t first,
                               EquationRuns* out) const {
    const bool applies = ((imageFlags & (1u << 5)) != 0 && (setting & (1u << 2)) != 0) ||
                         ((imageFlags & (1u << 4)) != 0 && (setting & 0x3u) != 0);
    if (!applies) {
        return false;
    }
    const uint32_t n = rows_;
    int32_t s3 = 0;
    int32_t n3 = 0;
    int32_t s4 = 0;
    int32_t n4 = 0;
    int32_t h = -1;
    bool run3Open = false;
    bool run3Done = false;
    bool found4 = false;
    bool run4Ended = false;
    for (uint32_t r = first; r < EquationMaxRows && r < n; ++r) {
        const uint32_t m3 = masks_[3][r];
        const uint32_t m4 = masks_[4][r];
        if (!run3Done) {
            if (!run3Open) {
                if (r != 0 && m3 != 0 && static_cast<uint32_t>(std::countr_zero(m3)) >= threshold) {
                    s3 = static_cast<int32_t>(r);
                    n3 = 1;
                    run3Open = true;
                }
            } else if (m3 != 0) {
                ++n3;
            } else {
                run3Done = true;
            }
        }
        if (!found4) {
            if (r != 0 && (m4 & 1u) != 0) {
                s4 = static_cast<int32_t>(r);
                found4 = true;
            }
        } else if (!run4Ended) {
            if (m4 == 0) {
                n4 = static_cast<int32_t>(r) - s4;
                run4Ended = true;
            }
        } else if (h < 0 && m4 != 0) {
            h = static_cast<int32_t>(r);
        }
    }
    if (h < 0) {
        h = static_cast<int32_t>(n);
    }
    if (!run4Ended) {
        h = found4 ? s4 : static_cast<int32_t>(n);
        s4 = 0;
    } else {
        s4 -= 1;
    }
    const int32_t t = h > 0 ? h - 1 : 0;
    out->values[0] = t - n4 - n3 - 4;
    out->values[1] = n3 != 0 ? s3 - 5 : 0;
    out->values[2] = n3;
    out->values[3] = n4 != 0 ? s4 - 4 : 0;
    out->values[4] = n4;
    out->values[5] = t - 4;
    return true;
}

} // namespace Ardo4
