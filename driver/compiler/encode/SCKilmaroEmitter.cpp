/*
 * Packs flat memory instructions into two words and removes atomic kind 6 from the image and
 * buffer opcode lookups, leaving the other kinds to SCDurnokEmitter.
 */
#include "SCKilmaroEmitter.h"

#include "SCEmitterFields.h"

namespace sc {

// The unnamed arguments, among them nv, lds and offset, never reach the words. The counter moves
// only when Write64 reports success, so a failed write is not counted.
void SCKilmaroEmitter::EncodeFLAT(uint32_t op, uint32_t, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                                  uint32_t tfe, uint32_t, uint32_t, uint32_t, uint32_t data) {
    const uint32_t word0 = 0xDC000000u | Flag(glc) << 16 | Flag(slc) << 17 | Field(op, 7) << 18;
    const uint32_t word1 = Field(addr, 8) | Field(data, 8) << 8 | Flag(tfe) << 23 | Field(vdst, 8) << 24;
    if (Write64(word0, word1)) CountVectorMemory();
}

uint32_t SCKilmaroEmitter::GetImageAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat) const {
    return kind == 6 ? 0 : SCDurnokEmitter::GetImageAtomicOpcode(kind, isSigned, isFloat);
}

uint32_t SCKilmaroEmitter::GetBufferAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const {
    return kind == 6 ? 0 : SCDurnokEmitter::GetBufferAtomicOpcode(kind, isSigned, isFloat, is64);
}

} // namespace sc
