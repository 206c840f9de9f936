// Preparation and operand constraints: functions and block orders, phase
// data, fixed registers, copies of physical results, ties and copy hints.
#include "SCRegisterAllocator.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"
#include "support/BitVector.h"
#include "SCInstPrefetch.h"

#include <algorithm>

namespace sc {

namespace {

bool IsRegisterSourceKind(uint32_t kind) {
    return kind != OPERAND_NONE && kind != OPERAND_IMMEDIATE && kind != OPERAND_BLOCK_LABEL &&
           kind != OPERAND_CF_CONSTRUCT && kind != OPERAND_VALUE_REF && kind != OPERAND_KIND_42 &&
           kind != OPERAND_UNDEFINED;
}

bool IsScalarSideKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == OPERAND_FLAT_SCRATCH || kind == OPERAND_SCALAR_TEMP ||
           kind == OPERAND_LANE_MASK_TEMP;
}

// An immediate the scalar forms with a 16-bit constant field can carry.
bool IsShortLiteral(const SCOperand* op) {
    if (op == nullptr || op->kind != OPERAND_IMMEDIATE) return false;
    const auto value = static_cast<int32_t>(static_cast<uint32_t>(op->payload));
    return value >= -32768 && value <= 32767;
}

// The source an opcode writes its result over, -1 when the opcode has no
// tie of its own (the instruction class's tie applies then).
int32_t OpcodeTiedSource(uint32_t opcode) {
    if (opcode == 725) return 3;
    if (opcode >= 360 && opcode <= 363) return 0;
    if (opcode == 750) return 2;
    return -1;
}

// A data-parallel instruction that leaves lanes unwritten (a bank or row
// mask other than 15) or lets lanes without a source keep their old value
// writes over that old value, its source 4.
bool KeepsOldDppValue(const SCInst* inst) {
    if (!inst->IsDPP() || inst->SrcSlotCount() <= 4) return false;
    const auto mask = [&](uint32_t s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        return op != nullptr && op->kind == OPERAND_IMMEDIATE ? static_cast<uint32_t>(op->payload) & 0xFu : 15u;
    };
    return static_cast<const SCInstVectorAluDPP*>(inst)->dppBoundKeep != 0 || mask(1) != 15 || mask(2) != 15;
}

// A scalar-memory, buffer or image atomic that returns the old value writes
// it over its data registers (the scalar form's data is source 3, the
// others' source 2); the data-share and flat forms have a result register
// of their own. -1 when the instruction is no such atomic.
int32_t ReturnedAtomicSource(const SCInst* inst) {
    if (!inst->IsAtomic() || inst->IsDataShare() || inst->IsFlatBase() || inst->IsGlobal() || inst->IsScratch())
        return -1;
    return inst->IsScalarInst() ? 3 : 2;
}

bool IsPhysicalRegisterKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_SCALAR_REG; }

// A combine whose result can start where its first source is: a copy of one
// whole value, a physical register (read directly or through a move of one)
// completed by immediates.
bool CombineStartsInPlace(const SCInst* inst) {
    const SCOperand* s0 = inst->GetSrcOperand(0);
    if (inst->GetDstCount() == 1 && inst->SrcSlotCount() == 1)
        return inst->SrcSubLoc(0) == 0 && inst->SrcSlotSize(0) == inst->GetDst(0)->size;
    if (IsPhysicalRegisterKind(s0->kind)) {
        for (uint32_t s = 1; s < inst->SrcSlotCount(); ++s) {
            const SCOperand* op = inst->GetSrcOperand(s);
            if (op != nullptr && IsRegisterSourceKind(op->kind)) return false;
        }
        return true;
    }
    const SCInst* def = s0->Definer();
    return def != nullptr && (def->opcode == 447 || def->opcode == 824) && def->SrcSlotCount() > 0 &&
           def->GetSrcOperand(0) != nullptr && IsPhysicalRegisterKind(def->GetSrcOperand(0)->kind);
}

// Opcodes whose hint is to take the register of one source; -1 none.
int32_t OpcodeHintSource(const SCInst* inst, const SCTargetInfo& target, bool relaxedMultiplyZero) {
    const auto src = [&](uint32_t s) { return s < inst->SrcSlotCount() ? inst->GetSrcOperand(s) : nullptr; };
    const uint32_t op = inst->opcode;
    if (op == 758 || (op == 766 && (target.HasOpcode(752) || relaxedMultiplyZero))) {
        // The multiply-add writing over its addend has the short form.
        const SCOperand* addend = src(2);
        if (addend != nullptr && (addend->kind == OPERAND_VECTOR_REG || addend->kind == OPERAND_VECTOR_TEMP)) return 2;
    }
    // Scalar adds and multiplies by a short constant, and compare-selects
    // choosing a short constant, have forms that write over the register.
    if ((op == 329 || op == 452) && src(0) != nullptr && IsScalarSideKind(src(0)->kind) && IsShortLiteral(src(1)))
        return 0;
    if ((op == 384 || op == 386 || op == 389) && src(3) != nullptr && IsScalarSideKind(src(3)->kind) &&
        IsShortLiteral(src(2)))
        return 3;
    return -1;
}

// An undefined value: no sources, a result of any kind.
constexpr uint32_t kOpUndefined = 325;

bool IsMove(const SCInst* inst) { return inst->opcode == 447 || inst->opcode == 824; }

// A move its set-up ties to the old value of its register.
bool IsTiedMove(const SCInst* inst) {
    if (!IsMove(inst)) return false;
    const int partial = inst->GetPartialDstSrcIndex();
    return KeepsOldDppValue(inst) || (partial >= 0 && static_cast<uint32_t>(partial) < inst->SrcSlotCount());
}

// A combine reading first a move's result looks through the move at its
// source (CombineStartsInPlace), which changes when the move is tied (a copy
// then defines the result) or reads a physical register an undefined value
// writes (the move's preparation gives the read a definition of its own,
// and the move's block may come later in the walk). The set-up of another
// source-less writer changes it too, but that set-up waits, and a block
// reading what it writes comes before it in the post order.
bool ReadsAMoveThatChanges(const SCInst* combine) {
    if (combine->opcode != 307 || combine->SrcSlotCount() == 0) return false;
    const SCOperand* first = combine->GetSrcOperand(0);
    // Only a register's operand names its definer.
    if (first == nullptr || !IsRegisterSourceKind(first->kind) || IsPhysicalRegisterKind(first->kind)) return false;
    const SCInst* move = first->Definer();
    if (move == nullptr || !IsMove(move) || move->SrcSlotCount() == 0) return false;
    if (IsTiedMove(move)) return true;
    const SCOperand* source = move->GetSrcOperand(0);
    const SCInst* writer = source != nullptr && IsPhysicalRegisterKind(source->kind) ? source->Definer() : nullptr;
    return writer != nullptr && writer->opcode == kOpUndefined;
}

// What an instruction's set-up reads of other instructions is the same
// whenever it runs, but for the values bound for M0 (their placement
// rewrites them right after the walk, and the trailing sources depend on
// whether the program holds an M0 value at entry), a source-less write of a
// physical register (the set-up turns its result into a temporary that its
// readers then read) and those readers, and a tied move and a combine whose
// first source a move defines that changes (see ReadsAMoveThatChanges).
inline bool SetUpWaitsForWholeProgram(const SCInst* inst) {
    // One test tells the operands of the kinds the rules name from the rest.
    constexpr uint32_t kNamedKinds =
        1u << OPERAND_VECTOR_REG | 1u << OPERAND_SCALAR_REG | 1u << OPERAND_M0 | 1u << OPERAND_KIND_12;
    const auto named = [](const SCOperand* op) {
        return op != nullptr && op->kind < 32 && (kNamedKinds >> op->kind & 1u);
    };
    const auto boundForM0 = [](const SCOperand* op) { return op->kind == OPERAND_KIND_12 || op->kind == OPERAND_M0; };
    const uint32_t sources = inst->SrcSlotCount();
    if (IsTiedMove(inst) || ReadsAMoveThatChanges(inst)) return true;
    for (uint32_t d = 0, n = inst->GetDstCount(); d < n; ++d) {
        const SCOperand* op = inst->GetDst(d);
        if (named(op) && (boundForM0(op) || sources == 0)) return true;
    }
    for (uint32_t s = 0; s < sources; ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (!named(op)) continue;
        if (boundForM0(op)) return true;
        const SCInst* def = op->Definer();
        if (def != nullptr && def->SrcSlotCount() == 0) return true;
    }
    return false;
}

} // namespace

// Sources whose registers the destinations must not take: the instruction
// still reads them after it has started writing its results.
void SCRegisterAllocator::MarkLateSources(SCInst* inst, SCInstRegAllocData* data) {
    const auto mark = [&](uint32_t s) {
        if (s < inst->SrcSlotCount() && inst->GetSrcOperand(s) != nullptr) data->SetSrcSlotFlag(s);
    };
    const auto markScalarSide = [&](uint32_t s) {
        if (s < inst->SrcSlotCount() && inst->GetSrcOperand(s) != nullptr &&
            IsScalarSideKind(inst->GetSrcOperand(s)->kind))
            data->SetSrcSlotFlag(s);
    };
    if (inst->opcode == 276) {
        // The division step writes its quotient and remainder while it
        // still reads the old ones.
        markScalarSide(0);
        markScalarSide(1);
        return;
    }
    if (inst->IsVectorAlu() && inst->GetDstCount() > 1 && inst->GetDst(1) != nullptr &&
        IsScalarSideKind(inst->GetDst(1)->kind)) {
        // A scalar result beside the vector one (a carry out) must not land
        // on a scalar source.
        for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) markScalarSide(s);
        return;
    }
    // Where the stage says so, the first interpolation step must not write
    // over the coordinate it reads.
    constexpr uint32_t kInterpOverlapFlag = 1u << 11;
    const SCShaderInfo* info = ir::ShaderInfo(*compiler);
    if (inst->opcode == 723 && info != nullptr && info->descriptor != nullptr &&
        (info->descriptor->flags & kInterpOverlapFlag))
        mark(1);
    const SCTargetInfo& target = ir::Target(*compiler);
    // These write their results in more than one step while still reading
    // their first three sources.
    if ((inst->opcode == 914 || inst->opcode == 827 || inst->opcode == 828) && target.IsLaterGeneration()) {
        mark(0);
        mark(1);
        mark(2);
    }
    // Without the one-instruction shift-and-or, an export packing halves
    // shifts the second of each pair into its spare register and ors the
    // first in afterwards: the first of each pair must survive the shift.
    if (inst->IsExport() && static_cast<const SCInstExport*>(inst)->halfSources != 0 && !target.HasOpcode(743)) {
        mark(0);
        mark(2);
    }
}

SCOperand* SCRegisterAllocator::NewTemp(int cls, uint32_t size) {
    SCOperand* op = SCOperand::Allocate(*irArena);
    op->kind = TempKindOfClass(cls);
    op->number = static_cast<int32_t>(ir::NextRegNumber(*compiler, op->kind));
    op->size = static_cast<uint16_t>(size);
    return op;
}

SCInst* SCRegisterAllocator::MakeCopy(uint32_t kind, int32_t reg, SCOperand* source, uint32_t subLoc, uint32_t dwords,
                                      bool withData) {
    uint32_t opcode = 307;
    if (dwords == 1) opcode = RegClassOfKind(kind) == kScalarClass ? 447u : 824u;
    SCInst* copy = SCInst::Create(*compiler, opcode);
    copy->SetDst(0, kind, reg, static_cast<int>(dwords * 4));
    copy->SetSrcOperandSub(0, source, static_cast<int32_t>(subLoc), static_cast<int32_t>(dwords * 4), *compiler, 0);
    if (withData) CreateInstRegAllocData(records, *compiler, copy, true)->flags |= SCInstRegAllocData::kMadeByAllocator;
    return copy;
}

// An undefined value (opcode 325) read far from its definition would hold a
// register all the way: every read gets a definition of its own right
// before it (for a phi, at the end of the predecessor), so the value lives
// for one instruction.
void SCRegisterAllocator::PrivatizeUndefinedReads(SCBlock* block, SCInst* inst) {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        // Registers and temporaries carry their definition; other kinds keep
        // other things in its place.
        if (op == nullptr ||
            !(SCOperand::IsTempKind(op->kind) || op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG))
            continue;
        const SCInst* def = op->Definer();
        if (def == nullptr || def->opcode != kOpUndefined || def == inst) continue;
        uint32_t kind = op->kind;
        if (kind == OPERAND_VECTOR_REG) kind = OPERAND_VECTOR_TEMP;
        if (kind == OPERAND_SCALAR_REG) kind = OPERAND_SCALAR_TEMP;
        const bool pair = kind == OPERAND_EXEC || kind == OPERAND_VCC || kind == OPERAND_FLAT_SCRATCH ||
                          kind == OPERAND_LANE_MASK_TEMP || kind == OPERAND_KIND_29;
        const uint32_t size = std::max<uint32_t>(inst->SrcSlotSize(s), pair ? 8u : 4u);
        SCInst* own = SCInst::Create(*compiler, kOpUndefined);
        own->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(*compiler, kind)), static_cast<int>(size));
        own->sourceLocation[0] = inst->sourceLocation[0];
        own->sourceLocation[1] = inst->sourceLocation[1];
        inst->SetSrcOperandSub(s, own->GetDst(0), 0, static_cast<int32_t>(inst->SrcSlotSize(s)), *compiler, 0);
        if (inst->IsPhi() && s < block->PredecessorCount())
            block->Predecessor(s)->InsertBeforeTrailingBranches(own);
        else
            SCBlock::InsertBefore(block, inst, own);
        CreateInstRegAllocData(records, *compiler, own, true);
    }
}

void SCRegisterAllocator::PrepareAllocation() {
    FuncRegion* main = nullptr;
    uint32_t functions = 0;
    for (FuncRegion* f = cfg->FirstFunction(); f != nullptr; f = cfg->NextFunction(f)) {
        ++functions;
        if (f->mainMarker && main == nullptr) main = f;
    }
    if (main == nullptr) main = cfg->FirstFunction();
    functionBlocks = records.New<ArenaVector<SCBlock*>>(&records);
    mainFunctionInfo = records.New<SCFunctionRegInfo>();
    currentFunctionInfo = mainFunctionInfo;
    if (main == nullptr) return;
    // The main program's interface: made here when earlier passes gave it
    // none, and marked as the main program's either way.
    if (main->construct == nullptr) main->construct = cfg->NewControlFlowConstruct();
    main->construct->kind = SCControlFlowConstruct::kMainProgramKind;
    if (ir::CurrentStage(*compiler) == 1) kind29Writers = records.New<ArenaVector<SCInst*>>(&records);

    waitingBlocks = records.New<ArenaVector<SCBlock*>>(&records);
    StreamAhead stream;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) {
        CreateBlockRegAllocData(records, b);
        bool waits = IsFunctionBoundary(b);
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            // Subroutine calls need the calling conventions, which this
            // allocator does not place yet.
            if (inst->opcode == 496) hasSubroutineCalls = true;
            ++preparedInstructions;
            PrivatizeUndefinedReads(b, inst);
            CreateInstRegAllocData(records, *compiler, inst, true);
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                SCOperand* op = inst->GetSrcOperand(s);
                // A temporary nobody defines holds no value: reading it reads
                // an undefined value, which needs no register.
                if (op != nullptr && SCOperand::IsTempKind(op->kind) && RegClassOfKind(op->kind) != kNoClass &&
                    op->Definer() == nullptr)
                    op->kind = OPERAND_UNDEFINED;
            }
            for (uint32_t d = 0; kind29Writers != nullptr && d < inst->GetDstCount(); ++d)
                if (inst->GetDst(d) && inst->GetDst(d)->kind == OPERAND_KIND_29) {
                    kind29Writers->PushBack(inst);
                    break;
                }
            if (inst->opcode == 295 && inst->GetDstCount() > 0 && inst->GetDst(0) &&
                inst->GetDst(0)->kind == OPERAND_KIND_12)
                hasEntryM0Value = true;
            if (b != main->header)
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                    const SCOperand* op = inst->GetDst(d);
                    if (op && (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG))
                        hasPhysicalResultInBody = true;
                }
            // The instruction's operands are final here: the definitions
            // of undefined reads made above write temporaries, and the
            // blocks the phi edges get later hold no instructions. The
            // census of M0 values serves the placement right after.
            NoteFixedRegisters(inst);
            NoteM0Values(inst, preparedM0);
            if (!waits) waits = SetUpWaitsForWholeProgram(inst);
        }
        // The block's constraints are set up while its instructions are
        // still in the caches, unless they depend on what the rest of the
        // walk finds.
        if (waits)
            waitingBlocks->PushBack(b);
        else
            SetUpBlockConstraints(b);
    }
    // Kept calls are linked into one graph by LowerCallSites; calls of
    // another kind are not placed.
    if (hasSubroutineCalls || (functions > 1 && callLinks == nullptr)) ir::RaiseError(*compiler, kErrorNotSupported);
    // Registers reserved at entry: the pixel stage's 64-bit pair, aligned.
    if (kind29Writers != nullptr && !kind29Writers->Empty()) {
        const uint32_t n = static_cast<uint32_t>(ir::Target(*compiler).GetRegKindSize(OPERAND_KIND_29)) / 4u;
        budget.reserved[kScalarClass] = (budget.reserved[kScalarClass] + n + n - 1) / n * n;
    }
    functionBlocks->PushBack(main->header);
    mainFunctionInfo->entry = main->header;
    BlockData(main->header)->functionInfo = mainFunctionInfo;
    SplitPhiEdges();
    BuildBlockOrder(mainFunctionInfo);
    for (int k = 0; k < 2; ++k)
        if (mainFunctionInfo->fixedEnd[k] > budget.hwCount[k]) ir::RaiseError(*compiler, kErrorOutOfRegisters);
}

// The moves that feed a phi go at the end of its predecessor; a predecessor
// with another successor would run them on that path too, so such edges get
// a block of their own.
void SCRegisterAllocator::SplitPhiEdges() {
    ArenaVector<SCBlock*> joins(scratchArena);
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        if (!b->IsEmpty() && b->FirstInst()->IsPhi()) joins.PushBack(b);
    for (SCBlock* k : joins) {
        for (uint32_t p = 0; p < k->PredecessorCount(); ++p) {
            SCBlock* pred = k->Predecessor(p);
            if (pred->SuccessorCount() <= 1) continue;
            SCBlock* fresh = pred->SplitEdgeTo(k, false);
            if (fresh->region == nullptr) fresh->region = k->region;
            CreateBlockRegAllocData(records, fresh);
        }
    }
}

void SCRegisterAllocator::BuildBlockOrder(SCFunctionRegInfo* info) {
    // Post order along the ordinary edges; the scan walks it backwards.
    auto* order = records.New<ArenaVector<SCBlock*>>(&records);
    const uint32_t stamp = cfg->NewVisitStamp();
    struct Frame {
        SCBlock* block;
        uint32_t next;
    };
    ArenaVector<Frame> stack(scratchArena);
    // Blocks the entry does not reach (after a loop that is never left)
    // never run, but they are still encoded, so their values need
    // registers too: they come first in the post order, so the scan
    // reaches them after everything the entry reaches. A block's place in
    // the order is its place in its part, the reached part marked.
    ArenaVector<SCBlock*> reached(scratchArena);
    auto walkFrom = [&](SCBlock* root, ArenaVector<SCBlock*>& into) {
        root->visitStamp = stamp;
        stack.PushBack(Frame{root, 0});
        while (!stack.Empty()) {
            Frame& top = stack.Back();
            if (top.next < top.block->SuccessorCount()) {
                SCBlock* s = top.block->Successor(top.next++);
                if (s->visitStamp != stamp) {
                    s->visitStamp = stamp;
                    stack.PushBack(Frame{s, 0});
                }
                continue;
            }
            BlockData(top.block)->functionEntry = info->entry;
            BlockData(top.block)->orderPlace =
                (&into == &reached ? SCBlockRegAllocData::kReachedPlace : 0u) | into.Size();
            into.PushBack(top.block);
            stack.PopBack();
        }
    };
    walkFrom(info->entry, reached);
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        if (b->visitStamp != stamp) walkFrom(b, *order);
    for (SCBlock* b : reached) order->PushBack(b);
    for (int k = 0; k < 2; ++k) {
        info->blockOrder[k] = order;
        info->blockCount[k] = static_cast<int32_t>(order->Size());
    }
}

// Physical registers the program names itself: numbering starts above them.
// Noted during the preparation's walk, which reads every operand anyway.
void SCRegisterAllocator::NoteFixedRegisters(const SCInst* inst) {
    SCFunctionRegInfo* info = mainFunctionInfo;
    auto note = [&](const SCOperand* op, uint32_t sizeBytes, uint32_t subLoc) {
        if (op == nullptr) return;
        if (op->kind != OPERAND_VECTOR_REG && op->kind != OPERAND_SCALAR_REG) return;
        const int cls = RegClassOfKind(op->kind);
        const uint32_t first = static_cast<uint32_t>(op->number) + subLoc / 4;
        const uint32_t end = first + (sizeBytes + 3) / 4;
        if (end > info->fixedEnd[cls]) info->fixedEnd[cls] = end;
        for (uint32_t r = first; r < end && r < budget.hwCount[cls]; ++r) fixedOperandRegs[cls]->Set(r);
    };
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* op = inst->GetDst(d);
        if (op) note(op, op->size, 0);
    }
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        note(inst->GetSrcOperand(s), inst->SrcSlotSize(s), inst->SrcSubLoc(s));
}

void SCRegisterAllocator::TieToSource(SCInst* inst, uint32_t slot, bool widenToResult) {
    SCBlock* block = inst->block;
    SCOperand* src = inst->GetSrcOperand(slot);
    const int cls = RegClassOfKind(src->kind);
    const uint32_t dwords = (inst->SrcSlotSize(slot) + 3u) / 4u;
    SCOperand* old = inst->GetDst(0);
    // The tied pair stays local to the instruction: the source is copied into
    // a value that dies there, and the result is copied out after it. A
    // returning atomic's result may be wider than its data (the old value of
    // one component in a whole destination): the copy then takes the
    // result's width, so its register is chosen where the result fits too.
    const uint32_t resultDwords = (static_cast<uint32_t>(old->size) + 3u) / 4u;
    const uint32_t freshDwords = widenToResult ? std::max(dwords, resultDwords) : dwords;
    SCOperand* fresh = NewTemp(cls, freshDwords * 4);
    SCInst* in = MakeCopy(fresh->kind, fresh->number, src, inst->SrcSubLoc(slot), dwords, true);
    if (freshDwords > dwords) in->SetDst(0, fresh->kind, fresh->number, static_cast<int>(freshDwords * 4));
    SCBlock::InsertBefore(block, inst, in);
    inst->SetSrcOperandSub(slot, in->GetDst(0), 0, inst->SrcSlotSize(slot), *compiler, 0);

    SCOperand* result = NewTemp(RegClassOfKind(old->kind), old->size);
    inst->SetDstOperand(0, result);
    SCInst* out = MakeCopy(old->kind, old->number, result, 0, resultDwords, false);
    out->SetDstOperand(0, old);
    CreateInstRegAllocData(records, *compiler, out, true)->flags |= SCInstRegAllocData::kMadeByAllocator;
    SCBlock::InsertAfter(block, inst, out);

    SCInstRegAllocData* data = CreateInstRegAllocData(records, *compiler, inst, true);
    data->dstRecords[0].constraint = kConstraintTied;
    data->dstRecords[0].constraintValue = static_cast<int32_t>(slot);
}

// An export of halves may convert its sources in their own registers (the
// colour-export patch holds the sequence of every format, some converting
// each half to a single in place): it reads copies made for it, which a
// source dying at the export shares through the copy's hint, so a value read
// after the export keeps its register intact.
void SCRegisterAllocator::CopyExportedHalves(SCBlock* block, SCInst* exp) {
    struct Copied {
        const SCOperand* source;
        uint32_t dword;
        SCOperand* copy;
    };
    Copied done[4];
    uint32_t count = 0;
    for (uint32_t s = 0; s < exp->SrcSlotCount() && s < 4; ++s) {
        SCOperand* op = exp->GetSrcOperand(s);
        if (op == nullptr || op->kind != OPERAND_VECTOR_TEMP) continue;
        const uint32_t dword = exp->SrcSubLoc(s) / 4;
        SCOperand* copy = nullptr;
        for (uint32_t i = 0; i < count && copy == nullptr; ++i)
            if (done[i].source == op && done[i].dword == dword) copy = done[i].copy;
        if (copy == nullptr) {
            SCInst* move =
                MakeCopy(OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_VECTOR_TEMP)),
                         op, dword * 4, 1, true);
            SCDstAllocRecord& rec = InstData(move)->dstRecords[0];
            rec.constraint = kConstraintSourceHint;
            rec.constraintValue = 0;
            SCBlock::InsertBefore(block, exp, move);
            copy = move->GetDst(0);
            done[count++] = Copied{op, dword, copy};
        }
        exp->SetSrcOperandSub(s, copy, static_cast<int32_t>(exp->SrcSubLoc(s) % 4),
                              static_cast<int32_t>(exp->SrcSlotSize(s)), *compiler, 0);
    }
    if (count != 0) InstData(exp)->InitSourceData(*compiler, exp);
}

bool SCRegisterAllocator::IsFunctionBoundary(const SCBlock* block) const {
    for (const FuncRegion* f = cfg->FirstFunction(); f != nullptr; f = cfg->NextFunction(f))
        if (f->header == block || f->closing == block) return true;
    return false;
}

// The blocks whose set-up waited for the whole program, in the order's
// post order as every block's set-up once ran.
void SCRegisterAllocator::SetUpConstraints() {
    if (mainFunctionInfo == nullptr || mainFunctionInfo->blockOrder[0] == nullptr || waitingBlocks == nullptr) return;
    std::stable_sort(waitingBlocks->begin(), waitingBlocks->end(), [](const SCBlock* a, const SCBlock* b) {
        return BlockData(a)->orderPlace < BlockData(b)->orderPlace;
    });
    for (SCBlock* b : *waitingBlocks) SetUpBlockConstraints(b);
    waitingBlocks->Clear();
}

void SCRegisterAllocator::SetUpBlockConstraints(SCBlock* b) {
    SCInst* next = nullptr;
    for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = next) {
        next = inst->NextInBlock();
        SCInstRegAllocData* data = InstData(inst);
        // M0 placed after allocation: a reader keeps the value it needs
        // alive as a trailing source, from which M0 is written again.
        if (AnyM0Constraint()) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op == nullptr || op->kind != OPERAND_KIND_12) continue;
                SCInst* v = op->Definer();
                if (v == nullptr || v->SrcSlotCount() == 0) break;
                if (inst->opcode == SCOpCallBlock) {
                    inst->CopySrcFrom(s, 0, v, *compiler);
                } else {
                    inst->CopySrcFrom(inst->SrcSlotCount(), 0, v, *compiler);
                    data->InitSourceData(*compiler, inst);
                }
                break;
            }
        }
        if (inst->IsExport() && static_cast<const SCInstExport*>(inst)->halfSources != 0) CopyExportedHalves(b, inst);
        if (inst->GetDstCount() == 0 || (data->flags & SCInstRegAllocData::kNoRegisterResult)) continue;
        if (inst->IsBranch()) data->flags |= SCInstRegAllocData::kBranch;

        // A source-less instruction that writes a physical register keeps
        // writing it, and a copy right after moves the value into a
        // temporary that every reader then reads: the physical register
        // is live for one instruction only.
        if (inst->SrcSlotCount() == 0) {
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                SCOperand* op = inst->GetDst(d);
                if (op == nullptr || (op->kind != OPERAND_VECTOR_REG && op->kind != OPERAND_SCALAR_REG)) continue;
                const int cls = RegClassOfKind(op->kind);
                SCOperand* phys = SCOperand::Allocate(*irArena);
                phys->kind = op->kind;
                phys->number = op->number;
                phys->size = op->size;
                inst->SetDstOperand(d, phys);
                SCInst* copy = MakeCopy(TempKindOfClass(cls), 0, phys, 0, (op->size + 3u) / 4u, false);
                op->kind = TempKindOfClass(cls);
                op->number = static_cast<int32_t>(ir::NextRegNumber(*compiler, op->kind));
                copy->SetDstOperand(0, op);
                SCInstRegAllocData* copyData = CreateInstRegAllocData(records, *compiler, copy, true);
                copyData->flags |= SCInstRegAllocData::kMadeByAllocator;
                // A preloaded scalar (user data, a system input) stays
                // where the hardware put it when nothing else needs it.
                if (coalesceMoves && cls == kScalarClass) {
                    copyData->dstRecords[0].constraint = kConstraintSourceHint;
                    copyData->dstRecords[0].constraintValue = 0;
                }
                SCBlock::InsertAfter(b, inst, copy);
            }
            CreateInstRegAllocData(records, *compiler, inst, true);
            data = InstData(inst);
        }

        MarkLateSources(inst, data);
        SCOperand* dst0 = inst->GetDst(0);
        if (dst0 == nullptr || !SCOperand::IsTempKind(dst0->kind) || RegClassOfKind(dst0->kind) == kNoClass) continue;

        // Ties: the instruction writes part of its result over a source.
        const int32_t opcodeTie = KeepsOldDppValue(inst) ? 4 : OpcodeTiedSource(inst->opcode);
        const int32_t atomicTie = opcodeTie >= 0 ? -1 : ReturnedAtomicSource(inst);
        int tied = opcodeTie >= 0 ? opcodeTie : atomicTie;
        if (tied < 0) tied = inst->GetPartialDstSrcIndex();
        if (tied >= 0 && static_cast<uint32_t>(tied) < inst->SrcSlotCount()) {
            const SCOperand* s = inst->GetSrcOperand(static_cast<uint32_t>(tied));
            if (s != nullptr && RegClassOfKind(s->kind) == RegClassOfKind(dst0->kind)) {
                TieToSource(inst, static_cast<uint32_t>(tied), atomicTie >= 0);
                // The tie made the instruction's data afresh.
                MarkLateSources(inst, InstData(inst));
                continue;
            }
        }

        SCDstAllocRecord& rec = data->dstRecords[0];
        if (rec.constraint == kConstraintFixed || rec.constraint == kConstraintLevel ||
            rec.constraint == kConstraintTied)
            continue;
        if (inst->IsPhi()) {
            // Prefer the register of the first incoming value: in reverse
            // post order it is the one assigned already.
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op && IsRegisterSourceKind(op->kind) && RegClassOfKind(op->kind) == RegClassOfKind(dst0->kind)) {
                    rec.constraint = kConstraintSourceHint;
                    rec.constraintValue = static_cast<int32_t>(s);
                    break;
                }
            }
            continue;
        }
        const int32_t hinted = OpcodeHintSource(inst, ir::Target(*compiler), ir::TestOption(*compiler, 121));
        if (hinted >= 0) {
            rec.constraint = kConstraintSourceHint;
            rec.constraintValue = hinted;
            continue;
        }
        if (!coalesceMoves) continue;
        const uint32_t op = inst->opcode;
        const bool move = op == 447 || op == 448 || op == 824 || op == 825;
        if (!move && op != 307) continue;
        const SCOperand* s0 = inst->SrcSlotCount() ? inst->GetSrcOperand(0) : nullptr;
        if (s0 == nullptr || !IsRegisterSourceKind(s0->kind)) continue;
        if (RegClassOfKind(s0->kind) != RegClassOfKind(dst0->kind)) continue;
        if (op == 307 && !CombineStartsInPlace(inst)) continue;
        rec.constraint = kConstraintSourceHint;
        rec.constraintValue = 0;
    }
    PlaceFunctionArguments(b);
}

} // namespace sc
