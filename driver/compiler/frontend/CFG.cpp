/*
 * Holds one stage's block list, its register table and the literals its instructions share. Blocks
 * sit between two sentinel nodes, and the calls that change the list also keep the index by id in
 * step and drop the cached depth-first orders. An appended instruction passes through operand
 * registration, which finds or makes each register and enters the instruction as its definition or
 * use. Literals are looked up by component word first and become a new load in the entry block
 * only when no entry fits. What must last with the graph is allocated in the front-end arena,
 * while working arrays come from the scratch arena.
 */
#include "CFG.h"
#include "LiteralTable.h"

#include "DbgMap.h"
#include "Dominator.h"
#include "HwLimits.h"
#include "ILReader.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "Literals.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "support/BitVector.h"
#include "support/HugePages.h"
#include "support/SCDebugMap.h"
#include "FrontEndSession.h"

namespace sc {

namespace {

// Register table key: type (below 128), number and the function the
// register belongs to.
uint64_t RegisterKey(int32_t type, int32_t number, int32_t keyExtra) {
    // Function in bits 40-63, type in bits 32-39, number in the low half: type 13, number 5,
    // function 0 gives 0x0000000D00000005. The number goes through uint32_t so that a negative one
    // does not spread its sign over the type and the function.
    return (static_cast<uint64_t>(static_cast<uint32_t>(keyExtra) & 0xFFFFFFu) << 40) |
           (static_cast<uint64_t>(static_cast<uint32_t>(type) & 0xFFu) << 32) | static_cast<uint32_t>(number);
}

// Instructions are equal here when their numbers are, so an instruction in the marked set must
// keep its number: hash and comparison both read it anew at every lookup.
int32_t CompareInst(const void* element, const void* key) {
    int32_t a = static_cast<const IRInst*>(element)->Number();
    int32_t b = static_cast<const IRInst*>(key)->Number();
    return a < b ? -1 : (a == b ? 0 : 1);
}

int32_t HashInst(const void* key) { return static_cast<const IRInst*>(key)->Number(); }

// An instruction without opcode information counts as not exporting.
bool WritesOutputItself(const IRInst* inst) {
    return inst->Info() && (inst->Info()->Flag(1, 4) || inst->Info()->Flag(1, 5));
}

} // namespace

// The arenas, tables and sentinels are set up before the entry and exit blocks are created, since
// both creations are handed this graph.
CFG::CFG(FrontEndSession* compiler)
    : compiler_(compiler), dominance_(compiler->EnsureArena(CompileSession::kArenaFrontEnd)),
      listedById_(compiler->EnsureArena(CompileSession::kArenaFrontEnd), true) {
    uint32_t stage = compiler->CurrentStage();
    // Stages 0, 1, 2, 4 and 5 keep their number; every other value becomes 3.
    stageKind_ = (stage == 0 || stage == 1 || stage == 2 || stage == 4 || stage == 5) ? static_cast<int32_t>(stage) : 3;
    Arena* arena = compiler->EnsureArena(CompileSession::kArenaFrontEnd);
    // Walks over a large graph read every block and its edge lists: from
    // arena blocks holding whole huge pages (a 4 MB block holds at least
    // one) they do not also miss the translation of each block's page.
    compiler->EnsureArena(CompileSession::kArenaFrontEndBlocks)
        ->GrowBlocksUpTo(static_cast<int32_t>(2 * kHugePageSize));
    compiler->EnsureArena(CompileSession::kArenaFrontEndDetails)
        ->GrowBlocksUpTo(static_cast<int32_t>(2 * kHugePageSize));
    arena->GrowBlocksUpTo(static_cast<int32_t>(2 * kHugePageSize));
    // With the sentinels linked to each other, insertion needs no test for an empty list, and a
    // walk ends on reaching `&tail_`, not on null.
    head_.next = &tail_;
    tail_.prev = &head_;
    regTable_.Init(arena, CompareUnsigned64, HashInt64, 64);
    regList_ = arena->New<ArenaVector<VRegInfo*>>(arena);
    markedInsts_.Init(arena, CompareInst, HashInst, 4);
    dbgMap_ = arena->New<DbgMap>(arena, arena, compiler->StageFlagBit0());
    outputMap_ = SCDebugMap::Create(*arena);
    retainedValues_ = arena->New<ArenaVector<void*>>(arena);
    declarations_.lds.Init(compiler);
    declarations_.gds.Init(compiler);
    entryBlock_ = Block::Create(Block::Kind::kEntry, this, compiler);
    exitBlock_ = Block::Create(Block::Kind::kExit, this, compiler);
    head_.InsertAfter(entryBlock_);
    entryBlock_->InsertAfter(exitBlock_);
    // These two were linked by the list nodes directly, past the calls that index a block, so they
    // are entered by hand. No order is cached yet that would have to be dropped.
    Enlist(entryBlock_);
    Enlist(exitBlock_);
}

// Ids are issued from zero, one a block; a block of a negative id is left
// out, and the dominator analysis then takes the walk over the blocks.
void CFG::Enlist(Block* block) {
    if (block->id_ >= 0) listedById_[static_cast<uint32_t>(block->id_)] = block;
}

void CFG::AddBlock(Block* block) { InsertBlockBefore(exitBlock_, block); }

// Goes behind the last block, whichever that is; on a fresh graph that is behind the exit block,
// where AddBlock would stay in front of it.
void CFG::AppendBlock(Block* block) {
    tail_.prev->InsertAfter(block);
    Enlist(block);
    InvalidateAnalyses();
}

void CFG::PrependBlock(Block* block) {
    head_.InsertAfter(block);
    Enlist(block);
    InvalidateAnalyses();
}

void CFG::InsertBlockAfter(Block* where, Block* block) {
    where->DListNode::InsertAfter(block);
    Enlist(block);
    InvalidateAnalyses();
}

void CFG::InsertBlockBefore(Block* where, Block* block) {
    where->prev->InsertAfter(block);
    Enlist(block);
    InvalidateAnalyses();
}

// `where` must be another block than `block`: after the unlink it would no longer be a place in
// the list.
void CFG::MoveBlockAfter(Block* where, Block* block) {
    block->DListNode::Unlink();
    where->DListNode::InsertAfter(block);
    InvalidateAnalyses();
}

void CFG::MoveBlockBefore(Block* where, Block* block) {
    // Unlinking comes first so that `where->prev` is read from the list without `block`. If
    // `block` already stood right in front of `where`, an earlier read would give `block` itself
    // as the place to insert after.
    block->DListNode::Unlink();
    where->prev->InsertAfter(block);
    InvalidateAnalyses();
}

void CFG::UnlinkBlock(Block* block) {
    const auto id = static_cast<uint32_t>(block->id_);
    // The slot is cleared only while it names this very block, so a block without an id, or one
    // whose slot now holds another block, disturbs nothing.
    if (block->id_ >= 0 && id < listedById_.Size() && listedById_.At(id) == block) listedById_.At(id) = nullptr;
    block->DListNode::Unlink();
    InvalidateAnalyses();
}

// Gives the new plain block its place in the list only; no control-flow edge is added here, so the
// caller has to connect it.
Block* CFG::NewBlockAfter(Block* where) {
    Block* block = Block::Create(Block::Kind::kSimple, this, compiler_);
    InsertBlockAfter(where, block);
    return block;
}

Block* CFG::NewBlockBefore(Block* where) {
    Block* block = Block::Create(Block::Kind::kSimple, this, compiler_);
    InsertBlockBefore(where, block);
    return block;
}

// Only the pointers are dropped. An array handed out earlier still shows the old order,
// `orderCount_` keeps its old value, and PreOrder answers null until GetPostOrder runs again.
void CFG::InvalidateAnalyses() {
    preorder_ = nullptr;
    postorder_ = nullptr;
}

// Fills both orders in one walk. With an entry E leading to A and B, and both of those to X, the
// preorder is E, A, X, B and the postorder X, A, B, E. Blocks the entry does not reach appear in
// neither.
Block** CFG::GetPostOrder() {
    if (postorder_) return postorder_;
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    uint32_t blocks = BlockCount();
    auto** pre = static_cast<Block**>(scratch->AllocZeroed(blocks + 1, sizeof(Block*)));
    auto** post = static_cast<Block**>(scratch->AllocZeroed(blocks + 1, sizeof(Block*)));
    uint32_t preCount = 0;
    uint32_t postCount = 0;
    // A fresh mark makes every block count as unvisited without a pass that clears the old marks.
    int32_t mark = NextVisitMark();
    // Iterative depth-first walk: each frame is a block and the index of the
    // next successor to visit.
    struct Frame {
        Block* block;
        uint32_t next;
    };
    auto* stack = static_cast<Frame*>(scratch->Alloc((blocks + 1) * sizeof(Frame)));
    uint32_t depth = 0;
    entryBlock_->SetVisit(mark);
    pre[++preCount] = entryBlock_;
    stack[depth++] = Frame{entryBlock_, 0};
    while (depth > 0) {
        // The reference stays good across a push because the stack never moves: a block is pushed
        // at most once, so the `blocks + 1` frames allocated above are enough.
        Frame& top = stack[depth - 1];
        if (top.next < top.block->SuccessorCount()) {
            Block* successor = top.block->Successor(top.next++);
            // Marking at the push, not at the pop, keeps a block reached over two edges from
            // entering twice. The bound on `preCount` keeps the arrays, sized by the listed
            // blocks, from overrunning should an edge lead to a block outside the list.
            if (successor && successor->Visit() != mark && preCount < blocks) {
                successor->SetVisit(mark);
                pre[++preCount] = successor;
                stack[depth++] = Frame{successor, 0};
            }
            continue;
        }
        post[++postCount] = top.block;
        --depth;
    }
    // Only the filled part moves to the front-end arena, since these arrays are kept for later
    // calls. One extra zeroed element leaves index 0 null.
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    preorder_ = static_cast<Block**>(arena->AllocZeroed(preCount + 1, sizeof(Block*)));
    postorder_ = static_cast<Block**>(arena->AllocZeroed(postCount + 1, sizeof(Block*)));
    for (uint32_t i = 1; i <= preCount; ++i) preorder_[i] = pre[i];
    for (uint32_t i = 1; i <= postCount; ++i) postorder_[i] = post[i];
    // Every block pushed is also popped, so both counts are equal and this one bounds either
    // array.
    orderCount_ = preCount;
    return postorder_;
}

// Nothing is cached here: each call runs the whole analysis again and answers a new object in the
// scratch arena.
Dominator* CFG::ComputeDominators() {
    Dominator* dominator = compiler_->EnsureArena(CompileSession::kArenaScratch)->New<Dominator>(this);
    dominator->Compute(false);
    return dominator;
}

void CFG::RefuseUndeclaredLiteral(int32_t number) const {
    // Literals are bound through the literal maps of the IL expansion; one
    // it never declared cannot be read.
    if (reading_)
        reading_->RefuseDelivered(CompileSession::kErrorUndeclaredLiteral, ILReader::kUndeclaredLiteral, number);
    // Taken when no reader is active. The function is declared as never returning, so this call
    // must end the compile.
    compiler_->Fail(CompileSession::kErrorUndeclaredLiteral, number);
}

// A literal source that already has a register was bound to a declaration; one with a number from
// zero up and no register was not. Negative numbers pass, and the instruction itself is left
// unchanged.
void CFG::JudgeSources(const IRInst* inst) const {
    constexpr int32_t kLiteral = 13;
    for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
        const Operand* src = inst->GetOperand(i);
        if (src && src->regType == kLiteral && src->regNum >= 0 && !src->vreg) RefuseUndeclaredLiteral(src->regNum);
    }
}

// Operand 0 is the destination and sources count from 1. An operand that already has a register
// keeps it as the starting point, others are looked up by type and number. Either may then be
// replaced by the register's substitute, unless the instruction is an export.
void CFG::RegisterInstOperands(IRInst* inst) {
    constexpr int32_t kLiteral = 13;
    constexpr int32_t kSprite = 31;
    // Passed to Substitute where a destination would pass its write mask; none of its bytes is
    // 'w', so it asks on behalf of an access that writes no component.
    constexpr uint64_t kReadsOnly = 0x44444444u;
    // An export writes its output register itself; every other instruction
    // that names one writes or reads the register's value instead.
    const bool exporting = WritesOutputItself(inst);
    if (inst->HasDestination()) {
        Operand* dst = inst->GetOperand(0);
        VRegInfo* reg = dst->vreg ? dst->vreg : FindOrCreateVReg(dst->regType, dst->regNum, 0);
        if (!exporting) {
            if (VRegInfo* substitute = reg->Substitute(dst->component, this)) reg = substitute;
        } else if ((reg->IsExport() || ExportedVertexOutput(reg) == reg) && !reg->ExportInst()) {
            // Only the first export of a register is remembered; the test for an existing one
            // keeps later exports from replacing it.
            reg->SetExportValue(inst, nullptr);
        }
        // The definition is entered on the register left after substitution, the same one the
        // operand is then bound to. Register lists and operands would disagree if only one of the
        // two followed the substitute.
        reg->AddDef(inst);
        inst->SetOperandVReg(0, reg, compiler_);
    }
    for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
        Operand* src = inst->GetOperand(i);
        if (!src) continue;
        // Has to come before the lookup below, which would otherwise create a register for the
        // undeclared literal and hide the fault.
        if (src->regType == kLiteral && src->regNum >= 0 && !src->vreg) RefuseUndeclaredLiteral(src->regNum);
        // The number is replaced before the lookup, so the register is found or made under the new
        // number, not under the one the operand came with.
        if (src->regType == kSprite && !src->vreg) src->regNum = compiler_->NextDescendingId();
        VRegInfo* reg = src->vreg ? src->vreg : FindOrCreateVReg(src->regType, src->regNum, 0);
        if (!exporting) {
            if (VRegInfo* substitute = reg->Substitute(kReadsOnly, this)) reg = substitute;
        }
        reg->AddUse(i, inst);
        inst->SetOperandVReg(i, reg, compiler_);
    }
}

void CFG::AppendInst(IRInst* inst, Block* block) {
    block->Append(inst);
    const Operand* dst = inst->GetOperand(0);
    // Runs ahead of the operand registration, so the entries carry the temporary's number as the
    // instruction was built with it, before a substitute can take its place.
    if (dbgMap_->Enabled() && inst->HasDestination() && dst->regType == 0 && dst->regNum >= 0) {
        for (int32_t component = 0; component < 4; ++component) {
            // The mask holds one byte per component, and 'w' marks a written one: with 'w' in
            // bytes 0 and 2, components 0 and 2 get an entry each.
            if (static_cast<uint8_t>(dst->component >> (8 * component)) == 'w')
                dbgMap_->AddComponentEntry(inst->Number(), dst->regNum, component, inst->ILPosition() * 4);
        }
    }
    RegisterInstOperands(inst);
    RecordExport(inst);
}

// A literal answers its number before the mask is looked at. For other values 0 can mean either
// that there is nothing to translate or that the value really is in register 0.
uint32_t CFG::ValueRegisterNumber(IRInst* value) const {
    constexpr int32_t kTypeLiteral = 13;
    const Operand* dst = value->GetOperand(0);
    if (dst->regType == kTypeLiteral) return static_cast<uint32_t>(dst->regNum);
    if (dst->component == 0x44444444u || (value->Info() && value->Info()->IsUndefined())) return 0;
    return static_cast<uint32_t>(dst->regNum);
}

// A linear search keeps each value in the list once, in the order of first arrival.
void CFG::AddRetainedValue(void* value) {
    for (void* retained : *retainedValues_) {
        if (retained == value) return;
    }
    retainedValues_->PushBack(value);
}

Block* CFG::FirstBlock() const { return static_cast<Block*>(head_.next); }

uint32_t CFG::BlockCount() const {
    uint32_t count = 0;
    for (const DListNode* node = head_.next; node != &tail_; node = node->next) ++count;
    return count;
}

// Doubles from the present size, or from 64, until `index` fits: index 64 needs 128 bits, index
// 200 needs 256. The highest index is noted even when nothing has to grow.
void CFG::GrowRegisterMaps(uint32_t index) {
    if (index > highestRegisterIndex_) highestRegisterIndex_ = index;
    if (registerMaps_[0] && index < registerMaps_[0]->BitCount()) return;
    uint64_t bits = registerMaps_[0] ? registerMaps_[0]->BitCount() : 64;
    while (bits <= index) bits *= 2;
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    // Both maps are replaced together, which is why the size of the first can speak for both. A
    // pointer taken from RegisterMap earlier still names the old, smaller map.
    for (BitVector*& map : registerMaps_) {
        BitVector* grown = BitVector::Create(bits, arena);
        if (map) grown->CopyFrom(*map);
        map = grown;
    }
}

uint32_t CFG::AllocateRegisterNumber() {
    if (!registerMaps_[0]) GrowRegisterMaps(0);
    const BitVector& map = *registerMaps_[0];
    // The answer if every word is full: the first number past the map, which makes the growth
    // below double it.
    uint32_t number = static_cast<uint32_t>(map.BitCount());
    for (uint64_t w = 0; w < map.WordCount(); ++w) {
        // Full words are skipped, also because the count of trailing zeros is undefined for zero.
        // If word 0 is full and word 1 is 0x0000000B, the lowest clear bit is 2 and the number is
        // 32 + 2 = 34.
        if (map.Word(w) != 0xFFFFFFFFu) {
            number = static_cast<uint32_t>(w * 32 + static_cast<uint32_t>(__builtin_ctz(~map.Word(w))));
            break;
        }
    }
    GrowRegisterMaps(number);
    // Goes through the member and not through `map`, which after a growth still refers to the old
    // map.
    registerMaps_[0]->Set(number);
    return number;
}

IRInst* CFG::FindLiteral(const uint64_t words[4], uint32_t count, uint32_t* swizzle) const {
    // The index is set up only when the first literal is entered, so an index without buckets
    // means there is nothing to find.
    if (!literalEntries_ || count == 0 || count > 4 || literalIndex_.BucketCount() == 0) return nullptr;
    // Every entry that holds all the words holds the first one: only those
    // are compared, oldest first, so the answer is the oldest that fits.
    auto* holders = static_cast<ArenaVector<IRInst*>*>(literalIndex_.Find(words[0]));
    if (!holders) return nullptr;
    for (IRInst* entry : *holders) {
        uint64_t held[4];
        Literals::Components(entry, held);
        uint32_t selector = 0;
        bool all = true;
        for (uint32_t c = 0; c < 4 && all; ++c) {
            const uint64_t word = words[c < count ? c : count - 1];
            uint32_t k = 0;
            while (k < 4 && held[k] != word) ++k;
            all = k < 4;
            // Each channel takes one byte, holding the first component with its word. For an entry
            // of {5, 7, 5, 5} and the two words {7, 5}, channel 0 selects component 1 and the rest
            // component 0: 0x00000001. A word not found leaves k at 4, but then the entry is given
            // up and the selector with it.
            selector |= k << (8 * c);
        }
        if (all) {
            if (swizzle) *swizzle = selector;
            return entry;
        }
    }
    return nullptr;
}

LiteralTable* CFG::LiteralValues() {
    if (!literalValues_) {
        Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
        literalValues_ = arena->New<LiteralTable>(arena);
    }
    return literalValues_;
}

// Set up on first use by a caller that writes; the constant FindLiteral cannot do this and tests
// the bucket count instead.
ArenaHashMap& CFG::LiteralIndex() {
    if (literalIndex_.BucketCount() == 0)
        literalIndex_.Init(compiler_->EnsureArena(CompileSession::kArenaFrontEnd), CompareUnsigned64, HashInt64, 1024);
    return literalIndex_;
}

// Enters the literal under each of its different words, so {5, 7, 5, 5} is listed once under 5 and
// once under 7. Adding at the end keeps each list oldest first, the order FindLiteral relies on.
void CFG::IndexLiteral(IRInst* entry) {
    uint64_t held[4];
    Literals::Components(entry, held);
    ArenaHashMap& index = LiteralIndex();
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    for (uint32_t c = 0; c < 4; ++c) {
        bool seen = false;
        for (uint32_t k = 0; k < c; ++k) seen = seen || held[k] == held[c];
        if (seen) continue;
        auto* holders = static_cast<ArenaVector<IRInst*>*>(index.Find(held[c]));
        if (!holders) {
            holders = arena->New<ArenaVector<IRInst*>>(arena);
            index.Set(held[c], holders);
        }
        holders->PushBack(entry);
    }
}

// Answers null for a count outside 1 to 4. The words {5, 7, 5} reduce to {5, 7}, are stored as {5,
// 7, 5, 5} and come back with the swizzle 0x00000100.
IRInst* CFG::GetLiteral(uint32_t count, const uint64_t words[4], uint32_t* swizzle) {
    if (count == 0 || count > 4) return nullptr;
    if (IRInst* entry = FindLiteral(words, count, swizzle)) return entry;
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    if (!literalEntries_) literalEntries_ = arena->New<ArenaVector<IRInst*>>(arena);
    uint64_t distinct[4];
    uint32_t n = 0;
    for (uint32_t c = 0; c < count; ++c) {
        bool seen = false;
        for (uint32_t k = 0; k < n; ++k) seen = seen || distinct[k] == words[c];
        if (!seen) distinct[n++] = words[c];
    }
    constexpr int32_t kTypeLiteral = 13;
    IRInst* load = IRInst::Create(IrLoadConst, compiler_, false);
    VRegInfo* reg = FindOrCreateVReg(kTypeLiteral, compiler_->NextDescendingId(), 0);
    load->SetOperandVReg(0, reg, compiler_);
    load->SetOperandSwizzle(0, IRInst::kWriteAll);
    for (uint32_t c = 0; c < 4; ++c) {
        // Spare components repeat the first word, so the entry holds no value that was not asked
        // for.
        const uint64_t word = distinct[c < n ? c : 0];
        // A component word carries a value and its kind; they are stored apart, values in kind
        // data 4 to 7 and kinds in 8 to 11.
        load->KindData(static_cast<int32_t>(4 + c)) = Literals::Value(word);
        load->KindData(static_cast<int32_t>(8 + c)) = Literals::Kind(word);
    }
    reg->AddDef(load);
    entryBlock_->InsertDecl(load);
    // Appending covers the case where InsertDecl did not put the load into the entry block.
    if (load->GetBlock() != entryBlock_) entryBlock_->Append(load);
    literalEntries_->PushBack(load);
    IndexLiteral(load);
    // The first search found no entry that fits, so this one, run after the indexing, answers the
    // new load and works out its swizzle on the way.
    return FindLiteral(words, count, swizzle);
}

BitVector* CFG::FreeRegs(uint32_t which) {
    if (!freeRegs_[which]) CreateFreeRegs();
    return freeRegs_[which];
}

// Makes both maps at once, whichever was asked for, with every bit set. Calling it again would
// replace them with full maps and lose what had been taken.
void CFG::CreateFreeRegs() {
    HwLimits* hw = compiler_->HardwareObject();
    const int32_t limit = hw ? hw->LimitB() : 128;
    const uint64_t bits = static_cast<uint64_t>(limit < 32 ? 32 : limit);
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    for (BitVector*& map : freeRegs_) {
        map = BitVector::Create(bits, arena);
        for (uint64_t bit = 0; bit < bits; ++bit) map->Set(bit);
    }
}

void CFG::NoteInputSlot(int32_t slot) {
    if (slot > highestInputSlot_) highestInputSlot_ = slot;
    // Slots 32 apart share a bit: slot 35 sets bit 3, as slot 3 does.
    inputSlotMask_ |= 1u << (static_cast<uint32_t>(slot) % 32);
}

uint32_t CFG::PackComponentInfo(const IRInst* inst) const {
    constexpr uint32_t kTypeINTEX = 24;
    constexpr uint32_t kTypeINFOG = 27;
    const uint64_t mask = inst->GetOperand(0)->component;
    int32_t first = -1;
    for (int32_t k = 0; k < 4 && first < 0; ++k)
        if (static_cast<uint8_t>(mask >> (8 * k)) == 'w') first = k;
    // An instruction that writes no component answers 0 in every mode.
    if (first < 0) return 0;
    const uint32_t word = inst->KindData(first);
    const uint32_t packed = word & 0xFFFFu;
    if (modeWord_ == 1) {
        const OpcodeInfo* info = inst->Info();
        // An interpolated load is judged by the type of the input it reads, not by that of the
        // register it writes.
        const bool interpolated = info && info->Opcode() == IrLoadInterp;
        const uint32_t type =
            interpolated ? inst->InputRegisterType() : static_cast<uint32_t>(inst->GetOperand(0)->regType);
        if (type == kTypeINTEX) return packed;
        if (type == kTypeINFOG) return 10;
        // Bits 16-23 of the word plus one: 0x00020013 gives 3.
        return ((word >> 16) & 0xFFu) + 1;
    }
    if (modeWord_ == 2) {
        static const uint32_t kOrder[14] = {3, 5, 6, 2, 7, 0, 8, 9, 10, 11, 1, 4, 12, 13};
        const uint32_t e = packed & 15;
        const uint32_t g = (packed >> 4) & 15;
        if (e == 5) return g;
        // Codes past the table are not packed; keep them as stored.
        if (e >= 14) return packed;
        // For a stored 0x21, e is 1 and g is 2, so the result is 2 + 2 * (5 + 7 + 13 * 1) = 52.
        // Code 5 never gets here, as it answers g alone above.
        return g + 2 * (kOrder[e] + 7 + 13 * (g >> 1));
    }
    return packed;
}

void CFG::ReplaceAllUses(VRegInfo* from, VRegInfo* to) { ReplaceAllUsesWithSwizzle(from, to, 0xFFFFFFFFu); }

void CFG::ReplaceAllUsesWithSwizzle(VRegInfo* from, VRegInfo* to, uint32_t swizzle) {
    constexpr uint32_t kKeepSwizzle = 0xFFFFFFFFu;
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    // The loop works on a copy because it changes use lists while it runs.
    auto* uses = scratch->New<ArenaVector<IRInst*>>(scratch);
    from->CopyUses(uses);
    for (IRInst* use : *uses) {
        for (int32_t i = 1; i <= use->OperandCount(); ++i) {
            Operand* operand = use->GetOperand(i);
            // Also makes a repeated visit harmless: if an instruction is in the copy twice, its
            // operands already name `to` the second time, and no use is added again.
            if (!operand || operand->vreg != from) continue;
            use->SetOperandVReg(i, to, compiler_);
            if (swizzle != kKeepSwizzle) use->SetOperandSwizzle(i, swizzle);
            if (to != from) to->AddUse(i, use);
        }
    }
    // Rewriting a register onto itself only changes how it is read.
    if (to != from) from->ClearUses();
}

VRegInfo* CFG::FindVReg(int32_t type, int32_t number) const {
    return static_cast<VRegInfo*>(regTable_.Find(RegisterKey(type, number, 0)));
}

// Only numbers 0 to 255 of type 0 with no key extra go through the small array; anything else
// takes the hash lookup.
VRegInfo* CFG::FindOrCreateVReg(int32_t type, int32_t number, int32_t keyExtra) {
    const bool cached = type == 0 && keyExtra == 0 && number >= 0 && number < kCachedNumbers;
    if (cached && smallRegisters_[number]) return smallRegisters_[number];
    uint64_t key = RegisterKey(type, number, keyExtra);
    if (auto* found = static_cast<VRegInfo*>(regTable_.Find(key))) {
        // A register can be in the table but not in the array, because AddVReg enters it in the
        // table only. The array is filled here at the first lookup.
        if (cached) smallRegisters_[number] = found;
        return found;
    }
    VRegInfo* reg = VRegInfo::Create(number, type, keyExtra, compiler_);
    regTable_.Set(key, reg);
    regList_->PushBack(reg);
    if (cached) smallRegisters_[number] = reg;
    return reg;
}

// As the table does not know this register, a later FindOrCreateVReg of the same type and number
// makes a separate one.
VRegInfo* CFG::NewFreshVReg(int32_t type, int32_t number) {
    VRegInfo* reg = VRegInfo::Create(number, type, 0, compiler_);
    regList_->PushBack(reg);
    return reg;
}

bool CFG::AddVReg(VRegInfo* reg) {
    uint64_t key = RegisterKey(reg->RegType(), reg->RegNum(), reg->KeyExtra());
    if (regTable_.Find(key)) return false;
    regTable_.Set(key, reg);
    regList_->PushBack(reg);
    return true;
}

void CFG::MarkInst(IRInst* inst) {
    inst->SetFlags(IRInst::kFlagMarked);
    // A number above every one marked before cannot be in the set yet, so the search is skipped.
    // This holds because the highest number is never lowered, not even by UnmarkInst.
    if (inst->Number() > highestMarkedNumber_) {
        highestMarkedNumber_ = inst->Number();
        markedInsts_.Insert(inst);
        return;
    }
    if (!markedInsts_.Find(inst)) markedInsts_.Insert(inst);
}

// An instruction outside the set is left alone, its flag included; for a member the flag and the
// entry go together.
void CFG::UnmarkInst(IRInst* inst) {
    if (!markedInsts_.Find(inst)) return;
    inst->ClearFlags(IRInst::kFlagMarked);
    markedInsts_.Remove(inst);
}

bool CFG::IsMarked(IRInst* inst) const { return markedInsts_.Find(inst) != nullptr; }

} // namespace sc
