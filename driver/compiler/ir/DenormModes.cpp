/*
 * Answers questions about denormal-mode and float-mode codes from constant tables, keeping no
 * state. FromFlush turns a pair of flush settings into a code that the compatibility and merge
 * functions take. DenormModeMerge gives a nonzero code exactly for the pairs DenormModeCompatible
 * accepts.
 */
#include "DenormModes.h"

namespace sc {

namespace {

constexpr uint8_t kFromFlush[9] = {4, 3, 7, 2, 1, 6, 9, 8, 5};

// The row is the pattern and the column the candidate, and order matters: pattern 1 takes
// candidate 5, but pattern 5 takes only 5.
constexpr uint8_t kCompatibility[10][10] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 1, 0, 0, 1},
    {0, 0, 0, 1, 0, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 1, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
};

constexpr uint8_t kMergeClass[10] = {0, 8, 9, 8, 9, 5, 5, 5, 8, 9};

// One entry per float-mode code 0-19; negative: the mode never flushes.
constexpr int8_t kInputDenormal[20] = {-1, 1, -1, 1, -1, 1, 1, 1, 1, -1, -1, -1, 1, -1, 1, 1, 1, 1, -1, 1};
constexpr int8_t kOutputDenormal[20] = {-1, 1, 1, -1, -1, 1, 1, -1, 1, 1, -1, -1, -1, 1, 1, 1, -1, 1, 1, 1};

} // namespace

namespace DenormModes {

// Both components must be 0 to 2, as the index is unchecked: (0, 2) reads entry 2, code 7.
uint8_t FromFlush(int resultComponent, int sourceComponent) {
    return kFromFlush[3 * resultComponent + sourceComponent];
}

bool Compatibility(uint8_t patternCode, uint8_t candidateCode) {
    return patternCode < 10 && candidateCode < 10 && kCompatibility[patternCode][candidateCode] != 0;
}

} // namespace DenormModes

bool DenormModeCompatible(uint8_t a, uint8_t b) {
    if (a > 9 || b > 9) return false;
    if (a != 0 && !kCompatibility[1][a] && !kCompatibility[3][a]) return false;
    if (b != 0 && !kCompatibility[1][b]) return false;
    return true;
}

bool FloatModeFlushesInputDenormals(uint32_t mode) { return mode < 20 && kInputDenormal[mode] >= 0; }

bool FloatModeFlushesOutputDenormals(uint32_t mode) { return mode < 20 && kOutputDenormal[mode] >= 0; }

// Code 0 counts as 5 on input, while a returned 0 means no merge: (3, 6) gives 1, (0, 8) gives 8.
uint8_t DenormModeMerge(uint8_t a, uint8_t b) {
    if (a == 0) a = 5;
    if (b == 0) b = 5;
    if (a > 9) return 0;
    switch (kMergeClass[a]) {
    case 5: return (b == 1 || b == 5 || b == 6 || b == 8) ? b : 0;
    case 8:
        if (b == 1 || b == 6) return 1;
        if (b == 5 || b == 8) return 8;
        return 0;
    default: return 0;
    }
}

} // namespace sc
