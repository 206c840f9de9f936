/*
 * Builds vector ALU instructions and answers which modifiers, sources and costs they have. The
 * base constructor derives the denormal and half-result modes once, from the opcode's table row,
 * the session's options and the target, while the later queries look the row up again. Subclasses
 * make exceptions for single opcodes and otherwise defer to SCInstVectorAlu. The source setters
 * keep the extension of a slot in step with its operand. On cloning, a subclass that adds fields
 * copies the base's first and then its own, into a clone that must be of the same class.
 */
#include "SCInstVectorAlu.h"

#include "DenormModes.h"
#include "IRContext.h"
#include "SCOpcodeInfo.h"
#include "SCInstVisitor.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// Turns an element width in bytes into an index for DenormModes::FromFlush: 0 when the option for
// that width is set, 1 when it is not. Half floats give 2 on a target without modes for them,
// whatever option 104 says, and any other width gives 1.
int FlushIndex(MachineSession& compiler, int width) {
    switch (width) {
    case 8: return ir::TestOption(compiler, 102) ? 0 : 1;
    case 4: return ir::TestOption(compiler, 103) ? 0 : 1;
    case 2:
        if (!ir::Target(compiler).SupportsHalfFloatModes()) return 2;
        return ir::TestOption(compiler, 104) ? 0 : 1;
    default: return 1;
    }
}

} // namespace

SCInstVectorAlu::SCInstVectorAlu(MachineSession& compiler, uint32_t op, int32_t instId) : SCInst(op, instId) {
    const SCOpcodeRow& row = SCOpcodeInfo::Row(op);
    // Sources and result are judged apart, as their widths can differ: with only option 103 set,
    // 8-byte float sources and a 4-byte float result give s = 1 and r = 0.
    const int s = FlushIndex(compiler, FloatSourceWidth(op));
    // A result that is not a float takes index 1 without looking at the options.
    const int r = row.resultTypeClass == SCOpcodeInfo::TypeFloat ? FlushIndex(compiler, ResultElementSize(row)) : 1;
    denormMode = DenormModes::FromFlush(r, s);
    // Without a half result the field keeps its default; with one, option 107 chooses between 1
    // and 2.
    if (HasHalfResult(compiler)) halfResultMode = ir::TestOption(compiler, 107) ? 1 : 2;
}

bool SCInstVectorAlu::HasHalfResult(MachineSession& compiler) const {
    if (!ir::Target(compiler).SupportsHalfResults()) return false;
    // Counts as a half result on a supporting target whatever its row says.
    if (opcode == 823) return true;
    const SCOpcodeRow& row = SCOpcodeInfo::Row(opcode);
    int size = row.resultSize;
    // The row gives the size of both packed results together: a packed row of size 4 holds two
    // halves and passes the test below, while an unpacked one of size 4 fails it.
    if (row.flagWord & SCOpcodeInfo::FlagPacksTwo) size /= 2;
    return row.resultTypeClass == SCOpcodeInfo::TypeFloat && size == 2;
}

bool SCInstVectorAlu::CanSignExtendResult(MachineSession& compiler) const {
    // A float result cannot be sign-extended, so the target is asked only about the other types.
    if (SCOpcodeInfo::Row(opcode).resultTypeClass == SCOpcodeInfo::TypeFloat) return false;
    return ir::Target(compiler).SubDwordCapability(1);
}

bool SCInstVectorAlu::SupportsOutputModifier(MachineSession&) const {
    const SCOpcodeRow& row = SCOpcodeInfo::Row(opcode);
    const int size = ResultElementSize(row);
    // Judges one element, not the whole result, so half floats are refused even where two are
    // packed into 4 bytes.
    return row.resultTypeClass == SCOpcodeInfo::TypeFloat && (size == 4 || size == 8);
}

bool SCInstVectorAlu::SupportsClamp(MachineSession& compiler) const {
    // Tested first, so neither the row nor the target can allow a clamp on opcode 650.
    if (opcode == 650) return false;
    if (SCOpcodeInfo::Row(opcode).resultTypeClass == SCOpcodeInfo::TypeFloat) return true;
    return ir::Target(compiler).OpcodeFlagBit0(opcode);
}

bool SCInstVectorAlu::SupportsSourceModifiers(MachineSession& compiler) const {
    if (opcode == 650) return false;
    // The result's type decides, not the sources': an opcode that reads floats but returns an
    // integer is left to the target.
    if (SCOpcodeInfo::Row(opcode).resultTypeClass == SCOpcodeInfo::TypeFloat) return true;
    return ir::Target(compiler).SupportsIntSourceModifiers(opcode);
}

int SCInstVectorAlu::SrcNeedsExtension(uint32_t n, MachineSession& compiler) const {
    // Yields the extension mode only where it matters: the source starts inside a register or is
    // narrower than the opcode reads. A 2-byte source at sub-location 2 returns its mode, while a
    // full-size one at sub-location 4 returns 0.
    const int e = GetSrcReadExtend(n, compiler, false, srcs[n].size);
    if (e != 0 && (srcs[n].subLoc % 4 != 0 || srcs[n].size < GetSrcSize(n, compiler))) return e;
    return 0;
}

void SCInstVectorAlu::SetSrcOperandSub(uint32_t n, SCOperand* op, int32_t subLoc, int32_t size,
                                       MachineSession& compiler, int extendMode) {
    SCInst::SetSrcOperandSub(n, op, subLoc, size, compiler, extendMode);
    // Extension is recorded for the first eight slots only. An immediate gets mode 0 whatever the
    // caller passed, so no extension is left on a constant.
    if (n < 8) SetSrcExtend(n, op != nullptr && op->kind == OPERAND_IMMEDIATE ? 0 : extendMode);
}

// Moves a source across with its placement and, from another vector ALU instruction, its
// extension, negate and absolute bits. Other kinds of instruction supply no extension, so mode 0
// is passed for them.
void SCInstVectorAlu::CopySrcFrom(uint32_t n, uint32_t srcIndex, const SCInst* other, MachineSession& compiler) {
    const SCSrcSlot& from = other->srcs[srcIndex];
    const SCInstVectorAlu* otherAlu = other->AsVectorAlu();
    const int mode = (otherAlu != nullptr && srcIndex < 8) ? other->GetSrcExtend(srcIndex) : 0;
    SetSrcOperandSub(n, from.operand, from.subLoc, from.size, compiler, mode);
    if (otherAlu == nullptr || n >= 8) return;
    const uint8_t bit = static_cast<uint8_t>(1u << n);
    // Source slots past the eighth have no bit in the masks and count as unmodified.
    const bool neg = srcIndex < 8 && ((otherAlu->negMask >> srcIndex) & 1);
    const bool abs = srcIndex < 8 && ((otherAlu->absMask >> srcIndex) & 1);
    // Clears as well as sets, so an earlier modifier of slot n does not outlive its operand: with
    // negMask 5, n = 2 and no negation, 5 & ~4 leaves 1.
    negMask = static_cast<uint8_t>(neg ? (negMask | bit) : (negMask & ~bit));
    absMask = static_cast<uint8_t>(abs ? (absMask | bit) : (absMask & ~bit));
}

// Swaps the operand but keeps the slot's sub-location, size and extension; the negate and absolute
// masks are not touched. An immediate still loses the extension, as SetSrcOperandSub drops it.
void SCInstVectorAlu::SetSrcOperandKeep(uint32_t n, SCOperand* op, MachineSession& compiler) {
    const SCSrcSlot slot = srcs[n];
    // Read before the call below, which overwrites the slot's mode. Slots outside the declared
    // sources or past the eighth have none to keep.
    const int mode = (static_cast<int>(n) < GetNumSrcs() && n < 8) ? GetSrcExtend(n) : 0;
    SetSrcOperandSub(n, op, slot.subLoc, slot.size, compiler, mode);
}

void SCInstVectorAlu::CopyFieldsTo(SCInst* clone) const {
    auto* c = static_cast<SCInstVectorAlu*>(clone);
    c->resultSignExtend = resultSignExtend;
    // Only the low two bits travel; the clone keeps its own higher ones: 8 in the clone and 7 in
    // the source give 11.
    c->outputControl = (c->outputControl & ~3u) | (outputControl & 3u);
    c->omod = omod;
    c->denormMode = denormMode;
    c->fpRoundMode = fpRoundMode;
    c->ieeeMode = ieeeMode;
    c->halfResultMode = halfResultMode;
    c->negMask = negMask;
    c->absMask = absMask;
    c->sextMask = sextMask;
    c->zextMask = zextMask;
    c->reassociated = reassociated;
}

// Unlike a plain creation from opcode and id, the session goes to the constructor too, which needs
// its options and target to set the modes. The object lives in the arena.
#define SC_VECTOR_CREATE(Class)                                                                                        \
    SCInst* Class::Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id) {                       \
        return ir::NewInArena<Class>(arena, compiler, opcode, id);                                                     \
    }
#define SC_ACCEPT(Class, Visit)                                                                                        \
    void Class::Accept(SCInstVisitor& v) { v.Visit(*this); }

SC_VECTOR_CREATE(SCInstVectorOp1)
SC_VECTOR_CREATE(SCInstVectorAluDPP)
SC_VECTOR_CREATE(SCInstVectorWaveReduction)
SC_VECTOR_CREATE(SCInstVectorWaveScan)
SC_VECTOR_CREATE(SCInstVectorOp2)
SC_VECTOR_CREATE(SCInstVectorOp2Cndmask)
SC_VECTOR_CREATE(SCInstVectorOp2CarryIn)
SC_VECTOR_CREATE(SCInstVectorOp2Readlane)
SC_VECTOR_CREATE(SCInstVectorOp2Writelane)
SC_VECTOR_CREATE(SCInstVectorOp2MadXk)
SC_VECTOR_CREATE(SCInstVectorOp3)
SC_VECTOR_CREATE(SCInstVectorOp3ReceiveLane)
SC_VECTOR_CREATE(SCInstVectorOp3WithTwoOperands)
SC_VECTOR_CREATE(SCInstVectorMove)
SC_VECTOR_CREATE(SCInstVectorOp3ReadsVcc)
SC_VECTOR_CREATE(SCInstVectorOp3WritesBool)
SC_VECTOR_CREATE(SCInstVectorOp3Packed)
SC_VECTOR_CREATE(SCInstVectorOp3Mix)
SC_VECTOR_CREATE(SCInstVectorOpc)
SC_VECTOR_CREATE(SCInstVectorInterp)

SC_ACCEPT(SCInstVectorOp1, VisitVectorOp1)
SC_ACCEPT(SCInstVectorAluDPP, VisitVectorAluDPP)
SC_ACCEPT(SCInstVectorWaveReduction, VisitVectorWaveReduction)
SC_ACCEPT(SCInstVectorWaveScan, VisitVectorWaveScan)
SC_ACCEPT(SCInstVectorOp2, VisitVectorOp2)
SC_ACCEPT(SCInstVectorOp2Cndmask, VisitVectorOp2Cndmask)
SC_ACCEPT(SCInstVectorOp2CarryIn, VisitVectorOp2CarryIn)
SC_ACCEPT(SCInstVectorOp2Readlane, VisitVectorOp2Readlane)
SC_ACCEPT(SCInstVectorOp2Writelane, VisitVectorOp2Writelane)
SC_ACCEPT(SCInstVectorOp2MadXk, VisitVectorOp2MadXk)
SC_ACCEPT(SCInstVectorOp3, VisitVectorOp3)
SC_ACCEPT(SCInstVectorOp3ReceiveLane, VisitVectorOp3ReceiveLane)
SC_ACCEPT(SCInstVectorOp3WithTwoOperands, VisitVectorOp3WithTwoOperands)
SC_ACCEPT(SCInstVectorMove, VisitVectorMove)
SC_ACCEPT(SCInstVectorOp3ReadsVcc, VisitVectorOp3ReadsVcc)
SC_ACCEPT(SCInstVectorOp3WritesBool, VisitVectorOp3WritesBool)
SC_ACCEPT(SCInstVectorOp3Packed, VisitVectorOp3Packed)
SC_ACCEPT(SCInstVectorOp3Mix, VisitVectorOp3Mix)
SC_ACCEPT(SCInstVectorOpc, VisitVectorOpc)
SC_ACCEPT(SCInstVectorInterp, VisitVectorInterp)

// --- per-class rules -------------------------------------------------------

SCInstVectorOp1::SCInstVectorOp1(MachineSession& compiler, uint32_t op, int32_t instId)
    : SCInstVectorAlu(compiler, op, instId) {
    // The one opcode of this class that is marked; the test runs only at construction.
    if (op == 922) flags |= FlagExecDependent;
}

int SCInstVectorOp1::GetCost(MachineSession& compiler) const {
    // Free only as a plain operation: an output modifier or a clamp brings back the base cost.
    if (opcode == 824 && omod == 0 && !Clamp()) return 0;
    return SCInst::GetCost(compiler);
}

bool SCInstVectorOp1::SupportsOutputModifier(MachineSession& compiler) const {
    // Opcode 824 takes output modifiers, clamps and source modifiers whatever its result type; the
    // two methods below make the same exception.
    return opcode == 824 || SCInstVectorAlu::SupportsOutputModifier(compiler);
}

bool SCInstVectorOp1::SupportsClamp(MachineSession& compiler) const {
    return opcode == 824 || SCInstVectorAlu::SupportsClamp(compiler);
}

bool SCInstVectorOp1::SupportsSourceModifiers(MachineSession& compiler) const {
    return opcode == 824 || SCInstVectorAlu::SupportsSourceModifiers(compiler);
}

// True when the row's flag is absent, so callers must not read it as having the capability.
static bool Bit2Clear(uint32_t opcode) {
    return (SCOpcodeInfo::Row(opcode).flagWord & SCOpcodeInfo::FlagCapabilityBit2) == 0;
}

bool SCInstVectorOp1::RowCapabilityBit2Clear() const { return Bit2Clear(opcode); }

bool SCInstVectorOp2::RowCapabilityBit2Clear() const { return Bit2Clear(opcode); }

bool SCInstVectorOpc::RowCapabilityBit2Clear() const { return Bit2Clear(opcode); }

// Shared by the two- and three-operand forms, which must agree on these opcodes.
static bool IsCarryOutOpcode(uint32_t opcode) {
    return opcode == 537 || opcode == 538 || opcode == 953 || opcode == 959 || opcode == 960;
}

// The opcode alone is not enough: the carry is destination 1, so an instruction made with a single
// destination answers -1.
int SCInstVectorOp2::GetCarryOutDstIndex() const { return IsCarryOutOpcode(opcode) && GetDstCount() == 2 ? 1 : -1; }

int SCInstVectorOp3WithTwoOperands::GetCarryOutDstIndex() const {
    return IsCarryOutOpcode(opcode) && GetDstCount() == 2 ? 1 : -1;
}

SCInstVectorAluDPP::SCInstVectorAluDPP(MachineSession& compiler, uint32_t op, int32_t instId)
    : SCInstVectorAlu(compiler, op, instId) {
    // Marked for the whole class, whatever the opcode, as are the wave reduction, the wave scan
    // and the receive-lane class below.
    flags |= FlagExecDependent;
}

int SCInstVectorAluDPP::GetCarryOutDstIndex() const {
    // Has its own two opcodes, not those of IsCarryOutOpcode, but the same need for a second
    // destination.
    return (opcode == 551 || opcode == 552) && GetDstCount() == 2 ? 1 : -1;
}

void SCInstVectorAluDPP::CopyFieldsTo(SCInst* clone) const {
    // This override hides the base's version, so without this call the clone would lose its modes
    // and source modifiers.
    SCInstVectorAlu::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstVectorAluDPP*>(clone);
    c->dppOpcode = dppOpcode;
    c->dppDirection = dppDirection;
    c->dppPattern = dppPattern;
    c->dppBoundKeep = dppBoundKeep;
    c->dppFlag = dppFlag;
    c->wholeQuadFlag = wholeQuadFlag;
}

SCInstVectorWaveReduction::SCInstVectorWaveReduction(MachineSession& compiler, uint32_t op, int32_t instId)
    : SCInstVectorAlu(compiler, op, instId) {
    flags |= FlagExecDependent;
}

void SCInstVectorWaveReduction::CopyFieldsTo(SCInst* clone) const {
    SCInstVectorAlu::CopyFieldsTo(clone);
    static_cast<SCInstVectorWaveReduction*>(clone)->waveOperation = waveOperation;
}

SCInstVectorWaveScan::SCInstVectorWaveScan(MachineSession& compiler, uint32_t op, int32_t instId)
    : SCInstVectorAlu(compiler, op, instId) {
    flags |= FlagExecDependent;
}

void SCInstVectorWaveScan::CopyFieldsTo(SCInst* clone) const {
    SCInstVectorAlu::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstVectorWaveScan*>(clone);
    c->waveOperation = waveOperation;
    // A clone without it could turn an inclusive scan into an exclusive one or the reverse.
    c->inclusive = inclusive;
}

SCInstVectorOp3ReceiveLane::SCInstVectorOp3ReceiveLane(MachineSession& compiler, uint32_t op, int32_t instId)
    : SCInstVectorOp3(compiler, op, instId) {
    flags |= FlagExecDependent;
}

void SCInstVectorOp3ReceiveLane::CopyFieldsTo(SCInst* clone) const {
    SCInstVectorAlu::CopyFieldsTo(clone);
    static_cast<SCInstVectorOp3ReceiveLane*>(clone)->receiveLaneMode = receiveLaneMode;
}

int SCInstVectorMove::GetCost(MachineSession& compiler) const {
    // The same rule as opcode 824 in SCInstVectorOp1, but here for any opcode of the class.
    if (omod == 0 && !Clamp()) return 0;
    return SCInst::GetCost(compiler);
}

int SCInstVectorOp3Packed::GetNumSrcs() const {
    // The source count is read from the row's size flags. The tests run from the highest bit down
    // and the first match wins, so their order matters: with bits 20 and 33 both set the answer is
    // 5, not 3. With none of them set it is 2.
    const uint64_t f = SCOpcodeInfo::Row(opcode).srcSizeFlags;
    auto bit = [f](int b) { return (f >> b) & 1u; };
    if (bit(41)) return 9;
    if (bit(39)) return 8;
    if (bit(35) || bit(36)) return 6;
    if (bit(33)) return 5;
    if (bit(24) || bit(25) || bit(26) || bit(27) || bit(29)) return 4;
    if (bit(20)) return 3;
    return 2;
}

void SCInstVectorOp3Mix::CopyFieldsTo(SCInst* clone) const {
    SCInstVectorAlu::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstVectorOp3Mix*>(clone);
    c->mixSelect0 = mixSelect0;
    c->mixSelect1 = mixSelect1;
    c->mixSelect2 = mixSelect2;
}

void SCInstVectorOpc::CopyFieldsTo(SCInst* clone) const {
    SCInstVectorAlu::CopyFieldsTo(clone);
    // Held by this class and not by the base, so the base's copy above does not cover it.
    static_cast<SCInstVectorOpc*>(clone)->compareCondition = compareCondition;
}

int SCInstVectorInterp::GetNumSrcs() const {
    // Only the listed opcodes differ from three sources: 724 has four, 877 has six and 725 has
    // three.
    if (opcode == 722 || opcode == 724 || opcode == 726) return 4;
    if (opcode == 877) return 6;
    return 3;
}

void SCInstVectorInterp::CopyFieldsTo(SCInst* clone) const {
    SCInstVectorAlu::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstVectorInterp*>(clone);
    c->interpHigh = interpHigh;
    c->interpFlag = interpFlag;
}

} // namespace sc
