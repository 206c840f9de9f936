#include "newest/AddressEquation.h"

#include <bit>
#include <cstring>

namespace Ardo4 {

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
    uint32_t result = 0;
    for (uint32_t i = 0; i < rows_; ++i) {
        const uint32_t* m = masks_[i];
        const uint32_t bits = (x0 & m[0]) ^ (x1 & m[1]) ^ (x2 & m[2]) ^ (x3 & m[3]) ^ (x4 & m[4]);
        // Parity alone folds in fewer steps than a population count
        // without the processor's count instruction.
        result |= static_cast<uint32_t>(__builtin_parity(bits)) << i;
    }
    return result;
}

uint32_t AddressEquation::TermCount(uint32_t row) const {
    if (row >= EquationMaxRows) {
        return 0;
    }
    uint32_t n = 0;
    for (uint32_t k = 0; k < EquationKinds; ++k) {
        n += static_cast<uint32_t>(std::popcount(masks_[row][k]));
    }
    return n;
}

void AddressEquation::CopyRows(AddressEquation* dest, uint32_t first, int32_t count) const {
    uint32_t n = count < 0 ? rows_ : static_cast<uint32_t>(count);
    // No row lies past the 32th, in either equation.
    const uint32_t room = first < EquationMaxRows ? EquationMaxRows - first : 0;
    n = n < room ? n : room;
    for (uint32_t r = dest->rows_; r < n; ++r) {
        std::memset(dest->masks_[r], 0, sizeof dest->masks_[r]);
    }
    dest->rows_ = n;
    if (n != 0 && (dest != this || first != 0)) {
        std::memmove(dest->masks_, masks_[first], sizeof masks_[0] * n);
    }
}

void AddressEquation::RemoveTerms(TermOrder order, const EquationBit& reference, uint32_t row, uint32_t kind,
                                  uint32_t kindFilter) {
    if ((kindFilter != 5 && kindFilter != kind) || row >= EquationMaxRows || kind >= EquationKinds) {
        return;
    }
    uint32_t& mask = masks_[row][kind];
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
        std::memmove(masks_[row], masks_[row + 1], sizeof masks_[0] * (rows_ - row - 1));
        --rows_;
        std::memset(masks_[rows_], 0, sizeof masks_[rows_]);
    }
}

void AddressEquation::Shift(int32_t s, uint32_t first) {
    const int64_t lo = first;
    const int64_t hi = rows_;
    if (lo >= hi || s == 0) {
        return;
    }
    const auto sourceOf = [&](int64_t r, uint32_t* out) {
        const int64_t from = r - s;
        if (from >= lo && from < hi) {
            std::memcpy(out, masks_[from], sizeof masks_[0]);
        } else {
            std::memset(out, 0, sizeof masks_[0]);
        }
    };
    // From the top when moving up, from the bottom when moving down, so no
    // row is read after it was overwritten.
    if (s > 0) {
        for (int64_t r = hi - 1; r >= lo; --r) {
            sourceOf(r, masks_[r]);
        }
    } else {
        for (int64_t r = lo; r < hi; ++r) {
            sourceOf(r, masks_[r]);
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
        const uint32_t m3 = masks_[r][3];
        const uint32_t m4 = masks_[r][4];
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
