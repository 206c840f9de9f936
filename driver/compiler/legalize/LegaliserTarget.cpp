/*
 * Answers each question from the family number and fixed limits or opcode lists, with no state
 * between calls. A family that no test names falls to the function's last return.
 */
#include "LegaliserTarget.h"

namespace sc::legalise {

namespace {

constexpr int kOldest = 1, kNewest = 7;

// The two families after the oldest.
bool IsMiddle(int family) { return family == 2 || family == 3; }

} // namespace

bool ScalarMemOffsetFits(int family, int64_t value) {
    if (family == kOldest || IsMiddle(family)) return value >= 0 && value <= 1023;
    // The range is signed, -1048576 to 1048575: an offset of -4 fits here and in no other family.
    if (family == kNewest) return value >= -(int64_t{1} << 20) && value < (int64_t{1} << 20);
    return value >= 0 && value < (int64_t{1} << 20);
}

bool ScalarLoadTakesLiteralOffset(int family) { return IsMiddle(family); }

bool ScalarStoreTakesLiteralOffset(int family) { return IsMiddle(family); }

bool KeepsDataShareAddress(int family, uint32_t opcode, bool flag) {
    if (family == kOldest) return false;
    if (IsMiddle(family)) {
        // The two-address forms have no room for a folded constant.
        const bool twoAddress =
            opcode == 108 || opcode == 109 || opcode == 128 || opcode == 129 || opcode == 142 || opcode == 143;
        // For these families a set flag refuses every opcode, listed or not.
        return !twoAddress && !flag;
    }
    return true;
}

bool HasFusedMadSubstitute(int family) { return family == kNewest; }

} // namespace sc::legalise
