#pragma once
#include "SCEmitter.h"

namespace sc {

// Where the formats that every generation shares put the fields that moved
// between generations. The rest of each layout is the same everywhere, so
// one encoder serves all of them.
struct SCFormatLayout {
    uint32_t vop3OpShift;
    uint32_t vop3OpWidth;
    uint32_t vop3ClampShift;
    // Operand selection of the three-operand form: width 0 where absent.
    uint32_t vop3OpSelWidth;
    // The oldest layout has no clamp bit in the scalar-destination form.
    bool vop3SDstClamp;
    uint32_t dsGdsShift;
    uint32_t dsOpShift;
    uint32_t mtbufOpShift;
    uint32_t mtbufOpWidth;
    // The 64-bit address bit of the buffer formats, on the oldest layout only.
    bool bufferAddr64;
    // The buffer format's slc bit moved from word 1 into word 0.
    bool mubufSlcInWord0;
    // The image format's 16-bit data bit (bit 3 of the cache bits) in word 1.
    bool mimgD16;
    uint32_t vintrpBase;
    uint32_t expBase;
};

// The encoders whose logic is one for every generation, laid out by the
// generation's SCFormatLayout, and the counters they share.
class SCFormatEmitter : public SCEmitter {
public:
    using SCEmitter::SCEmitter;

    void EncodeVOP3(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t clamp,
                    uint32_t abs, uint32_t neg, uint32_t omod, uint32_t opSel) override;
    void EncodeVOP3SDst(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t sdst,
                        uint32_t clamp, uint32_t neg, uint32_t omod) override;
    void EncodeDS(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset, uint32_t data0) override;
    void EncodeDSTwoOffsets(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset0, uint32_t offset1,
                            uint32_t data0, uint32_t data1) override;
    void EncodeDSTwoData(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset, uint32_t data0,
                         uint32_t data1) override;
    void EncodeMTBUF(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t dfmt, uint32_t nfmt,
                     uint32_t offen, uint32_t idxen, uint32_t vaddr, uint32_t soffset, uint32_t offset, uint32_t vdata,
                     uint32_t srsrc, uint32_t addr64) override;
    void EncodeMUBUF(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t offen, uint32_t idxen,
                     uint32_t vaddr, uint32_t soffset, uint32_t offset, uint32_t vdata, uint32_t srsrc, uint32_t addr64,
                     uint32_t tfe, uint32_t lds) override;
    void EncodeMIMG(uint32_t op, uint32_t ignored, uint32_t cacheBits, uint32_t r128, uint32_t dim, uint32_t unorm,
                    uint32_t dmask, uint32_t ssamp, uint32_t vaddr, uint32_t vdata, uint32_t srsrc) override;
    void EncodeVINTRP(uint32_t op, uint32_t vdst, uint32_t vsrc, uint32_t attr, uint32_t attrchan) override;
    void EncodeEXP(uint32_t en, uint32_t tgt, uint32_t compr, uint32_t vm, uint32_t vsrc0, uint32_t vsrc1,
                   uint32_t vsrc2, uint32_t vsrc3, uint32_t done) override;
    bool IsExportWord(uint32_t word) const override {
        return word >= Layout().expBase && word < Layout().expBase + 0x04000000u;
    }

protected:
    virtual const SCFormatLayout& Layout() const = 0;

    // The counters of one written instruction of each kind.
    void CountVector();
    void CountVectorMemory();
    void CountScalarMemory();
    void CountBranch();
    void CountScalarAlu(bool isMove);
    // Word 1 of the three-operand vector formats.
    static uint32_t VOP3Word1(uint32_t src0, uint32_t src1, uint32_t src2, uint32_t omod, uint32_t neg);
    // Arrayed resources (dimension codes 8, 9, 10 and 13) set da.
    static uint32_t ArrayedBit(uint32_t dim) { return dim == 8 || dim == 9 || dim == 10 || dim == 13 ? 1u : 0u; }

private:
    uint32_t DSWord0(uint32_t op, uint32_t gds, uint32_t offsetBits) const;
    void WriteDS(uint32_t word0, uint32_t addr, uint32_t data0, uint32_t data1, uint32_t vdst);
};

} // namespace sc
