#pragma once
#include "SCInstVisitor.h"
#include "SCOperand.h"

#include <cstdint>
#include <initializer_list>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
class SCTargetInfo;
struct SCUnsignedShortcut64;

// A source of a step of the vector expansions: dword `dword` of an
// instruction's result, a copy of source `slot` of the expanded instruction
// (with its modifiers), or a 32-bit immediate.
struct SCVectorSource {
    SCInst* inst = nullptr;
    uint32_t dword = 0;
    int32_t slot = -1;
    uint32_t imm = 0;

    static SCVectorSource Of(SCInst* i, uint32_t dword = 0) { return {i, dword, -1, 0}; }
    static SCVectorSource Slot(int32_t n) { return {nullptr, 0, n, 0}; }
    static SCVectorSource Imm(uint32_t k) { return {nullptr, 0, -1, k}; }
};

// Compare condition codes: the relation of source 0 to source 1; signedness
// and width come from the opcode.
enum SCCompareCondition : uint32_t {
    kCondEqual = 1,
    kCondNotEqual = 2,
    kCondGreater = 3,
    kCondGreaterEqual = 4,
    kCondLess = 5,
    kCondLessEqual = 6,
};

// Base of the expansion stages: the instruction factories every expansion
// routine uses and the protocol by which new instructions take the place of
// an expanded one. A stage overrides the visit operations it handles.
class SCExpander : public SCInstVisitor {
public:
    explicit SCExpander(MachineSession& compiler);

    // Offers every instruction of the graph, in block order as it stood when
    // the run began, to its visit; instructions a visit creates are not
    // offered. Rebuilds the dominators when a visit rewrote anything, as
    // expansions may add blocks, and answers whether one did.
    virtual bool Run();

    // The debug-map entries of a replaced instruction move to the one that
    // takes its place, or split onto the two that compute the low and the
    // high dword of its 64-bit result. Nothing happens without a map.
    void TransferDebugEntries(const SCInst* from, const SCInst* to);
    void RemapDebugEntries(const SCInst* from, const SCInst* low, const SCInst* high);

    // Factories: a fresh unlinked instruction of the opcode whose destination
    // 0 is a new temporary of the kind each name says.
    SCInst* NewVectorInst(uint32_t opcode);
    SCInst* NewVectorInst64(uint32_t opcode);
    SCInst* NewMaskInst(uint32_t opcode);
    SCInst* NewCompareInst(uint32_t opcode, uint32_t condition);
    SCInst* NewScalarInst(uint32_t opcode);

    // Links a new instruction right before another one, in that one's block.
    static void InsertBefore(SCInst* before, SCInst* inst);
    // Links a new instruction at the end of a block.
    static void AppendTo(SCBlock* block, SCInst* inst);
    // The last new instruction takes over the expanded one: its result
    // operand, its place and its source position; the expanded one leaves
    // its block. Always answers true.
    bool Replace(SCInst* expanded, SCInst* last);
    // Assembles a 64-bit result from two 32-bit halves with a combine that
    // takes over the expanded instruction.
    bool ReplaceWith64BitResult(SCInst* expanded, SCInst* low, SCInst* high);

    MachineSession* compiler;
    SCTargetInfo* target;

    // 64-bit integer arithmetic on 32-bit hardware: add and subtract (538,
    // 960) through a carry chain, multiply (847) through 32-bit partial
    // products. Each replaces the instruction and answers true; the multiply
    // by a constant declines (false) when both dwords of it are non-zero.
    bool ExpandAddSub64(SCInst* inst);
    bool ExpandMul64(SCInst* inst);
    bool ExpandMul64ByConstant(SCInst* inst, uint64_t value);

    // 16-bit and 64-bit bit scans (694, 691, 688, 696, 693, 690) from the
    // 32-bit scans; a value without the sought bit gives all ones.
    bool ExpandFindFirstBitLow16(SCInst* inst);
    bool ExpandFindFirstBitHigh16(SCInst* inst);
    bool ExpandFindFirstBitHighSigned16(SCInst* inst);
    bool ExpandFindFirstBitLow64(SCInst* inst);
    bool ExpandFindFirstBitHigh64(SCInst* inst);
    bool ExpandFindFirstBitHighSigned64(SCInst* inst);

    // Bit counts of 16, 32 and 64 bits (568, 569, 570) from the 32-bit
    // count-and-add; bit reverses of 16 and 64 bits (575, 577) from the
    // 32-bit reverse. Each replaces the instruction and answers true.
    bool ExpandBitCount(SCInst* inst);
    bool ExpandBitReverse(SCInst* inst);

    // Twelve-byte buffer accesses as an eight-byte and a four-byte one; the
    // second's address advanced by 8.
    bool SplitBufferLoad12(SCInst* inst);
    bool SplitBufferStore12(SCInst* inst);
    void AdvanceBufferOffset8(SCInst* inst);
    // A buffer append or consume (268, 269) as one atomic add of the wave's
    // total by its first active lane, each lane's slot from the returned
    // value and the lanes below it. Always answers true.
    bool ExpandBufferAppendAtomic(SCInst* inst);
    // A one-dimensional image (or array) as a two-dimensional one of height
    // 1: the address gains its y coordinate, a size query reports no
    // height. Always answers true.
    bool ExpandImage1DTo2D(SCInst* inst);
    // A 16-bit-data access as its 32-bit-data form (`opcode` for a buffer,
    // the image's own with its 16-bit-data flag cleared): each component
    // converted from single to half after a load, from half to single
    // before a store. False, nothing done, for an access with no component
    // or with status dwords behind its texels.
    bool ExpandD16Form(SCInst* inst, uint32_t opcode);
    // The 32-bit-data opcode of a 16-bit-data buffer opcode, 0 for any other.
    static uint32_t D16WideOpcode(uint32_t opcode);
    // An image read's singles read as packed halves, each widened back
    // into its dword; false, nothing done, where the generation has no
    // packed-half image results.
    bool ExpandPackedHalfImageResult(SCInst* inst);
    // A buffer access as the flat or global access `opcode` at the 64-bit
    // address of its descriptor's base and its offsets. Always true.
    bool ExpandBufferToAddressForm(SCInst* inst, uint32_t opcode);
    // A copy of the access with another opcode before it, registered where
    // the access is.
    SCInst* CloneBufferAccess(SCInst* inst, uint32_t opcode);

    // Scalar integer division and remainder (400, 402, 441, 442) and the
    // scalar 64-bit multiply (453) for targets without them. A constant
    // divisor becomes a multiply by its reciprocal and shifts, a variable one
    // a shift-and-subtract loop; the signed forms work on magnitudes.
    bool ExpandScalarUDiv(SCInst* inst);
    bool ExpandScalarURem(SCInst* inst);
    bool ExpandScalarSDiv(SCInst* inst);
    bool ExpandScalarSRem(SCInst* inst);
    bool ExpandScalarUDivByConstant(SCInst* inst, uint32_t value);
    bool ExpandScalarURemByConstant(SCInst* inst, uint32_t value);
    bool ExpandScalarSDivByConstant(SCInst* inst, int32_t value);
    bool ExpandScalarSRemByConstant(SCInst* inst, int32_t value);
    bool ExpandScalarMul64(SCInst* inst);
    bool ExpandScalarMul64ByConstant(SCInst* inst, uint64_t value);
    // The 64-bit divisions by a constant that need no division, vector
    // (680, 671) and scalar (403, 401): by 0 (all ones unsigned, the largest
    // value of the dividend's sign signed), by 1 (the dividend) or by a
    // positive power of two (a shift). Declined (false, nothing done) otherwise.
    bool ExpandUDiv64ByConstant(SCInst* inst, uint64_t divisor);
    bool ExpandSDiv64ByConstant(SCInst* inst, int64_t divisor);
    bool ExpandScalarUDiv64ByConstant(SCInst* inst, uint64_t divisor);
    bool ExpandScalarSDiv64ByConstant(SCInst* inst, int64_t divisor);
    // The general 64-bit division and remainder, vector (680, 819, 671, 816)
    // and scalar (403, 401): a refined reciprocal estimate and at most two
    // corrections under if-then-else regions after the instruction's block
    // is split; the signed forms divide the magnitudes and apply the sign.
    // Each replaces the instruction and answers true.
    bool ExpandUDiv64(SCInst* inst);
    bool ExpandURem64(SCInst* inst);
    bool ExpandSDiv64(SCInst* inst);
    bool ExpandSRem64(SCInst* inst);
    // The 64-bit steps of those, on dword pairs, appended to a block; each
    // answers the instruction of the low dword and the high one in `hi`.
    // The reciprocal estimate of 2^64 / source 1 of the instruction; the
    // low and the high 64 bits of a product; a sum, whose high dword without
    // the low dword's carry is `hiNoCarry`, or which adds the carry out of
    // aLo's own add too when chained.
    SCInst* EmitReciprocal64(SCBlock* block, SCInst* inst, SCInst*& hi);
    SCInst* EmitMul64Lo(SCBlock* block, SCInst* aLo, SCInst* aHi, SCInst* bLo, SCInst* bHi, SCInst*& hi);
    SCInst* EmitMul64Hi(SCBlock* block, SCInst* aLo, SCInst* aHi, SCInst* bLo, SCInst* bHi, SCInst*& hi);
    SCInst* EmitAdd64(SCBlock* block, SCInst* aLo, SCInst* aHi, SCInst* bLo, SCInst* bHi, SCInst*& hi,
                      SCInst*& hiNoCarry, bool chained);
    // The absolute value of a 64-bit source before the instruction, an
    // 8-byte combine; the most negative value stays itself.
    SCInst* EmitAbs64(SCInst* inst, uint32_t slot);
    // value * k before `before`: null for k = 0, the value itself for 1, a
    // shift for a power of two, else a multiply.
    SCInst* EmitScalarMulByConstant(SCInst* before, SCInst* value, uint32_t k);
    // The loop of a variable divisor; its result the quotient or remainder.
    bool ExpandScalarDivisionLoop(SCInst* inst, bool remainder);

    // A packed 16-bit operation as one operation per half: the halves write
    // their 16 bits in turn, or compute 32 bits each and a permute joins
    // them (returned).
    bool SplitPackedIntoHalves(SCInst* inst, uint32_t halfOpcode);
    SCInst* SplitPackedWithPerm(SCInst* inst, uint32_t halfOpcode);
    // Whether the source is a combine of one value repeated (2, 3 or all of
    // at least 4 pieces); a combine of the two halves of a permute that joins
    // a value with itself is rewritten to that value twice.
    bool IsReplicatedCombineSource(SCInst* inst, uint32_t source, bool threePieces, bool allPieces);

    // Float results made defined: the reciprocal or reciprocal square root
    // (918, 931) clamped to the finite range (915, 928) or 0 at a zero
    // input (921, 933); the logarithm's most negative finite value at zero
    // (732); the guarded multiply (830) gives the most negative finite value
    // when its factor or guard is out of range.
    bool ExpandRcpClamp(SCInst* inst, uint32_t opcode);
    bool ExpandRcpZero(SCInst* inst, uint32_t opcode);
    bool ExpandLogZeroClamp(SCInst* inst);
    bool ExpandGuardedMulF32(SCInst* inst);
    // The single fraction (705): in the pixel stage the hardware fraction
    // (710) in place. Elsewhere by the target's rules: x - floor(x) where the
    // target prefers it (the hardware fraction under round toward zero), or
    // the hardware fraction where it needs no clamp or the source is a
    // magnitude, in place; otherwise that result clamped below 1.0 (the
    // half's largest value below 1.0 for a half), a NaN passing through in
    // IEEE stages.
    bool ExpandFract(SCInst* inst, bool half);
    // The reciprocal square root clamped to the finite range (928) or 0 at a
    // zero input (933), as the reciprocal forms.
    bool ExpandRsqClamp(SCInst* inst);
    bool ExpandRsqZero(SCInst* inst);
    // The double fraction (706) by the single form's target rules (outside
    // any stage rule): x + -floor(x) or the hardware's (711), clamped below
    // 1.0 by the double minimum, a NaN passing through per dword in IEEE
    // stages.
    bool ExpandFract64(SCInst* inst);
    // The fractions that keep the source's sign as a zero for zero, infinite
    // (and, where the mode flushes them, denormal) inputs: half or single
    // (707, 708) and double (709); the plain fraction they build is visited
    // in turn.
    bool ExpandFractSignedZero(SCInst* inst, bool half);
    bool ExpandFractSignedZero64(SCInst* inst);
    // The double operation with fixed results at zero (929): the most
    // negative finite value (high dword) for -0, the largest for +0, the
    // plain operation (932) otherwise.
    bool ExpandZeroClampF64(SCInst* inst);
    // A half-precision operation as the single-precision `opcode32`
    // between conversions: half sources to singles (a 16-bit integer source
    // sign-extended for 626, unchanged for 627, the exponent of the scaling
    // 728 sign-extended), the result back to a half
    // (the low 16 bits extended for the integer results of 639, 713 and
    // 655); the single fraction is expanded at once as a half's. The revisit
    // form offers the single operation to the running stage again, for one
    // that is itself emulated (two sources for 564).
    bool ExpandHalfViaFloat(SCInst* inst, uint32_t opcode32);
    bool ExpandHalfViaFloatAndRevisit(SCInst* inst, uint32_t opcode32);
    // A half compare or class test (585, 588, 597, 600) the target cannot
    // encode as the single one on converted sources, in place; answers
    // whether it rewrote.
    bool WidenHalfCompare(SCInst* compare);
    // The correctly rounded single square root (950) from the reciprocal
    // square root estimate, refined; zeros and +infinity pass through.
    bool ExpandSmallInputScaledF32(SCInst* inst);
    // The correctly rounded double square root (951) likewise, a tiny input
    // scaled up by 2^256 and its root back by 2^-128.
    bool ExpandSmallInputScaledF64(SCInst* inst);

    // Single-precision division (658, 660, 662) by the reciprocal of the
    // divisor, the zero divisor's result by the opcode; a constant divisor by
    // its reciprocal rounded once. The correctly rounded division (673, and
    // 660 in a mode that asks for it) is not built and stays. Answers
    // whether a sequence replaced the instruction (false for the in-place
    // forms).
    bool ExpandFloatDivide(SCInst* inst);
    // The correctly rounded single division (SCExpanderFloatDivideCorrect.cpp).
    bool ExpandCorrectFloatDivide(SCInst* inst);
    bool ExpandDivideByConstant(SCInst* inst, uint32_t divisor);
    // The single sine or cosine of an angle in radians (946, 615) as the
    // hardware's (944, 613), which reads revolutions: the angle times
    // 1/(2 pi), reduced where the target needs it to the fraction of a turn
    // with the angle's sign. Rewrites the instruction in place.
    void ExpandSinCos(SCInst* inst, uint32_t hardwareOpcode);
    // The single hyperbolic cosine and sine (611, 942) as (e^x +- e^-x) / 2
    // from base-2 exponentials, and the tangent (969) as (1 - e^-2x) /
    // (1 + e^-2x), -1 at negative infinity, its division expanded at once.
    // Each replaces the instruction and answers true.
    bool ExpandHyperbolicSinCos(SCInst* inst);
    bool ExpandTanh(SCInst* inst);
    // The vector 32-bit integer divisions and remainders for generations
    // without them: unsigned (679, 818) from the fixed-point reciprocal of
    // the divisor (674) and one correction, or by a constant from a
    // multiply-high and shifts; signed (670, 815) on the magnitudes with the
    // sign and the overflow cases selected. A zero divisor gives all ones
    // unsigned and the largest value of the dividend's sign signed (a signed
    // remainder by zero likewise). The 16-bit forms are not built: given the
    // 16-bit flag each routine declines (false, nothing done). Routines that
    // rewrite the instruction in place answer false too; the caller marks
    // the stage changed in both cases.
    bool ExpandUDiv32(SCInst* inst, bool is16);
    bool ExpandSDiv32(SCInst* inst, bool is16);
    bool ExpandURem32(SCInst* inst, bool is16);
    bool ExpandSRem32(SCInst* inst, bool is16);
    bool ExpandUDivByConstant(SCInst* inst, bool is16, uint32_t divisor);
    bool ExpandSDivByConstant(SCInst* inst, bool is16, int32_t divisor);
    bool ExpandURemByConstant(SCInst* inst, bool is16, uint32_t divisor);
    bool ExpandSRemByConstant(SCInst* inst, bool is16, int32_t divisor);
    bool EmitMagicDivide(SCInst* inst, uint32_t multiplier, bool add, uint32_t l, uint32_t pre, uint32_t post);
    // The estimate of 2^32 / source `slot` (2^16 for the 16-bit form,
    // unrefined), placed before the instruction; the unsigned reciprocal
    // (674) replaced by it.
    SCInst* EmitUnsignedReciprocal(SCInst* inst, bool is16, uint32_t slot);
    bool ExpandUnsignedReciprocal(SCInst* inst);

    // The 24-bit multiplies and multiply-adds (839, 846, 761, 773) with
    // their result clamped to 32 bits, for generations that cannot clamp
    // them: the exact 64-bit product and a select of the limit. With
    // `fullForm` (the late stage) only where the target has the 64-bit
    // multiply-add, without it only where it has not; answers whether it
    // replaced the instruction.
    bool ExpandClampedMul24(SCInst* inst, bool fullForm);
    // Source `slot`'s low 24 bits extended to 32 and to 64 bits, and source 2
    // extended to 64 bits, both placed before the instruction.
    SCInst* Low24Of(SCInst* inst, uint32_t slot, bool isSigned);
    SCInst* Extend24To64(SCInst* inst, uint32_t slot, bool isSigned);
    SCInst* ExtendAddendTo64(SCInst* inst, bool isSigned);
    // The clamped expansion of a 24-bit multiply whose clamp the target
    // cannot encode; false (nothing done) for any other.
    bool ExpandUnclampableMul24(SCInst* inst, bool fullForm);

    // A new instruction linked before `before`.
    SCInst* VectorBefore(SCInst* before, uint32_t opcode);
    SCInst* CompareBefore(SCInst* before, uint32_t opcode, uint32_t condition);
    // The instruction that writes the expanded one's destination, not yet placed.
    SCInst* Last(SCInst* expanded, uint32_t opcode);
    // Places `last`, moves the debug entries to it and unlinks the expanded one.
    bool Complete(SCInst* expanded, SCInst* last);

    uint8_t changed = 0;

protected:
    // Called by Run for each instruction its snapshot records, in block
    // order, before any visit: a stage that needs a fact of the whole graph
    // gathers it here instead of walking the graph a second time.
    virtual void Recorded(const SCInst& inst);
    // Copies a source slot with its negate, absolute-value and extension bits.
    void CopySrcWithModifiers(SCInst* to, uint32_t slot, const SCInst* from, uint32_t fromSlot);
    // Source slot `slot` reads dword `dword` of source `fromSlot` of another
    // instruction (sub-location + 4 for the high dword), 4 bytes, no extension.
    void SetSrcDword(SCInst* to, uint32_t slot, const SCInst* from, uint32_t fromSlot, uint32_t dword);
    // Places `last` before the expanded instruction when it is not placed yet,
    // hands it the debug position and unlinks the expanded one.
    void FinishReplacement(SCInst* expanded, SCInst* last);
    // One half (0 low, 1 high) of a packed instruction, unplaced: a new
    // temporary, or the packed one's destination.
    SCInst* NewHalfOf(SCInst* packed, uint32_t halfOpcode, uint32_t half, bool intoDestination);
    // The one-source float operation of source `slot` (4 bytes, with its
    // modifiers), and the compare of that source with an immediate, both
    // placed before the instruction.
    SCInst* FloatOpOfSource(SCInst* inst, uint32_t opcode, uint32_t slot);
    SCInst* CompareSourceWith(SCInst* inst, uint32_t opcode, uint32_t condition, uint32_t slot, uint32_t value);
    bool ExpandZeroSelect(SCInst* inst, uint32_t opcode, uint32_t atZero);
    // Source slot `slot` reads dword `dword` of another instruction's result.
    void SetSrcTempDword(SCInst* to, uint32_t slot, SCInst* from, uint32_t dword);
    // A select placed before `before`: dword `dword0` of `value0` where the
    // mask is clear, else dword `dword1` of `value1` (the immediate without one).
    SCInst* SelectOfDwords(SCInst* before, SCInst* value0, uint32_t dword0, SCInst* value1, uint32_t dword1,
                           uint32_t immediate1, SCInst* mask);
    // The sign bit (`sign`) of dword `dword` of source 0 with its modifiers
    // applied, placed before the instruction; null with the constant sign in
    // `immediate` where the absolute-value bit fixes it.
    SCInst* SignOfSource(SCInst* inst, uint32_t sign, uint32_t dword, uint32_t& immediate);
    // Source `slot` of a half operation widened for `opcode32`, placed before
    // it; null where the single form reads the source as it is.
    SCInst* WidenHalfSource(SCInst* inst, uint32_t slot, uint32_t opcode32);
    // The single-precision form of a half operation on its first `sources`
    // sources widened, with its modifiers, placed before it.
    SCInst* SingleFormOfHalf(SCInst* inst, uint32_t opcode32, uint32_t sources);
    bool ExpandUDiv64Shortcut(SCInst* inst, uint64_t divisor, const SCUnsignedShortcut64& form);
    // The instruction that writes the expanded one's destination from the
    // sources takes its place.
    bool FinishWith(SCInst* inst, uint32_t opcode, std::initializer_list<SCVectorSource> sources);
    // The combine of a 64-bit result's dwords into the expanded
    // instruction's destination, placed before it (which stays linked: a
    // signed division's magnitudes are expanded after it, splitting its block).
    SCInst* CombineDwordsBefore(SCInst* inst, SCInst* lo, SCInst* hi);
    // A vector step with a new temporary (a subtract also a new borrow
    // mask), or a compare, placed before `before`; sources as listed.
    SCInst* VectorOf(SCInst* before, uint32_t opcode, std::initializer_list<SCVectorSource> sources);
    SCInst* CompareOf(SCInst* before, uint32_t opcode, uint32_t condition,
                      std::initializer_list<SCVectorSource> sources);
    void SetSources(SCInst* to, const SCInst* expanded, std::initializer_list<SCVectorSource> sources);
    // A signed 64-bit result from the magnitude's quotient or remainder:
    // negated where `negative` is set (its low dword 0 for a zero divisor),
    // read into scalars for a scalar instruction; placed before it.
    SCInst* ApplySign64(SCInst* inst, SCInst* magnitude, SCInst* negative, SCInst*& hi);

private:
    SCInst* NewWithTemp(uint32_t opcode, uint32_t kind, int size);
};

// Destination N of an instruction set to a register of a template: kind,
// byte size (-1: the target's size for the kind), number (-1: the next
// number of the kind).
struct SCOperandTemplate {
    uint32_t kind;
    int32_t size;
    int32_t number;
};
void SetDstOperandOfKind(const SCOperandTemplate& tmpl, MachineSession& compiler, SCInst* inst, uint32_t n);

// The instruction's first destination (growing an empty destination list to one entry).
SCOperand* GetFirstDst(SCInst* inst);
// Source slot N of the target reads the first destination of the source instruction.
void SetSrcFromInst(SCInst* target, uint32_t n, SCInst* source);
// Source n of `target` := dword `dword` of `source`'s first result; a lane
// mask is read whole, as a dword of it holds only 32 lanes.
void SetSrcDwordOf(SCInst* target, uint32_t n, SCInst* source, uint32_t dword, MachineSession& compiler);

} // namespace sc
