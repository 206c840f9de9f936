// Many vector instructions have a short form only when their lane mask is
// VCC: a compare writing its result there, a select or an add with carry
// reading its mask there. Before register allocation the lane-mask
// temporaries that pay off most become VCC outright, one at a time within a
// run of blocks that follow each other without a branch (a segment), and
// the instructions that can only use VCC are made to.
//
// A mask becomes VCC only when nothing else writes VCC between its
// definition and its last reader, so no reader sees another value there. A
// kept call counts as a write: its body may compare.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockInstsAhead.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"
#include "support/ArenaVector.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpLaneMaskMove = 63;
constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpScaledFma32 = 667, kOpScaledFma64 = 668;
constexpr uint32_t kOptionVcc = 35;
constexpr uint32_t kOptionLoadBlocksBranchMask = 109;
constexpr uint32_t kFlagVccAllocated = 8;

struct VccData {
    // The destination the record is of: a pass slot left set by another
    // pass names no record unless the record names the operand back.
    SCOperand* op = nullptr;
    uint32_t uses = 0;
    uint32_t shortForms = 0;
    uint32_t defPosition = 0;
    uint32_t lastUseDistance = 0;
    const SCBlock* segment = nullptr;
    const SCInst* lastUse = nullptr;
    bool crossesSegment = false;
    bool branchUse = false;
    bool isVcc = false;
};

// The walks read of a block its first instruction and, where they look for
// a segment's end, its layout edge counts; none reads its other edges. A
// block's lines that hold them are asked for some blocks ahead of the walk
// (its instructions by the record, SCBlockInstsAhead): asked for whole,
// with every edge list read for its storage, a block's lines kept the walk
// waiting on reads it never used.
[[gnu::always_inline]] inline void AskForBlocksAbove(SCBlock* const* order, uint32_t count, uint32_t i) {
    if (i + kBlocksAhead < count) {
        const SCBlock* b = order[i + kBlocksAhead];
        __builtin_prefetch(&b->instHead.next);
        __builtin_prefetch(&b->altSuccessors);
        __builtin_prefetch(reinterpret_cast<const char*>(&b->altPredecessors + 1) - 1);
    }
}

class VccAllocation {
public:
    VccAllocation(SCCFG& cfg, bool carriesOnly)
        : cfg_(cfg), compiler_(*cfg.compiler), target_(ir::Target(compiler_)),
          laneMaskMove_(target_.LaneMaskOpcodeFor(kOpLaneMaskMove)), carriesOnly_(carriesOnly) {}

    bool Run();

private:
    bool ShortRead(SCInst* inst) const {
        SCInstVectorAlu* alu = inst->AsVectorAlu();
        if (alu == nullptr) return false;
        const uint32_t op = inst->opcode;
        if (op != 536 && op != 609 && op != 952 && op != 958) return false;
        return ShortEncodable(inst);
    }
    bool ShortDefinition(SCInst* inst) const {
        SCInstVectorAlu* alu = inst->AsVectorAlu();
        if (alu == nullptr) return false;
        const uint32_t op = inst->opcode;
        if (!inst->IsCompare() && op != 536 && op != 537 && op != 952 && op != 953 && op != 958 && op != 959)
            return false;
        return ShortEncodable(inst);
    }
    bool ShortEncodable(SCInst* inst) const {
        if (inst->AsVectorAlu()->NeedsVop3ForModifiers(compiler_)) return false;
        const SCOperand* src1 = inst->SrcSlotCount() > 1 ? inst->GetSrcOperand(1) : nullptr;
        return src1 != nullptr && (src1->kind == OPERAND_VECTOR_REG || src1->kind == OPERAND_VECTOR_TEMP);
    }
    // The record of a lane mask or VCC written, found through the operand's
    // pass slot (its place in `data_`, plus one): a look-up reads the line
    // of the operand, which its definer's walk has just read, in place of
    // a hash table's bucket and entry, which lie anywhere.
    VccData* DataOf(const SCOperand* op) {
        if (op == nullptr) return nullptr;
        const auto at = reinterpret_cast<uintptr_t>(op->passData);
        if (at == 0 || at > data_.size() || data_[at - 1].op != op) return nullptr;
        return &data_[at - 1];
    }
    void Record(SCOperand* op, const VccData& data) {
        if (VccData* held = DataOf(op)) {
            *held = data;
            return;
        }
        data_.push_back(data);
        op->passData = reinterpret_cast<void*>(static_cast<uintptr_t>(data_.size()));
    }
    // A block the recorded look-ahead leaves out (a long one) is walked
    // with `stream`, which asks for the instructions after the one visited
    // (a null stream: the block's lines were asked for ahead). Gather walks
    // the block right after, finding its lines in the caches.
    void RequireVcc(SCBlock* block, StreamAhead* stream);
    // True when the block defines a lane mask or VCC.
    bool Gather(SCBlock* block, const SCBlock* segment);
    // `visit` holds the places in the order of the blocks of the segments
    // that define a lane mask or VCC, the only ones a choice is made in.
    bool Choose(const std::vector<SCBlock*>& order, const std::vector<const SCBlock*>& segments,
                const std::vector<uint32_t>& visit, const SCBlockInstsAhead& ahead);
    // Whether the instruction writes VCC, or a body it calls may.
    static bool WritesVcc(const SCInst* inst) {
        if (inst->opcode == SCOpCallBlock) return true;
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
            if (inst->GetDst(d) != nullptr && inst->GetDst(d)->kind == OPERAND_VCC) return true;
        return false;
    }

    SCCFG& cfg_;
    MachineSession& compiler_;
    const SCTargetInfo& target_;
    const uint32_t laneMaskMove_;
    // Only the carry masks of the adds and subtracts with carry compete.
    const bool carriesOnly_;
    std::vector<VccData> data_;
    // The position of the next instruction in its segment.
    uint32_t position_ = 0;
    // By the place of each instruction in the first walk (the blocks'
    // shares from `firstPlain_`, by their place in the order): whether it
    // writes neither VCC nor a lane mask and calls nothing. Nothing between
    // the walks changes that (the choice only makes lane masks VCC), so the
    // choice asks nothing more of such an instruction than whether it is a
    // scalar load, and leaves its destinations unread.
    std::vector<uint8_t> plain_;
    std::vector<uint32_t> firstPlain_;
};

void VccAllocation::RequireVcc(SCBlock* block, StreamAhead* stream) {
    // The lane mask of source `mask` copied into VCC right before the
    // instruction, which reads it there.
    const auto readFromVcc = [&](SCInst* inst, uint32_t mask) {
        const SCOperand* source = inst->GetSrcOperand(mask);
        if (source == nullptr || source->kind == OPERAND_VCC) return;
        SCInst* copy = SCInst::Create(compiler_, laneMaskMove_);
        // Every lane's bit: the mask moves' rows give a dword.
        copy->SetDst(0, OPERAND_VCC, 0,
                     std::max({4, copy->GetDstSize(0, compiler_), target_.GetRegKindSize(OPERAND_VCC)}));
        copy->CopySrcFrom(0, mask, inst, compiler_);
        inst->SetSrcOperand(mask, copy->GetDst(0));
        SCBlock::InsertBefore(block, inst, copy);
        cfg_.FindOrAddInstById(copy);
    };
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (stream != nullptr) {
            stream->At(inst);
            // Gather reads the operands next, which lie by their definers.
            PrefetchSrcOperands(inst);
        }
        SCInstVectorAlu* alu = inst->AsVectorAlu();
        if (alu != nullptr && alu->NeedsSdwa(compiler_)) {
            // The sub-dword form reads its lane mask from VCC only.
            uint32_t mask = 0;
            for (int s = inst->GetNumSrcs() - 1; s >= 0; --s)
                if (inst->IsConditionSrc(compiler_, static_cast<uint32_t>(s))) {
                    mask = static_cast<uint32_t>(s);
                    break;
                }
            readFromVcc(inst, mask);
        }
        // The division's rescaling step takes its lane mask (source 3)
        // from VCC, which its encoding does not name.
        if ((inst->opcode == kOpScaledFma32 || inst->opcode == kOpScaledFma64) && inst->SrcSlotCount() > 3)
            readFromVcc(inst, 3);
        // A carry with no destination gets VCC. The opcode is asked first:
        // a destination already VCC only matters to an instruction that
        // writes a carry, so the destinations of all others are left unread
        // (Gather reads them next, their lines then come from memory once).
        if (inst->LacksCarryOutDst()) {
            bool hasVcc = false;
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDst(d) != nullptr && inst->GetDst(d)->kind == OPERAND_VCC) hasVcc = true;
            if (!hasVcc) inst->SetDst(inst->GetDstCount(), OPERAND_VCC, 0, target_.GetRegKindSize(OPERAND_VCC));
        }
    }
}

bool VccAllocation::Gather(SCBlock* block, const SCBlock* segment) {
    bool defines = false;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock(), ++position_) {
        const uint32_t n = position_;
        bool plain = true;
        if (inst->opcode != kOpPhi) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                VccData* data = DataOf(inst->GetSrcOperand(s));
                if (data == nullptr) continue;
                if (inst->AsVectorAlu() != nullptr) {
                    if (ShortRead(inst)) ++data->shortForms;
                    ++data->uses;
                } else if (inst->IsCBranchVariant()) {
                    data->branchUse = true;
                    for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                        const SCOperand* vcc = inst->GetSrcOperand(k);
                        if (vcc == nullptr || vcc->kind != OPERAND_VCC || vcc->Definer() == nullptr) continue;
                        const SCInst* copy = vcc->Definer();
                        if (copy->opcode != laneMaskMove_ || copy->SrcSlotCount() == 0) continue;
                        const SCOperand* from = copy->GetSrcOperand(0);
                        if (from != nullptr && from->kind == OPERAND_LANE_MASK_TEMP)
                            if (VccData* source = DataOf(from)) source->branchUse = true;
                    }
                }
                data->lastUse = inst;
                data->lastUseDistance = n - data->defPosition;
                if (data->segment != segment) data->crossesSegment = true;
            }
        }
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
            SCOperand* op = inst->GetDst(d);
            if (op == nullptr || (op->kind != OPERAND_VCC && op->kind != OPERAND_LANE_MASK_TEMP)) continue;
            VccData data;
            data.op = op;
            data.segment = segment;
            data.defPosition = n;
            data.isVcc = op->kind == OPERAND_VCC;
            data.shortForms = op->kind == OPERAND_LANE_MASK_TEMP && ShortDefinition(inst) ? 1 : 0;
            Record(op, data);
            defines = true;
            plain = false;
        }
        plain_.push_back(plain && inst->opcode != SCOpCallBlock);
    }
    return defines;
}

bool VccAllocation::Choose(const std::vector<SCBlock*>& order, const std::vector<const SCBlock*>& segments,
                           const std::vector<uint32_t>& visit, const SCBlockInstsAhead& ahead) {
    struct Candidate {
        SCInst* def = nullptr;
        uint32_t dst = 0;
        const VccData* data = nullptr;
    };
    Candidate candidate;
    std::vector<const SCInst*> readers;
    std::vector<const SCOperand*> blocked;
    bool changed = false;
    const SCBlock* segment = nullptr;
    auto isCandidate = [&](const SCOperand* op) {
        return candidate.def != nullptr && op != nullptr && op == candidate.def->GetDst(candidate.dst);
    };
    StreamAhead stream;
    const uint32_t visits = static_cast<uint32_t>(visit.size());
    for (uint32_t v = 0; v < visits; ++v) {
        const uint32_t b = visit[v];
        // The blocks and instructions the walk reaches next, by the record
        // the first walk took: lines first, their operands once they came.
        if (v + kBlocksAhead < visits) {
            const SCBlock* next = order[visit[v + kBlocksAhead]];
            __builtin_prefetch(&next->instHead.next);
            ahead.AskForInsts(visit[v + kBlocksAhead]);
        }
        if (v + SCBlockInstsAhead::kOperandsAhead < visits)
            ahead.AskForOperands(visit[v + SCBlockInstsAhead::kOperandsAhead]);
        if (segments[b] != segment) {
            segment = segments[b];
            candidate = Candidate{};
            readers.clear();
            blocked.clear();
        }
        StreamAhead* longBlock = ahead.Long(b) ? &stream : nullptr;
        uint32_t walked = firstPlain_[b];
        for (SCInst* z = order[b]->FirstInst(); z != nullptr; z = z->NextInBlock()) {
            if (longBlock != nullptr) longBlock->At(z);
            assert(walked < firstPlain_[b + 1] && "the list changed between the walks");
            const bool plain = plain_[walked++];
            for (uint32_t s = 0; s < z->SrcSlotCount(); ++s) {
                const SCOperand* u = z->GetSrcOperand(s);
                if (u == nullptr) continue;
                if (!blocked.empty() &&
                    (u->kind == OPERAND_SCALAR_REG || u->kind == OPERAND_FLAT_SCRATCH ||
                     u->kind == OPERAND_SCALAR_TEMP || u->kind == OPERAND_LANE_MASK_TEMP) &&
                    std::find(blocked.begin(), blocked.end(), u) != blocked.end())
                    blocked.clear();
                if (!isCandidate(u)) continue;
                readers.push_back(z);
                if (z != candidate.data->lastUse) continue;
                // Its last reader: the mask is VCC from its definition on.
                if (!candidate.data->isVcc) {
                    candidate.def->SetDst(candidate.dst, OPERAND_VCC, 0, target_.GetRegKindSize(OPERAND_VCC));
                    changed = true;
                }
                readers.clear();
                candidate = Candidate{};
            }
            const bool copy = z->opcode == laneMaskMove_ && z->SrcSlotCount() > 0 && isCandidate(z->GetSrcOperand(0));
            if (!plain && z->NeedsCarryOutSlot() && !copy) {
                candidate = Candidate{};
                for (uint32_t d = 0; d < z->GetDstCount(); ++d) {
                    const SCOperand* op = z->GetDst(d);
                    if (op == nullptr || op->kind != OPERAND_VCC) continue;
                    const VccData* data = DataOf(op);
                    if (data != nullptr && data->lastUseDistance != 0) candidate = Candidate{z, d, data};
                    break;
                }
                continue;
            }
            if (z->opcode == kOpCombine || z->opcode == kOpPhi) continue;
            if (z->IsLoad() && z->IsScalarInst() && z->IsMemory() &&
                ir::TestOption(compiler_, kOptionLoadBlocksBranchMask) &&
                !(candidate.data != nullptr && candidate.data->isVcc)) {
                if (z->GetDstCount() > 0) blocked.push_back(z->GetDst(0));
                candidate = Candidate{};
                continue;
            }
            if (copy || plain) continue;
            const Candidate before = candidate;
            for (uint32_t d = 0; d < z->GetDstCount(); ++d) {
                const VccData* data = DataOf(z->GetDst(d));
                if (data == nullptr) continue;
                if (carriesOnly_ && !data->isVcc && z->GetCarryOutDstIndex() != static_cast<int>(d)) continue;
                const bool eligible = data->isVcc || (!data->crossesSegment && (!data->branchUse || blocked.empty()));
                if (!eligible) continue;
                const uint32_t score = data->uses + data->shortForms;
                const uint32_t held = candidate.data ? candidate.data->uses + candidate.data->shortForms : 0;
                if (candidate.def == nullptr ||
                    (data->uses == 0 && data->shortForms >= 1 && data->lastUseDistance == 0) || score > held ||
                    (score == held && data->lastUseDistance <= candidate.data->lastUseDistance)) {
                    candidate = Candidate{z, d, data};
                    readers.clear();
                }
            }
            // Another write of VCC between a mask's definition and its last
            // reader: the mask cannot live there.
            if (WritesVcc(z) && before.def != nullptr && candidate.def == before.def && candidate.dst == before.dst &&
                !before.data->isVcc) {
                candidate = Candidate{};
                readers.clear();
            }
        }
    }
    return changed;
}

bool VccAllocation::Run() {
    Arena& arena = ir::PassArena(compiler_);
    ArenaVector<SCBlock*> post(&arena);
    SCCFG::CollectPostOrderAll(true, cfg_, post, false);
    std::vector<SCBlock*> order;
    order.reserve(post.Size());
    for (uint32_t i = post.Size(); i > 0; --i)
        if (post.At(i - 1) != nullptr) order.push_back(post.At(i - 1));
    std::vector<const SCBlock*> segments;
    segments.reserve(order.size());
    std::vector<bool> masked(order.size(), false);
    // About one record a block in if-else code: grown by doubling, the
    // records were copied into fresh memory at each step, which on a large
    // program no cache held.
    data_.reserve(order.size());
    firstPlain_.reserve(order.size() + 1);
    plain_.reserve(4 * order.size());
    uint32_t segmentStart = 0;
    const SCBlock* previous = nullptr;
    const SCBlock* segment = nullptr;
    // The order is the graph's, not the list's: the blocks are asked for
    // ahead by their place in it, and their instructions by the record
    // taken a window ahead (a long block's by a stream of its own walk).
    const uint32_t count = static_cast<uint32_t>(order.size());
    SCBlockInstsAhead ahead(order.data(), count);
    StreamAhead stream;
    for (uint32_t i = 0; i < count; ++i) {
        SCBlock* block = order[i];
        AskForBlocksAbove(order.data(), count, i);
        ahead.At(i);
        const bool continues =
            previous != nullptr && previous->AltSuccessorCount() == 1 && block->AltPredecessorCount() == 1;
        if (!continues) {
            segment = block;
            segmentStart = i;
            position_ = 0;
        }
        segments.push_back(segment);
        firstPlain_.push_back(static_cast<uint32_t>(plain_.size()));
        RequireVcc(block, ahead.Long(i) ? &stream : nullptr);
        if (Gather(block, segment)) masked[segmentStart] = true;
        previous = block;
    }
    firstPlain_.push_back(static_cast<uint32_t>(plain_.size()));
    // A candidate is only ever a mask defined in its segment: one that
    // defines none changes nothing, and its walk would only bring its
    // instructions from memory once more.
    std::vector<uint32_t> visit;
    for (uint32_t i = 0, start = 0; i < count; ++i) {
        if (i == 0 || segments[i] != segments[i - 1]) start = i;
        if (masked[start]) visit.push_back(i);
    }
    const bool changed = Choose(order, segments, visit, ahead);
    for (const VccData& data : data_) data.op->passData = nullptr;
    cfg_.flagWord.set(kFlagVccAllocated);
    return changed;
}

} // namespace

bool SCCFG::AllocateVcc(bool carriesOnly) {
    const bool changed = VccAllocation(*this, carriesOnly).Run();
    VerifyVccAfterAllocation();
    return changed;
}

} // namespace sc
