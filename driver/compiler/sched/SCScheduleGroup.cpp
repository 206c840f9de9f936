/*
 * Builds groups of DAG nodes, sorts memory accesses into classes and estimates the registers a
 * node needs. A group grows through AddMember, which inserts the node by block position, points
 * node->group at the group and hands the node's predecessors to AddExternalPredecessor. Together
 * these two keep a node out of externalPredecessors while it is a member. ComputeRegisterFootprint
 * reads the footprints stored on producer nodes, so a producer's must be filled in before that of
 * the node it feeds.
 */
#include "SCScheduleGroup.h"

#include "SCInst.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpCombineFree = 306;
constexpr uint32_t kOpPhi = 311;
// Read from the producer's flags to set boundToNext on a source record.
constexpr uint32_t kFlagBindsNext = 0x400;
constexpr uint32_t kMaxFootprintSources = 32;

// Global memory of its kinds; 19 is the local data share, 24 scratch.
bool IsGlobalMemoryKind(uint32_t kind) { return (kind >= 20 && kind <= 23) || kind == 25 || kind == 26 || kind == 40; }

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }
bool IsScalarKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == 7 || kind == OPERAND_SCALAR_TEMP || kind == OPERAND_LANE_MASK_TEMP;
}

// Rounds up to whole dwords: 5 bytes give 2, 8 bytes give 2, 0 gives 0.
uint16_t Dwords(uint32_t bytes) { return static_cast<uint16_t>((bytes + 3) / 4); }

// Whether a producer in the node's block feeds the node alone, within a
// cycle: it can then be evaluated right before the node.
bool FeedsOnly(const SCInstDAGNode& producer, const SCInstDAGNode& node) {
    // Without the successor test, a producer nobody reads would pass the loop below and count as
    // feeding the node.
    if (producer.owner != node.owner || producer.SuccessorCount() == 0) return false;
    for (uint32_t i = 0; i < producer.SuccessorCount(); ++i) {
        // Several edges to the same node are accepted, as when it reads the value in two slots;
        // one edge elsewhere, or one latency above 1, is enough to refuse.
        const SCDAGEdge* edge = producer.GetSuccessorEdge(i);
        if (edge->other != &node || edge->latency > 1) return false;
    }
    return true;
}

// A negative index means the instruction has no such source. Two absent sources match; an absent
// one never matches a present one, and an index past the slots matches nothing.
bool SameSource(const SCInst& a, int ia, const SCInst& b, int ib) {
    if (ia < 0 || ib < 0 || static_cast<uint32_t>(ia) >= a.SrcSlotCount() ||
        static_cast<uint32_t>(ib) >= b.SrcSlotCount())
        return ia < 0 && ib < 0;
    const SCOperand* x = a.GetSrcOperand(static_cast<uint32_t>(ia));
    const SCOperand* y = b.GetSrcOperand(static_cast<uint32_t>(ib));
    if (x == y) return true;
    // Immediates must also agree in payload, since kind and number alone do not tell their values
    // apart here.
    return x != nullptr && y != nullptr && x->kind == y->kind && x->number == y->number &&
           (x->kind != OPERAND_IMMEDIATE || x->payload == y->payload);
}

} // namespace

bool SameImageResource(const SCInst& a, const SCInst& b) {
    // Accesses that both lack a sampler are compared by resource alone, because SameSource lets
    // two negative indices match.
    return SameSource(a, a.GetResourceSrcIndex(), b, b.GetResourceSrcIndex()) &&
           SameSource(a, a.GetSamplerSrcIndex(), b, b.GetSamplerSrcIndex());
}

SCScheduleGroup::SCScheduleGroup(Arena* arena) : members(arena), externalPredecessors(arena) {
    // Both lists must start out empty, as the loops over them run up to Size(); hence the Clear
    // after each Grow.
    members.Grow(7);
    members.Clear();
    externalPredecessors.Grow(7);
    externalPredecessors.Clear();
}

SCScheduleGroup* SCScheduleGroup::CreateFor(SCInstDAGNode* node) {
    Arena* arena = node->GraphArena();
    auto* group = arena->New<SCScheduleGroup>(arena);
    group->AddMember(node);
    return group;
}

// The node must not be a member yet: a second call would insert it again and count its issueLength
// twice. With members at positions 5 and 9, a node at position 7 lands at index 1.
void SCScheduleGroup::AddMember(SCInstDAGNode* node) {
    // Members stay in block order, the order they issue in. Clauses are
    // built walking the block backwards, so a new member usually goes in
    // front; a producer that joins while the group grows lands before the
    // first member it comes before.
    uint32_t at = 0;
    while (at < members.Size() && members.At(at)->position < node->position) ++at;
    members.InsertAt(at) = node;
    issueTotal += static_cast<int32_t>(node->issueLength);
    node->group = this;
    // One removal is enough, because AddExternalPredecessor never stores a node twice.
    for (uint32_t i = 0; i < externalPredecessors.Size(); ++i) {
        if (externalPredecessors.At(i) != node) continue;
        externalPredecessors.RemoveAt(i);
        break;
    }
    // This runs after the insertion so that IndexOf sees the full member list and predecessors
    // already in the group are skipped.
    for (uint32_t i = 0; i < node->PredecessorCount(); ++i) AddExternalPredecessor(node->GetPredecessorEdge(i)->other);
}

void SCScheduleGroup::AddExternalPredecessor(SCInstDAGNode* node) {
    if (IndexOf(node) >= 0) return;
    for (uint32_t i = 0; i < externalPredecessors.Size(); ++i) {
        if (externalPredecessors.At(i) == node) return;
    }
    externalPredecessors.PushBack(node);
}

int32_t SCScheduleGroup::IndexOf(const SCInstDAGNode* node) const {
    for (uint32_t i = 0; i < members.Size(); ++i) {
        if (members.At(i) == node) return static_cast<int32_t>(i);
    }
    return -1;
}

uint32_t MemoryClassCode(const SCInst& inst) {
    // Only an instruction of a memory class, a data-share access or an
    // internal one can carry a scope and order; the cast costs far more
    // where it fails.
    const bool mayOrder = inst.IsMemory() || inst.IsDataShare() || inst.IsInternal();
    // A nonzero scope or order decides the code before the operands are looked at.
    if (const auto* mem = mayOrder ? dynamic_cast<const SCInstHsaMem*>(&inst) : nullptr) {
        // An access that orders memory is never clausal.
        if (mem->memScope != 0 || mem->memOrder != 0) return 10;
    }
    // Only source kinds are scanned, and one instruction can set several of these flags; the order
    // of the tests below settles such mixes.
    bool local = false;
    bool scratch = false;
    bool global = false;
    for (uint32_t k = 0; k < inst.SrcSlotCount(); ++k) {
        const uint32_t kind = inst.GetSrcKind(k);
        local = local || kind == 19;
        scratch = scratch || kind == 24;
        global = global || IsGlobalMemoryKind(kind);
    }
    if (inst.IsMemory() && !inst.IsDataShare()) {
        if (!local && !scratch && !global) {
            if (inst.IsScalarInst()) return 13;
            if (inst.IsImage()) return 0;
            return inst.IsBufferMemory() ? 1 : 2;
        }
        // Global wins over scratch for buffer accesses: a buffer access with both gives 6, with
        // scratch alone 3, and with only the local share 10.
        if (inst.IsBufferMemory()) return global ? 6 : scratch ? 3 : 10;
        if (inst.IsImage()) return 5;
        // Scalar loads fall through to the tests below, so one that reads only global memory gets
        // 7, while a store or atomic gets 9.
        if (inst.IsScalarInst() && (inst.IsStore() || inst.IsAtomic())) return 9;
        if (scratch && !local && !global) return 4;
        if (global) return !scratch && !local ? 7 : 8;
        return 8;
    }
    if (global || scratch) return 10;
    if (local) return inst.IsDataShare() ? 11 : 12;
    return 13;
}

bool GroupCandidatePrecedes(const GroupCandidate& a, const GroupCandidate& b) {
    if (a.reusable != b.reusable) return !a.reusable;
    // Two records that are not reusable never precede each other, so the sort leaves their
    // relative order alone.
    if (!a.reusable) return false;
    if (a.boundToNext != b.boundToNext) return a.boundToNext;
    // Vector need decides before scalar need: 2 vector and 9 scalar dwords go ahead of 4 vector
    // and 0 scalar.
    if (a.footprint.vector != b.footprint.vector) return a.footprint.vector < b.footprint.vector;
    return a.footprint.scalar < b.footprint.scalar;
}

void SortGroupCandidates(GroupCandidate* records, uint32_t count) {
    SortGroupCandidates(records, count, [](GroupCandidate& r) -> GroupCandidate& { return r; });
}

RegisterFootprint ComputeRegisterFootprint(const SCInstDAGNode& node) {
    const SCInst& inst = *node.inst;
    RegisterFootprint result;
    if (inst.opcode == kOpCombineFree) return result;
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    const uint16_t dstVector = dst && IsVectorKind(dst->kind) ? Dwords(dst->size) : 0;
    const uint16_t dstScalar = dst && IsScalarKind(dst->kind) ? Dwords(dst->size) : 0;
    // A phi returns before its sources are read; only its destination counts.
    if (inst.opcode == kOpPhi) return {dstVector, dstScalar};
    struct Source {
        GroupCandidate record;
        RegisterFootprint own;
    };
    std::vector<Source> sources;
    const uint32_t count = std::min<uint32_t>(inst.SrcSlotCount(), kMaxFootprintSources);
    for (uint32_t k = 0; k < count; ++k) {
        const SCOperand* op = inst.GetSrcOperand(k);
        if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) continue;
        // A nonzero slot size overrides the operand's size, so a slot that reads part of a wider
        // value counts only that part.
        const uint16_t bytes = inst.SrcSlotSize(k) ? inst.SrcSlotSize(k) : op->size;
        Source source{};
        source.own.vector = IsVectorKind(op->kind) ? Dwords(bytes) : 0;
        source.own.scalar = IsScalarKind(op->kind) ? Dwords(bytes) : 0;
        source.record.footprint = source.own;
        // A producer in the block that feeds this node alone is evaluated
        // here too: its own footprint counts.
        const SCInst* producer = op->Definer();
        const SCInstDAGNode* producerNode = producer ? SCBlockDAGInfo::NodeOf(producer) : nullptr;
        // NodeOf's result is used only if the node really holds this producer; otherwise the
        // source counts with its own size.
        if (producerNode && producerNode->inst == producer && FeedsOnly(*producerNode, node)) {
            source.record.reusable = true;
            source.record.boundToNext = (producer->flags & kFlagBindsNext) != 0;
            // The larger of the two is taken: the finished value must fit as well as the steps
            // that compute it.
            source.record.footprint.vector = std::max(source.own.vector, producerNode->footprintVector);
            source.record.footprint.scalar = std::max(source.own.scalar, producerNode->footprintScalar);
        }
        sources.push_back(source);
    }
    std::vector<GroupCandidate> records;
    for (const Source& s : sources) records.push_back(s.record);
    SortGroupCandidates(records.data(), static_cast<uint32_t>(records.size()));
    // Sorting moved the records, not their own sizes: keep them together.
    std::vector<Source> ordered;
    // Records with equal keys can belong to sources of different own sizes. Marking sources as
    // used pairs each one with a single record, so no size is dropped or counted twice.
    std::vector<bool> used(sources.size(), false);
    for (const GroupCandidate& r : records) {
        for (size_t i = 0; i < sources.size(); ++i) {
            const GroupCandidate& s = sources[i].record;
            if (used[i] || s.reusable != r.reusable || s.boundToNext != r.boundToNext ||
                s.footprint.vector != r.footprint.vector || s.footprint.scalar != r.footprint.scalar)
                continue;
            used[i] = true;
            ordered.push_back(sources[i]);
            break;
        }
    }
    // The list is walked from the back, as if the last source were evaluated first and its own
    // size then held while the others follow. Take two reusable sources of own size 1 with vector
    // footprints 2 and 4, in that order: the 4 comes first, then 1 + 2 = 3, so the need is 4. The
    // other way round it would be 1 + 4 = 5.
    int32_t needVector = 0, sumVector = 0, needScalar = 0, sumScalar = 0;
    for (size_t i = ordered.size(); i-- > 0;) {
        needVector = std::max(needVector, sumVector + ordered[i].record.footprint.vector);
        sumVector += ordered[i].own.vector;
        needScalar = std::max(needScalar, sumScalar + ordered[i].record.footprint.scalar);
        sumScalar += ordered[i].own.scalar;
    }
    // The destination sets a floor and is not added to the sources, so it may take over their
    // registers.
    result.vector = static_cast<uint16_t>(std::max<int32_t>(needVector, dstVector));
    result.scalar = static_cast<uint16_t>(std::max<int32_t>(needScalar, dstScalar));
    return result;
}

} // namespace sc
