/*
 * Builds the dependence graph that limits how a block's instructions may be reordered. BuildDAG
 * walks the block in order, gives each instruction a node, and looks up earlier writers and
 * readers in a per-unit register table; state kept along the walk adds orders that the operands
 * alone don't show, such as float mode, messages and exports. Each order found goes through
 * AddEdge, which links the two nodes in both directions. Edges are found through the instructions'
 * pass-data slots, so both nodes must exist first; that is why the ending branch gets its node
 * before the walk, and why OrderConditionCodeUsers can run only once the nodes are made.
 */
#include "SCBlockDAGInfo.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCRegisterStateTable.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpMessage = 478;
constexpr uint32_t kOpSetMode = 481;
constexpr uint32_t kOpSetModeImmediate = 482;
constexpr uint32_t kOpFence = 279;
constexpr uint32_t kOpCombineStep = 306;
constexpr uint32_t kMemoryValueKind = 24;

// BuildDAG adds no source edge from one of these two opcodes to the other, but treats both as
// writers of EXEC.
bool IsMiscPair(const SCInst& inst) { return inst.opcode == 299 || inst.opcode == 300; }
bool IsModeSetting(const SCInst& inst) { return inst.opcode == kOpSetMode || inst.opcode == kOpSetModeImmediate; }
// Operands of these kinds lead straight to their one definition through Definer(), so BuildDAG
// keeps them out of the register table.
bool IsSingleDefinitionKind(uint32_t kind) { return kind >= 9 && kind <= 12; }
// Kind 24 lies in this range, but BuildDAG finishes with memory-value sources before it makes this
// test, so the atomic step doesn't see them.
bool IsMemoryResourceKind(uint32_t kind) { return (kind >= 19 && kind <= 26) || kind == 40; }

bool IsModeDependent(MachineSession& compiler, const SCInst& inst) {
    const SCOpcodeRow& row = SCOpcodeInfo::Row(inst.opcode);
    return row.roundModeFlag != 0 || row.fpModeFlag != 0 || ir::Target(compiler).TestOpcodeClassFlag(inst.opcode);
}

// Without a destination the result is OPERAND_NONE, which matches no export case in BuildDAG's
// switch.
uint32_t ExportKind(const SCInst& inst) { return inst.GetDstCount() > 0 ? inst.GetDstKind(0) : OPERAND_NONE; }

bool IsPixelStage(MachineSession& compiler) {
    const SCShaderInfo* info = compiler.ShaderInfo();
    return info != nullptr && info->Stage() == 1;
}

// The units a source slot covers: one for EXEC, VCC and the flat-scratch pair,
// else its dwords from the register (moved by the slot's offset when the slot
// reads part of the operand).
void SourceUnits(const SCInst& inst, uint32_t k, uint32_t& first, uint32_t& count) {
    const SCOperand* op = inst.GetSrcOperand(k);
    const uint32_t kind = op->kind;
    const auto number = static_cast<uint32_t>(op->number);
    if (kind == OPERAND_EXEC || kind == OPERAND_VCC || kind == OPERAND_FLAT_SCRATCH) {
        first = number + inst.SrcSubLoc(k) / 4u;
        count = 1;
        return;
    }
    // The offset counts only when the slot is smaller or larger than its operand. For example, a
    // 4-byte slot at byte 8 of a 16-byte operand at register 10 gives first = 10 + 8 / 4 = 12 and
    // count = (4 + 3) / 4 = 1. The + 3 rounds a partial dword up, so 6 bytes cover 2 units.
    first = number + (op->size != inst.SrcSlotSize(k) ? inst.SrcSubLoc(k) / 4u : 0u);
    count = (inst.SrcSlotSize(k) + 3u) / 4u;
}

} // namespace

SCBlockDAGInfo::SCBlockDAGInfo(MachineSession& c, SCBlock* b)
    : compiler(&c), block(b), graphArena(&ir::InstArena(c)), nodes(&OwnArena()), roots(&OwnArena()) {}

// The constructor calls this in its initializer list, before nodes and roots exist, so it may use
// the record's address but none of its later fields.
Arena& SCBlockDAGInfo::OwnArena() const { return *Arena::OwnerOf(this); }

// The cast checks nothing: the slot must hold this graph's node, so call it only after the
// instruction's node is made and while the pass still owns the slot.
SCInstDAGNode* SCBlockDAGInfo::NodeOf(const SCInst* inst) { return static_cast<SCInstDAGNode*>(inst->passData); }

// False means the pair can't have an edge; true means the edge is there, whether new or old.
// Duplicates are judged by type, so one pair can hold both a DataDep and an OutputDep edge.
// Callers rely on the self check, as an instruction that reads and writes one register meets
// itself in the reader list.
bool SCBlockDAGInfo::AddEdge(SCInst* from, SCInst* to, uint32_t kind, SCDepType type) {
    if (from == nullptr || to == nullptr || from == to || from->block != to->block) return false;
    SCInstDAGNode* producer = NodeOf(from);
    SCInstDAGNode* consumer = NodeOf(to);
    const bool returnsData = from->GetDstCount() > 0 &&
                             (from->GetDstKind(0) == OPERAND_VECTOR_REG || from->GetDstKind(0) == OPERAND_VECTOR_TEMP);
    // Comes before the duplicate test, so the consumer is marked even if an edge of this type is
    // already there.
    if (from->IsVectorMemory() && (from->IsLoad() || returnsData) && to->opcode != kOpCombineStep &&
        to->opcode != kOpFence)
        consumer->status |= SCInstDAGNode::kReadsVectorMemory;
    if (producer->HasSuccessor(consumer, type)) return true;
    // An anti or branch dependence passes no result on, so the consumer has to keep the order but
    // needn't wait any cycles.
    const uint16_t latency = type == AntiDep || type == BranchDep ? 0 : EdgeLatency(from, to, kind);
    producer->AddSuccessorEdge(consumer, type, latency);
    consumer->AddPredecessorEdge(producer, type, latency);
    return true;
}

// Links only neighbors: scalar instructions A, B, C get A -> B and B -> C, and A -> C follows from
// these. The edge count thus grows with the block's length and not with its square.
void SCBlockDAGInfo::OrderConditionCodeUsers() {
    SCInst* previous = nullptr;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (!inst->IsScalarAlu()) continue;
        if (previous != nullptr) AddEdge(previous, inst, OPERAND_SCC, OrderDep);
        previous = inst;
    }
}

// The branch is appended first but belongs last, so it takes the slot at nodeCount - 1 while the
// others fill up from 0. In a block of four, the branch gets 3 and the rest get 0, 1 and 2.
// nodeCount must therefore be final before the first call.
void SCBlockDAGInfo::AppendNode(SCInstDAGNode* node, bool endingBranch) {
    if (endingBranch) {
        node->position = nodeCount - 1;
    } else {
        node->position = static_cast<int32_t>(nextFree++);
    }
    nodes[static_cast<uint32_t>(node->position)] = node;
}

// Follows chains of values: if a matching reader itself defines a new value in the unit, the
// readers of that value must stay before the writer too. The recursion starts behind the reader it
// came from, so start grows with each level and the search ends. A null producer matches readers
// whose value has no definer.
void SCBlockDAGInfo::AddMemoryValueAntiDeps(SCInst* producer, SCInst* writer, uint32_t unit, uint32_t start) {
    SCRegisterState* state = registers->Get(kMemoryValueKind, unit);
    for (uint32_t i = start; i < state->readers.Size(); ++i) {
        SCInst* reader = state->readers.At(i);
        if (reader == producer || reader == writer) continue;
        bool readsProducer = false;
        for (uint32_t k = 0; k < reader->SrcSlotCount() && !readsProducer; ++k) {
            const SCOperand* op = reader->GetSrcOperand(k);
            readsProducer = op != nullptr && op->kind == kMemoryValueKind && op->Definer() == producer;
        }
        if (!readsProducer) continue;
        AddEdge(reader, writer, kMemoryValueKind, AntiDep);
        for (uint32_t d = 0; d < reader->GetDstCount(); ++d)
            if (reader->GetDstKind(d) == kMemoryValueKind && static_cast<uint32_t>(reader->GetDst(d)->number) == unit)
                AddMemoryValueAntiDeps(reader, writer, unit, i + 1);
    }
}

// Expects a record that has built no graph yet, since nextFree, nodes and roots carry on from
// their present state. An empty block gets no nodes and still returns true.
bool SCBlockDAGInfo::BuildDAG() {
    MachineSession& c = *compiler;
    // Counted here, right before the walk below, not where the record is
    // made: the scheduler makes every block's record before it builds the
    // first graph, and a walk of each block then read the whole program
    // from memory once more.
    nodeCount = 0;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) ++nodeCount;
    Arena& arena = ir::InstArena(c);
    // Comes from the instruction arena and not from graphArena, whose memory the pass may release
    // for later blocks.
    if (registers == nullptr) registers = arena.New<SCRegisterStateTable>(&arena);
    registers->Reset();
    Arena& graph = *graphArena;
    SCInst* last = block->LastInst();
    // Making the branch's node now lets the walk add a BranchDep edge from each other instruction
    // as soon as it is met.
    SCInst* branch = last != nullptr && last->IsBranch() ? last : nullptr;
    if (branch != nullptr) AppendNode(graph.New<SCInstDAGNode>(c, branch, this), true);

    ArenaVector<SCInst*> implicitVccWriters(&graph);
    ArenaVector<SCInst*> positionExports(&graph);
    ArenaVector<SCInst*> colorExports(&graph);
    SCInst* depthExport = nullptr;
    SCInst* modeSetter = nullptr;
    SCInst* message = nullptr;
    const bool pixelStage = IsPixelStage(c);

    // Output and anti dependences of a write of units [first, first + count).
    auto write = [&](SCInst* inst, uint32_t kind, uint32_t first, uint32_t count) {
        for (uint32_t u = first; u < first + count; ++u) {
            SCRegisterState* state = registers->Get(kind, u);
            if (state == nullptr) return;
            // The instruction then replaces the old writer and readers in the table. A later write
            // needs edges only from this one and from reads after it, because everything older is
            // already ordered before it.
            if (state->writer != nullptr) AddEdge(state->writer, inst, kind, OutputDep);
            for (SCInst* reader : state->readers) AddEdge(reader, inst, kind, AntiDep);
            state->writer = inst;
            state->readers.Clear();
        }
    };

    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        SCInstDAGNode* node = inst == branch ? NodeOf(branch) : graph.New<SCInstDAGNode>(c, inst, this);
        if (inst != branch) {
            AppendNode(node, false);
            if (branch != nullptr) AddEdge(inst, branch, 0, BranchDep);
        }

        // Sources.
        const bool skipSources =
            inst->opcode == 311 ||
            (inst->SrcSlotCount() == 0 && ((inst->opcode >= 295 && inst->opcode <= 298) || inst->opcode == 320));
        // Remembers the source range of an atomic whose destinations don't name the resource it
        // works on. It is handled as a write only after the destinations, so the atomic's own read
        // is looked up against the earlier writer first.
        bool atomicSlot = false;
        uint32_t atomicKind = 0, atomicFirst = 0, atomicCount = 0;
        // Skipping also leaves out the EXEC read and the export lists below, not just the operand
        // loop.
        if (!skipSources) {
            for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                const SCOperand* op = inst->GetSrcOperand(k);
                if (op == nullptr) continue;
                const uint32_t kind = op->kind;
                // The definer is known, so the edge needs no table lookup. A value from another
                // block is there before this block starts and needs no edge.
                if (IsSingleDefinitionKind(kind) || kind == kMemoryValueKind) {
                    SCInst* def = op->Definer();
                    if (def != nullptr && def->block == block) AddEdge(def, inst, kind, DataDep);
                    // The destination loop finds these readers through AddMemoryValueAntiDeps when
                    // a later instruction replaces the unit's value.
                    if (kind == kMemoryValueKind && !inst->IsStore() && !inst->IsAtomic())
                        registers->AddReader(kind, static_cast<uint32_t>(op->number), inst);
                    continue;
                }
                if (kind == OPERAND_KIND_13 || kind == OPERAND_IMMEDIATE || !SCRegisterStateTable::IsTracked(kind))
                    continue;
                uint32_t first = 0, count = 0;
                SourceUnits(*inst, k, first, count);
                for (uint32_t u = first; u < first + count; ++u) {
                    SCInst* writer = registers->LastWriter(kind, u);
                    if (writer != nullptr && !(IsMiscPair(*inst) && IsMiscPair(*writer)))
                        AddEdge(writer, inst, kind, DataDep);
                    // Recorded even when the block has no earlier writer: a value that is live on
                    // entry must still be read before a later instruction overwrites it.
                    registers->AddReader(kind, u, inst);
                }
                if (inst->IsAtomic() && IsMemoryResourceKind(kind)) {
                    bool writesKind = false;
                    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) writesKind |= inst->GetDstKind(d) == kind;
                    if (!writesKind) {
                        atomicSlot = true;
                        atomicKind = kind;
                        atomicFirst = first;
                        atomicCount = count;
                    }
                }
            }
            // Every vector instruction reads EXEC.
            if (inst->IsVectorInst() || inst->opcode == kOpMessage) {
                if (SCInst* writer = registers->LastWriter(OPERAND_EXEC, 0))
                    AddEdge(writer, inst, OPERAND_EXEC, ExecDep);
                // As a recorded reader, the instruction gets an AntiDep edge to a later EXEC
                // write, which can then not move above it.
                registers->AddReader(OPERAND_EXEC, 0, inst);
            }
            if (inst->IsExport()) {
                switch (ExportKind(*inst)) {
                case OPERAND_COLOR_EXPORT: colorExports.PushBack(inst); break;
                case OPERAND_DEPTH_EXPORT: depthExport = inst; break;
                case OPERAND_POSITION_EXPORT: positionExports.PushBack(inst); break;
                case OPERAND_PARAM_EXPORT:
                    // Holds for the position exports met so far, so a parameter export can't move
                    // ahead of them.
                    for (SCInst* position : positionExports) AddEdge(position, inst, OPERAND_POSITION_EXPORT, OrderDep);
                    break;
                default: break;
                }
            }
        }

        // Destinations.
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
            const SCOperand* op = inst->GetDst(d);
            if (op == nullptr) continue;
            if (d == 0) node->firstDst = op;
            const uint32_t kind = op->kind;
            // With a single definition there is no earlier write to follow and no old value whose
            // readers need protection.
            if (IsSingleDefinitionKind(kind)) continue;
            if (kind == kMemoryValueKind) {
                if (inst->opcode == 311) continue;
                const auto unit = static_cast<uint32_t>(op->number);
                // An instruction that both reads and redefines the unit replaces its value. If S1
                // defines it, L1 and L2 load it and S2 replaces it, the edges are L1 -> S2 and L2
                // -> S2 (AntiDep) and S1 -> S2 (OutputDep). The two loads stay free to change
                // places.
                for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                    const SCOperand* src = inst->GetSrcOperand(k);
                    if (src == nullptr || src->kind != kMemoryValueKind || src->number != op->number) continue;
                    SCInst* def = src->Definer();
                    AddMemoryValueAntiDeps(def, inst, unit, 0);
                    if (def != nullptr && def->block == block) AddEdge(def, inst, kMemoryValueKind, OutputDep);
                }
                continue;
            }
            const bool oneUnit =
                kind == OPERAND_EXEC || kind == OPERAND_VCC || kind == OPERAND_FLAT_SCRATCH || kind == OPERAND_KIND_29;
            // EXEC, VCC and flat scratch count as one unit whatever their size, which matches how
            // SourceUnits counts a read of them.
            write(inst, kind, static_cast<uint32_t>(op->number), oneUnit ? 1u : op->GetDwordCount());
            if (kind == OPERAND_VCC) {
                // The table doesn't know these carry writers as VCC's writer, so write() can't
                // order them. Once this write follows them all, later writes need only follow this
                // one, and the list can be emptied.
                for (SCInst* x : implicitVccWriters) AddEdge(x, inst, OPERAND_VCC, OutputDep);
                implicitVccWriters.Clear();
            }
        }
        if (atomicSlot) write(inst, atomicKind, atomicFirst, atomicCount);

        // An implicit carry into VCC orders after every VCC access, but
        // later readers do not read it.
        if (inst->NeedsCarryOutSlot()) {
            SCRegisterState* vcc = registers->Get(OPERAND_VCC, 0);
            if (vcc->writer != nullptr) AddEdge(vcc->writer, inst, OPERAND_VCC, OutputDep);
            for (SCInst* reader : vcc->readers) AddEdge(reader, inst, OPERAND_VCC, AntiDep);
            // The table's writer stays as it was, so later readers still depend on the last
            // explicit VCC write. The list makes the next explicit write wait for this carry.
            implicitVccWriters.PushBack(inst);
        }

        // Float-mode order.
        if (modeSetter != nullptr && IsModeDependent(c, *inst)) {
            AddEdge(modeSetter, inst, 0, DataDep);
        } else if (IsModeSetting(*inst)) {
            // The search goes back only to the previous mode setter. In A, set1, B, set2 with A
            // and B mode dependent, A -> set1 exists already, so set2 needs only B -> set2 and
            // set1 -> set2 to follow all three.
            for (SCInst* p = modeSetter != nullptr ? modeSetter->NextInBlock() : block->FirstInst(); p != inst;
                 p = p->NextInBlock())
                if (IsModeDependent(c, *p)) AddEdge(p, inst, 0, AntiDep);
            if (modeSetter != nullptr) AddEdge(modeSetter, inst, 0, OutputDep);
            modeSetter = inst;
        }

        // Kills and pixel exports order against EXEC and what must see it.
        const bool pixelExport = inst->IsExport() && pixelStage;
        if (IsMiscPair(*inst) || pixelExport) {
            SCRegisterState* exec = registers->Get(OPERAND_EXEC, 0);
            if (exec->writer != nullptr) AddEdge(exec->writer, inst, OPERAND_EXEC, DataDep);
            for (uint32_t i = 0; i < exec->readers.Size();) {
                SCInst* reader = exec->readers.At(i);
                const bool readerExport = reader->IsExport() && pixelStage;
                const bool ordered = reader->IsStore() || reader->IsAtomic() || reader->opcode == 126 ||
                                     (reader->flags & 0x4000u) != 0 || readerExport;
                // Two pixel exports get no edge from each other here. Readers that fail the test
                // stay listed: they may cross this instruction, but still get their edge to the
                // next explicit EXEC write.
                if (ordered && !(readerExport && inst->IsExport())) {
                    AddEdge(reader, inst, OPERAND_EXEC, AntiDep);
                    // Slot i now holds an entry not yet looked at, or the list has ended, so i
                    // must not advance.
                    exec->readers.RemoveAt(i);
                } else {
                    ++i;
                }
            }
            // Vector instructions after this one now get an ExecDep edge from it and can't move
            // above it. Unlike write(), this keeps the remaining readers in the list.
            if (!inst->IsExport()) exec->writer = inst;
        }

        // Messages keep their order, and the exports before them.
        if (inst->opcode == kOpMessage) {
            if (message != nullptr) {
                AddEdge(message, inst, 0, OrderDep);
                for (SCInst* p = inst->PrevInBlock(); p != nullptr && p != message; p = p->PrevInBlock())
                    if (p->IsExport()) AddEdge(p, inst, 0, OrderDep);
            }
            message = inst;
        } else if (inst->IsExport() && message != nullptr) {
            // Together with the backward walk above, this holds an export between two messages in
            // its place: it follows the first and precedes the second.
            AddEdge(message, inst, 0, OrderDep);
        }
    }

    // Roots come out in array order. The ending branch is among them only when it is the block's
    // sole instruction, because each other one has an edge to it.
    for (SCInstDAGNode* node : nodes)
        if (node != nullptr && node->PredecessorCount() == 0) roots.PushBack(node);
    // Done after the walk, when the color exports and the last depth export are known.
    if (depthExport != nullptr)
        for (SCInst* color : colorExports) AddEdge(color, depthExport, 0, OrderDep);
    return true;
}

} // namespace sc
