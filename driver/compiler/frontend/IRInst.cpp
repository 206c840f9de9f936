/*
 * Builds, edits, copies and removes the front end's instructions. Creation takes arena memory,
 * assigns a number and attaches a descriptor shared by instructions of the same opcode. Operand 0
 * is the destination and sources run from 1 to operandCount_; low indices lie inside the body and
 * the rest in a vector made on demand. A source names its value by register or by defining
 * instruction, and some editing methods also move use counts and user lists while others leave
 * that to the caller. Reads go through body_ and writes through OwnBody(), because entry and exit
 * markers start on one shared constant body.
 */
#include "IRInst.h"

#include "Block.h"
#include "CFG.h"
#include "DbgMap.h"
#include "OpcodeInfo.h"
#include "IROpcodes.h"
#include "OpcodeTable.h"
#include "VRegInfo.h"
#include "support/SCDebugMap.h"
#include "support/Arena.h"
#include "FrontEndSession.h"

namespace sc {

namespace {

// For this opcode SrcHasNegate and SrcHasAbs answer false whatever the modifier bits hold, and
// AppendSrcDef adds nothing.
constexpr int32_t kOpcodePhi = 108;

// An unset source: no register, no definition and number -1, with the identity swizzle so that a
// value filled in later is read component for component.
constexpr Operand DefaultOperand() {
    return Operand{
        nullptr, nullptr, -1, static_cast<int32_t>(RegisterTypeTable::kUnsetSource), IRInst::kIdentitySwizzle, 0};
}

} // namespace

// Setting force skips the session's mode check, as Clone does. The object lives in an arena, so
// Remove unlinks it without freeing it.
IRInst* IRInst::Create(int32_t opcode, FrontEndSession* compiler, bool force) {
    if (!force) compiler->RequireFrontEndMode(opcode);
    // A block's markers are read with the block by every walk over the
    // blocks, so they lie beside its details rather than among instructions.
    const uint32_t arena =
        opcode == IrEntry || opcode == IrExit ? CompileSession::kArenaFrontEndDetails : CompileSession::kArenaFrontEnd;
    return new (compiler->EnsureArena(arena)->Alloc(sizeof(IRInst))) IRInst(opcode, compiler);
}

// A null dst or src leaves that operand as construction set it. The two- and three-source forms
// build on this one and add one operand apiece.
IRInst* IRInst::CreateUnary(int32_t opcode, VRegInfo* dst, uint64_t dstMask, VRegInfo* src, uint64_t swizzle,
                            FrontEndSession* compiler) {
    IRInst* inst = Create(opcode, compiler, false);
    if (dst) {
        inst->SetOperandVReg(0, dst, compiler);
        inst->SetOperandSwizzle(0, dstMask);
    }
    if (src) {
        inst->SetOperandVReg(1, src, compiler);
        inst->SetOperandSwizzle(1, swizzle);
    }
    return inst;
}

IRInst* IRInst::CreateTwoSource(int32_t opcode, VRegInfo* dst, uint64_t dstMask, VRegInfo* src1, uint64_t swizzle1,
                                VRegInfo* src2, uint64_t swizzle2, FrontEndSession* compiler) {
    IRInst* inst = CreateUnary(opcode, dst, dstMask, src1, swizzle1, compiler);
    if (src2) {
        inst->SetOperandVReg(2, src2, compiler);
        inst->SetOperandSwizzle(2, swizzle2);
    }
    return inst;
}

// The starting contents of a body. Entry and exit markers point straight at this object, while
// TakeBody copies it for the others.
const IRInst::Body IRInst::kMarkerBody = {
    {{nullptr, nullptr, -1, static_cast<int32_t>(RegisterTypeTable::kUnsetDestination), IRInst::kWriteAll, 0},
     DefaultOperand(),
     DefaultOperand(),
     DefaultOperand()},
    {}};

// The number, body, descriptor and live flag are set before InitInst, which is handed the
// instruction itself. An opcode outside the table, or one whose table entry is empty, goes on with
// a null descriptor and skips InitInst; a real entry whose descriptor cannot be built is refused.
IRInst::IRInst(int32_t opcode, FrontEndSession* compiler) : compiler_(compiler) {
    number_ = static_cast<int32_t>(compiler->NextInstructionId());
    // The cast changes the pointer's type alone. The object is constant, so it must not be written
    // through body_.
    if (opcode == IrEntry || opcode == IrExit)
        body_ = const_cast<Body*>(&kMarkerBody);
    else
        TakeBody();
    // An opcode whose descriptor is not built cannot be made half way.
    if (!SetOpcodeInfo(opcode, compiler) && opcode >= 0 && static_cast<uint32_t>(opcode) < OpcodeTable::kOpcodeCount &&
        !OpcodeTable::IsEmptyEntry(static_cast<uint32_t>(opcode)))
        compiler->RefuseConstruct(opcode);
    flags_ = kFlagLive;
    if (opcodeInfo_) opcodeInfo_->InitInst(this, compiler);
    // A list exists only if the CFG was keeping them when the instruction was made. Otherwise
    // users_ stays null, so code that walks the list has to test for that.
    CFG* cfg = compiler->GetFrontEndCFG();
    if (cfg && cfg->KeepsUserLists())
        users_ = compiler->EnsureArena(CompileSession::kArenaScratch)
                     ->New<ArenaVector<IRInst*>>(compiler->EnsureArena(CompileSession::kArenaScratch));
}

// Descriptors are built on first use and cached in the session by opcode. A number outside the
// table gives null. So does a failed Make, and as a null entry looks unbuilt, it is tried again
// next time. Operands and operandCount_ are not adjusted to the new opcode; ChangeToOpcode40 shows
// what a caller has to do.
OpcodeInfo* IRInst::SetOpcodeInfo(int32_t opcode, FrontEndSession* compiler) {
    auto** cache = static_cast<OpcodeInfo**>(compiler->DescriptorCache());
    if (!cache) {
        // The memory has to be zeroed, since a null entry is what marks a descriptor as not yet
        // built.
        cache = static_cast<OpcodeInfo**>(compiler->EnsureArena(CompileSession::kArenaFrontEnd)
                                              ->AllocZeroed(OpcodeTable::kOpcodeCount, sizeof(OpcodeInfo*)));
        compiler->SetDescriptorCache(cache);
    }
    OpcodeInfo* info = nullptr;
    if (opcode >= 0 && static_cast<uint32_t>(opcode) < OpcodeTable::kOpcodeCount) {
        info = cache[opcode];
        if (!info) {
            info = OpcodeInfo::Make(static_cast<uint32_t>(opcode), compiler);
            cache[opcode] = info;
        }
    }
    opcodeInfo_ = info;
    return info;
}

int32_t IRInst::Opcode() const { return opcodeInfo_ ? opcodeInfo_->Opcode() : -1; }

// Copies kMarkerBody and not the present body, so a call on an instruction that already has its
// own body would lose its operands and kind data.
void IRInst::TakeBody() {
    void* place = compiler_->EnsureArena(CompileSession::kArenaFrontEnd)->Alloc(sizeof(Body));
    body_ = new (place) Body(kMarkerBody);
}

// The caller may write through the result, so an inline index takes an own body first; the const
// overload reads whichever body is there.
Operand* IRInst::GetOperand(int32_t i) {
    if (i < kInlineOperands) return &OwnBody()->operands[i];
    return const_cast<Operand*>(static_cast<const IRInst*>(this)->GetOperand(i));
}

// Index kInlineOperands is entry 0 of the extra vector, and an index past its end gives null.
// Inline records exist even beyond operandCount_, so a non-null result does not prove that the
// source is in use.
const Operand* IRInst::GetOperand(int32_t i) const {
    if (i < kInlineOperands) return &body_->operands[i];
    const ArenaVector<Operand*>* extra = body_->extraOperands;
    if (!extra || static_cast<uint32_t>(i - kInlineOperands) >= extra->Size()) return nullptr;
    return extra->At(static_cast<uint32_t>(i - kInlineOperands));
}

// A null argument is allowed, as TrimOperands passes; the block's session is then preferred to the
// one the instruction was made with.
FrontEndSession* IRInst::OwningCompiler(FrontEndSession* given) const {
    if (given) return given;
    return block_ ? block_->GetCompiler() : compiler_;
}

// Null while the instruction is in no block, which makes ClearOperand, RemoveFromUserLists and
// ReleaseSourceUses skip their list and count work.
CFG* IRInst::OwningCfg() const { return block_ ? block_->Cfg() : nullptr; }

// Fills the extra vector up to index i: with no extras yet, asking for kInlineOperands + 2 makes
// three records. New records get register type and number 0 instead of the unset values, so a
// caller that wants a true default must assign it. operandCount_ is not raised here.
Operand* IRInst::EnsureOperand(int32_t i, FrontEndSession* compiler) {
    if (i < kInlineOperands) return &OwnBody()->operands[i];
    Arena* arena = OwningCompiler(compiler)->EnsureArena(CompileSession::kArenaFrontEnd);
    ArenaVector<Operand*>*& extra = OwnBody()->extraOperands;
    if (!extra) extra = arena->New<ArenaVector<Operand*>>(arena);
    while (extra->Size() <= static_cast<uint32_t>(i - kInlineOperands)) {
        Operand* record = arena->New<Operand>(DefaultOperand());
        record->regType = 0;
        record->regNum = 0;
        extra->PushBack(record);
    }
    return extra->At(static_cast<uint32_t>(i - kInlineOperands));
}

// Copies the register's type and number beside the pointer. It records no use on the register,
// leaves an attached definition in place and does not raise operandCount_; ReadInstead and
// AppendSrcVReg do those parts themselves.
void IRInst::SetOperandVReg(int32_t i, VRegInfo* reg, FrontEndSession* compiler) {
    Operand* operand = EnsureOperand(i, compiler);
    operand->regType = reg->RegType();
    operand->regNum = reg->GetRegNumber();
    operand->vreg = reg;
    // The body holds the index base of the destination alone; OperandIndexBase looks a source's up
    // through its definition or register.
    if (i == 0 && (reg->IsAddrIndexed() || reg->IsLoopIndexed())) OwnBody()->indexBase = reg->GetIndexBase();
}

// Leaves use counts and user lists untouched; ReplaceOperandValue is the form that can maintain
// them.
void IRInst::AttachOperandValue(int32_t i, IRInst* def, FrontEndSession* compiler) {
    // This has to be asked before EnsureOperand, which creates the record and would hide that it
    // is fresh.
    bool existed = GetOperand(i) != nullptr;
    Operand* operand = EnsureOperand(i, compiler);
    if (!existed) *operand = DefaultOperand();
    operand->def = def;
}

// Creates the record if needed, unlike SetOperandTypeNumber. A register or definition already
// attached stays.
void IRInst::SetOperandRegister(int32_t i, int32_t regNum, int32_t regType, FrontEndSession* compiler) {
    Operand* operand = EnsureOperand(i, compiler);
    operand->regNum = regNum;
    operand->regType = regType;
}

void IRInst::CopyOperandRecord(int32_t i, const Operand* from, FrontEndSession* compiler) {
    Operand* operand = EnsureOperand(i, compiler);
    operand->vreg = from->vreg;
    operand->def = from->def;
    operand->regNum = from->regNum;
    operand->regType = from->regType;
    operand->component = from->component;
    // Only the negate and absolute-value bits are taken over; this operand's higher modifier bits
    // stay as they were.
    operand->modifiers = (operand->modifiers & ~3u) | (from->modifiers & 3u);
}

IRInst* IRInst::GetOperandDef(int32_t i) const {
    const Operand* operand = GetOperand(i);
    return operand ? operand->def : nullptr;
}

// The definition's use count drops only when this instruction is found in its user list. Where no
// lists are kept, the operand is cleared and the count is left to the caller. The swizzle and the
// higher modifier bits survive.
void IRInst::ClearOperand(int32_t i) {
    Operand* operand = GetOperand(i);
    if (!operand) return;
    CFG* cfg = OwningCfg();
    if (cfg && cfg->KeepsUserLists() && operand->def && operand->def->users_) {
        ArenaVector<IRInst*>* users = operand->def->users_;
        for (uint32_t k = 0; k < users->Size(); ++k) {
            if (users->At(k) == this) {
                // One entry goes per operand. An instruction that reads a value through two
                // operands is listed twice, and the other operand still needs its entry.
                users->RemoveAt(k);
                operand->def->DropUse();
                break;
            }
        }
    }
    bool ssa = cfg && cfg->InSsa();
    operand->regType =
        static_cast<int32_t>(i == 0 || ssa ? RegisterTypeTable::kUnsetDestination : RegisterTypeTable::kUnsetSource);
    operand->modifiers &= ~3u;
    operand->regNum = -1;
    operand->def = nullptr;
    operand->vreg = nullptr;
}

// Moves the later sources down one place: with three sources, removing 1 copies 2 into 1 and 3
// into 2 and leaves a count of 2. The destination cannot be removed, and use counts and user lists
// are not updated.
void IRInst::RemoveOperand(int32_t i) {
    if (i > operandCount_ || i < 1) return;
    for (int32_t k = i; k < operandCount_; ++k) {
        Operand* to = GetOperand(k);
        const Operand* from = GetOperand(k + 1);
        if (to && from) *to = *from;
    }
    ArenaVector<Operand*>* extra = body_->extraOperands;
    // The last source lies in the extra vector only when the old count has reached
    // kInlineOperands, so nothing is popped below that.
    if (operandCount_ >= kInlineOperands && extra && !extra->Empty()) extra->PopBack();
    --operandCount_;
}

void IRInst::AppendSrcVReg(VRegInfo* reg, FrontEndSession* compiler) {
    int32_t index = operandCount_ + 1;
    SetOperandVReg(index, reg, compiler);
    operandCount_ = index;
    int32_t declared = opcodeInfo_ ? opcodeInfo_->GetOperandCount(this) : -1;
    // A negative count means the descriptor fixes none. Taking the present count makes the
    // comparison below fail, so the source is not flagged.
    if (declared < 0) declared = operandCount_;
    // A source that repeats the destination register beyond the opcode's own count is the extra
    // last source. For an opcode that declares two sources, that is a third one equal to the
    // destination.
    if (HasDestination() && body_->operands[0].vreg == reg && operandCount_ > declared) {
        flags_ |= kFlagExtraLastSource;
        GetOperand(index)->component = kIdentitySwizzle;
    }
}

// A count below the base is stale and is taken as the base: with a base of 10, a count of 3
// becomes 11 and a count of 12 becomes 13. Raising the base thus voids older counts without a walk
// over the instructions.
void IRInst::AddUse(int32_t useCountBase) { useCount_ = (useCount_ > useCountBase ? useCount_ : useCountBase) + 1; }

// With keepUsers the use moves from the old definition to the new one, in the counts and in
// whichever user lists exist; without it only the pointer changes. A null def detaches the
// operand. The operand's register and swizzle are not touched.
void IRInst::ReplaceOperandValue(int32_t i, IRInst* def, bool keepUsers, FrontEndSession* compiler) {
    Operand* operand = EnsureOperand(i, compiler);
    if (keepUsers && operand->def) {
        IRInst* old = operand->def;
        if (old->users_) {
            for (uint32_t k = 0; k < old->users_->Size(); ++k) {
                if (old->users_->At(k) == this) {
                    old->users_->RemoveAt(k);
                    break;
                }
            }
        }
        old->DropUse();
    }
    operand->def = def;
    if (keepUsers && def) {
        if (def->users_) def->users_->PushBack(this);
        CFG* cfg = OwningCompiler(compiler)->GetFrontEndCFG();
        def->AddUse(cfg ? cfg->UseCountBase() : 0);
    }
}

// The extra last source sits at operandCount_, so when the flag is already set the value there is
// replaced and no second one is added.
void IRInst::SetExtraLastSource(IRInst* def, bool keepUsers, FrontEndSession* compiler) {
    if (flags_ & kFlagExtraLastSource) {
        ReplaceOperandValue(operandCount_, def, keepUsers, compiler);
        return;
    }
    ++operandCount_;
    flags_ |= kFlagExtraLastSource;
    // The record may be left over from an earlier source. It is reset before ReplaceOperandValue,
    // which with keepUsers would otherwise drop a use from the stale definition.
    Operand* operand = EnsureOperand(operandCount_, compiler);
    *operand = DefaultOperand();
    operand->component = kNoChannels;
    ReplaceOperandValue(operandCount_, def, keepUsers, compiler);
}

// Bit 0 of the modifiers is negate and bit 1, read by SrcHasAbs, is absolute value.
bool IRInst::SrcHasNegate(int32_t i) const {
    const Operand* operand = GetOperand(i);
    return Opcode() != kOpcodePhi && operand && (operand->modifiers & 1u);
}

bool IRInst::SrcHasAbs(int32_t i) const {
    const Operand* operand = GetOperand(i);
    return Opcode() != kOpcodePhi && operand && (operand->modifiers & 2u);
}

// Drops the sources past the opcode's own count n but keeps the extra last source, moved to n + 1.
// With n = 2, five sources and the flag set, sources 3 and 4 are cleared, 5 is copied into 3 and
// the count becomes 3.
void IRInst::TrimOperands() {
    int32_t n = opcodeInfo_ ? opcodeInfo_->GetOperandCount(this) : -1;
    if (n < 0) n = operandCount_;
    int32_t e = (flags_ & kFlagExtraLastSource) ? 1 : 0;
    if (operandCount_ - n == e) return;
    Operand extra = e ? *GetOperand(operandCount_) : Operand{};
    for (int32_t k = n + 1; k <= operandCount_ - e; ++k) ClearOperand(k);
    // The record carries its definition along, so the use it stands for is neither dropped nor
    // counted again.
    if (e) *EnsureOperand(n + 1, nullptr) = extra;
    operandCount_ = n + e;
}

// The flagged extra last source is allowed for, so this is true only if there are sources that
// TrimOperands would drop.
bool IRInst::HasExtraOperands() const {
    int32_t n = opcodeInfo_ ? opcodeInfo_->GetOperandCount(this) : -1;
    if (n < 0) n = operandCount_;
    return n + ((flags_ & kFlagExtraLastSource) ? 1 : 0) < operandCount_;
}

bool IRInst::DefinesRegisterValue() const {
    if (!HasDestination() || (flags_ & kFlagsNoRegisterValue) || !opcodeInfo_ || opcodeInfo_->IsUndefined())
        return false;
    return RegisterTypeTable::HasFlag(static_cast<uint32_t>(body_->operands[0].regType),
                                      RegisterTypeTable::kRenameable);
}

// Use counts stay as they are; ReleaseSourceUses and RemoveIfDead lower them separately. Walking
// by operand removes both entries of a value that is read twice.
void IRInst::RemoveFromUserLists() {
    CFG* cfg = OwningCfg();
    if (!cfg || !cfg->KeepsUserLists()) return;
    for (int32_t i = 1; i <= operandCount_; ++i) {
        IRInst* def = GetOperandDef(i);
        if (!def || !def->users_) continue;
        for (uint32_t k = 0; k < def->users_->Size(); ++k) {
            if (def->users_->At(k) == this) {
                def->users_->RemoveAt(k);
                break;
            }
        }
    }
}

// The user lists must be left while block_ is still set, because OwningCfg finds the CFG through
// the block. The use counts of the sources are not lowered here.
void IRInst::Remove() {
    RemoveFromUserLists();
    flags_ &= ~kFlagLive;
    Unlink();
    block_ = nullptr;
}

// The clone keeps its own number and use count and belongs to no block. The definitions it reads
// are not told of it, in their counts or their user lists, so a caller that relies on those must
// add the uses.
IRInst* IRInst::Clone(FrontEndSession* compiler) const {
    IRInst* clone = Create(Opcode(), compiler, true);
    int32_t number = clone->number_;
    int32_t useCount = clone->useCount_;
    Body* body = clone->OwnBody();
    for (int w = 0; w < kKindWords; ++w) body->kindData[w] = body_->kindData[w];
    clone->flags_ = flags_;
    clone->flags2_ = flags2_;
    clone->operandCount_ = operandCount_;
    clone->opcodeInfo_ = opcodeInfo_;
    for (int i = 0; i < kInlineOperands; ++i) body->operands[i] = body_->operands[i];
    // Extra operands are copied record by record into the clone's own vector, so that a later edit
    // of one instruction does not reach the other.
    for (int32_t i = kInlineOperands; i <= operandCount_; ++i) {
        if (const Operand* from = GetOperand(i)) clone->CopyOperandRecord(i, from, compiler);
    }
    body->indexBase = body_->indexBase;
    clone->number_ = number;
    clone->useCount_ = useCount;
    clone->visit_ = visit_;
    body->ilPosition = body_->ilPosition;
    body->maskBeforeNarrowing = body_->maskBeforeNarrowing;
    clone->prev = nullptr;
    clone->next = nullptr;
    clone->block_ = nullptr;
    if (CFG* cfg = compiler->GetFrontEndCFG()) {
        if (DbgMap* map = cfg->GetDbgMap()) map->TransferEntries(number_, clone->number_, false);
        // The clone writes the outputs its source writes.
        if (SCDebugMap* outputs = cfg->GetOutputMap()) {
            ArenaVector<SCDebugMapEntry> records(compiler->EnsureArena(CompileSession::kArenaScratch));
            // The entries are gathered in a separate vector first, so the map is not being read
            // while Add puts new ones into it.
            outputs->GetEntries(number_, records);
            for (uint32_t i = 0; i < records.Size(); ++i) outputs->Add(clone->number_, records.At(i));
        }
    }
    return clone;
}

namespace {

// Byte 0 is the low eight bits of word 0. Byte 40 is therefore the low byte of word 10, and byte
// 33 is bits 8 to 15 of word 8.
uint32_t KindByte(const uint32_t* kindData, int32_t byte) { return (kindData[byte / 4] >> (8 * (byte % 4))) & 0xFFu; }

} // namespace

// The opcode's flags decide how the kind data is laid out, and so whether word 2, 0 or 3 holds the
// number. For words 0 and 3 the low bit of byte 40 or 52 must be set too; -1 means there is no
// number.
int32_t IRInst::ResourceNumber() const {
    if (!opcodeInfo_) return -1;
    if (opcodeInfo_->Flag(4, 6) || opcodeInfo_->Flag(4, 7) || opcodeInfo_->Flag(5, 0))
        return static_cast<int32_t>(body_->kindData[2]);
    if (opcodeInfo_->Flag(0, 0) && (KindByte(body_->kindData, 40) & 1u))
        return static_cast<int32_t>(body_->kindData[0]);
    if (opcodeInfo_->Flag(0, 3) && (KindByte(body_->kindData, 52) & 1u))
        return static_cast<int32_t>(body_->kindData[3]);
    return -1;
}

// Uses the same words as ResourceNumber but without the low-bit tests, so it can answer where that
// one gives -1.
int32_t IRInst::CountField() const {
    if (!opcodeInfo_) return -1;
    if (opcodeInfo_->Flag(4, 6) || opcodeInfo_->Flag(4, 7) || opcodeInfo_->Flag(5, 0))
        return static_cast<int32_t>(body_->kindData[2]);
    if (opcodeInfo_->Flag(0, 0)) return static_cast<int32_t>(body_->kindData[0]);
    if (opcodeInfo_->Flag(0, 3)) return static_cast<int32_t>(body_->kindData[3]);
    return -1;
}

// The flags must be tested in the same order as in CountField, or a value stored here would not be
// read back. An opcode in none of the families is left unchanged.
void IRInst::SetCountField(uint32_t value) {
    if (!opcodeInfo_) return;
    if (opcodeInfo_->Flag(4, 6) || opcodeInfo_->Flag(4, 7) || opcodeInfo_->Flag(5, 0))
        OwnBody()->kindData[2] = value;
    else if (opcodeInfo_->Flag(0, 0))
        OwnBody()->kindData[0] = value;
    else if (opcodeInfo_->Flag(0, 3))
        OwnBody()->kindData[3] = value;
}

// TestModeFlag reads this bit back by byte number, so the two must change together. Its byte 52,
// bit 2 is word 13, bit 2 here, and its byte 33, bit 2 is word 8, bit 10.
void IRInst::SetHalfResult(bool on) {
    if (!opcodeInfo_) return;
    auto setBit = [on](uint32_t& word, unsigned bit) { word = on ? word | (1u << bit) : word & ~(1u << bit); };
    // Byte b of the kind data is bits 8 * (b % 4) up of word b / 4.
    if (opcodeInfo_->Flag(0, 0))
        setBit(OwnBody()->kindData[10], 4);
    else if (opcodeInfo_->Flag(0, 3))
        setBit(OwnBody()->kindData[13], 2);
    else if (opcodeInfo_->Flag(4, 6) || opcodeInfo_->Flag(4, 7))
        setBit(OwnBody()->kindData[11], 17);
    else if (opcodeInfo_->Flag(2, 4) || opcodeInfo_->Flag(1, 6))
        setBit(OwnBody()->kindData[8], 8 + 2);
}

// Bit 9 of kind word 11 gives the answer unless bit 20 of flags2_ overrules it.
bool IRInst::UsesInlineResourceDecl() const { return (body_->kindData[11] & 0x200u) && !(flags2_ & (1u << 20)); }

// Without a descriptor, or with a negative count from it, the present number of sources counts as
// the opcode's own.
int32_t IRInst::OpcodeOperandCount() const {
    int32_t count = opcodeInfo_ ? opcodeInfo_->GetOperandCount(this) : -1;
    return count < 0 ? operandCount_ : count;
}

// The descriptor's property bit is needed but not enough, as four opcodes are ruled out by number.
bool IRInst::TakesSamplerOperand() const {
    if (!opcodeInfo_ || !(opcodeInfo_->PropertyWord() & 1u)) return false;
    int32_t op = Opcode();
    return op != 216 && op != 217 && op != 386 && op != 387;
}

bool IRInst::IsExtendedSampleOpcode() const {
    int32_t op = Opcode();
    if ((op >= 253 && op <= 275) || op == 285 || (op >= 681 && op <= 686)) return true;
    switch (op) {
    case 478:
    case 480:
    case 482:
    case 485:
    case 486:
    case 488:
    case 490:
    case 492:
    case 494:
    case 496:
    case 498:
    case 500: return true;
    default: return false;
    }
}

bool IRInst::IsOpcodeGroupA() const {
    switch (Opcode()) {
    case 236:
    case 238:
    case 240:
    case 246:
    case 281:
    case 283:
    case 217:
    case 387: return true;
    default: return false;
    }
}

// Operand i must already exist, because the record is written without a null test.
void IRInst::SetSrcNegate(int32_t i, bool on) {
    Operand* operand = GetOperand(i);
    if (on)
        operand->modifiers |= 1u;
    else
        operand->modifiers &= ~1u;
}

VRegInfo* IRInst::GetOperandRegister(int32_t i) const {
    const Operand* operand = GetOperand(i);
    return operand ? operand->vreg : nullptr;
}

// Needs an existing record. The number comes before the type in the arguments, as in
// SetOperandRegister.
void IRInst::SetOperandTypeNumber(int32_t i, int32_t number, int32_t type) {
    Operand* operand = GetOperand(i);
    operand->regNum = number;
    operand->regType = type;
}

// Channel 0 is the lowest byte, so k = 2 shifts down by 16 bits.
uint8_t IRInst::SwizzleComponent(int32_t i, int32_t k) const {
    return static_cast<uint8_t>(GetOperand(i)->component >> (8 * k));
}

// The usual answer is true when this instruction writes a component that the other does not:
// writing 0 and 1 against 0 alone gives true, the reverse gives false. The test turns into one for
// a shared component only when the other carries descriptor flag (4, 0), reads type 47 or 74, and
// this mask is exactly kWrittenAll.
bool IRInst::WriteMaskOverlap(const IRInst* other) const {
    constexpr uint64_t kWrittenAll = 0x77777777u;
    const uint64_t mine = body_->operands[0].component;
    const uint64_t theirs = other->body_->operands[0].component;
    bool projectsIndexedOutput = false;
    if (other->opcodeInfo_ && other->opcodeInfo_->Flag(4, 0)) {
        const Operand* source = other->GetOperand(1);
        // An attached definition gives the type through its own destination; the operand's
        // recorded type is the fallback.
        int32_t type = source ? (source->def ? source->def->body_->operands[0].regType : source->regType) : -1;
        projectsIndexedOutput = type == 47 || type == 74;
    }
    bool writesAll = (mine & 0xFFFFFFFFu) == kWrittenAll;
    for (int c = 0; c < 4; ++c) {
        // The byte 'D' marks a component as not written; any other value, such as the 0x77 of
        // kWrittenAll, counts as written.
        bool iWrite = static_cast<uint8_t>(mine >> (8 * c)) != 'D';
        bool theyWrite = static_cast<uint8_t>(theirs >> (8 * c)) != 'D';
        if (projectsIndexedOutput && writesAll ? (iWrite && theyWrite) : (iWrite && !theyWrite)) return true;
    }
    return false;
}

// Comparing neighbours is enough, since equality carries along the row. The first definition must
// exist, so sources that all lack one do not count as the same value.
bool IRInst::AllSourcesSameValue() const {
    if (operandCount_ < 1 || !GetOperandDef(1)) return false;
    for (int32_t i = 2; i <= operandCount_; ++i) {
        if (GetOperandDef(i) != GetOperandDef(i - 1)) return false;
    }
    return true;
}

// Sources beyond the old opcode's own count, such as the extra last source, are kept and placed
// directly after the new opcode's count.
void IRInst::ChangeToOpcode40(FrontEndSession* compiler) {
    constexpr int32_t kMovFloat = 40;
    // This must be read before SetOpcodeInfo replaces the descriptor. Below, n is the old opcode's
    // source count and m the new one's.
    int32_t n = opcodeInfo_ ? opcodeInfo_->GetOperandCount(this) : -1;
    if (n < 0) n = operandCount_;
    SetOpcodeInfo(kMovFloat, compiler);
    int32_t m = opcodeInfo_ ? opcodeInfo_->GetOperandCount(this) : -1;
    if (m < 0) m = operandCount_;
    int32_t oldCount = operandCount_;
    if (m < n) {
        // With n = 3, m = 1 and four sources, 2 and 3 are cleared, 4 moves to 2 and the count
        // becomes 4 + 1 - 3 = 2.
        for (int32_t k = m + 1; k <= n; ++k) ClearOperand(k);
        for (int32_t from = n + 1, to = m + 1; from <= oldCount; ++from, ++to)
            *EnsureOperand(to, compiler) = *GetOperand(from);
    } else if (m > n) {
        // Moving up starts from the last source, so that no record is overwritten before it has
        // been copied.
        for (int32_t from = oldCount; from > n; --from) *EnsureOperand(from + (m - n), compiler) = *GetOperand(from);
        for (int32_t k = n + 1; k <= m; ++k) {
            ClearOperand(k);
        }
    }
    operandCount_ = oldCount + m - n;
}

// Outside SSA form a use is recorded on the register, within it on the defining instruction. The
// operand is not cleared, so a second call would release the same use again.
void IRInst::DropOperandUse(int32_t i, CFG* cfg) {
    Operand* operand = GetOperand(i);
    if (!operand) return;
    if (!cfg->InSsa()) {
        if (operand->vreg) operand->vreg->RemoveUse(this);
    } else if (operand->def) {
        operand->def->DropUse();
    }
}

// Leaves the user lists first and then lowers the counts, once per operand. The operands keep
// their definitions, so this must not be run twice on the same sources.
void IRInst::ReleaseSourceUses() {
    RemoveFromUserLists();
    CFG* cfg = OwningCfg();
    if (!cfg || !cfg->KeepsUserLists()) return;
    for (int32_t i = 1; i <= operandCount_; ++i) {
        if (IRInst* def = GetOperandDef(i)) def->DropUse();
    }
}

// A count at or below the base means no current use, as AddUse counts upward from the base;
// kFlagMarked keeps the instruction regardless. Sources that lose their last use here are not
// removed in turn, so the caller has to look at them again.
bool IRInst::RemoveIfDead(FrontEndSession* compiler, bool keepSourceCounts) {
    CFG* cfg = OwningCfg() ? OwningCfg() : compiler->GetFrontEndCFG();
    int32_t base = cfg ? cfg->UseCountBase() : 0;
    if (useCount_ > base || (flags_ & kFlagMarked)) return false;
    if (!keepSourceCounts) {
        for (int32_t i = 1; i <= operandCount_; ++i) {
            if (IRInst* def = GetOperandDef(i)) def->DropUse();
        }
    }
    Remove();
    return true;
}

IRInst* IRInst::CreateThreeSource(int32_t opcode, VRegInfo* dst, uint64_t dstMask, VRegInfo* src1, uint64_t swizzle1,
                                  VRegInfo* src2, uint64_t swizzle2, VRegInfo* src3, uint64_t swizzle3,
                                  FrontEndSession* compiler) {
    IRInst* inst = CreateTwoSource(opcode, dst, dstMask, src1, swizzle1, src2, swizzle2, compiler);
    if (src3) {
        inst->SetOperandVReg(3, src3, compiler);
        inst->SetOperandSwizzle(3, swizzle3);
    }
    return inst;
}

// Here and in SetSrcSwizzle sources are numbered from 0, so source n is operand n + 1.
VRegInfo* IRInst::GetSrcValue(int32_t n) const {
    const Operand* operand = GetOperand(n + 1);
    return operand ? operand->vreg : nullptr;
}

void IRInst::SetSrcSwizzle(int32_t n, uint32_t swizzle) {
    Operand* operand = GetOperand(n + 1);
    operand->component = swizzle;
}

// Stores a write mask in the destination's component field; the register number is unchanged.
void IRInst::SetDstRegNum(uint32_t mask) { OwnBody()->operands[0].component = mask; }

// Returns the operand index given to the new source, or 0 for a phi, which is left as it was. The
// extra last source must stay last: with three sources and the flag set, it moves to 4, the new
// source takes 3 and the count becomes 4.
int32_t IRInst::AppendSrcDef(IRInst* def, FrontEndSession* compiler) {
    if (Opcode() == kOpcodePhi) return 0;
    int32_t index = operandCount_ + 1;
    if (flags_ & kFlagExtraLastSource) {
        // The extra last source moves up one place with its value and
        // swizzle; the new source takes its old position.
        Operand moved = *GetOperand(operandCount_);
        Operand* slot = EnsureOperand(index, compiler);
        *slot = moved;
        // operandCount_ is still the old count, which was the extra source's place. That record is
        // reset so that ReplaceOperandValue does not drop the use that has just moved up.
        index = operandCount_;
        *GetOperand(index) =
            Operand{nullptr, nullptr, -1, static_cast<int32_t>(RegisterTypeTable::kUnsetSource), kIdentitySwizzle, 0};
    }
    ++operandCount_;
    EnsureOperand(index, compiler);
    ReplaceOperandValue(index, def, true, compiler);
    GetOperand(index)->component = kIdentitySwizzle;
    return index;
}

// The definition's index base is preferred to the register's, and 0 also stands for a missing
// operand or one with neither.
int32_t IRInst::OperandIndexBase(int32_t i) const {
    const Operand* operand = GetOperand(i);
    if (!operand) return 0;
    if (operand->def) return operand->def->IndexBase();
    return operand->vreg ? operand->vreg->GetIndexBase() : 0;
}

// Wider than DefinesRegisterValue: bit 7 or 8 of the register type's flags is also enough, without
// the checks on the destination and instruction flags.
bool IRInst::DefinesTrackedValue() const {
    if (DefinesRegisterValue()) return true;
    uint32_t flags = RegisterTypeTable::Row(static_cast<uint32_t>(body_->operands[0].regType)).flags;
    return (flags & ((1u << 7) | (1u << 8))) != 0;
}

// Redirects an existing source to another register, releasing the old use on both the register and
// the definition before recording the new one.
void IRInst::ReadInstead(int32_t i, VRegInfo* reg, uint64_t swizzle, FrontEndSession* compiler) {
    Operand* source = GetOperand(i);
    if (source->vreg) source->vreg->RemoveUse(this);
    if (source->def) source->def->DropUse();
    // SetOperandVReg leaves the definition alone, so without this the operand would still name the
    // old value. The modifiers go too, so an old negate does not apply to the new register.
    source->def = nullptr;
    source->modifiers = 0;
    SetOperandVReg(i, reg, compiler);
    SetOperandSwizzle(i, swizzle);
    reg->AddUse(i, this);
}

// Types 23 to 27 answer true at once. Type 41 depends on the four packed kind words: one with a
// nonzero kind and a semantic outside the listed cases is enough.
bool IRInst::InterpReadsInputRange() const {
    if (!opcodeInfo_ || !opcodeInfo_->Flag(2, 4)) return false;
    const uint32_t type = InputRegisterType();
    if (type >= 23 && type <= 27) return true;
    if (type != 41) return false;
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t word = body_->kindData[k];
        if (PackedKind(word) == 0) continue;
        const uint32_t semantic = PackedSemantic(word);
        switch (semantic) {
        case 0:
        case 5:
        case 9:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 31: break;
        default: return true;
        }
    }
    return false;
}

bool IRInst::TestModeFlag() const {
    if (!opcodeInfo_) return false;
    if (opcodeInfo_->Flag(0, 0)) return (KindByte(body_->kindData, 40) >> 4) & 1u;
    if (opcodeInfo_->Flag(0, 3)) return (KindByte(body_->kindData, 52) >> 2) & 1u;
    if (opcodeInfo_->Flag(4, 6) || opcodeInfo_->Flag(4, 7)) return (body_->kindData[11] >> 17) & 1u;
    if (opcodeInfo_->Flag(2, 4) || opcodeInfo_->Flag(1, 6)) return (KindByte(body_->kindData, 33) >> 2) & 1u;
    return false;
}

// The type comes from the attached register if there is one, else from the operand. Unlike
// WriteMaskOverlap, this does not ask the source's definition.
bool IRInst::ProjectsIndexedOutput() const {
    constexpr int32_t kOpcodeProjection = 101;
    constexpr int32_t kTypeOLI = 47;
    constexpr int32_t kTypeORI = 74;
    if (Opcode() != kOpcodeProjection || operandCount_ < 1) return false;
    const Operand* source = GetOperand(1);
    int32_t type = source->vreg ? source->vreg->RegType() : source->regType;
    return type == kTypeOLI || type == kTypeORI;
}

// An instruction with no sources answers false before its destination is looked at.
bool IRInst::DestinationIsMemory() const {
    if (operandCount_ <= 0) return false;
    switch (body_->operands[0].regType) {
    case 48: // MEM
    case 61: // SMB
    case 77: // G
    case 85: // LDS
    case 92: // UAV
        return true;
    case 86: // GDS, except for the allocation counters that only name it
        return Opcode() != 318 && Opcode() != 319;
    default: return false;
    }
}

} // namespace sc

namespace sc {

IRInst* IRInst::ExtraLastSourceDef() const {
    if (!(flags_ & kFlagExtraLastSource) || operandCount_ < 1) return nullptr;
    return GetOperandDef(operandCount_);
}

void IRInst::RemoveExtraLastSource(bool updateUsers, FrontEndSession* compiler) {
    if (!(flags_ & kFlagExtraLastSource) || operandCount_ < 1) return;
    if (updateUsers) {
        if (IRInst* def = GetOperandDef(operandCount_)) {
            for (uint32_t k = 0; def->users_ && k < def->users_->Size(); ++k) {
                if (def->users_->At(k) == this) {
                    def->users_->RemoveAt(k);
                    break;
                }
            }
            def->DropUse();
        }
    }
    // Any release that was asked for is already done above, so keepUsers is false; passing true
    // would drop the same use twice.
    ReplaceOperandValue(operandCount_, nullptr, false, compiler);
    // The count and the flag must change together, or the flag would mark an ordinary source as
    // the extra one.
    --operandCount_;
    flags_ &= ~kFlagExtraLastSource;
}

// Works from users_, so without a user list nothing is replaced. Rewiring takes the reader out of
// this list, which is why the search restarts from the front each time. A value equal to this
// returns at once, since the same reader would be found again without end.
void IRInst::ReplaceAllUsesWith(IRInst* value, FrontEndSession* compiler) {
    // Each pass rewires the first user that still reads this instruction;
    // a pass that finds none ends it (a user listed without reading it is
    // left to the list's owner).
    if (value == this) return;
    for (;;) {
        IRInst* reader = nullptr;
        for (uint32_t k = 0; users_ && k < users_->Size() && !reader; ++k) {
            IRInst* user = users_->At(k);
            for (int32_t i = 1; i <= user->operandCount_ && !reader; ++i)
                if (user->GetOperandDef(i) == this) reader = user;
        }
        if (!reader) return;
        // This changes the extra last source alone; if the reader has other operands naming this
        // value, a later pass finds it again.
        if (reader->ExtraLastSourceDef() == this) {
            reader->SetExtraLastSource(value, true, compiler);
            continue;
        }
        for (int32_t i = 1; i <= reader->operandCount_; ++i)
            if (reader->GetOperandDef(i) == this) reader->ReplaceOperandValue(i, value, true, compiler);
    }
}

// Looks at the instructions after this one, up to and including last. Reaching the end of the list
// without meeting last gives false.
bool IRInst::IsReadBetween(const IRInst* last) const {
    for (const DListNode* node = next; node; node = node->next) {
        const auto* inst = static_cast<const IRInst*>(node);
        // The final source of last is left out: if it has three sources, 1 and 2 are tested.
        const int32_t count = inst == last ? inst->operandCount_ - 1 : inst->operandCount_;
        for (int32_t i = 1; i <= count; ++i)
            if (inst->GetOperandDef(i) == this) return true;
        if (inst == last) return false;
    }
    return false;
}

} // namespace sc
