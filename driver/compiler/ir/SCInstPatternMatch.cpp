// Field-by-field comparison of a candidate instruction with a peephole
// pattern instruction of the same opcode. Each class compares the fields it
// adds after its parent's; a field whose ignore bit is set may differ.
#include "DenormModes.h"
#include "IRContext.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
#include "SCInstOperandTable.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"
#include "SCInstVisitor.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCPatternIgnore.h"
#include "SCTargetInfo.h"

#include <cassert>
#include <typeinfo>

namespace sc {

bool SCPatternIgnore::Field(unsigned bit) const {
    assert(bit < kFieldBits && "ignore bit beyond the field set");
    return bit < kFieldBits && ((fields >> bit) & 1) != 0;
}

namespace {

// Ignore bits of the field set, by field.
enum IgnoreBit : unsigned {
    kCondition = 0,
    kOp0ArgA = 1,
    kOp0ArgC = 2,
    kMiscKind = 3,
    kOmod = 4,
    kDenormOrMix = 5,
    kRoundMode = 6,
    kClamp = 7,
    kPrecise = 8,
    kOppArgA = 9,
    kOppArgB = 10,
    kGds = 11,
    kOffset0Single = 12,
    kOffset0Pair = 13,
    kOffset1Pair = 14,
    kGwsOffset = 15,
    kGlc = 16,
    kSlc = 17,
    kIdxen = 18,
    kOffen = 19,
    kAddr64 = 20,
    kOffset = 21,
    kLds = 22,
    kDataFormat = 23,
    kNumberFormat = 24,
    kDimension = 25,
    kImageControl = 26,
    kImageArgB = 27,
    kUnorm = 28,
    kTfe = 29,
    kExportFlagA = 31,
    kReceiveLaneMode = 33,
    kDppPattern = 34,
    kDppDirection = 35,
    kDppBoundKeep = 36,
    kInterpHigh = 37,
    kCompareForm = 38,
    kBiasForm = 39,
    kOffsetForm = 40,
    kAtomicOp = 41,
    kInfoKind = 42,
    kInfoArgA = 43,
    kInfoArgB = 44,
    kInfoArgC = 45,
    kNoteKind = 46,
    kHsaArg0 = 47,
    kHsaArg1 = 48,
    kDppOpcode = 49,
    kSmemLoadFlag = 50,
    kExportFormat = 51,
    kHalfResultMode = 52,
    kImageFlagD = 53,
    kExportSlot = 54,
    kImageFlagE = 55,
    kWaveOperation = 56,
    kInclusive = 57,
    kIeeeMode = 58,
    kDppFlag = 59,
    kResultSignExtend = 60,
    kSamplerOffset = 61,
    kResourceOffset = 62,
};

constexpr uint32_t kFlagFloatCompared = 0x8;
constexpr uint32_t kFlagInserted = 0x10;

// Denormal modes matter only to opcodes that honour them: both must agree
// on that, and then the pattern's mode must accept the candidate's.
bool DenormModesMatch(const SCTargetInfo& target, uint32_t patternOpcode, uint32_t patternMode,
                      uint32_t candidateOpcode, uint32_t candidateMode) {
    const bool honours = target.TestOpcodeClassFlag(candidateOpcode);
    if (honours != target.TestOpcodeClassFlag(patternOpcode)) return false;
    return !honours ||
           DenormModes::Compatibility(static_cast<uint8_t>(patternMode), static_cast<uint8_t>(candidateMode));
}

class PatternComparison : public SCInstVisitor {
public:
    PatternComparison(const SCInst& pattern, const SCPatternIgnore& ignore, MachineSession& compiler)
        : pattern_(pattern), ignore_(ignore), compiler_(compiler) {}

    bool Matches() const { return matches_; }

    void VisitVectorAlu(SCInstVectorAlu& c) override {
        const auto& p = Pattern(c);
        Same(c.resultSignExtend, p.resultSignExtend, kResultSignExtend);
        Same(c.omod, p.omod, kOmod);
        if (!ignore_.Field(kDenormOrMix) &&
            !DenormModesMatch(ir::Target(compiler_), p.opcode, p.denormMode, c.opcode, c.denormMode))
            matches_ = false;
        if (SCOpcodeInfo::HonoursRoundMode(p.opcode)) Same(c.fpRoundMode, p.fpRoundMode, kRoundMode);
        if (SCOpcodeInfo::HonoursIeeeMode(p.opcode)) Same(c.ieeeMode, p.ieeeMode, kIeeeMode);
        Same(c.Clamp(), p.Clamp(), kClamp);
        Same(c.Precise(), p.Precise(), kPrecise);
        Same(c.halfResultMode, p.halfResultMode, kHalfResultMode);
    }
    void VisitVectorOpc(SCInstVectorOpc& c) override {
        VisitVectorAlu(c);
        Same(c.compareCondition, Pattern(c).compareCondition, kCondition);
    }
    void VisitVectorAluDPP(SCInstVectorAluDPP& c) override {
        VisitVectorAlu(c);
        const auto& p = Pattern(c);
        Same(c.dppOpcode, p.dppOpcode, kDppOpcode);
        Same(c.dppPattern, p.dppPattern, kDppPattern);
        Same(c.dppDirection, p.dppDirection, kDppDirection);
        Same(c.dppBoundKeep, p.dppBoundKeep, kDppBoundKeep);
        Same(c.dppFlag, p.dppFlag, kDppFlag);
    }
    void VisitVectorWaveReduction(SCInstVectorWaveReduction& c) override {
        VisitVectorAlu(c);
        Same(c.waveOperation, Pattern(c).waveOperation, kWaveOperation);
    }
    void VisitVectorWaveScan(SCInstVectorWaveScan& c) override {
        VisitVectorAlu(c);
        Same(c.waveOperation, Pattern(c).waveOperation, kWaveOperation);
        Same(c.inclusive, Pattern(c).inclusive, kInclusive);
    }
    void VisitVectorInterp(SCInstVectorInterp& c) override {
        VisitVectorAlu(c);
        Same(c.interpHigh, Pattern(c).interpHigh, kInterpHigh);
    }
    void VisitVectorOp3Mix(SCInstVectorOp3Mix& c) override {
        VisitVectorOp3(c);
        const auto& p = Pattern(c);
        Same(c.mixSelect0, p.mixSelect0, kDenormOrMix);
        Same(c.mixSelect1, p.mixSelect1, kDenormOrMix);
        Same(c.mixSelect2, p.mixSelect2, kDenormOrMix);
    }
    void VisitVectorOp3ReceiveLane(SCInstVectorOp3ReceiveLane& c) override {
        VisitVectorOp3(c);
        Same(c.receiveLaneMode, Pattern(c).receiveLaneMode, kReceiveLaneMode);
    }

    void VisitScalarOp1(SCInstScalarOp1& c) override { Same(c.fpRoundMode, Pattern(c).fpRoundMode, kRoundMode); }
    void VisitScalarOp2(SCInstScalarOp2& c) override { Same(c.fpRoundMode, Pattern(c).fpRoundMode, kRoundMode); }
    void VisitScalarOpk(SCInstScalarOpk& c) override { Same(c.fpRoundMode, Pattern(c).fpRoundMode, kRoundMode); }
    void VisitScalarOpc(SCInstScalarOpc& c) override {
        Same(c.compareCondition, Pattern(c).compareCondition, kCondition);
    }
    void VisitScalarOppMisc(SCInstScalarOppMisc& c) override {
        Same(c.oppArgA, Pattern(c).oppArgA, kOppArgA);
        Same(c.oppArgB, Pattern(c).oppArgB, kOppArgB);
    }
    void VisitScalarMemLoad(SCInstScalarMemLoad& c) override {
        Same(c.smemLoadFlag, Pattern(c).smemLoadFlag, kSmemLoadFlag);
    }

    void VisitHsaMem(SCInstHsaMem& c) override {
        Same(c.hsaArg0, Pattern(c).hsaArg0, kHsaArg0);
        Same(c.hsaArg1, Pattern(c).hsaArg1, kHsaArg1);
    }
    void VisitDataShare(SCInstDataShare& c) override {
        VisitHsaMem(c);
        const auto& p = Pattern(c);
        Same(c.gds, p.gds, kGds);
        Same(c.atomicOp, p.atomicOp, kAtomicOp);
        if (!c.HasTwoOffsets()) {
            Same(c.offset0, p.offset0, kOffset0Single);
        } else {
            Same(c.offset0, p.offset0, kOffset0Pair);
            Same(c.offset1, p.offset1, kOffset1Pair);
        }
    }
    void VisitDataShareGlobalWaveSync(SCInstDataShareGlobalWaveSync& c) override {
        VisitDataShare(c);
        Same(c.gwsOffset, Pattern(c).gwsOffset, kGwsOffset);
    }
    void VisitMemBuf(SCInstMemBuf& c) override {
        VisitHsaMem(c);
        const auto& p = Pattern(c);
        Same(c.atomicOp, p.atomicOp, kAtomicOp);
        Same(c.offset, p.offset, kOffset);
        Same(c.glc, p.glc, kGlc);
        Same(c.idxen, p.idxen, kIdxen);
        Same(c.offen, p.offen, kOffen);
        Same(c.slc, p.slc, kSlc);
        Same(c.addr64, p.addr64, kAddr64);
        Same(c.tfe, p.tfe, kTfe);
    }
    void VisitUbufLoad(SCInstUbufLoad& c) override {
        VisitMemBuf(c);
        Same(c.lds, Pattern(c).lds, kLds);
    }
    void VisitTbuf(SCInstTbuf& c) override {
        VisitMemBuf(c);
        Same(c.dataFormat, Pattern(c).dataFormat, kDataFormat);
        Same(c.numberFormat, Pattern(c).numberFormat, kNumberFormat);
    }
    void VisitFlatBase(SCInstFlatBase& c) override {
        VisitHsaMem(c);
        const auto& p = Pattern(c);
        Same(c.atomicOp, p.atomicOp, kAtomicOp);
        Same(c.glc, p.glc, kGlc);
        Same(c.slc, p.slc, kSlc);
        Same(c.offset, p.offset, kOffset);
    }
    void VisitFlat(SCInstFlat& c) override {
        VisitFlatBase(c);
        Same(c.tfe, Pattern(c).tfe, kTfe);
    }
    void VisitInternalMisc(SCInstInternalMisc& c) override {
        VisitHsaMem(c);
        Same(c.miscKind, Pattern(c).miscKind, kMiscKind);
    }

    void VisitImage(SCInstImage& c) override {
        const auto& p = Pattern(c);
        Same(c.dimension, p.dimension, kDimension);
        Same(c.imageControl, p.imageControl, kImageControl);
        Same(c.imageArgB, p.imageArgB, kImageArgB);
        Same(c.atomicOp, p.atomicOp, kAtomicOp);
        Same(c.unorm, p.unorm, kUnorm);
        Same(c.clampLodForm, p.clampLodForm, kClamp);
        Same(c.biasForm, p.biasForm, kBiasForm);
        Same(c.offsetForm, p.offsetForm, kOffsetForm);
        Same(c.compareForm, p.compareForm, kCompareForm);
        Same(c.imageFlagD, p.imageFlagD, kImageFlagD);
        Same(c.imageFlagE, p.imageFlagE, kImageFlagE);
        Same(c.samplerOffset, p.samplerOffset, kSamplerOffset);
        Same(c.resourceOffset, p.resourceOffset, kResourceOffset);
    }

    void VisitExport(SCInstExport& c) override {
        Channels(c);
        Same(c.halfSources, Pattern(c).halfSources, kExportFlagA);
        Same(c.exportFormat, Pattern(c).exportFormat, kExportFormat);
    }
    void VisitInternalExport(SCInstInternalExport& c) override {
        Channels(c);
        Same(c.exportSlot, Pattern(c).exportSlot, kExportSlot);
    }

    void VisitInternalCF(SCInstInternalCF& c) override {
        const auto& p = Pattern(c);
        Same(c.condition, p.condition, kCondition);
        if (!ignore_.Field(kDenormOrMix) &&
            !DenormModesMatch(ir::Target(compiler_), p.opcode, p.cfArg, c.opcode, c.cfArg))
            matches_ = false;
    }
    void VisitInternalOp0(SCInstInternalOp0& c) override {
        Same(c.op0ArgA, Pattern(c).op0ArgA, kOp0ArgA);
        Same(c.op0ArgC, Pattern(c).op0ArgC, kOp0ArgC);
    }
    void VisitInternalNote(SCInstInternalNote& c) override { Same(c.noteKind, Pattern(c).noteKind, kNoteKind); }
    void VisitDescriptorInfo(SCInstDescriptorInfo& c) override {
        const auto& p = Pattern(c);
        Same(c.infoKind, p.infoKind, kInfoKind);
        Same(c.infoArgA, p.infoArgA, kInfoArgA);
        Same(c.infoArgB, p.infoArgB, kInfoArgB);
        Same(c.infoArgC, p.infoArgC, kInfoArgC);
    }

private:
    // The pattern has the candidate's opcode, so the candidate's class.
    template <class T> const T& Pattern(const T&) const { return static_cast<const T&>(pattern_); }

    template <class A, class B> void Same(A candidate, B pattern, unsigned bit) {
        if (candidate != static_cast<A>(pattern) && !ignore_.Field(bit)) matches_ = false;
    }

    void Channels(const SCInstExportBase& c) {
        const auto& p = static_cast<const SCInstExportBase&>(pattern_);
        for (unsigned k = 0; k < 4; ++k) {
            if (c.channelEnable[k] != p.channelEnable[k] && !ignore_.Export(7 * k)) matches_ = false;
            if (c.channelType[k] != p.channelType[k] && !ignore_.Export(7 * k + 4)) matches_ = false;
        }
    }

    const SCInst& pattern_;
    const SCPatternIgnore& ignore_;
    MachineSession& compiler_;
    bool matches_ = true;
};

} // namespace

bool SCInst::MatchesPattern(const SCInst& pattern, const SCPatternIgnore& ignore, MachineSession& compiler) const {
    // The operand table is an internal instruction; asking that first keeps
    // the class test off the path of every other candidate.
    if (IsInternal() && dynamic_cast<const SCInstOperandTable*>(this) != nullptr) return false;
    // A pattern of another opcode is compared only when it is of this
    // instruction's class (an entry of the pattern's opcode list); anything
    // else is nothing alike rather than compared through the wrong class.
    if (pattern.opcode != opcode && typeid(pattern) != typeid(*this)) return false;
    const bool floatResult =
        opcode < SCOpcodeInfo::kOpcodeCount && SCOpcodeInfo::Row(opcode).resultTypeClass == SCOpcodeInfo::TypeFloat;
    if (floatResult && !ignore.Flag(3) && ((flags ^ pattern.flags) & kFlagFloatCompared) != 0) return false;
    if (!ignore.Flag(4) && ((flags ^ pattern.flags) & kFlagInserted) != 0) return false;
    if (SrcSlotCount() > pattern.SrcSlotCount() || GetDstCount() > pattern.GetDstCount()) return false;
    PatternComparison comparison(pattern, ignore, compiler);
    const_cast<SCInst*>(this)->Accept(comparison);
    return comparison.Matches();
}

bool SCInst::MatchesPatternOtherOpcode(uint32_t, const SCInst&, const SCPatternIgnore&,
                                       MachineSession& compiler) const {
    if (GetDstCount() == 0 || GetDst(0) == nullptr) return false;
    const uint32_t offset = (flags >> 27) & 3u;
    const uint32_t width = flags >> 29;
    int size = GetDst(0)->size;
    if (size == 0) {
        size = GetDstSize(0, compiler);
        if (size < 4) size = 4;
    }
    if (offset != 0 || static_cast<int>(width) != size) return false;
    // A vector pattern that extends a source reads something its
    // equivalent does not.
    const SCInstVectorAlu* alu = AsVectorAlu();
    return alu == nullptr || (alu->sextMask == 0 && alu->zextMask == 0);
}

} // namespace sc
