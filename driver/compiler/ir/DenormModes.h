#pragma once
#include <cstdint>

namespace sc {

// Denormal-mode codes 0-9: a (result, source) pair of flush settings, each
// 0 (flushed by option), 1 (kept) or 2 (the width has no mode of its own);
// code 0 records no mode.
namespace DenormModes {

// Code of a (result, source) flush pair.
uint8_t FromFlush(int resultComponent, int sourceComponent);
// Whether a candidate's code may stand in for a pattern instruction's code.
bool Compatibility(uint8_t patternCode, uint8_t candidateCode);

} // namespace DenormModes

bool DenormModeCompatible(uint8_t a, uint8_t b);
// Whether an instruction of the mode may see its denormal inputs (results)
// as zeros: every mode that admits a flushing behaviour, so a value folded at
// compile time under that assumption is one the instruction may give.
bool FloatModeFlushesInputDenormals(uint32_t mode);
bool FloatModeFlushesOutputDenormals(uint32_t mode);
uint8_t DenormModeMerge(uint8_t a, uint8_t b);

} // namespace sc
