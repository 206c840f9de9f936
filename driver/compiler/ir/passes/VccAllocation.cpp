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
#include "SCKeptPostOrder.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"
#include "support/ArenaVector.h"
#include "support/PointerFilter.h"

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

constexpr uint32_t kNoRecord = ~0u;

struct VccData {
    // The destination the record is of: a pass slot left set by another
    // pass names no record unless the record names the operand back.
    SCOperand* op = nullptr;
    uint32_t uses = 0;
    uint32_t shortForms = 0;
    uint32_t defPosition = 0;
    uint32_t lastUseDistance = 0;
    const SCBlock* segment = nullptr;
    // The place of its last reader in the first walk (kNoRecord: none).
    uint32_t lastUseAt = kNoRecord;
    bool crossesSegment = false;
    bool branchUse = false;
    bool isVcc = false;
    // The choice turned the operand itself into VCC: where it is also
    // another instruction's destination, that one now writes VCC too.
    bool madeVcc = false;
};

// What the choice asks of an instruction, taken by the first walk while
// the instruction's lines are in the caches, for the instructions that can
// matter to it: those that read a mask or VCC with a record, write one or
// call, and (where scalar loads block masks) the loads and the readers of
// scalar values. The choice then reads these arrays, a few bytes an
// instruction, in place of the instructions themselves, which on a large
// program no cache holds by then. Nothing between the walks changes what
// they hold: the choice only turns masks into VCC, and what that changes
// of a later instruction (a destination it shares) is asked of the record
// (VccData::madeVcc).
struct ChoiceRead {
    const SCOperand* op;
    // kNoRecord: a scalar source, kept for the loads' check alone.
    uint32_t record;
    uint32_t slot;
};
struct ChoiceDef {
    uint32_t record;
    uint32_t dst;
    // VCC as the first walk found it, and whether it is the carry out.
    bool vcc;
    bool carryOut;
};
struct ChoiceStep {
    enum : uint8_t {
        kPlain = 1, // writes neither VCC nor a mask and calls nothing
        kLacksCarry = 2,
        kCombineOrPhi = 4,
        kScalarLoad = 8,
        kCall = 16,
        kLaneMaskMove = 32,
        // The first step of a segment: the choice starts over.
        kSegmentStart = 64,
    };
    SCInst* inst;
    // The place in the first walk, and the first of its reads and its
    // definitions (the next step's mark their ends).
    uint32_t at;
    uint32_t reads;
    uint32_t defs;
    uint8_t flags;
};

// The kinds a scalar load's destination may be read as.
bool Blockable(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == OPERAND_FLAT_SCRATCH || kind == OPERAND_SCALAR_TEMP ||
           kind == OPERAND_LANE_MASK_TEMP;
}

// The walks read of a block its first instruction and, where they look for
// a segment's end, its layout edge counts; none reads its other edges. A
// block's lines that hold them are asked for some blocks ahead of the walk
// (its instructions by the record, SCBlockInstsAhead): asked for whole,
// with every edge list read for its storage, a block's lines kept the walk
// waiting on reads it never used.
// Where the order came with its blocks' edge marks (SCKeptPostOrder::
// SingleEdges), the edge counts' lines are neither asked for nor read.
[[gnu::always_inline]] inline void AskForBlocksAbove(SCBlock* const* order, uint32_t count, uint32_t i,
                                                     bool countsRead) {
    if (i + kBlocksAhead < count) {
        const SCBlock* b = order[i + kBlocksAhead];
        __builtin_prefetch(&b->instHead.next);
        if (countsRead) {
            __builtin_prefetch(&b->altSuccessors);
            __builtin_prefetch(reinterpret_cast<const char*>(&b->altPredecessors + 1) - 1);
        }
    }
}

class VccAllocation {
public:
    VccAllocation(SCCFG& cfg, bool carriesOnly)
        : cfg_(cfg), compiler_(*cfg.compiler), target_(ir::Target(compiler_)),
          laneMaskMove_(target_.LaneMaskOpcodeFor(kOpLaneMaskMove)), carriesOnly_(carriesOnly),
          loadsBlock_(ir::TestOption(compiler_, kOptionLoadBlocksBranchMask)) {}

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
    // of the operand in place of a hash table's bucket and entry, which lie
    // anywhere. Most sources are of no record, and their operands lie by
    // definers walked long before: the filter of the recorded operands
    // answers for them without reading the operand.
    VccData* DataOf(const SCOperand* op) {
        if (op == nullptr || !recorded_.MayHold(op)) return nullptr;
        const auto at = reinterpret_cast<uintptr_t>(op->passData);
        if (at == 0 || at > data_.size() || data_[at - 1].op != op) return nullptr;
        return &data_[at - 1];
    }
    uint32_t Record(SCOperand* op, const VccData& data) {
        if (VccData* held = DataOf(op)) {
            *held = data;
            return static_cast<uint32_t>(held - data_.data());
        }
        data_.push_back(data);
        op->passData = reinterpret_cast<void*>(static_cast<uintptr_t>(data_.size()));
        recorded_.Add(op);
        if (recorded_.Full()) {
            recorded_.Reset(2 * recorded_.Held());
            for (const VccData& held : data_) recorded_.Add(held.op);
        }
        return static_cast<uint32_t>(data_.size() - 1);
    }
    // A block the recorded look-ahead leaves out (a long one) is walked
    // with `stream`, which asks for the instructions after the one visited
    // (a null stream: the block's lines were asked for ahead). Gather walks
    // the block right after, finding its lines in the caches.
    void RequireVcc(SCBlock* block, StreamAhead* stream);
    // True when the block defines a lane mask or VCC.
    bool Gather(SCBlock* block, const SCBlock* segment);
    // Out of the walk's loop: few phis join masks.
    [[gnu::noinline, gnu::cold]] void KeepPhiMasks(SCInst* phi) {
        for (uint32_t s = 0; s < phi->SrcSlotCount(); ++s)
            if (const SCOperand* u = phi->GetSrcOperand(s)) phiMasks_.push_back(u);
    }
    // A candidate is only ever a mask defined in its segment: the steps of
    // a segment that defines none would change nothing, and a segment
    // ending without one hands its room in the arrays to the next, whose
    // lines are still in the caches.
    void StartSegment(bool masked);
    bool Choose();
    // Whether a destination the first walk recorded is VCC now.
    bool IsVcc(const ChoiceDef& def) const { return def.vcc || data_[def.record].madeVcc; }

    SCCFG& cfg_;
    MachineSession& compiler_;
    const SCTargetInfo& target_;
    const uint32_t laneMaskMove_;
    // Only the carry masks of the adds and subtracts with carry compete.
    const bool carriesOnly_;
    // Scalar loads block branch masks until their value is read.
    const bool loadsBlock_;
    std::vector<VccData> data_;
    // The operands `data_` records (DataOf).
    PointerFilter recorded_;
    // The position of the next instruction in its segment, and in the walk.
    uint32_t position_ = 0;
    uint32_t walked_ = 0;
    // The choice's view of the instructions (ChoiceStep) of the segments
    // that define a mask, in the walk's order, and one step more at the end.
    std::vector<ChoiceStep> steps_;
    std::vector<ChoiceRead> reads_;
    std::vector<ChoiceDef> defs_;
    // Where the segment being walked starts in `steps_` and `reads_` (it
    // defines nothing while open, so `defs_` holds none of it), and whether
    // its first step is still to come.
    uint32_t segmentSteps_ = 0;
    uint32_t segmentReads_ = 0;
    bool segmentOpen_ = false;
    // The sources of the phis of masks. A phi reads them at the ends of its
    // predecessors, past anything the choice sees of them, and a loop head's
    // phi is walked before the body that defines them: after the walk their
    // records are marked as read outside their segments, and none takes
    // VCC.
    std::vector<const SCOperand*> phiMasks_;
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
            // Gather reads the destinations next, where the mark says one
            // is VCC or a mask; a source only where the filter of recorded
            // operands may hold it.
            if (inst->HasVccOrMaskDst()) PrefetchDstOperand(inst);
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
            for (uint32_t d = 0; inst->HasVccOrMaskDst() && d < inst->GetDstCount(); ++d)
                if (inst->GetDst(d) != nullptr && inst->GetDst(d)->kind == OPERAND_VCC) hasVcc = true;
            if (!hasVcc) inst->SetDst(inst->GetDstCount(), OPERAND_VCC, 0, target_.GetRegKindSize(OPERAND_VCC));
        }
    }
}

bool VccAllocation::Gather(SCBlock* block, const SCBlock* segment) {
    bool defines = false;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock(), ++position_, ++walked_) {
        const uint32_t n = position_;
        const auto firstRead = static_cast<uint32_t>(reads_.size());
        const auto firstDef = static_cast<uint32_t>(defs_.size());
        const bool phi = inst->opcode == kOpPhi;
        // A phi's sources are looked up in no record (the choice counts no
        // phi as a mask's reader): a phi of masks, known by its destination
        // below, has them kept for after the walk (KeepPhiMasks), and the
        // scalar loads' check reads them. Elsewhere they are left unread,
        // and with them the line past a phi's links and destination that
        // they often lie on; in if-else code a third of the instructions
        // are phis.
        const uint32_t sources = phi && !loadsBlock_ ? 0 : inst->SrcSlotCount();
        for (uint32_t s = 0; s < sources; ++s) {
            const SCOperand* u = inst->GetSrcOperand(s);
            VccData* data = phi ? nullptr : DataOf(u);
            if (data == nullptr) {
                if (loadsBlock_ && u != nullptr && Blockable(u->kind)) reads_.push_back({u, kNoRecord, s});
                continue;
            }
            reads_.push_back({u, static_cast<uint32_t>(data - data_.data()), s});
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
            data->lastUseAt = walked_;
            data->lastUseDistance = n - data->defPosition;
            if (data->segment != segment) data->crossesSegment = true;
        }
        int carryOut = -1;
        // The mark answers for the instructions writing neither VCC nor a
        // mask, most of them, whose destinations are left unread.
        const uint32_t dsts = inst->HasVccOrMaskDst() ? inst->GetDstCount() : 0;
        for (uint32_t d = 0; d < dsts; ++d) {
            SCOperand* op = inst->GetDst(d);
            if (op == nullptr || (op->kind != OPERAND_VCC && op->kind != OPERAND_LANE_MASK_TEMP)) continue;
            // Only a phi of masks reads one: the phis of other values read
            // none.
            if (phi && defs_.size() == firstDef) KeepPhiMasks(inst);
            if (defs_.size() == firstDef) carryOut = inst->GetCarryOutDstIndex();
            VccData data;
            data.op = op;
            data.segment = segment;
            data.defPosition = n;
            data.isVcc = op->kind == OPERAND_VCC;
            data.shortForms = op->kind == OPERAND_LANE_MASK_TEMP && ShortDefinition(inst) ? 1 : 0;
            defs_.push_back({Record(op, data), d, data.isVcc, carryOut == static_cast<int>(d)});
            defines = true;
        }
        const bool call = inst->opcode == SCOpCallBlock;
        const bool plain = defs_.size() == firstDef && !call;
        const bool scalarLoad = loadsBlock_ && inst->IsLoad() && inst->IsScalarInst() && inst->IsMemory();
        if (plain && reads_.size() == firstRead && !scalarLoad) continue;
        uint8_t flags = 0;
        if (plain) flags |= ChoiceStep::kPlain;
        if (!plain && inst->LacksCarryOutDst()) flags |= ChoiceStep::kLacksCarry;
        if (phi || inst->opcode == kOpCombine) flags |= ChoiceStep::kCombineOrPhi;
        if (scalarLoad) flags |= ChoiceStep::kScalarLoad;
        if (call) flags |= ChoiceStep::kCall;
        if (inst->opcode == laneMaskMove_) flags |= ChoiceStep::kLaneMaskMove;
        if (segmentOpen_) flags |= ChoiceStep::kSegmentStart;
        segmentOpen_ = false;
        steps_.push_back({inst, walked_, firstRead, firstDef, flags});
    }
    return defines;
}

void VccAllocation::StartSegment(bool masked) {
    if (!masked) {
        steps_.resize(segmentSteps_);
        reads_.resize(segmentReads_);
    }
    segmentSteps_ = static_cast<uint32_t>(steps_.size());
    segmentReads_ = static_cast<uint32_t>(reads_.size());
    segmentOpen_ = true;
}

bool VccAllocation::Choose() {
    struct Candidate {
        SCInst* def = nullptr;
        uint32_t dst = 0;
        uint32_t record = kNoRecord;
    };
    Candidate candidate;
    std::vector<const SCOperand*> blocked;
    bool changed = false;
    const auto isCandidate = [&](const ChoiceRead& read) {
        return candidate.def != nullptr && read.record == candidate.record;
    };
    // The last step only marks the ends of the one before.
    for (size_t k = 0; k + 1 < steps_.size(); ++k) {
        const ChoiceStep& z = steps_[k];
        if ((z.flags & ChoiceStep::kSegmentStart) != 0) {
            candidate = Candidate{};
            blocked.clear();
        }
        const ChoiceStep& next = steps_[k + 1];
        const bool plain = (z.flags & ChoiceStep::kPlain) != 0;
        for (uint32_t r = z.reads; r < next.reads; ++r) {
            const ChoiceRead& read = reads_[r];
            if (!blocked.empty() && Blockable(read.op->kind) &&
                std::find(blocked.begin(), blocked.end(), read.op) != blocked.end())
                blocked.clear();
            if (!isCandidate(read)) continue;
            VccData& data = data_[candidate.record];
            if (z.at != data.lastUseAt) continue;
            // Its last reader: the mask is VCC from its definition on.
            if (!data.isVcc) {
                candidate.def->SetDst(candidate.dst, OPERAND_VCC, 0, target_.GetRegKindSize(OPERAND_VCC));
                data.madeVcc |= candidate.def->GetDst(candidate.dst) == data.op;
                changed = true;
            }
            candidate = Candidate{};
        }
        const bool copy = (z.flags & ChoiceStep::kLaneMaskMove) != 0 && z.reads < next.reads &&
                          reads_[z.reads].slot == 0 && isCandidate(reads_[z.reads]);
        bool writesVcc = (z.flags & ChoiceStep::kCall) != 0;
        const ChoiceDef* firstVcc = nullptr;
        for (uint32_t d = z.defs; d < next.defs && firstVcc == nullptr; ++d)
            if (IsVcc(defs_[d])) firstVcc = &defs_[d];
        writesVcc = writesVcc || firstVcc != nullptr;
        if (!plain && ((z.flags & ChoiceStep::kLacksCarry) != 0 || firstVcc != nullptr) && !copy) {
            candidate = Candidate{};
            if (firstVcc != nullptr && data_[firstVcc->record].lastUseDistance != 0)
                candidate = Candidate{z.inst, firstVcc->dst, firstVcc->record};
            continue;
        }
        if ((z.flags & ChoiceStep::kCombineOrPhi) != 0) continue;
        if ((z.flags & ChoiceStep::kScalarLoad) != 0 && !(candidate.def != nullptr && data_[candidate.record].isVcc)) {
            if (z.inst->GetDstCount() > 0) blocked.push_back(z.inst->GetDst(0));
            candidate = Candidate{};
            continue;
        }
        if (copy || plain) continue;
        const Candidate before = candidate;
        for (uint32_t d = z.defs; d < next.defs; ++d) {
            const ChoiceDef& def = defs_[d];
            const VccData& data = data_[def.record];
            if (carriesOnly_ && !data.isVcc && !def.carryOut) continue;
            const bool eligible = data.isVcc || (!data.crossesSegment && (!data.branchUse || blocked.empty()));
            if (!eligible) continue;
            const uint32_t score = data.uses + data.shortForms;
            const VccData* held = candidate.def != nullptr ? &data_[candidate.record] : nullptr;
            const uint32_t heldScore = held != nullptr ? held->uses + held->shortForms : 0;
            if (held == nullptr || (data.uses == 0 && data.shortForms >= 1 && data.lastUseDistance == 0) ||
                score > heldScore || (score == heldScore && data.lastUseDistance <= held->lastUseDistance))
                candidate = Candidate{z.inst, def.dst, def.record};
        }
        // Another write of VCC between a mask's definition and its last
        // reader: the mask cannot live there.
        if (writesVcc && before.def != nullptr && candidate.def == before.def && candidate.dst == before.dst &&
            !data_[before.record].isVcc)
            candidate = Candidate{};
    }
    return changed;
}

bool VccAllocation::Run() {
    // The order the float modes walked just before, where no edge changed
    // since: a walk of its own would read every block's record and edge
    // list, one after the other, in an order no cache holds.
    const SCKeptPostOrder& kept = cfg_.KeptPostOrder();
    std::vector<SCBlock*> walked;
    const bool current = kept.Current(cfg_, true);
    if (!current) {
        Arena& arena = ir::PassArena(compiler_);
        ArenaVector<SCBlock*> post(&arena);
        SCCFG::CollectPostOrderAll(true, cfg_, post, false);
        walked.reserve(post.Size());
        for (uint32_t i = post.Size(); i > 0; --i)
            if (post.At(i - 1) != nullptr) walked.push_back(post.At(i - 1));
    }
    SCBlock* const* order = current ? kept.Data() : walked.data();
    const uint32_t count = current ? kept.Size() : static_cast<uint32_t>(walked.size());
    const uint8_t* singleEdges = current ? kept.SingleEdges() : nullptr;
    // About one record a block in if-else code: grown by doubling, the
    // records were copied into fresh memory at each step, which on a large
    // program no cache held.
    data_.reserve(count);
    // The filter, though, is asked at every source: sized for a record a
    // block it outgrew the near caches on a large program, where few blocks
    // define a mask. It starts at one every eighth block and doubles with
    // the records past that (Record), as sparse as before wherever they
    // fill it.
    recorded_.Reset(count / 8);
    defs_.reserve(count);
    steps_.reserve(2 * size_t{count} + 1);
    reads_.reserve(2 * size_t{count});
    bool masked = false;
    const SCBlock* previous = nullptr;
    const SCBlock* segment = nullptr;
    // The order is the graph's, not the list's: the blocks are asked for
    // ahead by their place in it, and their instructions by the record
    // taken a window ahead (a long block's by a stream of its own walk).
    SCBlockInstsAhead ahead(order, count);
    StreamAhead stream;
    for (uint32_t i = 0; i < count; ++i) {
        SCBlock* block = order[i];
        AskForBlocksAbove(order, count, i, singleEdges == nullptr);
        ahead.At(i);
        const bool continues =
            singleEdges != nullptr
                ? i > 0 && (singleEdges[i - 1] & SCKeptPostOrder::kOneSuccessor) != 0 &&
                      (singleEdges[i] & SCKeptPostOrder::kOnePredecessor) != 0
                : previous != nullptr && previous->AltSuccessorCount() == 1 && block->AltPredecessorCount() == 1;
        if (!continues) {
            StartSegment(masked);
            masked = false;
            segment = block;
            position_ = 0;
        }
        RequireVcc(block, ahead.Long(i) ? &stream : nullptr);
        masked |= Gather(block, segment);
        previous = block;
    }
    StartSegment(masked);
    // The last step's ends.
    steps_.push_back({nullptr, walked_, static_cast<uint32_t>(reads_.size()), static_cast<uint32_t>(defs_.size()), 0});
    for (const SCOperand* op : phiMasks_)
        if (VccData* data = DataOf(op)) data->crossesSegment = true;
    const bool changed = Choose();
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
