#pragma once

#include "support/DListNode.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <cstring>

namespace sc {

class BitVector;
class Block;
class CFG;
class FrontEndSession;
class ILCombineContext;
class IRInst;
class OpcodeInfo;
class VRegInfo;

// One operand of a front-end instruction: operand 0 is the destination,
// operands 1..n the sources.
struct Operand {
    VRegInfo* vreg;
    IRInst* def;
    int32_t regNum;
    int32_t regType;
    // Sources: the swizzle (byte i = component read for channel i); the
    // destination: the write mask ('w' written, 'D' not). Four bytes, so
    // that the record packs into 32 with no padding: an instruction holds
    // four inline and every phase walks them.
    uint32_t component;
    uint32_t modifiers; // bit 0 negate, bit 1 absolute value
};

// One instruction of the front-end program.
class IRInst : public DListNode {
public:
    static constexpr uint32_t kFlagLive = 1u << 0;
    static constexpr uint32_t kFlagOrdered = 1u << 3;
    static constexpr uint32_t kFlagMarked = 1u << 4;
    static constexpr uint32_t kFlagExtraLastSource = 1u << 8;
    // The instruction contributes to what a vertex-pipeline stage hands on;
    // the dead-instruction sweep starts from these.
    static constexpr uint32_t kFlagOutputRelevant = 1u << 13;
    static constexpr uint32_t kFlagsNoRegisterValue = 0x20000002u;
    static constexpr uint32_t kFlag2Destination = 1u << 18;
    // The result is saturated to [0, 1].
    static constexpr uint32_t kFlagClamp = 1u << 19;
    static constexpr uint64_t kIdentitySwizzle = 0x03020100u;
    static constexpr uint64_t kWriteAll = 0x77777777u;
    static constexpr uint64_t kNoChannels = 0x04040404u;
    static constexpr int32_t kInlineOperands = 4;

    // Restarts the compile on the front-end path when the compile is not on
    // it and `force` is false.
    static IRInst* Create(int32_t opcode, FrontEndSession* compiler, bool force);
    static IRInst* CreateUnary(int32_t opcode, VRegInfo* dst, uint64_t dstMask, VRegInfo* src, uint64_t swizzle,
                               FrontEndSession* compiler);
    static IRInst* CreateTwoSource(int32_t opcode, VRegInfo* dst, uint64_t dstMask, VRegInfo* src1, uint64_t swizzle1,
                                   VRegInfo* src2, uint64_t swizzle2, FrontEndSession* compiler);

    static IRInst* CreateThreeSource(int32_t opcode, VRegInfo* dst, uint64_t dstMask, VRegInfo* src1, uint64_t swizzle1,
                                     VRegInfo* src2, uint64_t swizzle2, VRegInfo* src3, uint64_t swizzle3,
                                     FrontEndSession* compiler);
    IRInst(int32_t opcode, FrontEndSession* compiler);

    // Register access by source index n (operand n + 1) and of the
    // destination, as the value-numbering records use it.
    bool IsLinked() const { return (flags_ & kFlagLive) != 0; }
    void SetSrcValue(int32_t n, VRegInfo* reg, FrontEndSession* compiler) { SetOperandVReg(n + 1, reg, compiler); }
    VRegInfo* GetSrcValue(int32_t n) const;
    void SetSrcSwizzle(int32_t n, uint32_t swizzle);
    uint32_t* GetSrcSwizzlePtr(int32_t n) { return &GetOperand(n + 1)->component; }
    void SetDstValue(VRegInfo* reg, FrontEndSession* compiler) { SetOperandVReg(0, reg, compiler); }
    VRegInfo* GetDstValue() const { return body_->operands[0].vreg; }
    void SetDstRegNum(uint32_t mask);
    uint32_t* GetDstRegNumPtr() { return &OwnBody()->operands[0].component; }
    // Appends a source reading `def`'s result (identity swizzle), keeping an
    // extra last source last; answers its operand index (0 for a phi).
    int32_t AppendSrcDef(IRInst* def, FrontEndSession* compiler);
    // The index base of operand i's value or register; 0 without either.
    int32_t OperandIndexBase(int32_t i) const;
    bool DefinesTrackedValue() const;
    // The mode bit of texture, buffer, unordered-access and interpolated
    // loads.
    bool TestModeFlag() const;
    // A projection of an output addressed through an index.
    bool ProjectsIndexedOutput() const;
    // The destination is memory, a shared segment or a stream buffer
    // rather than a register.
    bool DestinationIsMemory() const;

    IRInst* Clone(FrontEndSession* compiler) const;
    OpcodeInfo* SetOpcodeInfo(int32_t opcode, FrontEndSession* compiler);
    const OpcodeInfo* Info() const { return opcodeInfo_; }

    // The value records of value numbering kept with the instruction, made
    // on first use in the pass arena. Outside SSA form it starts with one
    // short record of the instruction (identity channels); a phi keeps the
    // record of its source n at position n.
    ArenaVector<ILCombineContext*>* GetCombineList(FrontEndSession* compiler);
    void SetPhiSourceRecord(int32_t n, ILCombineContext* record);
    // Record n of the list; null when the list has none there.
    ILCombineContext* GetCombineRecord(int32_t n) const;
    // Word i of record n's leading part: 0-3 the channel value words, 4 the
    // four channel flag bytes (channel 0 lowest); 0 for a missing record or
    // a word past the leading part.
    uint32_t CombineRecordWord(int32_t n, int32_t i) const;
    int32_t Opcode() const;

    // Operand access: 0-3 inline, 4 and up in the extra vector.
    Operand* GetOperand(int32_t i);
    const Operand* GetOperand(int32_t i) const;
    void SetOperandVReg(int32_t i, VRegInfo* reg, FrontEndSession* compiler);
    void AttachOperandValue(int32_t i, IRInst* def, FrontEndSession* compiler);
    void SetOperandRegister(int32_t i, int32_t regNum, int32_t regType, FrontEndSession* compiler);
    void SetOperandSwizzle(int32_t i, uint32_t word) { GetOperand(i)->component = word; }
    void CopyOperandRecord(int32_t i, const Operand* from, FrontEndSession* compiler);
    IRInst* GetOperandDef(int32_t i) const;
    void ClearOperand(int32_t i);
    void RemoveOperand(int32_t i);
    void AppendSrcVReg(VRegInfo* reg, FrontEndSession* compiler);
    void ReplaceOperandValue(int32_t i, IRInst* def, bool keepUsers, FrontEndSession* compiler);
    void SetExtraLastSource(IRInst* def, bool keepUsers, FrontEndSession* compiler);
    // The definition of the extra last source (the value a partial write
    // completes); null without one.
    IRInst* ExtraLastSourceDef() const;
    // Drops the extra last source; with `updateUsers` its definition loses
    // this reader and the use.
    void RemoveExtraLastSource(bool updateUsers, FrontEndSession* compiler);
    // Every reader of this instruction reads `value` instead.
    void ReplaceAllUsesWith(IRInst* value, FrontEndSession* compiler);
    // Some instruction after this one and before `last` reads it, or `last`
    // does through another operand than its last.
    bool IsReadBetween(const IRInst* last) const;
    bool SrcHasNegate(int32_t i) const;
    bool SrcHasAbs(int32_t i) const;
    void TrimOperands();
    bool HasExtraOperands() const;

    // Operand and opcode queries of the hardware objects and the translator.
    int32_t ResourceNumber() const;
    // Stores `value` (a resource slot id) in the count field ResourceNumber
    // reads; an opcode without one keeps nothing.
    void SetCountField(uint32_t value);
    // The value SetCountField stored, whatever the loaded flags say; -1 for
    // an opcode without the field.
    int32_t CountField() const;
    // Adds the sources whose definition defines a register value (unless
    // the block defined them already) to `use`, then the instruction itself
    // to `def` when it defines one: liveness over instruction numbers.
    void AddUseDefByNumber(BitVector* use, BitVector* def) const;
    // An export allocation's count: the exports that read it, less one.
    uint32_t AllocationCount() const { return body_->kindData[0]; }
    void SetAllocationCount(uint32_t count) { OwnBody()->kindData[0] = count; }
    // Sets or clears the half-precision mode bit that TestModeFlag reads.
    void SetHalfResult(bool on);
    bool UsesInlineResourceDecl() const;
    int32_t OpcodeOperandCount() const;
    bool TakesSamplerOperand() const;
    bool IsExtendedSampleOpcode() const;
    bool IsOpcodeGroupA() const;
    void SetSrcNegate(int32_t i, bool on);
    VRegInfo* GetOperandRegister(int32_t i) const;
    void SetOperandRegisterNumber(int32_t i, int32_t number) { GetOperand(i)->regNum = number; }
    void SetOperandTypeNumber(int32_t i, int32_t number, int32_t type);
    uint8_t SwizzleComponent(int32_t i, int32_t k) const;

    // This instruction writes a component that `other` leaves alone (for a
    // projection of an indexed output that this instruction writes whole:
    // a component that `other` writes too).
    bool WriteMaskOverlap(const IRInst* other) const;
    // A phi whose sources all read one definition.
    bool AllSourcesSameValue() const;

    bool DefinesRegisterValue() const;
    // Turns the instruction into a float move, keeping the operands after
    // the old opcode's sources behind the new one's.
    void ChangeToOpcode40(FrontEndSession* compiler);
    void DropOperandUse(int32_t i, CFG* cfg);
    void ReleaseSourceUses();
    // Removes the instruction when nothing uses its result and it is not
    // marked; answers whether it did.
    bool RemoveIfDead(FrontEndSession* compiler, bool keepSourceCounts);
    void RemoveFromUserLists();
    // Takes the instruction out of its block.
    void Remove();

    // Literal sources (operand index `n`, 1 for the first source). The
    // literal is shared through the graph's literal entries; the operand's
    // swizzle selects its components and its modifiers are dropped.
    void SetSrcLiteral(CFG* cfg, int32_t n, const uint64_t words[4]);
    void SetSrcLiteralFloat4(CFG* cfg, int32_t n, const float values[4]);
    void SetSrcLiteralInt4(CFG* cfg, int32_t n, const uint32_t values[4]);
    // Makes operand `i` of `inst` the integer literal `values` and answers
    // the literal's defining instruction.
    static IRInst* MakeSrcLiteralInt4(int32_t i, const uint32_t values[4], IRInst* inst, FrontEndSession* compiler);
    // Operand `n` reads a literal whose components in the channels
    // `writeMask` writes all hold one value (a negative zero counts as
    // zero); that value goes to `value`.
    bool ReadsConstant(int32_t n, uint64_t writeMask, uint32_t* value) const;
    // Operand `n` reads a literal of `kind` (0: any); `values` gets, for
    // each channel the destination writes, the selected component's value
    // with the operand's absolute value and negate applied to values of
    // `size` 2 or 4 bytes.
    bool LiteralComponents(int32_t n, uint32_t kind, uint32_t values[4], int32_t size) const;

    // For a commutative opcode (other than 125 and 126), puts a literal 1,
    // -1, 2 or -2, or a register of a type without register-type flag bit 7,
    // second; a NaN literal stays where it is. Answers whether it swapped.
    bool CanonicalizeCommutativeSources(FrontEndSession* compiler);
    // A sample that names its level of detail (explicit level, level zero
    // forms): its derivatives are not taken from the quad.
    bool IsExplicitLodSample() const;
    // Two-source opcodes whose sources may be exchanged.
    static bool IsCommutativeOpcode(int32_t opcode);
    // The instruction that defines `component` of `def`'s result, following
    // moves without modifiers and partial writes (the extra last source);
    // `select` gets the component of the answer. Null when none does.
    static IRInst* ComponentDefinition(IRInst* def, int32_t component, int32_t* select);
    // The compare kind of a condition: an `IrCmp1D`/`IrCmp1S` its relation
    // word; float sets 0-3; float kills 8-11, other kills 12-15; 18 for any
    // other opcode.
    int32_t ConditionKind() const;
    // Turns the instruction into a float move of operand `n` with that
    // operand's modifiers; unless `keepUses` the other sources' values lose
    // this use.
    void ReduceToSourceMove(int32_t n, bool keepUses, FrontEndSession* compiler);
    // Leaves the use lists of its sources and the definition list of its
    // destination and its block. Its memory stays in the arena.
    void Destroy();

    // Source `i` reads `reg` through `swizzle` from now on, without
    // modifiers; the register it read loses this use.
    void ReadInstead(int32_t i, VRegInfo* reg, uint64_t swizzle, FrontEndSession* compiler);

    // An export that writes fewer than four components gets the rest from
    // a move of (0, 0, 0, 1.0) at the start of its block and writes all four.
    void CompletePositionExport(FrontEndSession* compiler);

    int32_t OperandCount() const { return operandCount_; }
    void SetOperandCount(int32_t count) { operandCount_ = count; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t bits) { flags_ |= bits; }
    void ClearFlags(uint32_t bits) { flags_ &= ~bits; }
    uint32_t Flags2() const { return flags2_; }
    void SetFlags2(uint32_t bits) { flags2_ |= bits; }
    void ClearFlags2(uint32_t bits) { flags2_ &= ~bits; }
    bool HasDestination() const { return (flags2_ & kFlag2Destination) != 0; }
    // A front-end texture instruction's sampling controls: the gathered
    // component (bits 0-1), the coordinate mode code (bits 2-3: 0
    // normalized, 1 unnormalized, 2 neither), the level-of-detail clamp
    // (bit 6).
    uint32_t SamplingControl() const { return body_->kindData[6]; }
    void SetSamplingControl(uint32_t word) { OwnBody()->kindData[6] = word; }
    // The descriptor field a resource query reads: its dword (the high
    // nibble of byte 0), first bit (byte 1) and bit count (byte 2).
    void SetDescriptorField(uint32_t dword, uint32_t firstBit, uint32_t bits) {
        OwnBody()->kindData[7] = ((dword & 0xFu) << 4) | ((firstBit & 0xFFu) << 8) | ((bits & 0xFFu) << 16);
    }
    uint32_t DescriptorField() const { return body_->kindData[7]; }
    // The attribute a vertex fetch reads of its vertex.
    void SetFetchAttribute(uint32_t attribute) { OwnBody()->kindData[2] = attribute; }
    uint32_t FetchAttribute() const { return body_->kindData[2]; }
    // A buffer load's fill codes, one byte per component: what its format
    // puts into a component it does not hold (5: 0.0, 102: 1.0).
    uint32_t FillCode(int32_t c) const { return (body_->kindData[1] >> (8 * c)) & 0xFFu; }
    void SetFillCodes(uint32_t codes) { OwnBody()->kindData[1] = codes; }
    // A move of literals into a buffer load's value that writes just what
    // the load's format fills in becomes a plain copy of the load; true
    // when it did.
    bool FoldDefaultFillMove(CFG* cfg);
    uint32_t& KindData(int32_t word) { return OwnBody()->kindData[word]; }
    uint32_t KindData(int32_t word) const { return body_->kindData[word]; }

    // Words of an input declaration (an interpolated load of the entry
    // block): packed word k per component k is (kind << 24) | (semantic
    // << 16) | index, a non-zero kind meaning the component is declared.
    static constexpr uint32_t kFlagNumberFinal = 1u << 6;
    static uint32_t PackedKind(uint32_t word) { return word >> 24; }
    static uint32_t PackedSemantic(uint32_t word) { return (word >> 16) & 0xFFu; }
    static uint32_t PackedIndex(uint32_t word) { return word & 0xFFFFu; }
    uint32_t InputRegisterType() const { return body_->kindData[4]; }
    uint32_t LocationWord() const { return body_->kindData[5]; }
    void SetLocationWord(uint32_t location) { OwnBody()->kindData[5] = location; }
    // The two interpolation flag bytes: in A, 0x14 together marks a paired
    // input and 0x10 alone one whose pairing is done.
    uint8_t InterpFlagsA() const { return static_cast<uint8_t>(body_->kindData[8]); }
    uint8_t InterpFlagsB() const { return static_cast<uint8_t>(body_->kindData[8] >> 8); }
    void SetInterpFlagsA(uint8_t bits) {
        uint32_t& word = OwnBody()->kindData[8];
        word = (word & ~0xFFu) | bits;
    }
    void SetInterpFlagsB(uint8_t bits) {
        uint32_t& word = OwnBody()->kindData[8];
        word = (word & ~0xFF00u) | (uint32_t{bits} << 8);
    }
    // A phi split into one-component parts: the part before it in the
    // chain from the w part down to the x part (kind words 12 and 13).
    IRInst* PartLink() const {
        IRInst* link = nullptr;
        std::memcpy(&link, &body_->kindData[12], sizeof link);
        return link;
    }
    void SetPartLink(IRInst* link) { std::memcpy(&OwnBody()->kindData[12], &link, sizeof link); }
    // The output stream of an emit or of a geometry ring export.
    uint32_t StreamWord() const { return body_->kindData[6]; }
    void SetStreamWord(uint32_t stream) { OwnBody()->kindData[6] = stream; }
    uint32_t PartnerIndex() const { return body_->kindData[9]; }
    void SetPartnerIndex(uint32_t index) { OwnBody()->kindData[9] = index; }
    uint32_t PartnerLocation() const { return body_->kindData[10]; }
    void SetPartnerLocation(uint32_t location) { OwnBody()->kindData[10] = location; }
    // An interpolated load of an input range: types IN to INFOG, or a PIVO
    // input one of whose components carries a semantic the hardware does
    // not supply itself.
    bool InterpReadsInputRange() const;
    int32_t Number() const { return number_; }
    int32_t UseCount() const { return useCount_; }
    void AddUse(int32_t useCountBase);
    void DropUse() { --useCount_; }
    int32_t Visit() const { return visit_; }
    void SetVisit(int32_t mark) { visit_ = mark; }
    Block* GetBlock() const { return block_; }
    void SetBlock(Block* block) { block_ = block; }
    ArenaVector<IRInst*>* Users() const { return users_; }
    int32_t IndexBase() const { return body_->indexBase; }
    void SetIndexBase(int32_t base) { OwnBody()->indexBase = base; }
    int32_t ILPosition() const { return body_->ilPosition; }
    void SetILPosition(int32_t position) { OwnBody()->ilPosition = position; }
    // The destination's write mask before the write-mask narrowing first
    // narrowed it; 0 while it writes what it was made with. The translator
    // orders its components as the direct path's program leaves them.
    uint32_t MaskBeforeNarrowing() const { return body_->maskBeforeNarrowing; }
    void SetMaskBeforeNarrowing(uint32_t mask) { OwnBody()->maskBeforeNarrowing = mask; }

private:
    // The inline operands, the kind words and the fields few walks read,
    // carved in the arena right after the instruction, so that a walk finds
    // its operands on the lines that follow. A block's entry and exit
    // markers (two a block, where most blocks hold a few instructions) read
    // one shared record of the defaults and take a record of their own on a
    // first write.
    static constexpr int32_t kKindWords = 14;
    struct Body {
        Operand operands[kInlineOperands];
        uint32_t kindData[kKindWords];
        int32_t indexBase = 0;
        int32_t ilPosition = -1;
        uint32_t maskBeforeNarrowing = 0;
        ArenaVector<Operand*>* extraOperands = nullptr;
        ArenaVector<ILCombineContext*>* combineList = nullptr;
    };
    static const Body kMarkerBody;
    Body* OwnBody() {
        if (body_ == &kMarkerBody) TakeBody();
        return body_;
    }
    void TakeBody();
    Operand* EnsureOperand(int32_t i, FrontEndSession* compiler);
    CFG* OwningCfg() const;
    FrontEndSession* OwningCompiler(FrontEndSession* given) const;

    // The words first, then the pointers, so that nothing pads: a large
    // stage holds hundreds of thousands of instructions, and every phase
    // walks them all. No arena owner word goes in front: nothing asks an
    // instruction for its arena.
    uint32_t flags_ = 0;
    uint32_t flags2_ = 0;
    int32_t operandCount_ = 0;
    int32_t number_ = 0;
    int32_t visit_ = 0;
    int32_t useCount_ = 0;
    ArenaVector<IRInst*>* users_ = nullptr;
    OpcodeInfo* opcodeInfo_ = nullptr;
    Block* block_ = nullptr;
    FrontEndSession* compiler_;
    Body* body_ = nullptr;
};

} // namespace sc
