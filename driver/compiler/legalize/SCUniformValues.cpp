#include "SCUniformValues.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCBlockEndsAhead.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <utility>

namespace sc {

namespace {

constexpr uint32_t kOpIfZero = 283, kOpIfNonZero = 284;
constexpr uint32_t kOpUniformFirst = 285, kOpUniformLast = 294;
constexpr uint32_t kOpLaneMaskMove = 448;
// Mask logic: AND, ANDN2, OR, ORN2, NOT, XOR.
constexpr uint32_t kMaskLogic[] = {339, 335, 468, 465, 462, 506};

// What makes a value of its own in each lane whatever it reads: the input,
// live-mask and internal pseudos, the lane-index counts, a write of one lane.
constexpr uint32_t kLaneValueOpcodes[] = {266, SCOpCallBlock, 295, 297, 304, 320, 791, 792, 793, 996};

bool MakesLaneValues(const SCInst* inst) {
    for (uint32_t op : kLaneValueOpcodes)
        if (op == inst->opcode) return true;
    // Reads of neighbouring lanes, which may be helpers or not running.
    return inst->NeedsWholeQuadMode();
}

bool IsMaskLogic(uint32_t opcode) {
    for (uint32_t op : kMaskLogic)
        if (op == opcode) return true;
    return false;
}

// An instruction's place in the tables by id. Ids of the graph are the
// session's and unique; twins (or the negative ids, all in slot 0) would
// share a slot, which only makes both vary when one does and counts the
// readers of both: never a uniform answer the program does not have.
uint32_t Slot(const SCInst* inst) { return inst->id < 0 ? 0 : static_cast<uint32_t>(inst->id) + 1; }

bool IsAllOrNone(const SCOperand* op) {
    return op != nullptr && op->IsImmediate() && (op->payload == 0 || op->payload == ~uint64_t{0});
}

} // namespace

SCUniformValues::FactsEntry& SCUniformValues::FactsSlot(const CFRegion* region) const {
    const size_t mask = facts_.size() - 1;
    const uint64_t mixed = (reinterpret_cast<uintptr_t>(region) >> 4) * 0x9E3779B97F4A7C15ull;
    for (size_t i = static_cast<size_t>(mixed >> 32) & mask;; i = (i + 1) & mask)
        if (facts_[i].region == region || facts_[i].region == nullptr) return facts_[i];
}

SCUniformValues::RegionFacts SCUniformValues::Facts(const CFRegion* region) const {
    if (region == nullptr) return {};
    if (const FactsEntry& found = FactsSlot(region); found.region != nullptr) return found.facts;
    // The parents first, without recursion: a deep nest is a long chain.
    std::vector<const CFRegion*> chain;
    for (const CFRegion* r = region; r != nullptr && FactsSlot(r).region == nullptr; r = r->parent) chain.push_back(r);
    RegionFacts facts;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const CFRegion* r = *it;
        facts = r->parent != nullptr ? FactsSlot(r->parent).facts : RegionFacts{};
        facts.depth += 1;
        facts.inArm =
            facts.inArm || (r->parent != nullptr && (r->parent->IsIfThenElse() || r->parent->IsIfWithBreak()));
        if (r->IsWhileLoop()) facts.loop = r;
        if (2 * (factsCount_ + 1) > facts_.size()) {
            std::vector<FactsEntry> old(2 * facts_.size());
            old.swap(facts_);
            for (const FactsEntry& e : old)
                if (e.region != nullptr) FactsSlot(e.region) = e;
        }
        FactsSlot(r) = FactsEntry{r, facts};
        ++factsCount_;
    }
    return facts;
}

const CFRegion* SCUniformValues::LoopRunning(const SCBlock* block) const {
    const CFRegion* loop = Facts(block->region).loop;
    if (loop != nullptr && loop->closing == block) loop = Facts(loop->parent).loop;
    return loop;
}

bool SCUniformValues::Within(const CFRegion* region, const CFRegion* outer) const {
    const int depth = Facts(outer).depth;
    while (region != nullptr && Facts(region).depth > depth) region = region->parent;
    return region == outer;
}

// Loops nest: the reader runs in every loop the definition runs in when it
// runs in the innermost one.
bool SCUniformValues::ReadInDefiningLoops(const SCInst* def, const SCBlock* at) const {
    const CFRegion* loop = LoopRunning(def->block);
    return loop == nullptr || (at != loop->closing && Within(at->region, loop));
}

bool SCUniformValues::InsideAnArm(const SCBlock* block) const {
    const CFRegion* r = block->region;
    if (r == nullptr) return false;
    // Blocks of an if other than its header run in its arms (its join too,
    // taken conservatively).
    if (r->header != block && (r->IsIfThenElse() || r->IsIfWithBreak())) return true;
    return Facts(r).inArm;
}

bool SCUniformValues::IsUniformValue(const SCOperand* op, const SCBlock* at) const {
    if (op == nullptr) return false;
    switch (op->kind) {
    case OPERAND_IMMEDIATE:
    case OPERAND_SCALAR_REG:
    case OPERAND_SCC:
    case OPERAND_SCALAR_TEMP: return true;
    case OPERAND_VECTOR_TEMP: {
        const SCInst* def = op->Definer();
        return def != nullptr && def->block != nullptr && !IsVarying(def) && ReadInDefiningLoops(def, at);
    }
    case OPERAND_LANE_MASK_TEMP: return IsUniformMask(op, at);
    default: return false;
    }
}

bool SCUniformValues::IsUniformMask(const SCOperand* op, const SCBlock* at) const {
    if (op == nullptr) return false;
    if (IsAllOrNone(op)) return true;
    if (op->kind != OPERAND_LANE_MASK_TEMP) return false;
    const SCInst* def = op->Definer();
    return def != nullptr && def->block != nullptr && !IsVarying(def) && ReadInDefiningLoops(def, at);
}

bool SCUniformValues::IsVarying(const SCInst* inst) const {
    const uint32_t slot = Slot(inst);
    return slot < varying_.size() && varying_[slot] != 0;
}

const SCInst* const* SCUniformValues::ReadersBegin(const SCInst* inst) const {
    const uint32_t slot = Slot(inst);
    return readers_.data() + (slot + 1 < readerStart_.size() ? readerStart_[slot] : 0);
}

const SCInst* const* SCUniformValues::ReadersEnd(const SCInst* inst) const {
    const uint32_t slot = Slot(inst);
    return readers_.data() + (slot + 1 < readerStart_.size() ? readerStart_[slot + 1] : 0);
}

size_t SCUniformValues::ReaderCount(const SCInst* inst) const {
    return static_cast<size_t>(ReadersEnd(inst) - ReadersBegin(inst));
}

// Every way into the join comes through the if: from its header or a block
// of its arms (a continue from elsewhere in a loop joins there too).
const SCInst* SCUniformValues::JoinCondition(const SCBlock* join) const {
    const CFRegion* r = join->region;
    if (r == nullptr || r->closing != join || !(r->IsIfThenElse() || r->IsIfWithBreak()) || r->header == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < join->PredecessorCount(); ++i) {
        const SCBlock* p = join->Predecessor(i);
        if (p == r->header) continue;
        if (p == join || !Within(p->region, r)) return nullptr;
    }
    return r->header->LastInst();
}

bool SCUniformValues::VariesAsPhi(const SCInst* phi) const {
    for (uint32_t s = 0; s < phi->SrcSlotCount(); ++s)
        if (!IsUniformValue(phi->GetSrcOperand(s), phi->block)) return true;
    const CFRegion* r = phi->block->region;
    if (r != nullptr && r->IsWhileLoop() && r->header == phi->block) return false;
    const SCInst* branch = JoinCondition(phi->block);
    if (branch == nullptr) return true;
    if (branch->opcode >= kOpUniformFirst && branch->opcode <= kOpUniformLast) return false;
    if ((branch->opcode != kOpIfZero && branch->opcode != kOpIfNonZero) || branch->SrcSlotCount() == 0) return true;
    return !IsUniformMask(branch->GetSrcOperand(0), branch->block);
}

bool SCUniformValues::Varies(const SCInst* inst) const {
    if (inst->IsPhi()) return VariesAsPhi(inst);
    if (inst->GetDstCount() == 0 || MakesLaneValues(inst)) return true;
    const uint32_t kind = inst->GetDstKind(0);
    const auto sourcesUniform = [&] {
        for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
            if (!IsUniformValue(inst->GetSrcOperand(s), inst->block)) return false;
        return true;
    };
    if (kind == OPERAND_LANE_MASK_TEMP) {
        if (inst->GetDstCount() != 1) return true;
        if (inst->opcode == kOpLaneMaskMove && inst->SrcSlotCount() == 1 && inst->GetSrcOperand(0) != nullptr &&
            inst->GetSrcOperand(0)->IsImmediate())
            return !IsAllOrNone(inst->GetSrcOperand(0));
        if (inst->IsVectorAlu() && inst->IsCompare()) return !sourcesUniform();
        if (IsMaskLogic(inst->opcode)) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (!IsUniformMask(inst->GetSrcOperand(s), inst->block)) return true;
            return false;
        }
        return true;
    }
    if (kind == OPERAND_VECTOR_TEMP) {
        // A carry out of uniform values is uniform too.
        for (uint32_t d = 1; d < inst->GetDstCount(); ++d)
            if (inst->GetDstKind(d) != OPERAND_LANE_MASK_TEMP && inst->GetDstKind(d) != OPERAND_VECTOR_TEMP)
                return true;
        // A load of data nothing writes, at an address every lane shares.
        if (const auto* buffer = dynamic_cast<const SCInstMemBuf*>(inst);
            buffer != nullptr && buffer->readOnlyData != 0 && buffer->IsLoad())
            return !sourcesUniform();
        return !inst->IsVectorAlu() || !sourcesUniform();
    }
    return inst->GetDstCount() != 1;
}

void SCUniformValues::MarkVarying(const SCInst* inst, std::vector<const SCInst*>& work) {
    const uint32_t slot = Slot(inst);
    if (slot >= varying_.size()) varying_.resize(slot + 1, 0);
    if (varying_[slot] != 0) return;
    varying_[slot] = 1;
    work.push_back(inst);
}

// One walk notes each read and marks what varies whatever its sources hold;
// a source marked later in the walk (round a loop) reaches its readers
// through the worklist, which runs once every read is known.
void SCUniformValues::Run() {
    std::vector<std::pair<uint32_t, const SCInst*>> reads;
    std::vector<const SCInst*> work;
    uint32_t slots = 0;
    const auto noteRead = [&](const SCInst* def, const SCInst* reader) {
        const uint32_t slot = Slot(def);
        reads.emplace_back(slot, reader);
        if (slot >= slots) slots = slot + 1;
    };
    // Down the graph's layout, which asks for the blocks ahead: a walk of the
    // list's links waits for each block before it learns the next.
    ForwardReadingEnds(cfg_.Layout(), kFirstInstEnd | kLastInstEnd, [&](SCBlock* b) {
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op == nullptr || !SCOperand::IsTempKind(op->kind) || op->Definer() == nullptr) continue;
                noteRead(op->Definer(), inst);
            }
            // The phis of a join read the if's condition through the arm
            // each lane took.
            if (inst->IsPhi())
                if (const SCInst* branch = JoinCondition(b);
                    branch != nullptr && branch->SrcSlotCount() > 0 && branch->GetSrcOperand(0) != nullptr &&
                    SCOperand::IsTempKind(branch->GetSrcKind(0)) && branch->GetSrcOperand(0)->Definer() != nullptr)
                    noteRead(branch->GetSrcOperand(0)->Definer(), inst);
            if (Varies(inst)) MarkVarying(inst, work);
        }
    });
    // The reads sorted by definer into the pooled list, in walk order.
    readerStart_.assign(slots + 1, 0);
    for (const auto& read : reads) ++readerStart_[read.first + 1];
    for (uint32_t s = 0; s < slots; ++s) readerStart_[s + 1] += readerStart_[s];
    readers_.resize(reads.size());
    std::vector<uint32_t> next(readerStart_.begin(), readerStart_.end() - 1);
    for (const auto& read : reads) readers_[next[read.first]++] = read.second;
    while (!work.empty()) {
        const SCInst* inst = work.back();
        work.pop_back();
        for (const SCInst* const* r = ReadersBegin(inst); r != ReadersEnd(inst); ++r)
            if (!IsVarying(*r) && Varies(*r)) MarkVarying(*r, work);
    }
}

} // namespace sc
