#include "SCAssembler.h"

#include "support/SCDebugMap.h"

#include "SCInstVectorAlu.h"
#include "SCBlockHazards.h"
#include "SCClauseSeparation.h"
#include "SCWaitcntState.h"
#include "SCRegisterCodes.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCEmitter.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCInstScalarAlu.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpBarrier = 344;
constexpr uint32_t kOptionRobustBufferAccess = 127;
constexpr uint32_t kOpExecZero = 374;
constexpr uint32_t kOpNop = 457;
bool IsLoopHeader(const SCBlock* block) {
    return block->region != nullptr && block->region->IsWhileLoop() && block->region->header == block;
}

// The loop around a region, the region itself left out.
WhileLoop* EnclosingLoopOf(const CFRegion* region) {
    for (CFRegion* r = region != nullptr ? region->parent : nullptr; r != nullptr; r = r->parent)
        if (r->IsWhileLoop()) return static_cast<WhileLoop*>(r);
    return nullptr;
}

WhileLoop* InnermostLoopOf(const SCBlock* block) {
    if (block->region != nullptr && block->region->IsWhileLoop()) return static_cast<WhileLoop*>(block->region);
    return EnclosingLoopOf(block->region);
}

} // namespace

SCBlock* BranchTarget(const SCInst& branch) {
    for (uint32_t s = 0; s < branch.SrcSlotCount(); ++s) {
        const SCOperand* op = const_cast<SCInst&>(branch).GetSrcOperand(s);
        if (op != nullptr && op->kind == OPERAND_BLOCK_LABEL) return op->Block();
    }
    return nullptr;
}

SCAssembler::SCAssembler(MachineSession* c) : compiler(c) {
    if (compiler == nullptr) return;
    target = compiler->TargetInfo();
    arena_ = &ir::PassArena(*compiler);
    emitter = target->CreateEmitter(*compiler, this);
    // The stage's output records: what is encoded counts for its tables.
    if (const SCShaderInfo* info = compiler->ShaderInfo()) debugMap = info->outputMap;
}

SCBlockAssemblerPhaseData* SCAssembler::Data(const SCBlock* block) {
    return static_cast<SCBlockAssemblerPhaseData*>(block->passData);
}

SCInstAssemblerPhaseData* SCAssembler::Data(const SCInst* inst) {
    return static_cast<SCInstAssemblerPhaseData*>(inst->passData);
}

bool SCAssembler::IsEmittable(const SCInst& inst) const {
    if (!inst.IsLinked()) return false;
    if (inst.opcode == 306 || inst.opcode == 307 || inst.opcode == 311) return false;
    if (inst.opcode == 279) return false; // a fence without a barrier emits nothing
    return (inst.flags & 0x40u) == 0;
}

void SCAssembler::Bind(SCBlockAssemblerPhaseData* data) { emitter->AttachCode(&data->code); }

void SCAssembler::AdvanceHazards() {
    ++hazardSteps;
    if (currentBlock == nullptr || currentBlock->passData == nullptr) return;
    if (SCBlockHazards* hazards = Data(currentBlock)->hazards) hazards->Advance();
}

SCBlockHazards& SCAssembler::Hazards(SCBlock* block) {
    SCBlockAssemblerPhaseData* data = Data(block);
    if (data->hazards != nullptr) return *data->hazards;
    data->hazards = freeHazards_ != nullptr && !freeHazards_->Empty()
                        ? freeHazards_->PopBack()
                        : SCBlockHazards::Create(*arena_, target->Family());
    return *data->hazards;
}

void SCAssembler::ReleaseHazards(SCBlock* block) {
    SCBlockAssemblerPhaseData* data = Data(block);
    if (data->hazards == nullptr) return;
    data->hazards->Clear();
    if (freeHazards_ == nullptr) freeHazards_ = arena_->New<ArenaVector<SCBlockHazards*>>(arena_);
    freeHazards_->PushBack(data->hazards);
    data->hazards = nullptr;
}

bool SCAssembler::HazardsCrossEdges() const {
    // The oldest generation keeps each block's trackers to itself.
    return target->Family() != 1 || ir::TestOption(*compiler, 114) || target->HasOpcode(549);
}

void SCAssembler::WriteNop(uint32_t waitStates) { emitter->EncodeSOPP(emitter->GetHwOpcode(kOpNop), waitStates); }

bool SCAssembler::SkipBranchWanted() const {
    const SCShaderInfo* info = compiler->ShaderInfo();
    return info != nullptr && info->Stage() == 1 && ir::TestOption(*compiler, 52);
}

bool SCAssembler::Run() {
    SCCFG& cfg = *compiler->MachineCFG();
    RewriteBeforeEncoding();
    MakeBlockRecords();
    debugRows = compiler->StageFlagBit0();
    if (const SCShaderInfo* info = compiler->ShaderInfo()) {
        vectorRegisterCount = static_cast<int32_t>(info->numVgprs);
        scalarRegisterCount = static_cast<int32_t>(info->numSgprs);
    }
    if (SkipBranchWanted() && cfg.FirstBlock() != nullptr) {
        // Waves without a live lane skip the whole program; step 12 aims it.
        // The block's code takes its first capacity before this word.
        PrepareBlock(cfg.FirstBlock());
        Bind(Data(cfg.FirstBlock()));
        emitter->EncodeSOPP(emitter->GetHwOpcode(kOpExecZero), 0);
    }
    AssembleBlocks();
    if (ir::TestOption(*compiler, 49)) ComputePathStatistics();
    RelaxBranches();
    if (SkipBranchWanted()) WriteSkipBranchTarget();
    WriteBranches();
    WriteExportDoneBits();
    WriteProgram();
    WriteRegisterCounts();
    if (debugRows) WriteDebugImage();
    return encodeFailed;
}

// Size estimate of an instruction in dwords; two-dword forms are marked.
// Memory is asked first: it is known from the class alone, where the scalar
// side of an internal instruction is read from its destination operand,
// which nothing else the assembler does with such a pseudo reads.
static int32_t EstimateDwords(const SCInst& inst, int family) {
    if (inst.IsMemory() && inst.IsScalarInst()) return family >= 4 ? 2 : 1;
    if (inst.IsVectorInst() && (inst.IsExport() || inst.IsDataShare() || inst.IsBuffer() || inst.IsImage())) return 2;
    if (inst.IsVectorInst() && (inst.IsFlatBase() || inst.IsGlobal() || inst.IsScratch())) return 2;
    if (inst.IsVectorAlu() && inst.IsVop3Form()) return 2;
    return 1;
}

void SCAssembler::MakeBlockRecords() {
    SCCFG& cfg = *compiler->MachineCFG();
    blockData_ = arena_->New<ArenaVector<SCBlockAssemblerPhaseData*>>(arena_);
    fixups_ = arena_->New<ArenaVector<BranchFixup>>(arena_);
    // The records lie in one array in layout order, so the walks over
    // neighbouring blocks read neighbouring records.
    static_assert(alignof(SCBlockAssemblerPhaseData) <= 8, "carved 8-byte aligned");
    const uint32_t count = cfg.CountBlocks();
    blockData_->Reserve(count);
    // A block notes at most its one final branch.
    fixups_->Reserve(count);
    auto* records = static_cast<SCBlockAssemblerPhaseData*>(arena_->Alloc(count * sizeof(SCBlockAssemblerPhaseData)));
    BlockTable& table = *arena_->New<BlockTable>(arena_);
    blockTable_ = &table;
    table.count = count;
    table.blocks = static_cast<SCBlock**>(arena_->Alloc(count * sizeof(SCBlock*)));
    table.loops = static_cast<WhileLoop**>(arena_->Alloc(count * sizeof(WhileLoop*)));
    table.firstSuccessor = static_cast<uint32_t*>(arena_->Alloc((count + 1) * sizeof(uint32_t)));
    table.firstPredecessor = static_cast<uint32_t*>(arena_->Alloc((count + 1) * sizeof(uint32_t)));
    // The edges become places through a table by address that stays small
    // enough for the caches, where the place on each end's record would be
    // read from the ends themselves. The first walk places the blocks and
    // counts their edges, so the edge arrays are made once at their size;
    // the second reads each block's lists again while the first walk left
    // them in the caches, and no list of the ends is kept between the two.
    uint32_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    auto* keys = static_cast<SCBlock**>(arena_->Alloc(slots * sizeof(SCBlock*)));
    auto* places = static_cast<uint32_t*>(arena_->Alloc(slots * sizeof(uint32_t)));
    for (uint32_t k = 0; k < slots; ++k) keys[k] = nullptr;
    auto slotOf = [&](const SCBlock* block) {
        uint32_t k = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(block) >> 4) * 0x9e3779b1u) & (slots - 1);
        while (keys[k] != nullptr && keys[k] != block) k = (k + 1) & (slots - 1);
        return k;
    };
    uint32_t successorEnds = 0;
    uint32_t predecessorEnds = 0;
    uint32_t at = 0;
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock(), ++at) {
        auto* data = new (records + at) SCBlockAssemblerPhaseData(arena_);
        data->layoutIndex = static_cast<int32_t>(at);
        block->passData = data;
        blockData_->PushBack(data);
        table.blocks[at] = block;
        table.loops[at] = InnermostLoopOf(block);
        successorEnds += block->SuccessorCount();
        predecessorEnds += block->PredecessorCount();
        const uint32_t k = slotOf(block);
        keys[k] = block;
        places[k] = at;
    }
    // A loop whose header left the graph with the code no path reaches, while
    // some of its blocks stayed, sends nothing back to a header: its blocks
    // count as blocks of the loop around it.
    for (uint32_t i = 0; i < count; ++i)
        for (WhileLoop*& loop = table.loops[i];
             loop != nullptr && loop->header != nullptr && keys[slotOf(loop->header)] != loop->header;)
            loop = EnclosingLoopOf(loop);
    // An empty entry or a block out of the list is left out.
    auto placesOf = [&](uint32_t ends, uint32_t* first, ArenaVector<uint32_t>& out, auto countOf, auto endOf) {
        out.Reserve(ends);
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const SCBlock* block = table.blocks[i];
            first[i] = kept;
            for (uint32_t e = 0; e < countOf(block); ++e) {
                const SCBlock* end = endOf(block, e);
                if (end == nullptr) continue;
                const uint32_t k = slotOf(end);
                if (keys[k] == nullptr) continue;
                out.PushBack(places[k]);
                ++kept;
            }
        }
        first[count] = kept;
    };
    placesOf(
        successorEnds, table.firstSuccessor, table.successors, [](const SCBlock* b) { return b->SuccessorCount(); },
        [](const SCBlock* b, uint32_t e) { return b->Successor(e); });
    placesOf(
        predecessorEnds, table.firstPredecessor, table.predecessors,
        [](const SCBlock* b) { return b->PredecessorCount(); },
        [](const SCBlock* b, uint32_t e) { return b->Predecessor(e); });
}

void SCAssembler::PrepareBlock(SCBlock* block) {
    SCBlockAssemblerPhaseData* data = Data(block);
    if (data->prepared) return;
    data->prepared = true;
    int32_t est = 0;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        // The first walk of the assembler over each instruction: on a long
        // program every instruction and every operand the encoding reads
        // later came from memory one after another. The operands are asked
        // for here, while the wait walk and the encoding of the blocks walked
        // before run, and the instructions ahead by their links.
        if (const SCInst* next = inst->NextInBlock()) PrefetchListAhead(next);
        PrefetchSrcOperands(inst);
        PrefetchDstOperand(inst);
        inst->passData = nullptr;
        const int32_t dwords = EstimateDwords(*inst, target->Family());
        est += dwords;
        if (dwords == 2) {
            auto* instData = arena_->New<SCInstAssemblerPhaseData>();
            instData->longForm = true;
            inst->passData = instData;
        }
    }
    data->estimatedDwords = est;
    // The code vector takes the estimate as its first capacity.
    if (est > 2) {
        data->code.Grow(static_cast<uint32_t>(est) - 1);
        data->code.Clear();
    }
}

void SCAssembler::PrepareBlocks() {
    MakeBlockRecords();
    SCCFG& cfg = *compiler->MachineCFG();
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) PrepareBlock(block);
}

int32_t SCAssembler::EstimatedDwords(SCBlock* block) {
    // A block below the one asking may not have been reached yet.
    PrepareBlock(block);
    return Data(block)->estimatedDwords;
}

struct SCAssembler::LayoutWalk {
    std::vector<SCBlock*> layout;
    // The blocks whose trackers go back after the block at place i are
    // released[firstReleased[i]] up to released[firstReleased[i + 1]].
    std::vector<uint32_t> firstReleased;
    std::vector<SCBlock*> released;
    size_t next = 0;
    SCBlockAssemblerPhaseData* previous = nullptr;
    int32_t extra = 0;
};

void SCAssembler::StartLayout(LayoutWalk& walk) {
    // A block's trackers are read by its own encoding and by each successor
    // encoded after it; past the last of them they are emptied for a later
    // block, so the trackers in use are those of the blocks still to merge
    // from, not one set for every block of the program.
    const BlockTable& table = *blockTable_;
    std::vector<SCBlock*>& layout = walk.layout;
    layout.assign(table.blocks, table.blocks + table.count);
    std::vector<int32_t> lastReader(layout.size());
    for (size_t i = 0; i < layout.size(); ++i) lastReader[i] = static_cast<int32_t>(i);
    if (HazardsCrossEdges())
        for (uint32_t i = 0; i < table.count; ++i)
            for (uint32_t p = table.firstPredecessor[i]; p < table.firstPredecessor[i + 1]; ++p) {
                const uint32_t from = table.predecessors.At(p);
                if (from < i) lastReader[from] = static_cast<int32_t>(i);
            }
    // The blocks by the place of their last reader, a counting sort.
    std::vector<uint32_t>& firstReleased = walk.firstReleased;
    firstReleased.assign(layout.size() + 1, 0);
    for (int32_t reader : lastReader) ++firstReleased[static_cast<size_t>(reader) + 1];
    for (size_t i = 1; i < firstReleased.size(); ++i) firstReleased[i] += firstReleased[i - 1];
    walk.released.resize(layout.size());
    std::vector<uint32_t> at(firstReleased.begin(), firstReleased.end() - 1);
    for (size_t i = 0; i < layout.size(); ++i) walk.released[at[static_cast<size_t>(lastReader[i])]++] = layout[i];
}

void SCAssembler::EncodeWalkedBlocks(LayoutWalk& walk, bool all) {
    for (; walk.next < walk.layout.size(); ++walk.next) {
        SCBlock* block = walk.layout[walk.next];
        if (!all && !Data(block)->waitcntVisited) return;
        EncodeBlock(block, walk.previous, walk.extra);
        walk.previous = Data(block);
        for (uint32_t r = walk.firstReleased[walk.next]; r < walk.firstReleased[walk.next + 1]; ++r)
            ReleaseHazards(walk.released[r]);
    }
}

void SCAssembler::AssembleBlocks() {
    LayoutWalk walk;
    StartLayout(walk);
    WalkWaitcnts(&walk);
    // Every block is in the walk; none is left unless the walk missed it.
    EncodeWalkedBlocks(walk, true);
}

void SCAssembler::AlignLoopHeader(SCBlock* block, SCBlockAssemblerPhaseData* data, SCBlockAssemblerPhaseData* previous,
                                  int32_t extra) {
    if (previous == nullptr || !IsLoopHeader(block) || data->noLoopAlign) return;
    int32_t bodyEstimate = block->SuccessorCount() > 0 ? EstimatedDwords(block->Successor(0)) : 0;
    for (SCBlock* b = block; bodyEstimate == 0 && b != nullptr; b = b->NextBlock()) bodyEstimate = EstimatedDwords(b);
    // Positions count every branch that may still shrink as one word.
    int32_t start = previous->endDword;
    int32_t pos = start - extra;
    Bind(previous);
    auto misaligned = [&]() { return bodyEstimate < 32 ? pos % 8 != 0 : pos % 8 > 4; };
    while (misaligned()) {
        // The padding goes before the branch words the previous block still reserves.
        WriteNop(0);
        ++start;
        ++pos;
    }
    previous->endDword = start;
}

void SCAssembler::EncodeBlock(SCBlock* block, SCBlockAssemblerPhaseData* previous, int32_t& extra) {
    SCBlockAssemblerPhaseData* data = Data(block);
    currentBlock = block;
    SCBlockHazards& hazards = Hazards(block);
    // A predecessor not encoded yet has nothing pending.
    if (HazardsCrossEdges())
        for (uint32_t p = 0; p < block->PredecessorCount(); ++p)
            if (const SCBlockHazards* from = Data(block->Predecessor(p))->hazards) hazards.MergeFrom(*from);
    data->encoded = true;
    if (previous != nullptr) {
        AlignLoopHeader(block, data, previous, extra);
        data->startDword = previous->endDword;
    }
    Bind(data);

    const bool barrierRule = ir::TestOption(*compiler, 110);
    bool prevBarrier = false;
    if (barrierRule)
        for (uint32_t p = 0; p < block->PredecessorCount(); ++p)
            if (Data(block->Predecessor(p))->endsWithBarrier) prevBarrier = true;

    SCClauseSeparation clauses;
    {
        bool vectorNote = false, scalarNote = false;
        for (uint32_t p = 0; p < block->PredecessorCount(); ++p) {
            const SCBlockAssemblerPhaseData* pred = Data(block->Predecessor(p));
            if (pred == nullptr || (!pred->endsWithVmemNote && !pred->endsWithSmemNote)) continue;
            vectorNote = pred->endsWithVmemNote;
            scalarNote = pred->endsWithSmemNote;
            break;
        }
        clauses.EnterBlock(vectorNote, scalarNote);
    }

    if (ir::TestOption(*compiler, kOptionRobustBufferAccess)) WrapRobustBufferAccess(block);

    // Runs of more than eight two-dword instructions start on an even dword.
    SCInst* runStart = nullptr;
    uint32_t runLength = 0;
    auto endRun = [&]() {
        if (runLength > 8) Data(runStart)->alignEven = true;
        runStart = nullptr;
        runLength = 0;
    };
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (!IsEmittable(*inst)) continue;
        const SCInstAssemblerPhaseData* d = Data(inst);
        if (d == nullptr || !d->longForm) {
            endRun();
            continue;
        }
        if (runStart == nullptr) runStart = inst;
        ++runLength;
    }
    endRun();

    const ShaderStats* stats = compiler->ShaderInfo() != nullptr ? compiler->ShaderInfo()->hwTable : nullptr;
    const auto aluSoFar = [stats]() {
        return stats != nullptr ? stats->uNumVALUInst + stats->uNumSALUInst + stats->uNumMovInst : 0u;
    };
    const auto memorySoFar = [stats]() { return stats != nullptr ? stats->uNumVMemInst + stats->uNumSMemInst : 0u; };
    const uint32_t aluBefore = aluSoFar();
    const uint32_t memoryBefore = memorySoFar();
    const bool option114 = ir::TestOption(*compiler, 114);
    const bool option172 = ir::TestOption(*compiler, 172);
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (!IsEmittable(*inst)) continue;
        const bool barrierNow = barrierRule && inst->opcode == kOpBarrier;
        // Two barriers in a row need a wait state between them.
        int nops = barrierNow && prevBarrier ? 1 : 0;
        nops = std::max(nops, static_cast<int>(clauses.WaitStatesBefore(*inst)));
        if (!inst->IsInternal()) nops = std::max(nops, hazards.Owed(*inst, option114, option172));
        EmitWaitStates(static_cast<uint32_t>(nops));
        // Compares name their hardware opcode by condition, the data-parallel
        // forms by the operation they carry, the scalar-memory atomics by
        // their operation.
        uint32_t hardwareOpcode = inst->opcode;
        if (inst->IsDPP()) hardwareOpcode = static_cast<const SCInstVectorAluDPP*>(inst)->dppOpcode;
        const int32_t hw = inst->IsAtomic() && inst->IsScalarInst() && inst->IsMemory()
                               ? ScalarAtomicHwOpcode(*inst)
                               : emitter->GetHwOpcode(static_cast<int32_t>(hardwareOpcode));
        if (!inst->IsInternal() && !inst->IsCompare() && hw < 0) ir::RaiseError(*compiler, kErrorOpcodeUnavailable);
        const SCInstAssemblerPhaseData* instData = Data(inst);
        if (instData != nullptr && instData->alignEven && ((data->startDword + emitter->End()) & 1u) != 0) WriteNop(0);
        int32_t shrink = 0;
        const int32_t words = inst->IsBranch() || IsBlockAddress(*inst) ? BranchReservation(*inst, shrink) : -1;
        if (data->reserved != 0) {
            // Nothing is written after the block's final branch; an instruction there would be lost.
            if (!inst->IsInternal()) SetEncodeFailed();
        } else if (words > 0) {
            // Laid out after every block is encoded; a branch without a target has no code.
            if (BranchTarget(*inst) == nullptr) {
                SetEncodeFailed();
            } else {
                data->reserved = words;
                extra += shrink;
            }
        } else {
            const uint32_t before = emitter->End();
            inst->Accept(*this);
            if (debugRows && inst->sourceLocation[0] >= 0 && emitter->End() != before) {
                if (data->lineRows == nullptr) data->lineRows = arena_->New<ArenaVector<int32_t>>(arena_);
                data->lineRows->PushBack(inst->sourceLocation[0]);
                data->lineRows->PushBack(static_cast<int32_t>(before));
            }
            // An instruction that reached the hardware must have produced words.
            if (!inst->IsInternal() && emitter->End() == before) SetEncodeFailed();
            if (emitter->TakeLongFormLiteral()) SetEncodeFailed();
            hazards.NoteWrites(*inst);
        }
        // The outputs the instruction writes now count for the stage's tables.
        if (debugMap != nullptr) debugMap->MarkEmitted(inst->id);
        prevBarrier = barrierNow;
    }
    DrainBackEdgeHazards(block);
    NoteFinalBranch(block);
    data->endsWithBarrier = prevBarrier;
    data->endsWithVmemNote = clauses.EndsWithVectorNote();
    data->endsWithSmemNote = clauses.EndsWithScalarNote();
    data->endDword = data->startDword + static_cast<int32_t>(data->code.Size()) + data->reserved;
    data->aluCount = static_cast<int32_t>(aluSoFar() - aluBefore);
    data->memoryCount = static_cast<int32_t>(memorySoFar() - memoryBefore);
}

void SCAssembler::DrainBackEdgeHazards(SCBlock* block) {
    const SCBlockHazards& hazards = *Data(block)->hazards;
    const bool option114 = ir::TestOption(*compiler, 114);
    const bool option172 = ir::TestOption(*compiler, 172);
    int owed = 0;
    for (uint32_t s = 0; s < block->SuccessorCount(); ++s) {
        SCBlock* header = block->Successor(s);
        // Only a block encoded before this one missed these writes at its entry.
        if (header == nullptr || !Data(header)->encoded) continue;
        // Windows are at most five wait states: the first instructions are
        // all that can still owe any. Each is taken as if it came first.
        int seen = 0;
        for (SCInst* inst = header->FirstInst(); inst != nullptr && seen < 8; inst = inst->NextInBlock()) {
            if (!IsEmittable(*inst) || inst->IsInternal()) continue;
            owed = std::max(owed, hazards.Owed(*inst, option114, option172));
            ++seen;
        }
    }
    EmitWaitStates(static_cast<uint32_t>(owed));
}

void SCAssembler::VisitScalarOpp(SCInstScalarOpp& inst) {
    uint32_t simm16 = 0;
    if (inst.SrcSlotCount() > 0) {
        const SCOperand* op = inst.GetSrcOperand(0);
        if (op != nullptr && op->kind == OPERAND_IMMEDIATE) {
            simm16 = static_cast<uint32_t>(op->payload);
            // The field holds 16 bits, signed or not; a wider value cannot be encoded.
            const auto s = static_cast<int64_t>(static_cast<int32_t>(simm16));
            if (simm16 > 0xFFFFu && !(s < 0 && s >= -0x8000)) {
                SetEncodeFailed();
                simm16 = 0;
            }
            simm16 &= 0xFFFFu;
        } else if (op != nullptr) {
            SetEncodeFailed();
        }
    }
    emitter->EncodeSOPP(static_cast<uint32_t>(emitter->GetHwOpcode(static_cast<int32_t>(inst.opcode))), simm16);
}

void SCAssembler::WriteSkipBranchTarget() {
    SCCFG& cfg = *compiler->MachineCFG();
    const SCBlock* last = cfg.LastBlock();
    const auto target = static_cast<uint32_t>(Data(last)->endDword - 1);
    if (target > 0x7fffu) ir::RaiseError(*compiler, kErrorSkipOutOfRange);
    Bind(Data(cfg.FirstBlock()));
    emitter->PatchBranchTarget(0, target);
}

void SCAssembler::WriteProgram() {
    SCCFG& cfg = *compiler->MachineCFG();
    const SCBlock* last = cfg.LastBlock();
    const uint32_t total = last != nullptr ? static_cast<uint32_t>(Data(last)->endDword) : 0;
    auto* program = static_cast<uint32_t*>(ir::InstArena(*compiler).Alloc((total ? total : 1) * sizeof(uint32_t)));
    uint32_t at = 0;
    for (SCBlockAssemblerPhaseData* data : *blockData_) {
        const auto words = static_cast<uint32_t>(data->endDword - data->startDword);
        // Each block holds exactly its words once its branch is written.
        if (words != data->code.Size()) SetEncodeFailed();
        const uint32_t copy = words < data->code.Size() ? words : data->code.Size();
        std::memcpy(program + at, data->code.Data(), copy * sizeof(uint32_t));
        if (copy < words) std::memset(program + at + copy, 0, (words - copy) * sizeof(uint32_t));
        at += words;
    }
    program_ = program;
    programDwords_ = total;
    if (SCShaderInfo* info = compiler->ShaderInfo()) {
        info->code = program;
        info->codeBytes = total * 4;
    }
}

void SCAssembler::WriteRegisterCounts() {
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr) return;
    if (static_cast<uint32_t>(vectorRegisterCount) > info->numVgprs)
        info->numVgprs = static_cast<uint32_t>(vectorRegisterCount);
    if (static_cast<uint32_t>(scalarRegisterCount) > info->numSgprs)
        info->numSgprs = static_cast<uint32_t>(scalarRegisterCount);
}

} // namespace sc
