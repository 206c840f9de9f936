#include "SCInst.h"

#include "IRContext.h"
#include "SCOpcodeInfo.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInstHsaMem.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"
#include "SCTargetInfo.h"

#include <cstring>

namespace sc {

void SCSrcVector::Grow(uint64_t n, Arena& arena) {
    if (n > capacity_) {
        // A slot count the arena cannot address ends the compile like any
        // other exhaustion instead of throwing out of the compiler.
        const uint64_t maxSlots = UINT32_MAX / sizeof(SCSrcSlot);
        if (n > maxSlots) arena.Owner()->Fail(ArenaHost::kErrorOutOfMemory, -1);
        uint64_t grown = capacity_ + (capacity_ > n - capacity_ ? capacity_ : n - capacity_);
        if (grown > maxSlots) grown = maxSlots;
        auto* fresh = static_cast<SCSrcSlot*>(arena.Alloc(grown * sizeof(SCSrcSlot)));
        // The old slots are read before the pointer takes their room.
        std::memcpy(fresh, Data(), count_ * sizeof(SCSrcSlot));
        room_.grown = fresh;
        capacity_ = static_cast<uint32_t>(grown);
    }
    SCSrcSlot* data = Data();
    for (uint64_t i = count_; i < n; ++i) data[i] = SCSrcSlot{nullptr, 0, 0};
    count_ = static_cast<uint32_t>(n);
}

void SCSrcVector::Erase(uint64_t i) {
    if (i >= count_) return;
    SCSrcSlot* data = Data();
    for (uint64_t j = i; j + 1 < count_; ++j) data[j] = data[j + 1];
    --count_;
}

SCInst::SCInst(uint32_t op, int32_t instId) : opcode(op), dst(nullptr), id(instId) {}

Arena& SCInst::OwnArena() const { return *ir::OwningArena(this); }

// A linked phi's destination and slot count say whether the listed wide
// phis still hold every phi a split may apply to. Every slot list's growth
// and destination write passes here: the opcode shares the line they
// write, the block does not, and is read only for a phi.
[[gnu::always_inline]] static inline void NotePhiEdit(const SCInst& inst) {
    if (inst.IsPhi() && inst.block != nullptr) inst.block->cfg->NotePhiEdit();
}

// The arena is looked up only when the slot list really grows.
void SCInst::EnsureSrcSlot(uint32_t n) {
    if (n < srcs.Count()) return;
    NotePhiEdit(*this);
    srcs.Resize(uint64_t{n} + 1, OwnArena());
}

SCOperand* SCInst::FreshOperand() { return SCOperand::Allocate(OwnArena()); }

// --- front-end value references --------------------------------------------

void SCInst::SetSrcValue(uint32_t n, void* value) {
    SCOperand* op = ImmediateSlotOperand(n);
    op->kind = OPERAND_VALUE_REF;
    op->number = 0x03020100;
    op->size = 16;
    op->payload = reinterpret_cast<uint64_t>(value);
}

void* SCInst::GetSrcValue(uint32_t n) const {
    const SCOperand* op = srcs[n].operand;
    return op && op->kind == OPERAND_VALUE_REF ? reinterpret_cast<void*>(op->payload) : nullptr;
}

void SCInst::SetSrcSwizzle(uint32_t n, uint32_t swizzle) { srcs[n].operand->number = static_cast<int32_t>(swizzle); }

int32_t* SCInst::GetSrcSwizzleRef(uint32_t n) { return &srcs[n].operand->number; }

int SCInst::SetDstValue(uint32_t n, void* value) {
    SCOperand*& slot = DstSlotForWrite(n);
    if (slot == nullptr) slot = FreshOperand();
    slot->kind = OPERAND_VALUE_REF;
    slot->number = 0x77777777;
    slot->size = 16;
    slot->payload = reinterpret_cast<uint64_t>(value);
    NoteDstKindChanged(OPERAND_VALUE_REF);
    return 16;
}

void* SCInst::GetDstValue(uint32_t n) {
    SCOperand* op = GetDst(n);
    return op ? reinterpret_cast<void*>(op->payload) : nullptr;
}

void SCInst::SetDstRegNum(uint32_t n, int32_t number) { GetDst(n)->number = number; }

int32_t* SCInst::GetDstRegNumRef(uint32_t n) { return &GetDst(n)->number; }

int SCInst::GetPartialDstSrcIndex() const { return (flags & 0x80000000u) ? -1 : GetNumSrcs(); }

void SCInst::Accept(SCInstVisitor&) {}

bool SCInst::CanWriteHighHalf(MachineSession&) const { return false; }

// --- destinations ----------------------------------------------------------

// The slot that destination n is written through, switching to the
// destination array at the first write of an index above 0.
SCOperand*& SCInst::DstSlotForWrite(uint32_t n) {
    NotePhiEdit(*this);
    if (flags & FlagDstArray) return (*dstArray)[n];
    if (n == 0) return dst;
    SCOperand* single = dst;
    auto* array = ir::NewInArena<ArenaVector<SCOperand*>>(OwnArena(), &OwnArena());
    (*array)[n] = nullptr;
    (*array)[0] = single;
    dstArray = array;
    flags |= FlagDstArray;
    return (*dstArray)[n];
}

// Only register-like operands keep their definer in the payload: a value
// reference keeps the front end's value record there, an immediate its bits
// and a block label its block, none of which may be read as an instruction.
static bool PayloadIsDefiner(const SCOperand* op) {
    return op->kind != OPERAND_VALUE_REF && op->kind != OPERAND_IMMEDIATE && op->kind != OPERAND_BLOCK_LABEL &&
           op->kind != OPERAND_UNDEFINED;
}

static bool IsInterned(const SCOperand* op) {
    return PayloadIsDefiner(op) && op->Definer() != nullptr && op->Definer()->opcode == 309;
}

int SCInst::SetDst(uint32_t n, uint32_t kind, int32_t number, int size) {
    SCOperand*& slot = DstSlotForWrite(n);
    if (slot == nullptr || IsInterned(slot))
        slot = FreshOperand();
    else if (kind == OPERAND_LANE_MASK_TEMP && slot->kind != OPERAND_LANE_MASK_TEMP)
        NoteLaneMaskGivenInPlace();
    slot->kind = kind;
    slot->number = number;
    slot->size = static_cast<uint16_t>(size);
    slot->SetDefiner(this);
    NoteDstKindChanged(kind);
    return size;
}

int SCInst::SetDstRegDefaultSize(MachineSession& compiler, uint32_t n, uint32_t kind, int32_t number) {
    int size = GetDstSize(n, compiler);
    return SetDst(n, kind, number, size < 4 ? 4 : size);
}

void SCInst::SetDstOperand(uint32_t n, SCOperand* op) {
    SCInst* previous = PayloadIsDefiner(op) ? op->Definer() : nullptr;
    const bool interned = previous != nullptr && previous->opcode == 309;
    if (previous != nullptr && !interned) {
        if (previous->flags & FlagDstArray) {
            ArenaVector<SCOperand*>& array = *previous->dstArray;
            for (uint32_t i = 0; i < array.Size(); ++i)
                if (array.Data()[i] == op) array.Data()[i] = nullptr;
        } else if (previous->dst == op) {
            previous->dst = nullptr;
        }
        // The destination it lost may have been its EXEC one, or the one
        // that gave its side marks.
        if (op->kind == OPERAND_EXEC && !previous->DstsIncludeExec()) previous->flags &= ~FlagExecDst;
        previous->RefreshDstSideMarks();
    }
    DstSlotForWrite(n) = op;
    if (!interned && PayloadIsDefiner(op)) op->SetDefiner(this);
    NoteDstKindChanged(op->kind);
}

bool SCInst::DstsIncludeExec() const {
    if ((flags & FlagDstArray) == 0) return dst != nullptr && dst->kind == OPERAND_EXEC;
    const ArenaVector<SCOperand*>& array = *dstArray;
    for (uint32_t d = 0; d < array.Size(); ++d)
        if (const SCOperand* op = array.Data()[d]; op != nullptr && op->kind == OPERAND_EXEC) return true;
    return false;
}

namespace {

constexpr uint32_t kDstSideMarks = SCInst::FlagVectorDsts | SCInst::FlagVccOrMaskDst;

// The side marks one destination of `kind` gives, alone.
uint32_t SideMarksOfKind(uint32_t kind) {
    if (SCOperand::IsVectorSideKind(kind)) return SCInst::FlagVectorDsts;
    return kind == OPERAND_VCC || kind == OPERAND_LANE_MASK_TEMP ? SCInst::FlagVccOrMaskDst : 0;
}

} // namespace

// A destination slot now holds an operand of `kind`: the mark of an EXEC
// destination follows. Only a slot that held EXEC can take it away, so the
// others are walked only where the mark was set. The side marks of a single
// destination come from its kind alone; only an array of them is walked.
void SCInst::NoteDstKindChanged(uint32_t kind) {
    if (kind == OPERAND_EXEC)
        NoteExecDst();
    else if ((flags & FlagExecDst) != 0 && !DstsIncludeExec())
        flags &= ~FlagExecDst;
    if ((flags & FlagDstArray) == 0)
        flags = (flags & ~kDstSideMarks) | SideMarksOfKind(kind);
    else
        RefreshDstSideMarks();
}

uint32_t SCInst::DstSideMarksOfDsts() const {
    const uint32_t count = GetDstCount();
    uint32_t marks = count != 0 ? FlagVectorDsts : 0;
    for (uint32_t d = 0; d < count; ++d) {
        const uint32_t own = SideMarksOfKind(GetDstKind(d));
        marks = (marks & (own | FlagVccOrMaskDst)) | (own & FlagVccOrMaskDst);
    }
    return marks;
}

void SCInst::RefreshDstSideMarks() { flags = (flags & ~kDstSideMarks) | DstSideMarksOfDsts(); }

void SCInst::ChangeKindInPlace(SCOperand* op, uint32_t kind) {
    SCInst* definer = PayloadIsDefiner(op) ? op->Definer() : nullptr;
    op->kind = kind;
    // The operand table's interned operands name the table, which is no
    // instruction of the program.
    if (definer != nullptr && definer->opcode != 309) definer->RefreshDstSideMarks();
}

// The readers of the renamed destination read a lane mask without their
// mark. One out of a block tells its graph as it goes in.
void SCInst::NoteLaneMaskGivenInPlace() {
    if (block != nullptr)
        ++block->cfg->laneMasksGivenInPlace;
    else
        flags |= FlagGaveLaneMaskInPlace;
}

// One put in a block later is counted as it goes in.
void SCInst::NoteExecDst() {
    flags |= FlagExecDst;
    if (block != nullptr && opcode != SCCFG::kOpcodeInputDefinition) block->NoteExecWriter();
}

int SCInst::SrcDefIndex(uint32_t slot) const { return static_cast<int>(SourceDefDstIndex(slot)); }

static bool IsM0Kind(uint32_t kind) { return kind == OPERAND_M0 || kind == OPERAND_KIND_12; }

bool SCInst::WritesM0() const {
    for (uint32_t i = 0; i < GetDstCount(); ++i)
        if (IsM0Kind(GetDstKind(i))) return true;
    return false;
}

bool SCInst::ReadsM0() const {
    for (uint32_t i = 0; i < SrcSlotCount(); ++i)
        if (IsM0Kind(GetSrcKind(i))) return true;
    return false;
}

bool SCInst::DefinesScalarRegister() const { return GetDstCount() > 0 && GetDstKind(0) == OPERAND_SCALAR_REG; }

namespace {

// The kinds that name registers: the allocatable ones, the live mask and the
// hardware's wave registers.
bool IsRegisterKind(uint32_t kind) { return (kind >= 1 && kind <= 7) || kind == 29 || (kind >= 34 && kind <= 38); }

} // namespace

bool SCInst::SrcDisjointFrom(uint32_t slot, const SCOperand* reg) const {
    const SCOperand* src = GetSrcOperand(slot);
    if (src == nullptr || reg == nullptr || !IsRegisterKind(src->kind) || src->kind != reg->kind) return true;
    const int64_t from = static_cast<int64_t>(src->number) + SrcSubLoc(slot) / 4;
    const int64_t to = from + (SrcSlotSize(slot) + 3) / 4;
    const int64_t regFrom = reg->number, regTo = regFrom + reg->GetDwordCount();
    return to <= regFrom || regTo <= from;
}

// --- sources ---------------------------------------------------------------

bool SCInst::IsLabel(const SCOperand* op) { return op != nullptr && op->kind == OPERAND_BLOCK_LABEL; }

// A branch's targets are part of how its block ends, which the layout edges
// follow: their rebuild is skipped while no such edit was noted.
void SCInst::NoteBranchEdit() const {
    if (block != nullptr && IsBranch()) block->cfg->NoteBranchEdit();
}

namespace {

// A read of a lane-mask temporary marks the instruction and its block, which
// the lane-mask read count visits alone; one put in a block later marks the
// block as it goes in.
[[gnu::always_inline]] inline void NoteLaneMaskRead(SCInst& inst, const SCOperand* op) {
    if (op->kind != OPERAND_LANE_MASK_TEMP) return;
    inst.flags |= SCInst::FlagMayReadLaneMask;
    if (inst.block != nullptr) inst.block->NoteLaneMaskReader();
}

} // namespace

void SCInst::SetSrcOperand(uint32_t n, SCOperand* op) {
    EnsureSrcSlot(n);
    SCSrcSlot& slot = srcs[n];
    if (IsLabel(slot.operand) || IsLabel(op)) NoteBranchEdit();
    if (op == nullptr) {
        slot = SCSrcSlot{nullptr, 0, 0};
        return;
    }
    if (op->kind == OPERAND_IMMEDIATE || op->kind == OPERAND_BLOCK_LABEL) {
        SCOperand* own = slot.operand;
        if (own == nullptr || (own->kind != OPERAND_IMMEDIATE && own->kind != OPERAND_BLOCK_LABEL))
            own = FreshOperand();
        own->kind = op->kind;
        own->number = op->number;
        own->size = op->size;
        own->payload = op->payload;
        slot.operand = own;
        NoteLabelSlot(n);
    } else {
        slot.operand = op;
        NoteLaneMaskRead(*this, op);
    }
    slot.size = op->size;
    slot.subLoc = 0;
}

void SCInst::SetSrcOperandSub(uint32_t n, SCOperand* op, int32_t subLoc, int32_t size, MachineSession& compiler,
                              int extendMode) {
    (void)compiler;
    if (op != nullptr && op->kind == OPERAND_IMMEDIATE && op->size > size) {
        if (op->size >= 8) {
            // The payload holds an immediate's low eight bytes; any wider
            // one (a whole value's 0) is zero above them.
            const uint32_t dword =
                op->size == 8 ? (static_cast<uint32_t>(subLoc) / 4) & 1 : static_cast<uint32_t>(subLoc) / 4;
            const uint32_t half = dword < 2 ? static_cast<uint32_t>(op->payload >> (32 * dword)) : 0;
            uint32_t value = half;
            if (extendMode == 0)
                value = half >> (8 * (subLoc % 4));
            else if (size < 4)
                value = ExtractImmediatePart(half, extendMode, subLoc % 4, size);
            SetSrcImmed(n, value);
        } else {
            SetSrcImmed(n, ExtractImmediatePart(static_cast<uint32_t>(op->payload), extendMode, subLoc % 4, size));
        }
        return;
    }
    SetSrcOperand(n, op);
    srcs[n].size = static_cast<uint16_t>(size);
    srcs[n].subLoc = static_cast<uint16_t>(subLoc);
}

void SCInst::CopySrcFrom(uint32_t n, uint32_t srcIndex, const SCInst* other, MachineSession& compiler) {
    const SCSrcSlot& from = other->srcs[srcIndex];
    SetSrcOperandSub(n, from.operand, from.subLoc, from.size, compiler, 0);
}

void SCInst::SetSrcOperandKeep(uint32_t n, SCOperand* op, MachineSession& compiler) {
    const SCSrcSlot slot = srcs[n];
    const int mode = (op != nullptr && op->kind == OPERAND_IMMEDIATE && op->size == 4 && slot.size < 4) ? 1 : 0;
    SetSrcOperandSub(n, op, slot.subLoc, slot.size, compiler, mode);
}

// A vector instruction's extension bits lie past its first two lines (it
// is 136 bytes), on a line a walk that renames the registers reads meets
// nowhere else: on a program larger than the cache, a memory round trip
// for every read renamed. The keeping call re-sets a source's extension to
// the one it reads, which changes nothing (no setter leaves both bits of a
// slot set); only a slot past the instruction's own sources, whose
// extension it clears, needs the bits. A label going out of the slot or
// into it edits the branch, as the setting call notes (the kind of the
// operand put in is read once, for the lane-mask mark below too).
void SCInst::ReplaceSrcRegister(uint32_t n, SCOperand* reg) {
    EnsureSrcSlot(n);
    SCSrcSlot& slot = srcs[n];
    if (IsLabel(slot.operand) || reg->kind == OPERAND_BLOCK_LABEL) NoteBranchEdit();
    if (n < 8 && IsVectorAlu() && static_cast<int>(n) >= GetNumSrcs()) SetSrcExtend(n, 0);
    slot.operand = reg;
    NoteLaneMaskRead(*this, reg);
    NoteLabelSlot(n);
}

// The slot's own immediate when it holds one, else a fresh operand in it.
SCOperand* SCInst::ImmediateSlotOperand(uint32_t n) {
    EnsureSrcSlot(n);
    SCOperand* op = srcs[n].operand;
    if (IsLabel(op)) NoteBranchEdit();
    if (op == nullptr || op->kind != OPERAND_IMMEDIATE) {
        op = FreshOperand();
        srcs[n].operand = op;
    }
    return op;
}

void SCInst::SetSrcImmedSized(uint32_t n, uint64_t value, int size) {
    SCOperand* op = ImmediateSlotOperand(n);
    op->kind = OPERAND_IMMEDIATE;
    op->number = 0;
    op->size = static_cast<uint16_t>(size);
    op->payload = value;
    srcs[n].size = static_cast<uint16_t>(size);
    srcs[n].subLoc = 0;
}

void SCInst::SetSrcImmed16(uint32_t n, uint16_t value) { SetSrcImmedSized(n, value, 2); }

void SCInst::SetSrcImmed(uint32_t n, uint32_t value) { SetSrcImmedSized(n, value, 4); }

void SCInst::SetSrcImmedFloat(uint32_t n, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    SetSrcImmedSized(n, bits, 4);
}

void SCInst::SetSrcImmedFloatBits(uint32_t n, uint32_t bits) { SetSrcImmedSized(n, bits, 4); }

void SCInst::SetSrcImmed64(uint32_t n, uint64_t value) { SetSrcImmedSized(n, value, 8); }

void SCInst::SetSrcImmedDouble(uint32_t n, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    SetSrcImmedSized(n, bits, 8);
}

void SCInst::SetSrcUndefined(uint32_t n) {
    EnsureSrcSlot(n);
    SCOperand* op = srcs[n].operand;
    if (IsLabel(op)) NoteBranchEdit();
    if (op == nullptr || (op->kind != OPERAND_IMMEDIATE && op->kind != OPERAND_UNDEFINED)) {
        op = FreshOperand();
        srcs[n].operand = op;
    }
    op->kind = OPERAND_UNDEFINED;
    op->number = 0;
    op->size = 4;
    op->payload = 0;
    srcs[n].size = 4;
    srcs[n].subLoc = 0;
}

void SCInst::SetSrcBlock(uint32_t n, SCBlock* target) {
    EnsureSrcSlot(n);
    NoteBranchEdit();
    SCOperand* op = srcs[n].operand;
    const bool inPlace = op != nullptr && op->kind == OPERAND_IMMEDIATE;
    if (!inPlace) {
        op = FreshOperand();
        srcs[n].operand = op;
        srcs[n].size = 4;
        srcs[n].subLoc = 0;
    }
    op->kind = OPERAND_BLOCK_LABEL;
    op->number = target ? static_cast<int32_t>(target->id) : -1;
    op->size = 4;
    op->payload = reinterpret_cast<uint64_t>(target);
    NoteLabelSlot(n);
}

void SCInst::RemoveSrc(uint32_t n) {
    const uint32_t oldCount = SrcSlotCount();
    if (n >= oldCount) return;
    if (IsLabel(srcs[n].operand)) NoteBranchEdit();
    NotePhiEdit(*this);
    srcs.Erase(n);
    SCInstVectorAlu* alu = AsVectorAlu();
    if (alu == nullptr) return;
    const uint32_t last = oldCount - 1 < 7 ? oldCount - 1 : 7;
    uint8_t* masks[] = {&alu->negMask, &alu->absMask, &alu->sextMask, &alu->zextMask};
    for (uint8_t* mask : masks) {
        for (uint32_t i = n; i < last; ++i) {
            const bool bit = (*mask >> (i + 1)) & 1;
            *mask = static_cast<uint8_t>(bit ? (*mask | (1u << i)) : (*mask & ~(1u << i)));
        }
        if (n <= last) *mask = static_cast<uint8_t>(*mask & ~(1u << last));
    }
}

// --- vector ALU modifiers --------------------------------------------------

int SCInst::GetSrcExtend(uint32_t n) const {
    const SCInstVectorAlu* alu = AsVectorAlu();
    if (alu == nullptr || n >= 8) return 0;
    if ((alu->sextMask >> n) & 1) return 2;
    if ((alu->zextMask >> n) & 1) return 1;
    return 0;
}

void SCInst::SetSrcExtend(uint32_t n, int mode) {
    SCInstVectorAlu* alu = AsVectorAlu();
    if (alu == nullptr || n >= 8) return;
    const uint8_t bit = static_cast<uint8_t>(1u << n);
    switch (mode) {
    case 0:
        alu->sextMask &= static_cast<uint8_t>(~bit);
        alu->zextMask &= static_cast<uint8_t>(~bit);
        break;
    case 1:
        alu->sextMask &= static_cast<uint8_t>(~bit);
        alu->zextMask |= bit;
        break;
    case 2:
        alu->sextMask |= bit;
        alu->zextMask &= static_cast<uint8_t>(~bit);
        break;
    default: break;
    }
}

int SCInst::GetSrcReadExtend(uint32_t n, MachineSession& compiler, bool force, int readSize) const {
    const SCInstVectorAlu* alu = AsVectorAlu();
    if (n >= 8) return 0;
    if (alu != nullptr && ((alu->sextMask >> n) & 1)) return 2;
    if (readSize >= 4) return 0;
    const int r = GetSrcSize(n, compiler);
    if (r > 4) return 0;
    if (readSize < r) return 1;
    if (r < 4 && (force || srcs[n].subLoc % 4 != 0)) return 1;
    return 0;
}

void SCInst::CopyModifiersTo(MachineSession& compiler, SCInst* other) const {
    const SCInstVectorAlu* from = AsVectorAlu();
    SCInstVectorAlu* to = other->AsVectorAlu();
    if (from == nullptr || to == nullptr) return;
    const SCOpcodeRow& row = SCOpcodeInfo::Row(other->opcode);
    if (row.ieeeModeFlag) to->ieeeMode = from->ieeeMode;
    if (row.roundModeFlag) to->fpRoundMode = from->fpRoundMode;
    if (ir::Target(compiler).TestOpcodeClassFlag(other->opcode)) to->denormMode = from->denormMode;
    to->outputControl = (to->outputControl & ~3u) | (from->outputControl & 3u);
    to->halfResultMode = from->halfResultMode;
}

// --- sizes and types ------------------------------------------------------

static int LaneMaskSize(MachineSession& compiler) {
    return ir::Target(compiler).GetRegKindSize(OPERAND_LANE_MASK_TEMP);
}

int SCInst::GetDstSize(uint32_t n, MachineSession& compiler) const {
    const SCOpcodeRow& row = SCOpcodeInfo::Row(opcode);
    const int carry = GetCarryOutDstIndex();
    if (carry == -1 && (row.flagWord & SCOpcodeInfo::FlagCarryOut) && n == 1)
        return ir::Target(compiler).GetRegKindSize(OPERAND_VCC);
    if (carry != -1 && static_cast<int>(n) == carry) return LaneMaskSize(compiler);
    if (row.resultTypeClass == SCOpcodeInfo::TypeLaneMask || row.resultSize == SCOpcodeInfo::kLaneMaskSize)
        return LaneMaskSize(compiler);
    return row.resultSize;
}

int SCInst::GetSrcSize(uint32_t n, MachineSession& compiler) const {
    if (static_cast<int>(n) == GetPartialDstSrcIndex()) return 4;
    if (static_cast<int>(n) >= GetNumSrcs()) return 0;
    if (static_cast<int>(n) == GetResourceSrcIndex() || static_cast<int>(n) == GetSamplerSrcIndex()) return 0;
    if (opcode == 307) return 0;
    if (opcode == SCOpCallBlock && n != 0) return 0;
    if (opcode == 496 || opcode == 295 || opcode == 308 || opcode == 317) return 0;
    if (opcode == 311) {
        const SCOperand* d = GetDst(0);
        return d ? d->size : 0;
    }
    // The target is asked the lane mask's size only where that is the
    // answer: every numbering and matching step asks this of every source.
    if (IsConditionSrc(compiler, n)) return LaneMaskSize(compiler);
    if (n == 0 && IsBufferMemory()) return BufferAddressSize(*this);
    if (n < 8) {
        const SCOpcodeRow& row = SCOpcodeInfo::Row(opcode);
        int size = SCOpcodeInfo::SourceSizeFromFlags(row.srcSizeFlags, n, -1);
        if (size < 0) size = LaneMaskSize(compiler);
        if (size != 0) return size;
        const SCOperand* op = srcs[n].operand;
        if (op != nullptr && n < SrcSlotCount()) {
            if (op->kind == OPERAND_KIND_41) return 4;
            if (op->kind == OPERAND_LANE_MASK_TEMP) return 8;
            if (op->kind == OPERAND_IMMEDIATE && row.srcTypeClass == SCOpcodeInfo::TypeLaneMask) return 8;
        }
        return 0;
    }
    return 4;
}

bool SCInst::IsConditionSrc(MachineSession&, uint32_t n) const {
    return static_cast<int>(n) < GetNumSrcs() && SCOpcodeInfo::Row(opcode).srcTypeClass == SCOpcodeInfo::TypeLaneMask;
}

bool SCInst::HasConditionResult() const {
    return SCOpcodeInfo::Row(opcode).resultTypeClass == SCOpcodeInfo::TypeLaneMask;
}

bool SCInst::HasDoubleResult() const {
    const SCOpcodeRow& row = SCOpcodeInfo::Row(opcode);
    return row.resultTypeClass == SCOpcodeInfo::TypeFloat && row.resultSize == 8;
}

bool SCInst::Has64BitIntResult() const {
    const SCOpcodeRow& row = SCOpcodeInfo::Row(opcode);
    return (row.resultTypeClass == SCOpcodeInfo::TypeUnsigned || row.resultTypeClass == SCOpcodeInfo::TypeSigned) &&
           row.resultSize == 8;
}

int SCInst::GetCost(MachineSession& compiler) const { return ir::Target(compiler).OpcodeAttr2(opcode); }

bool SCInst::CarryOutDstMissing() const {
    uint32_t op = opcode;
    if (CarriesOpcode(op)) {
        const SCInstVectorAlu* alu = AsVectorAlu();
        if (alu != nullptr) op = static_cast<const SCInstVectorAluDPP*>(alu)->dppOpcode;
    }
    return (SCOpcodeInfo::Row(op).flagWord & SCOpcodeInfo::FlagCarryOut) && GetCarryOutDstIndex() == -1;
}

bool SCInst::NeedsCarryOutSlot() const {
    if (LacksCarryOutDst()) return true;
    for (uint32_t i = 0; i < GetDstCount(); ++i) {
        const SCOperand* d = GetDst(i);
        if (d != nullptr && d->kind == OPERAND_VCC) return true;
    }
    return false;
}

// --- block neighbours ------------------------------------------------------

SCInst* SCInst::PrevInBlock() const {
    if (prev == nullptr || prev->prev == nullptr) return nullptr;
    return static_cast<SCInst*>(prev);
}

SCInst* SCInst::FindPrecedingInst() const {
    SCInst* before = PrevInBlock();
    if (before != nullptr) return before->IsPhi() ? nullptr : before;
    for (SCBlock* b = block ? block->PrevBlock() : nullptr; b != nullptr; b = b->PrevBlock()) {
        SCInst* last = b->LastInst();
        if (last != nullptr && !last->IsPhi()) return last;
    }
    return nullptr;
}

bool SCInst::IsHeaderPseudo(uint32_t opcode) {
    return (opcode >= 295 && opcode <= 298) || (opcode >= 307 && opcode <= 310) || opcode == 320;
}

bool SCInst::IsBranchOrEnd() const { return IsBranch() || opcode == 316 || opcode == 317 || opcode == 322; }

bool SCInst::IsRealInstruction() const {
    switch (opcode) {
    case 295:
    case 296:
    case 297:
    case 298:
    case 311:
    case 320:
    case 325:
    case 497: return false;
    case 316:
    case 317:
    case 322:
        if (!IsBranch()) return false;
        break;
    default: break;
    }
    return sourceLocation[0] != -2;
}

uint32_t ExtractImmediatePart(uint32_t value, int extendMode, int byteOffset, int size) {
    const uint32_t shifted = value >> (8 * byteOffset);
    if (size == 1) {
        uint32_t b = shifted & 0xffu;
        if (extendMode == 2 && (b & 0x80u)) b |= 0xffffff00u;
        return b;
    }
    if (size == 2) {
        uint32_t h = shifted & 0xffffu;
        if (extendMode == 2 && (h & 0x8000u)) h |= 0xffff0000u;
        return h;
    }
    return shifted;
}

SCInst* SCInst::GetSrcDefInst(uint32_t n) const {
    const SCOperand* op = srcs[n].operand;
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return nullptr;
    return op->Definer();
}

bool SCInst::IsFixedOrderOpcode() const { return (opcode >= 295 && opcode <= 298) || opcode == 311 || opcode == 320; }

} // namespace sc
