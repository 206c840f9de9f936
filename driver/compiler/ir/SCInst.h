#pragma once
#include "support/ArenaVector.h"
#include "support/IRListNode.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"

#include <cstddef>
#include <cstdint>

namespace sc {

class Arena;
class MachineSession;
class SCBlock;
class SCInstVisitor;
class SCInstVectorAlu;
class SCInstInternalCF;
class ObjectDescriptor;
struct SCPatternIgnore;

// One source slot: operand, bytes read and byte offset inside the operand.
// Packed to 12 bytes: an 8-byte alignment would leave 4 bytes of padding in
// each slot, and three slots live inside every instruction. The operand of
// every other slot then sits at an address of 4 mod 8, which loads cost the
// same on the hosts the compiler runs on.
struct [[gnu::packed, gnu::aligned(4)]] SCSrcSlot {
    SCOperand* operand;
    uint16_t size;
    uint16_t subLoc;
};
static_assert(sizeof(SCSrcSlot) == sizeof(SCOperand*) + 4);

// Source slots with room for three inside the instruction; more grow into
// the instruction's arena, which the instruction names on each growth (it
// finds it from its own address), so the list keeps no pointer of its own.
// The grown array's pointer shares the room of the inline slots it replaces
// (a list never moves back in): the record is 8 bytes smaller, and a walk
// tells the two apart by the capacity it reads in the same line as the count.
class SCSrcVector {
public:
    static constexpr uint32_t kInlineSlots = 3;

    SCSrcVector() = default;
    SCSrcVector(const SCSrcVector&) = delete;
    SCSrcVector& operator=(const SCSrcVector&) = delete;

    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    SCSrcSlot& operator[](uint64_t i) { return Data()[i]; }
    const SCSrcSlot& operator[](uint64_t i) const { return const_cast<SCSrcVector*>(this)->Data()[i]; }
    // Grows to at least n slots, new ones from `arena`; new slots are empty.
    // A slot more within the room is the usual growth (operands are set in
    // order) and costs no call.
    void Resize(uint64_t n, Arena& arena) {
        if (n <= count_) return;
        if (n == uint64_t{count_} + 1 && n <= capacity_) {
            Data()[count_] = SCSrcSlot{nullptr, 0, 0};
            ++count_;
            return;
        }
        Grow(n, arena);
    }
    void Erase(uint64_t i);

private:
    void Grow(uint64_t n, Arena& arena);
    bool Grown() const { return capacity_ > kInlineSlots; }
    SCSrcSlot* Data() { return Grown() ? room_.grown : room_.inline_; }

    // Packed to the slots' own alignment, so the list is 44 bytes and the
    // field after it follows at once; the pointer then sits at 4 mod 8,
    // which loads cost the same as an aligned one on the compiler's hosts.
    union [[gnu::packed, gnu::aligned(4)]] Room {
        SCSrcSlot inline_[kInlineSlots];
        SCSrcSlot* grown;
    };
    // The count first: walks read it, and seldom the capacity.
    // Counts fit 32 bits: a slot array the arena could hold is smaller.
    uint32_t count_ = 0;
    uint32_t capacity_ = kInlineSlots;
    Room room_ = {};
};
static_assert(sizeof(SCSrcVector) == 8 + SCSrcVector::kInlineSlots * sizeof(SCSrcSlot) && alignof(SCSrcVector) == 4);

// The machine instruction: an SC opcode (row of the opcode property table),
// an id, destinations, source slots and the links into its block.
class SCInst : public IRListNode {
public:
    enum FlagBits : uint32_t {
        FlagRemoved = 0x1,
        FlagRequired = 0x2,
        FlagMarked = 0x8,
        FlagSetupInserted = 0x10,
        // A copy the legaliser made for one reader.
        FlagSingleUseCopy = 0x400,
        FlagDstArray = 0x2000,
        FlagExecDependent = 0x4000,
        // A source slot was given a lane mask temporary: before allocation
        // an instruction without the mark reads none (while no destination
        // became one in place, see SCCFG::laneMasksGivenInPlace), so a count
        // of their reads passes over its sources, and over the blocks that
        // hold no marked one (SCBlock::LaneMaskRead). Never cleared.
        FlagMayReadLaneMask = 0x100000,
        // SetDst made the destination a lane mask temporary in place while
        // out of a block: the graph learns of it when the instruction goes
        // in.
        FlagGaveLaneMaskInPlace = 0x200000,
        // A label was put in a source slot other than the first: without the
        // mark every label the instruction holds is in slot 0 (a branch's
        // other sources, a condition, need not be read to find its
        // targets). Slots only move down (RemoveSrc) or swap where the swap
        // notes it. Never cleared.
        FlagLabelPastFirstSlot = 0x400000,
        // A destination is EXEC: kept by every setter of a destination (and
        // cleared by a clone until its own are set), so the question reads
        // the flag word and not the destinations, which after a vector
        // compare lie in an array and operands of their own. No pass changes
        // an operand into or out of EXEC in place; the graph check compares
        // the mark with the destinations.
        FlagExecDst = 0x800000,
        // The side of the destinations, for the steps that ask only that of
        // them and would otherwise read each destination's operand, a
        // record apart from the instruction: there is one and every one is
        // a vector register or temporary (FlagVectorDsts), or one is VCC or
        // a lane mask temporary (FlagVccOrMaskDst). Kept by every setter of
        // a destination and by every pass that changes a destination's kind
        // where it lies (ChangeKindInPlace); the graph check compares them
        // with the destinations.
        FlagVectorDsts = 0x1000000,
        FlagVccOrMaskDst = 0x2000000,
        FlagsConstructed = 0x80000000,
    };
    // The marks the destinations give: a clone, or an instruction taking
    // another's flags, gets them from destinations of its own.
    static constexpr uint32_t kDstKindMarks = FlagExecDst | FlagVectorDsts | FlagVccOrMaskDst;
    // What the instruction's own slots and destinations made of it: a
    // replacement that takes over the other flags keeps its own of these.
    static constexpr uint32_t kOwnOperandFlags =
        FlagMayReadLaneMask | FlagGaveLaneMaskInPlace | FlagLabelPastFirstSlot | kDstKindMarks;

    SCInst(uint32_t opcode, int32_t id);
    ~SCInst() override = default;

    // Creation (by the class code of the opcode's row) and cloning.
    static SCInst* Create(MachineSession& compiler, uint32_t opcode);
    static SCInst* CreateInArena(Arena& arena, MachineSession& compiler, uint32_t opcode);
    static SCInst* CreateWithId(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    virtual SCInst* Clone(Arena& arena, MachineSession& compiler) const;
    SCInst* CloneWithNewTemps(Arena& arena, MachineSession& compiler) const;
    SCInst* CloneWithOperands(Arena& arena, MachineSession& compiler) const;

    // Receive-lane predication: the predicate (source 1) and the lane mask
    // (source 3) of a receive-lane instruction become explicit instructions,
    // and a per-lane select picks between the new result and the value the
    // other lanes keep (source 2). Used in this order: BuildPredicateMask
    // (unless no predicate is to be built), CombinePredicateMask (only when
    // the instruction has a mask), ApplyPredicateSelect.
    struct PredicateMaskRef {
        SCOperand* operand = nullptr;
        uint16_t size = 0;
        uint16_t offset = 0;
    };
    SCInst* BuildPredicateMask(MachineSession& compiler);
    void CombinePredicateMask(MachineSession& compiler, SCInst* maskInst, PredicateMaskRef& ref);
    void ApplyPredicateSelect(MachineSession& compiler, SCInst* maskInst, const PredicateMaskRef& ref);

    // Peephole matching: whether this candidate has the field values of a
    // pattern instruction of the same opcode, but for the fields `ignore`
    // lets differ; and, called on a pattern instruction, whether it may stand
    // for a candidate of its row's equivalent opcode.
    bool MatchesPattern(const SCInst& pattern, const SCPatternIgnore& ignore, MachineSession& compiler) const;
    bool MatchesPatternOtherOpcode(uint32_t opcode, const SCInst& candidate, const SCPatternIgnore& ignore,
                                   MachineSession& compiler) const;

    // Virtual operations of the base, in their order.
    virtual bool IsLinked() const { return (flags & FlagRemoved) == 0; }
    virtual void SetSrcValue(uint32_t n, void* value);
    virtual void* GetSrcValue(uint32_t n) const;
    virtual void SetSrcSwizzle(uint32_t n, uint32_t swizzle);
    virtual int32_t* GetSrcSwizzleRef(uint32_t n);
    virtual int SetDstValue(uint32_t n, void* value);
    virtual void* GetDstValue(uint32_t n);
    virtual void SetDstRegNum(uint32_t n, int32_t number);
    virtual int32_t* GetDstRegNumRef(uint32_t n);
    virtual int GetPartialDstSrcIndex() const;
    virtual void SetSrcOperandSub(uint32_t n, SCOperand* op, int32_t subLoc, int32_t size, MachineSession& compiler,
                                  int extendMode);
    virtual void CopySrcFrom(uint32_t n, uint32_t srcIndex, const SCInst* other, MachineSession& compiler);
    virtual void SetSrcOperandKeep(uint32_t n, SCOperand* op, MachineSession& compiler);
    // SetSrcOperandKeep for a register operand (neither an immediate nor a
    // label), without reading a vector instruction's extension bits where
    // the call would only write them back as they were.
    void ReplaceSrcRegister(uint32_t n, SCOperand* reg);
    virtual void Accept(SCInstVisitor& visitor);
    virtual bool CanWriteHighHalf(MachineSession& compiler) const;
    virtual int GetNumSrcs() const { return 0; }

    virtual bool IsInternal() const { return false; }
    virtual bool IsVectorInst() const { return false; }
    virtual bool IsScalarInst() const { return false; }
    virtual bool IsBranch() const { return false; }
    virtual bool IsAlu() const { return false; }
    virtual bool IsScalarAlu() const { return false; }
    virtual bool IsVectorAlu() const { return false; }
    virtual bool IsAluOrCombine() const { return false; }
    virtual bool HasImplicitSource2() const { return false; }
    virtual bool IsMemory() const { return false; }
    virtual bool IsDataShare() const { return false; }
    virtual bool IsBuffer() const { return false; }
    virtual bool IsImage() const { return false; }
    virtual bool IsLoad() const { return false; }
    virtual bool IsStore() const { return false; }
    // A buffer store of at most a dword through an index or offset register
    // (passes/BufferStoreBoundsChecks.cpp): the stores the store-coalescing
    // workaround masks.
    bool CheckMemoryKindSequence(MachineSession& compiler) const;
    virtual bool IsAtomic() const { return false; }
    virtual bool IsCompare() const { return false; }
    virtual bool IsExport() const { return false; }
    virtual bool IsGather4() const { return false; }
    virtual bool IsGather8() const { return false; }
    virtual bool IsInterp() const { return false; }
    virtual bool IsOpcode404() const { return false; }
    virtual bool IsVop3Form() const { return false; }
    virtual bool IsGlobalWaveSync() const { return false; }
    virtual bool TransfersControl() const { return false; }
    virtual uint32_t GetMiscKind() const { return 0; }
    virtual bool CanTakeLiteral() const { return true; }
    virtual bool IsCBranchVariant() const { return false; }
    virtual bool IsVectorMemory() const { return false; }
    virtual bool IsBufferMemory() const { return false; }
    virtual bool IsFlatBase() const { return false; }
    virtual bool IsScratch() const { return false; }
    virtual bool IsGlobal() const { return false; }
    virtual bool IsHsaMem() const { return false; }
    virtual bool IsObjectDescriptor() const { return false; }
    virtual bool IsCBranch() const { return false; }
    virtual bool IsInternalMiscPair() const { return false; }
    virtual bool IsDPP() const { return false; }
    virtual bool IsImageSample() const { return false; }
    virtual bool IsWaveReduction() const { return false; }
    virtual bool IsWaveScan() const { return false; }
    virtual uint32_t GetWholeQuadFlag() const { return 0; }
    virtual bool NeedsWholeQuadMode() const { return false; }
    virtual bool IsEvenNote() const { return false; }
    virtual bool IsOddNote() const { return false; }

    virtual SCInstVectorAlu* AsVectorAlu() { return nullptr; }
    const SCInstVectorAlu* AsVectorAlu() const { return const_cast<SCInst*>(this)->AsVectorAlu(); }
    virtual SCInstInternalCF* AsInternalCF() { return nullptr; }
    virtual bool IsConditionSrc(MachineSession& compiler, uint32_t n) const;
    virtual bool HasConditionResult() const;
    virtual bool HasDoubleResult() const;
    virtual bool Has64BitIntResult() const;
    virtual bool RowCapabilityBit2Clear() const { return false; }
    virtual int GetCarryOutDstIndex() const { return -1; }
    virtual int GetResourceSrcIndex() const { return -1; }
    virtual int GetSamplerSrcIndex() const { return -1; }
    virtual int GetResourceIndexSrcIndex() const { return -1; }
    virtual int GetSamplerIndexSrcIndex() const { return -1; }
    virtual uint32_t GetCondition() const { return 0; }
    virtual int GetCost(MachineSession& compiler) const;

    // Destinations.
    // Strict order by the number of the first destination: a sorted set
    // finds every instruction writing one register number as one range.
    static bool OrderByFirstDstNumber(const SCInst* a, const SCInst* b);
    // Inline: every walk over the program asks for them.
    uint32_t GetDstCount() const { return (flags & FlagDstArray) ? dstArray->Size() : (dst ? 1 : 0); }
    SCOperand* GetDst(uint32_t n = 0) { return (flags & FlagDstArray) ? (*dstArray)[n] : dst; }
    const SCOperand* GetDst(uint32_t n = 0) const { return const_cast<SCInst*>(this)->GetDst(n); }
    uint32_t GetDstKind(uint32_t n) const {
        const SCOperand* op = GetDst(n);
        return op ? op->kind : OPERAND_NONE;
    }
    int SetDst(uint32_t n, uint32_t kind, int32_t number, int size);
    int SetDstRegDefaultSize(MachineSession& compiler, uint32_t n, uint32_t kind, int32_t number);
    void SetDstOperand(uint32_t n, SCOperand* op);
    // Whether a destination is EXEC; the graph counts such instructions as
    // they go into its blocks (input definitions aside), so every link asks,
    // and the passes after allocation ask it of the writes before their
    // branches: the mark answers (FlagExecDst).
    bool HasExecDst() const { return (flags & FlagExecDst) != 0; }
    // The same answer read from the destinations themselves: what the mark
    // is kept from, and what the graph check holds it against.
    bool DstsIncludeExec() const;
    // Whether every destination, and at least one, is a vector register or
    // temporary; whether one is VCC or a lane mask temporary: the marks
    // answer, without reading the destinations.
    bool HasOnlyVectorDsts() const { return (flags & FlagVectorDsts) != 0; }
    bool HasVccOrMaskDst() const { return (flags & FlagVccOrMaskDst) != 0; }
    // The two side marks as the destinations themselves give them: what
    // the marks are kept from, and what the graph check holds them against.
    uint32_t DstSideMarksOfDsts() const;
    // Changes the kind of an operand where it lies, which every reader
    // holding the operand then reads: the instruction it is the destination
    // of keeps its marks. EXEC is not one of the kinds it may change from or
    // to (no pass changes one in place).
    static void ChangeKindInPlace(SCOperand* op, uint32_t kind);
    // Sets the side marks from the destinations again, for a pass that
    // rewrote an operand other instructions also write.
    void RefreshDstSideMarks();
    ObjectDescriptor* GetDstObjectDescriptor(MachineSession& compiler, uint32_t n);
    int SrcDefIndex(uint32_t slot) const;
    // The position of source `slot`'s operand among the destinations of the
    // instruction that defines it; 0 when that instruction has at most one
    // destination, when the operand is none of them or has no definer.
    uint32_t SourceDefDstIndex(uint32_t slot) const;
    // What a copy-like instruction's sources 0 and 1 were copied from: for
    // each, whether its definer D reads in its source 0 a register of the
    // kind of this instruction's destination 0; then the register D reads
    // (its number plus D's source byte offset / 4), the instruction that
    // defines that register and the register's place among its destinations.
    struct CopySource {
        bool present = false;
        int32_t reg = -1;
        SCInst* definer = nullptr;
        uint32_t dstIndex = 0;
    };
    void TraceCopySources(CopySource (&sources)[2]) const;

    // Whether a destination, or a source, is one of the two M0 kinds (3 and
    // 12): passes that move instructions must keep M0's writer before its readers.
    bool WritesM0() const;
    bool ReadsM0() const;
    // Whether the first destination is a physical scalar register.
    bool DefinesScalarRegister() const;
    // Whether the source's dwords (from its register number and byte offset,
    // for its slot size) miss the register's; a source or operand of no
    // register kind meets nothing.
    bool SrcDisjointFrom(uint32_t slot, const SCOperand* reg) const;

    // Source slots.
    uint32_t SrcSlotCount() const { return static_cast<uint32_t>(srcs.Count()); }
    bool MayReadLaneMask() const { return (flags & FlagMayReadLaneMask) != 0; }
    // How many leading slots may hold a label: the first alone while no
    // label went into another (FlagLabelPastFirstSlot).
    uint32_t SlotsMayHoldLabels() const {
        const uint32_t count = SrcSlotCount();
        return (flags & FlagLabelPastFirstSlot) != 0 || count == 0 ? count : 1;
    }
    // Marks the instruction when slot `n`, past the first, now holds a label.
    void NoteLabelSlot(uint32_t n) {
        if (n != 0 && srcs[n].operand != nullptr && srcs[n].operand->kind == OPERAND_BLOCK_LABEL)
            flags |= FlagLabelPastFirstSlot;
    }
    SCOperand* GetSrcOperand(uint32_t n) const { return srcs[n].operand; }
    uint16_t SrcSlotSize(uint32_t n) const { return srcs[n].size; }
    uint16_t SrcSubLoc(uint32_t n) const { return srcs[n].subLoc; }
    uint32_t GetSrcKind(uint32_t n) const { return srcs[n].operand ? srcs[n].operand->kind : OPERAND_NONE; }
    void SetSrcOperand(uint32_t n, SCOperand* op);
    void SetSrcImmed16(uint32_t n, uint16_t value);
    void SetSrcImmed(uint32_t n, uint32_t value);
    void SetSrcImmedFloat(uint32_t n, float value);
    void SetSrcImmedFloatBits(uint32_t n, uint32_t bits);
    void SetSrcImmed64(uint32_t n, uint64_t value);
    void SetSrcImmedDouble(uint32_t n, double value);
    void SetSrcImmedSized(uint32_t n, uint64_t value, int size);
    void SetSrcUndefined(uint32_t n);
    void SetSrcBlock(uint32_t n, SCBlock* block);
    void SetSrcByteOffset(uint32_t n, uint16_t offset) { srcs[n].subLoc = offset; }
    void SetSrcSlotSize(uint32_t n, uint16_t size) { srcs[n].size = size; }
    void RemoveSrc(uint32_t n);

    // Per-slot modifiers of the vector ALU family (no effect on other classes).
    int GetSrcExtend(uint32_t n) const;
    void SetSrcExtend(uint32_t n, int mode);
    int GetSrcReadExtend(uint32_t n, MachineSession& compiler, bool force, int readSize) const;
    void CopyModifiersTo(MachineSession& compiler, SCInst* other) const;

    // Sizes and types from the opcode property table.
    int GetDstSize(uint32_t n, MachineSession& compiler) const;
    int GetSrcSize(uint32_t n, MachineSession& compiler) const;
    // Whether the opcode writes a carry that no destination holds yet; a
    // slot is also needed where some destination is VCC. Walks ask it of
    // every instruction, and most opcodes write no carry: the row says so
    // inline. The forms that carry another opcode answer by that one.
    bool LacksCarryOutDst() const {
        if (!CarriesOpcode(opcode) && (SCOpcodeInfo::Row(opcode).flagWord & SCOpcodeInfo::FlagCarryOut) == 0)
            return false;
        return CarryOutDstMissing();
    }
    static bool CarriesOpcode(uint32_t op) { return op >= 549 && op <= 552; }
    bool NeedsCarryOutSlot() const;

    // Block neighbours.
    SCInst* PrevInBlock() const;
    // The list's tail marker has no next: an instruction before it is last.
    SCInst* NextInBlock() const {
        return next == nullptr || next->next == nullptr ? nullptr : static_cast<SCInst*>(next);
    }
    SCInst* FindPrecedingInst() const;

    bool IsRealInstruction() const;
    // Definer of a register source; null for immediates, labels and the other non-register kinds.
    SCInst* GetSrcDefInst(uint32_t n) const;
    uint32_t GetSrcDwordOffset(uint32_t n) const { return srcs[n].subLoc / 4u; }
    bool IsFixedOrderOpcode() const;
    int32_t GetDstRegNumber(uint32_t n) { return GetDst(n)->number; }
    uint32_t GetDstDwordCount(uint32_t n) { return GetDst(n)->GetDwordCount(); }
    bool IsBranchOrEnd() const;
    // The pseudo instructions that lead a block (inputs, combines, markers).
    static bool IsHeaderPseudo(uint32_t opcode);
    // Whether the opcode is of a class of calls, jumps or kills (internal
    // control flow, program flow, internal misc): every opcode the size
    // estimate of a layout counts apart from two dwords, or gathers, is of
    // one. An opcode only ever changes in place within its class, so a
    // count of these kept at each link stays true.
    static bool IsBlockEndClass(uint32_t opcode) { return SCOpcodeInfo::Row(opcode).blockEndClass != 0; }
    // What a block counts as its control instructions: those of the
    // block-end classes and every branch besides (`branch` is IsBranch()).
    // A branch stays one while linked: only the scalar one-source class
    // answers by opcode, and no pass turns one of its branches (forks and
    // the like) in place into another of its opcodes, or back; the graph
    // check counts both again.
    static bool IsControlInst(const SCInst& inst, bool branch) { return branch || IsBlockEndClass(inst.opcode); }
    bool IsPhi() const { return opcode == 311; }

    // Folding through copies.
    bool FoldSrcThroughCopies(uint32_t slot, MachineSession& compiler);
    // Whether a fold of the slot could take a step at all: a copy defines
    // the temporary it reads. While it does not, folding it changes nothing.
    bool SrcDefinedByCopy(uint32_t slot) const;
    // The opcodes a fold may step through: the copies it knows.
    static bool IsCopyStep(uint32_t opcode) {
        switch (opcode) {
        case 307:
        case 311:
        case 63:
        case 447:
        case 448:
        case 922:
        case 823:
        case 824:
        case 825:
        case 553:
        case 851:
        case 998:
        case 855: return true;
        default: return false;
        }
    }
    void FoldSrcModifiersIntoImmed(uint32_t slot, MachineSession& compiler);
    int PhiSingleSource() const;
    bool FoldCombineOfImmediates();

    Arena& OwnArena() const;

    // The fields every walk reads or an unlink writes (the links above, the
    // opcode, flags, destination and the source slots) come first and
    // together, 84 bytes with the links, so that a walk over a graph larger
    // than the cache misses on as few of an instruction's lines as it can:
    // records lie at any 8-byte offset of a line, and 84 bytes span two
    // lines at six of the eight where 108 did at three. What the walks after
    // register allocation read seldom follows: the id (bit sets of the
    // earlier passes), the block, the pass data with the stamp that marks
    // whose it is, and the source location, which walks read only to tell
    // setup instructions (IsRealInstruction) and which instructions made
    // from another copy. The record's own tail padding holds the first field
    // of a derived class (the overlap changes what no field holds).
    uint32_t opcode;
    uint32_t flags = FlagsConstructed;
    union {
        SCOperand* dst;
        ArenaVector<SCOperand*>* dstArray;
    };
    SCSrcVector srcs;
    int32_t id;
    SCBlock* block = nullptr;
    void* passData = nullptr;
    uint32_t stamp = 0;
    int32_t sourceLocation[2] = {-1, -1};

protected:
    // Copies the class fields of this instruction into a fresh clone.
    virtual void CopyFieldsTo(SCInst* clone) const;

private:
    SCOperand* FreshOperand();
    void EnsureSrcSlot(uint32_t n);
    SCOperand*& DstSlotForWrite(uint32_t n);
    SCOperand* ImmediateSlotOperand(uint32_t n);
    static bool IsLabel(const SCOperand* op);
    bool CarryOutDstMissing() const;
    void NoteBranchEdit() const;
    void NoteExecDst();
    void NoteDstKindChanged(uint32_t kind);
    void NoteLaneMaskGivenInPlace();
};
// The record's size as its fields above are meant to pack (116 bytes of
// fields, no hole, and 4 of tail padding, which a derived class's first
// field takes):
// a field added or moved shows here before it shows in the late steps'
// misses. With the arena's owner word in front, 128 bytes a record.
static_assert(sizeof(SCInst) == 120 && alignof(SCInst) == 8);
// The fields the walks read end with the slot list at byte 84. The record
// has a virtual table, so offsetof is only conditionally supported; GCC and
// Clang give its layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SCInst, opcode) == 24 && offsetof(SCInst, srcs) + sizeof(SCSrcVector) == 84 &&
              offsetof(SCInst, sourceLocation) == 108);
#pragma GCC diagnostic pop

// Takes an immediate's bits apart: shift by whole bytes, then keep one or two
// bytes, sign-extended when the mode is 2.
uint32_t ExtractImmediatePart(uint32_t value, int extendMode, int byteOffset, int size);

} // namespace sc
