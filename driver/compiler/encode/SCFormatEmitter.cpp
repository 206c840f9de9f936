/*
 * Packs operands into the instruction formats whose shape the generations largely share. An
 * encoder builds its words from range-checked fields, takes the positions that vary from Layout(),
 * and hands the words to Write32 or Write64. Only when those report that the words were collected
 * do the hazard step and the counters follow, so direct mode leaves both untouched. Fields are
 * joined with a plain OR, so a layout must never let two of them overlap.
 */
#include "SCFormatEmitter.h"

#include "SCEmitterFields.h"

namespace sc {

void SCFormatEmitter::CountVector() {
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumVALUInst);
}

void SCFormatEmitter::CountVectorMemory() {
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumVMemInst);
}

void SCFormatEmitter::CountScalarMemory() {
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumSMemInst);
}

// One branch raises three counters, the total, the branches and the control flow, so the
// categories overlap and must not be summed to get NumInst.
void SCFormatEmitter::CountBranch() {
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumBranchInst);
    Bump(&ShaderStats::uNumCFlowInst);
}

// A move still counts as a scalar ALU instruction; the two move counters come on top of that.
void SCFormatEmitter::CountScalarAlu(bool isMove) {
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumSALUInst);
    if (!isMove) return;
    Bump(&ShaderStats::uNumSMovInst);
    Bump(&ShaderStats::uNumMovInst);
}

// The second word common to both long vector forms: three nine-bit sources, then omod at bit 27
// and one negate bit per source from bit 29. Sources 256, 257 and 0 with neg 1 give 0x20020300.
uint32_t SCFormatEmitter::VOP3Word1(uint32_t src0, uint32_t src1, uint32_t src2, uint32_t omod, uint32_t neg) {
    return Field(src0, 9) | Field(src1, 9) << 9 | Field(src2, 9) << 18 | Field(omod, 2) << 27 | Field(neg, 3) << 29;
}

void SCFormatEmitter::EncodeVOP3(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2,
                                 uint32_t clamp, uint32_t abs, uint32_t neg, uint32_t omod, uint32_t opSel) {
    const SCFormatLayout& l = Layout();
    // A layout with zero width has no operand selection, and opSel is then ignored without a range
    // check. The field starts right above the three abs bits.
    const uint32_t selection = l.vop3OpSelWidth != 0 ? Field(opSel, l.vop3OpSelWidth) << 11 : 0u;
    const uint32_t word0 = 0xD0000000u | Field(vdst, 8) | Field(abs, 3) << 8 | selection |
                           Flag(clamp) << l.vop3ClampShift | Field(op, l.vop3OpWidth) << l.vop3OpShift;
    if (Write64(word0, VOP3Word1(src0, src1, src2, omod, neg))) CountVector();
}

// The scalar destination fills bits 8 to 14, where EncodeVOP3 keeps abs and the start of opSel,
// which is why this form takes neither.
void SCFormatEmitter::EncodeVOP3SDst(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2,
                                     uint32_t sdst, uint32_t clamp, uint32_t neg, uint32_t omod) {
    const SCFormatLayout& l = Layout();
    // Without vop3SDstClamp in the layout the clamp request is dropped silently, so the caller has
    // to know the generation supports it.
    const uint32_t clampBit = l.vop3SDstClamp ? Flag(clamp) << l.vop3ClampShift : 0u;
    const uint32_t word0 =
        0xD0000000u | Field(vdst, 8) | Field(sdst, 7) << 8 | clampBit | Field(op, l.vop3OpWidth) << l.vop3OpShift;
    if (Write64(word0, VOP3Word1(src0, src1, src2, omod, neg))) CountVector();
}

// Expects offsetBits already limited to 16 bits, since a higher bit would run into the GDS flag or
// the opcode.
uint32_t SCFormatEmitter::DSWord0(uint32_t op, uint32_t gds, uint32_t offsetBits) const {
    return 0xD8000000u | offsetBits | Flag(gds) << Layout().dsGdsShift | Field(op, 8) << Layout().dsOpShift;
}

void SCFormatEmitter::WriteDS(uint32_t word0, uint32_t addr, uint32_t data0, uint32_t data1, uint32_t vdst) {
    const uint32_t word1 = Field(addr, 8) | Field(data0, 8) << 8 | Field(data1, 8) << 16 | Field(vdst, 8) << 24;
    if (!Write64(word0, word1)) return;
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumDSInst);
}

void SCFormatEmitter::EncodeDS(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset,
                               uint32_t data0) {
    // The unused second data field is written as zero.
    WriteDS(DSWord0(op, gds, Field(offset, 16)), addr, data0, 0, vdst);
}

void SCFormatEmitter::EncodeDSTwoOffsets(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset0,
                                         uint32_t offset1, uint32_t data0, uint32_t data1) {
    // The two byte offsets share the 16 bits that otherwise hold one offset: offsets 4 and 5 pack
    // to 0x0504.
    WriteDS(DSWord0(op, gds, Field(offset0, 8) | Field(offset1, 8) << 8), addr, data0, data1, vdst);
}

void SCFormatEmitter::EncodeDSTwoData(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset,
                                      uint32_t data0, uint32_t data1) {
    WriteDS(DSWord0(op, gds, Field(offset, 16)), addr, data0, data1, vdst);
}

void SCFormatEmitter::EncodeMTBUF(uint32_t op, uint32_t, uint32_t glc, uint32_t slc, uint32_t dfmt, uint32_t nfmt,
                                  uint32_t offen, uint32_t idxen, uint32_t vaddr, uint32_t soffset, uint32_t offset,
                                  uint32_t vdata, uint32_t srsrc, uint32_t addr64) {
    const SCFormatLayout& l = Layout();
    // The immediate offset reaches 4095 at most; larger ones must go elsewhere, such as soffset.
    // Bit 15 carries addr64 only where the layout has that mode, and the parameter is otherwise
    // ignored.
    const uint32_t word0 = 0xE8000000u | Field(offset, 12) | Flag(offen) << 12 | Flag(idxen) << 13 | Flag(glc) << 14 |
                           (l.bufferAddr64 ? Flag(addr64) << 15 : 0u) | Field(op, l.mtbufOpWidth) << l.mtbufOpShift |
                           Field(dfmt, 4) << 19 | Field(nfmt, 3) << 23;
    // The hardware counts the resource descriptor in groups of four scalar registers, and nothing
    // is divided here: a descriptor at s8 has to arrive as 2.
    const uint32_t word1 =
        Field(vaddr, 8) | Field(vdata, 8) << 8 | Field(srsrc, 5) << 16 | Flag(slc) << 22 | Field(soffset, 8) << 24;
    if (Write64(word0, word1)) CountVectorMemory();
}

void SCFormatEmitter::EncodeMUBUF(uint32_t op, uint32_t, uint32_t glc, uint32_t slc, uint32_t offen, uint32_t idxen,
                                  uint32_t vaddr, uint32_t soffset, uint32_t offset, uint32_t vdata, uint32_t srsrc,
                                  uint32_t addr64, uint32_t tfe, uint32_t lds) {
    const SCFormatLayout& l = Layout();
    // The slc flag has two possible homes, bit 17 of this word or bit 22 of the next. The same
    // layout switch picks between them in both words, so it is set in exactly one.
    const uint32_t word0 = 0xE0000000u | Field(offset, 12) | Flag(offen) << 12 | Flag(idxen) << 13 | Flag(glc) << 14 |
                           (l.bufferAddr64 ? Flag(addr64) << 15 : 0u) | Flag(lds) << 16 |
                           (l.mubufSlcInWord0 ? Flag(slc) << 17 : 0u) | Field(op, 7) << 18;
    const uint32_t word1 = Field(vaddr, 8) | Field(vdata, 8) << 8 | Field(srsrc, 5) << 16 |
                           (l.mubufSlcInWord0 ? 0u : Flag(slc) << 22) | Flag(tfe) << 23 | Field(soffset, 8) << 24;
    if (Write64(word0, word1)) CountVectorMemory();
}

void SCFormatEmitter::EncodeMIMG(uint32_t op, uint32_t, uint32_t cacheBits, uint32_t r128, uint32_t dim, uint32_t unorm,
                                 uint32_t dmask, uint32_t ssamp, uint32_t vaddr, uint32_t vdata, uint32_t srsrc) {
    // Single bits of cacheBits are scattered over the word: 0 goes to bit 16, 1 to bit 17, 4 to
    // bit 13 and 5 to bit 25. A value of 0x11 therefore sets bits 13 and 16.
    const uint32_t word0 = 0xF0000000u | Field(dmask, 4) << 8 | Flag(unorm) << 12 | (cacheBits >> 4 & 1u) << 13 |
                           ArrayedBit(dim) << 14 | Flag(r128) << 15 | (cacheBits & 1u) << 16 |
                           (cacheBits >> 1 & 1u) << 17 | Field(op, 7) << 18 | (cacheBits >> 5 & 1u) << 25;
    // Bit 3 of cacheBits lands in the second word, and only on layouts with mimgD16.
    const uint32_t d16 = Layout().mimgD16 ? (cacheBits >> 3 & 1u) << 31 : 0u;
    const uint32_t word1 = Field(vaddr, 8) | Field(vdata, 8) << 8 | Field(srsrc, 5) << 16 | Field(ssamp, 5) << 21 | d16;
    if (Write64(word0, word1)) CountVectorMemory();
}

void SCFormatEmitter::EncodeVINTRP(uint32_t op, uint32_t vdst, uint32_t vsrc, uint32_t attr, uint32_t attrchan) {
    // The format prefix comes from the layout, while the fields below it stay put: 64 attributes
    // of four channels each, and a two-bit opcode.
    const uint32_t word = Layout().vintrpBase | Field(vsrc, 8) | Field(attrchan, 2) << 8 | Field(attr, 6) << 10 |
                          Field(op, 2) << 16 | Field(vdst, 8) << 18;
    if (Write32(word)) CountVector();
}

void SCFormatEmitter::EncodeEXP(uint32_t en, uint32_t tgt, uint32_t compr, uint32_t vm, uint32_t vsrc0, uint32_t vsrc1,
                                uint32_t vsrc2, uint32_t vsrc3, uint32_t done) {
    // The done flag may be left clear here and set later through SetExportDone, which relies on it
    // staying at bit 11 of this word.
    const uint32_t word0 =
        Layout().expBase | Field(en, 4) | Field(tgt, 6) << 4 | Flag(compr) << 10 | Flag(done) << 11 | Flag(vm) << 12;
    const uint32_t word1 = Field(vsrc0, 8) | Field(vsrc1, 8) << 8 | Field(vsrc2, 8) << 16 | Field(vsrc3, 8) << 24;
    // Exports have their own counter and count neither as vector ALU nor as memory instructions.
    if (!Write64(word0, word1)) return;
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumExportInst);
}

} // namespace sc
