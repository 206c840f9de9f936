#pragma once
// Operands every generation can encode, before register allocation:
//
//   before:  t2 = v_mul_f32 t1, #0x41000000     (a literal in the second slot)
//   after:   t3 = v_mov_b32 #0x41000000
//            t2 = v_mul_f32 t1, t3
//
// Literals stay only where a one-word form can carry them (the first source
// of a short-form instruction); a vector instruction reads at most one
// scalar value (register or literal); exports read vector registers; an
// integer add the generation has only with a carry-out gets one; a lane
// mask merged at a join is merged as a vector value.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sc {

class MachineSession;
class SCBlock;
class SCCFG;
class SCInst;
class SCOperand;

class SCLegalizer {
public:
    explicit SCLegalizer(MachineSession& compiler) : compiler_(compiler) {}

    void Run();

    // The first instruction whose operands its generation cannot encode, or
    // null: checked after the legaliser, so that an instruction no rule
    // repaired ends the compile instead of encoding a wrong read.
    static SCInst* FindIllegal(MachineSession& compiler);

    // An integer add or subtract whose plain form the generation lacks but
    // whose carry-out form it has: the legaliser rebuilds it in that form.
    static bool NeedsCarryForm(MachineSession& compiler, const SCInst& inst);

    // Whether the instruction's carry-out, carry-in, select mask or compare
    // result lies outside VCC, where only the three-operand encoding
    // reaches it (SCLegalizeLongForm.cpp).
    static bool CarryNeedsLongForm(MachineSession& compiler, const SCInst& inst);

private:
    // The rules for one instruction; answers the instruction the walk goes
    // on from.
    SCInst* Visit(SCBlock* block, SCInst* inst);
    void LegaliseVectorAlu(SCBlock* block, SCInst* inst);
    void TakeVectorSecondSource(SCInst& inst);
    // Packed 16-bit instructions: each pair of half slots reads one dword
    // (SCLegalizePacked.cpp).
    void LegalisePacked(SCBlock* block, SCInst* inst);
    // Multiply-adds with a constant: their other sources in vector
    // registers without modifiers (SCLegalizeMadConstant.cpp).
    void LegaliseMadConstant(SCBlock* block, SCInst* inst);
    void CopyWithModifiers(SCBlock* block, SCInst* inst, uint32_t slot);
    // Multiply-adds: the constant forms for a literal, a fused or split
    // form where the single one would flush denormals
    // (SCLegalizeMultiplyAdd.cpp); answers the instruction the walk goes on
    // from.
    SCInst* LegaliseMultiplyAdd(SCBlock* block, SCInst* inst);
    // The compact multiply-add with a trailing constant in place of one
    // whose only literal is its addend or a factor
    // (SCLegalizeMadToConstantForm.cpp); null when it stays.
    SCInst* TakeConstantForm(SCBlock* block, SCInst* inst);
    // The float maximum of the value with itself for a clamp, the multiply
    // by the factor for a scale, in the move's place.
    SCInst* LegaliseClampedOrScaledMove(SCBlock* block, SCInst* inst);
    // Zero-extended narrow sources read whole under a selector giving zeros
    // past them; the move that replaced a permute picking one source's
    // dword in order, or null when the permute stays.
    SCInst* SimplifyPermute(SCBlock* block, SCInst* inst);
    // The pack of two halves in place of a permute whose selector takes one
    // aligned half of a source per result half (SCLegalizePermutePack.cpp);
    // null when it stays.
    SCInst* PackPermute(SCBlock* block, SCInst* inst, uint32_t selector);
    void LegaliseDataParallel(SCBlock* block, SCInst* inst);
    void LegaliseLaneAccess(SCBlock* block, SCInst* inst);
    // The slot's per-lane value read at the first running lane into a new
    // scalar temporary in front of the instruction, which then reads it.
    void ReadFirstLaneInto(SCBlock* block, SCInst* inst, uint32_t slot);
    // A multiply of source first and the other factor, then an add of
    // source 2, in place of the instruction.
    SCInst* SplitMultiplyAdd(SCBlock* block, SCInst* inst, uint32_t first);
    // The made instruction in front of the replaced one, with its source
    // location and debug-map entries; the replaced one unlinked and the
    // made one visited.
    SCInst* ReplaceByMade(SCBlock* block, SCInst* inst, SCInst* made);
    void TakeOver(SCInst* from, SCInst* to);
    // A float add or subtract with one negated source becomes the other
    // operation without it (SCLegalizeNegatedSources.cpp); true when it did.
    bool FoldNegationIntoOpcode(SCInst& inst);
    // The rules for an instruction a rule made in front of another.
    void VisitMade(SCBlock* block, SCInst* made);
    friend class PackedPairs;
    // 64-bit literals of a block's vector ALU instructions, made once per
    // value and read by every later user in the block
    // (SCLegalizeLiteralPool.cpp); asked of each instruction before its
    // rules.
    void PoolLiterals(SCBlock* block, SCInst* inst);
    void RemoveUnreadCombines(SCCFG& cfg);
    SCInst* FindOrCreateLiteral(SCBlock* block, uint64_t value, SCInst* user);
    // The value's two dwords moved and combined in front of the user: by
    // scalar moves for a scalar user, vector moves otherwise.
    SCInst* MakeLiteral64(SCBlock* block, SCInst* user, uint64_t value, bool scalar);
    // What a vector instruction reads over the constant bus (scalar and
    // special registers, literals) kept to what its encoding carries
    // (SCLegalizeConstantBus.cpp); longForm: the instruction keeps the
    // three-operand encoding, which carries no literal.
    void EnforceConstantBusLimit(SCBlock* block, SCInst* inst, bool longForm, bool shareLiterals);
    // A literal repeated by the next instructions of the block is read by
    // all of them from one vector register; true when it was.
    bool ShareLiteral(SCBlock* block, SCInst* inst, uint32_t slot);
    void LegaliseExport(SCBlock* block, SCInst* inst);
    // Channels a and a + 1 of a 16-bit export format read as one register's
    // halves (SCLegalizeExportPairs.cpp); floatLike: the format takes
    // floats, which a pack of halves may join.
    void PackExportPair(SCBlock* block, SCInst* inst, uint32_t a, bool floatLike);
    SCInst* NewVectorTemp(uint32_t opcode);
    void ReadChannelDword(SCInst* made, uint32_t slot, const SCInst* inst, uint32_t channel);
    // A single-use 4-byte copy of the slot's value by the move, in a new
    // temporary of the kind, which the slot then reads.
    void CopyInto(SCBlock* block, SCInst* inst, uint32_t slot, uint32_t opcode, uint32_t kind);
    void CopyToVector(SCBlock* block, SCInst* inst, uint32_t slot);
    // A lane-mask phi becomes a phi of vector values and a compare behind
    // the phis (SCLegalizeLaneMaskPhis.cpp).
    void LegaliseLaneMaskPhi(SCBlock* block, SCInst* phi);
    SCInst* LaneMaskToVector(SCOperand* mask, SCBlock* from);
    // Scalar phis whose readers all take vector values become phis of
    // vector values (SCLegalizeScalarPhis.cpp), before the walk.
    void LegaliseScalarPhis(SCCFG& cfg);
    SCInst* ConstantMaskToVector(uint64_t value, SCBlock* block);
    // Memory instructions (SCLegalizeMemory.cpp): per-lane addresses and
    // data in vector registers, immediate offsets in scalar ones.
    void LegaliseMemory(SCBlock* block, SCInst* inst);
    void CopyToScalarRegister(SCBlock* block, SCInst* inst, uint32_t slot);
    static void MemorySlots(MachineSession& c, const SCInst& inst, uint32_t& vector, uint32_t& scalarImmediate);
    void LegaliseScalarMemory(SCBlock* block, SCInst* inst);
    // Narrow data a store writes as a dword: zero-extended first.
    void WidenNarrowData(SCBlock* block, SCInst* inst);
    // Repairs (SCLegalizeRepairs.cpp). A scalar store's offset beyond its
    // encoding is read from M0 (a temporary bound to it).
    void CopyToM0Temporary(SCBlock* block, SCInst* inst, uint32_t slot);
    // Two scalar moves of the halves of an 8-byte immediate and their
    // combine, which the slot then reads.
    void SplitScalarLiteral64(SCBlock* block, SCInst* inst, uint32_t slot);
    // The slot's 8- or 16-bit field widened to a dword by a shift or a
    // bit-field extract (mode 1 zero, 2 sign), shared with an earlier one
    // of the same field in the block.
    void ExtendSource(SCBlock* block, SCInst* inst, uint32_t slot, int mode);
    SCInst* GetExtract(SCBlock* block, uint32_t opcode, SCOperand* value, bool& isNew, uint16_t subLocation, bool shift,
                       uint32_t first, uint32_t second);
    // One literal and one special register per scalar instruction
    // (SCLegalizeScalarAlu.cpp).
    void EnforceScalarAluLimits(SCBlock* block, SCInst* inst);
    // Scalar sources read behind a branch of their region are made again at
    // the reader (SCLegalizeScalarSources.cpp), after each visit.
    void LocalizeScalarSources(SCInst* inst);
    void RemakeScalarSource(SCInst* inst, uint32_t slot, SCInst* def);
    // Links a made instruction in front of its reader, or for a phi at the
    // end of the predecessor the slot reads from.
    void InsertAtUse(SCBlock* block, uint32_t slot, SCInst* user, SCInst* made);
    // Internal pseudos (SCLegalizeInternal.cpp); false when no rule concerns
    // the instruction.
    bool LegaliseInternal(SCBlock* block, SCInst* inst);

public:
    // Each slot whose bit is set in a mask widened as ExtendSource does
    // (slot i by bit i), zero extension where both masks name it.
    void ExtendSourcesByMask(SCBlock* block, SCInst* inst, uint32_t signMask, uint32_t zeroMask);
    // A lane-mask condition in slot 2 held where a mask cannot be read (a
    // vector value, an immediate) is copied into a lane-mask temporary in
    // front of the instruction, which then reads it there.
    void MaterializeMaskSource(SCBlock* block, SCInst* inst);
    // The extraction caches: an extraction of the operand's dword at the
    // sub-location by the shift or bit field given, one of the last two of
    // its form when one matches (isNew false), else a new one the caller
    // links in front of its reader (isNew true).
    SCInst* GetShiftExtract(SCBlock* block, uint32_t opcode, SCOperand* value, bool& isNew, uint16_t subLocation,
                            uint32_t shiftBits);
    SCInst* GetBitFieldExtract(SCBlock* block, uint32_t opcode, SCOperand* value, bool& isNew, uint16_t subLocation,
                               uint32_t offsetBits, uint32_t widthBits);

    // Narrow (8- or 16-bit) reads of a vector instruction
    // (SCLegalizeNarrowSources.cpp): whether the generation's sub-dword form
    // encodes them, and their widening where it does not.
    static bool SubDwordFormCarries(MachineSession& c, const SCInst& inst, bool sourcesInVectors);
    static bool HasNarrowRead(MachineSession& c, const SCInst& inst);
    void ExtendNarrowSources(SCBlock* block, SCInst* inst);
    SCInst* LegaliseNarrowReads(SCBlock* block, SCInst* inst);

    // Why a memory instruction's operands cannot be encoded, or null.
    static const char* IllegalMemoryOperand(MachineSession& c, const SCInst& inst);
    static const char* IllegalInternalOperand(MachineSession& c, const SCInst& inst);
    static const char* IllegalScalarOperand(MachineSession& c, const SCInst& inst);
    static const char* IllegalPackedOperand(MachineSession& c, const SCInst& inst);
    static bool IsPacked(const SCInst& inst);
    static bool IsMadConstant(const SCInst& inst);
    static bool IsMultiplyAdd(const SCInst& inst);
    // A vector move with a clamp or an output scale, which its encoding
    // does not apply (SCLegalizeMoves.cpp); Is...: one the rule rewrites.
    static bool ClampsOrScalesMove(const SCInst& inst);
    static bool IsClampedOrScaledMove(MachineSession& c, const SCInst& inst);
    // A byte permute whose selector is an immediate (SCLegalizePermute.cpp).
    static bool IsConstantPermute(const SCInst& inst);
    // Data-parallel instructions' sources (SCLegalizeDataParallel.cpp).
    static const char* IllegalDataParallelOperand(const SCInst& inst);
    // Reads and writes of one lane (SCLegalizeLaneAccess.cpp).
    static bool IsLaneAccess(const SCInst& inst);
    static const char* IllegalLaneAccessOperand(const SCInst& inst);
    static const char* IllegalMadConstantOperand(MachineSession& c, const SCInst& inst);
    static bool IsScalarAluClass(const SCInst& inst);
    // An immediate of a vector instruction that no inline-constant code
    // encodes.
    static bool IsVectorLiteral(MachineSession& c, const SCInst& inst, uint32_t slot);
    // Whether the instruction can take a one-word form, which alone carries
    // a literal (in its first source).
    static bool HasShortForm(MachineSession& c, const SCInst& inst);
    // The same, whatever its second source reads.
    static bool ShortFormCapable(MachineSession& c, const SCInst& inst);
    // The opcode reading the same two operands in the opposite order, for
    // the operations that are not commutative and have one.
    static bool ReversedTwin(uint32_t opcode, uint32_t& twin);
    // Exchanges sources 0 and 1 with their sizes, offsets, negate, absolute
    // and extension bits.
    static void SwapSources01(SCInst* inst);

private:
    // Replaces the instruction by its carry-out form (and the saturating
    // select); answers the first new instruction.
    SCInst* RebuildWithCarry(SCBlock* block, SCInst* inst);

    // A data-share address computed as a register plus a constant
    // (SCLegalizeDataShareAddress.cpp).
    struct AddressComputation {
        SCOperand* source = nullptr;
        uint16_t subLocation = 0;
        uint32_t immediate = 0;
        uint32_t lastUseStamp = 0; // the visit of its last data-share use; 0 none
        bool keepInPlace = false; // feeds another such computation
    };
    static bool DescribeAddress(SCInst* def, AddressComputation& out);
    void RematerialiseAddress(SCBlock* block, SCInst* inst);

    MachineSession& compiler_;
    uint32_t visitedCount_ = 0;
    // The block's pool of made 64-bit literals, the most recently read first.
    struct PooledLiteral {
        SCInst* def;
        uint64_t value;
        uint32_t users;
        bool scalar;
    };
    std::vector<PooledLiteral> literalPool_;
    // The combines the walk met or its rules made.
    std::vector<SCInst*> combines_;
    // Per block: the computations found, and the instructions computing them.
    std::vector<AddressComputation> addressComputations_;
    std::unordered_map<SCInst*, size_t> addressData_;
    // The last two extractions of each form (shift, bit-field), most recent
    // first.
    SCInst* extractCache_[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
};

} // namespace sc
