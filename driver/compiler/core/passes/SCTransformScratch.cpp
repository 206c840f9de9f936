/*
 * Decides which scratch arrays of a program can live in vector registers instead of memory, and
 * drives their rewriting. Instructions that touch an array's state are classified in one walk; the
 * verdict hangs on the instruction through passData and is summed per array as weights that grow
 * with loop depth. The arrays are then sorted, chosen against the register and wave limits and
 * given consecutive vector registers above those in use. The order of the steps is fixed, since
 * each reads members the one before it filled in. Instructions are rewritten only once at least
 * one array has its registers; until then Run can still give up through Finish(false).
 */
#include "SCTransformScratch.h"

#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/ObjectDescriptor.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOpcodes.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sc {

namespace {

// An operand kind, not an opcode. The number of such an operand is the key under which GetElement
// finds the array.
constexpr uint32_t kKindScratchReference = 24;
constexpr uint32_t kKindSecondM0 = 12;
constexpr uint32_t kOpInternalDef = 297;
constexpr uint32_t kOpCopy = 306, kOpCombine = 307, kOpPhi = 311;
constexpr uint32_t kOpJump = 364;
constexpr uint32_t kOpWait = 497;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpShiftLeft = 737;

// Any access of an array by these keeps it in memory.
bool BarsPromotion(uint32_t opcode) {
    return opcode == SCOpCallBlock || opcode == 279 || opcode == 299 || opcode == 300 || opcode == 322 || opcode == 496;
}

// These carry an array's state from one instruction to the next without touching memory, so they
// do not rule out promotion. Run later rewires the sources of the copies, combines and phis among
// them, but not those of kOpInternalDef.
bool PassesValueOn(uint32_t opcode) {
    return opcode == kOpInternalDef || opcode == kOpCopy || opcode == kOpCombine || opcode == kOpPhi;
}

// Promoted cost of an access by its code.
constexpr double kPromotedCost[10] = {0, 320, 0, 16, 64, 168, 4, 16, 64, 168};

// A block without a region counts as depth 0 and a negative depth is raised to 0, so the result
// can index the weight table in Analyze.
int32_t LoopDepthOf(const SCBlock* block) {
    return block->region != nullptr ? std::max(0, block->region->LoopDepth()) : 0;
}

// Null when the instruction is not of the buffer form, so callers test the result before reading
// offen, idxen or offset.
const SCInstMemBuf* AsBuffer(const SCInst* inst) { return dynamic_cast<const SCInstMemBuf*>(inst); }

// The address source: source 0 of the buffer form, source 1 of the scratch form.
uint32_t AddressSlot(const SCInst* inst) { return inst->IsScratch() ? 1u : 0u; }

// The size recorded on the slot wins over the operand's, because a slot may read only a part of a
// wider operand. A missing slot or operand counts as 0 bytes.
int SlotBytes(const SCInst* inst, uint32_t slot) {
    if (slot >= inst->SrcSlotCount()) return 0;
    if (inst->SrcSlotSize(slot) != 0) return inst->SrcSlotSize(slot);
    const SCOperand* op = inst->GetSrcOperand(slot);
    return op != nullptr ? op->size : 0;
}

// The bytes an access moves: a load's destination, a store's data (source 2).
int AccessBytes(const SCInst* inst, bool store) {
    if (store) return SlotBytes(inst, 2);
    // A load without a destination yields 0. That passes the multiple-of-4 test in Analyze, but
    // Classify then rules the array out because it wants exactly 4.
    const SCOperand* dst = inst->GetDstCount() > 0 ? inst->GetDst(0) : nullptr;
    return dst != nullptr ? dst->size : 0;
}

// Sources are looked at before destinations, so an instruction that both reads and writes SCC
// counts as a reader. The first pure write ends the search, as the old value is gone from there
// on. The answer covers the rest of this block only.
bool SccReadAfter(const SCInst* inst) {
    for (const SCInst* i = inst->NextInBlock(); i != nullptr; i = i->NextInBlock()) {
        for (uint32_t s = 0; s < i->SrcSlotCount(); ++s)
            if (i->GetSrcKind(s) == OPERAND_SCC) return true;
        for (uint32_t d = 0; d < i->GetDstCount(); ++d)
            if (i->GetDstKind(d) == OPERAND_SCC) return false;
    }
    return false;
}

} // namespace

// Works in two stages. Vector moves are peeled off for as long as they go, and the operand reached
// is kept. Scalar moves behind it are followed only to find a constant: v5 = move s3 with s3 =
// move 16 gives the immediate 16, but if s3 comes from an addition the result is s3 itself.
// Classify relies on this to tell constant, scalar and vector addresses apart.
const SCOperand* ResolveThroughMoves(const SCOperand* op) {
    while (op != nullptr && op->kind != OPERAND_IMMEDIATE) {
        const SCInst* def = op->Definer();
        // Only a move of a full dword from sub-location 0 hands on the same value; a partial read
        // must stop the search.
        if (def == nullptr || def->opcode != kOpVectorMove || def->SrcSlotCount() == 0 || def->SrcSubLoc(0) != 0 ||
            SlotBytes(def, 0) != 4)
            break;
        op = def->GetSrcOperand(0);
    }
    const SCOperand* scalar = op;
    while (scalar != nullptr && scalar->kind != OPERAND_IMMEDIATE) {
        const SCInst* def = scalar->Definer();
        // The scalar chain did not end in a constant, so the operand from the first stage is
        // returned, not the scalar reached halfway.
        if (def == nullptr || def->opcode != kOpScalarMove || def->SrcSlotCount() == 0 || def->SrcSubLoc(0) != 0 ||
            SlotBytes(def, 0) != 4)
            return op;
        scalar = def->GetSrcOperand(0);
    }
    return scalar != nullptr ? scalar : op;
}

// In bytes for both forms. Other instructions give 0.
int32_t ScratchImmediateOffset(const SCInst* inst) {
    if (const SCInstMemBuf* b = AsBuffer(inst)) return static_cast<int32_t>(b->offset);
    if (const auto* f = dynamic_cast<const SCInstFlatBase*>(inst)) return f->offset;
    return 0;
}

// An index made by shifting left by a constant s moves in steps of 1 << s bytes, so it can reach
// only one dword in 1 << (s - 2). With s = 4 the steps are 16 bytes and the result is 2: an array
// of 64 dwords then has 64 >> 2 = 16 reachable positions. Shifts below 3 give 0, as does an index
// not built this way, and every dword stays a candidate.
uint32_t ScratchStrideShift(const SCOperand* op) {
    if (op == nullptr || !SCOperand::IsVectorSideKind(op->kind)) return 0;
    const SCInst* def = op->Definer();
    if (def == nullptr || def->opcode != kOpShiftLeft || def->SrcSlotCount() == 0 ||
        def->GetSrcKind(0) != OPERAND_IMMEDIATE)
        return 0;
    const uint32_t s = static_cast<uint32_t>(def->GetSrcOperand(0)->payload);
    return s >= 3 ? s - 2 : 0;
}

SCTransformScratch::SCTransformScratch(MachineSession& compiler, uint32_t candidateThreshold)
    : compiler_(compiler), cfg_(*ir::CurrentCFG(compiler)), target_(ir::Target(compiler)),
      elements_(&ir::PassArena(compiler)), listed_(&ir::PassArena(compiler)), blocks_(&ir::PassArena(compiler)),
      notes_(&ir::PassArena(compiler)), candidateThreshold_(candidateThreshold) {
    byKey_.Init(
        &ir::PassArena(compiler), CompareUnsigned64, [](uint64_t key) { return static_cast<uint32_t>(key % 100019); },
        32);
    // Both are the highest index in use, not a count. Without shader info, or with no register in
    // use, they are -1, so that highest + 1 is the first free register in every case.
    const SCShaderInfo* info = ir::ShaderInfo(compiler);
    highestScalar_ = info != nullptr ? static_cast<int32_t>(info->numSgprs) - 1 : -1;
    highestVector_ = info != nullptr ? static_cast<int32_t>(info->numVgprs) - 1 : -1;
    scalarLimit_ = static_cast<int32_t>(target_.MaxScalarRegisters());
    vectorLimit_ = static_cast<int32_t>(target_.MaxVectorRegisters());
}

// Creates the element on first sight of the key and enters it in both the map and elements_, so
// each array appears once in the list Run sorts. A key beyond the scratch list gets neither size
// nor position here.
SCTransformScratch::Element* SCTransformScratch::GetElement(uint32_t key) {
    if (void* found = byKey_.Find(key)) return static_cast<Element*>(found);
    Element* e = ir::PassArena(compiler_).New<Element>();
    byKey_.Insert(key, e);
    e->key = key;
    if (key < cfg_.scratchList.Size()) {
        const ScratchGlobalObjectDescriptor* d = cfg_.GetObjectDescriptor(key);
        uint64_t offset = d->offset;
        // An offset counted from the end is turned into one from the start. With a parent of 256
        // bytes, an offset of 32 and a size of 64 this gives 256 - 32 - 64 = 160, so firstDword is
        // 40 and size is 16 dwords.
        if (d->fromEnd && d->parent != nullptr) offset = d->parent->size - d->offset - d->size;
        e->size = static_cast<uint32_t>(d->size / 4);
        e->firstDword = static_cast<int32_t>(offset / 4);
    }
    elements_.PushBack(e);
    return e;
}

// An instruction enters listed_ only when its data is created, so the loops in Run meet it once
// however often it is attached. A later call overwrites element and code, and the last one counts.
SCTransformScratch::InstData* SCTransformScratch::Attach(SCInst* inst, Element* element, AccessCode code) {
    auto* data = static_cast<InstData*>(inst->passData);
    if (data == nullptr) {
        data = ir::PassArena(compiler_).New<InstData>();
        inst->passData = data;
        listed_.PushBack(inst);
    }
    data->element = element;
    data->code = code;
    return data;
}

// One such access is enough to keep the whole array in memory, since its dwords cannot be partly
// in registers and partly in scratch.
void SCTransformScratch::MarkUnpromotable(SCInst* inst, Element* element) {
    Attach(inst, element, kLoadUnpromotable);
    element->promotable = false;
}

// How one access of an array through the buffer or the scratch form will
// be rewritten; weights by the block's loop nesting.
SCTransformScratch::AccessCode SCTransformScratch::Classify(SCInst* inst, uint32_t slot, bool store, int32_t weight) {
    Element* e = GetElement(static_cast<uint32_t>(inst->GetSrcOperand(slot)->number));
    const SCInstMemBuf* buffer = AsBuffer(inst);
    const bool scratchForm = inst->IsScratch();
    const int bytes = AccessBytes(inst, store);
    const int32_t offset = ScratchImmediateOffset(inst);
    // Attached before the code is known because LoadsContinue and StoresContinue compare the
    // elements in the passData of both instructions and answer false without it. The real code is
    // stored at the end.
    Attach(inst, e, kNotAccess);
    if (scratchForm) {
        // The scalar base must be nothing but 0.
        const SCOperand* base = inst->SrcSlotCount() > 0 ? ResolveThroughMoves(inst->GetSrcOperand(0)) : nullptr;
        if (base == nullptr || base->kind != OPERAND_IMMEDIATE || base->payload != 0) {
            MarkUnpromotable(inst, e);
            return kLoadUnpromotable;
        }
        // The immediate must itself lie inside the array, whatever index is added to it. An array
        // with firstDword 40 and 16 dwords takes offsets 160 to 223.
        if (offset < e->firstDword * 4 || offset >= (e->firstDword + static_cast<int32_t>(e->size)) * 4)
            e->promotable = false;
    }
    // The scratch form is treated as having a vector address in every case, the buffer form only
    // with offen set; otherwise its source 0 must not be read as an offset.
    const bool vectorOffset = scratchForm || (buffer != nullptr && buffer->offen);
    const uint32_t at = AddressSlot(inst);
    const SCOperand* address = at < inst->SrcSlotCount() ? ResolveThroughMoves(inst->GetSrcOperand(at)) : nullptr;
    AccessCode code;
    if (buffer != nullptr && buffer->idxen) {
        // An indexed buffer access walks elements of a stride the array
        // does not know.
        e->promotable = false;
        code = kLoadUnpromotable;
    } else if (vectorOffset && address != nullptr && address->kind != OPERAND_IMMEDIATE) {
        // Recorded even if this array turns out unpromotable. It only makes Run go through the
        // scalar register reservation.
        someIndexed_ = true;
        // A scalar index is the same for all lanes, so neither a loop over the lanes' values nor a
        // chain of compares is needed.
        if (!SCOperand::IsVectorSideKind(address->kind)) {
            e->uniformWeight += weight;
            code = store ? kStoreUniform : kLoadUniform;
        } else if ((e->size >> ScratchStrideShift(address)) <= candidateThreshold_) {
            // Few enough positions to compare the index with each one. An array of 64 dwords
            // indexed in 16-byte steps has 16 positions and comes here if the threshold is at
            // least 16.
            e->compareSelectWeight += weight;
            code = store ? kStoreCompareSelect : kLoadCompareSelect;
        } else {
            // An access the previous one's loop will take along costs as a
            // direct one.
            const SCInst* prev = inst->PrevInBlock();
            if (store) {
                e->loopedWeight += weight;
                if (prev != nullptr && StoresContinue(prev, inst))
                    e->directWeight += weight;
                else
                    e->loopedWeight += weight;
            } else if (prev != nullptr && LoadsContinue(prev, inst)) {
                // The block is walked forward, so prev already carries its element when the two
                // are compared. Only the instruction directly before is tried.
                e->directWeight += weight;
            } else {
                e->loopedWeight += weight;
            }
            code = store ? kStoreLooped : kLoadLooped;
        }
        // The index arithmetic writes SCC: not where a later instruction
        // of the block still reads it.
        if ((code == kLoadUniform || code == kStoreUniform) && SccReadAfter(inst)) e->promotable = false;
    } else {
        e->directWeight += weight;
        // Summed in 64 bits so that a large offset and address cannot wrap back into the range.
        // The payload is taken as signed: an address of -16 with an offset of 176 lands on byte
        // 160.
        int64_t at64 = offset;
        if (vectorOffset && address != nullptr) at64 += static_cast<int32_t>(address->payload);
        if (at64 < e->firstDword * 4 || at64 >= (e->firstDword + static_cast<int64_t>(e->size)) * 4)
            e->promotable = false;
        else
            e->highestDirectEnd = std::max<uint32_t>(e->highestDirectEnd, static_cast<uint32_t>(at64 + bytes));
        code = store ? kStoreDirect : kLoadDirect;
    }
    // Only accesses of exactly one dword can be promoted. The code is still returned, so the cost
    // estimate in Analyze treats the access as classified.
    if (bytes != 4) e->promotable = false;
    static_cast<InstData*>(inst->passData)->code = code;
    return code;
}

// True when b loads the dwords right behind a's, from the same array and address, into the
// registers right behind a's. When aDst is given it stands in for a's own destination.
bool SCTransformScratch::LoadsContinue(const SCInst* a, const SCInst* b, const SCOperand* aDst) const {
    if (!(a->IsLoad() && b->IsLoad()) || a->IsAtomic() || b->IsAtomic()) return false;
    if (!((a->IsBufferMemory() || a->IsScratch()) && (b->IsBufferMemory() || b->IsScratch()))) return false;
    if (a->opcode != b->opcode || a->SrcSlotCount() != b->SrcSlotCount()) return false;
    const auto* da = static_cast<const InstData*>(a->passData);
    const auto* db = static_cast<const InstData*>(b->passData);
    if (da == nullptr || db == nullptr || da->element != db->element) return false;
    // Operands are compared by identity, so the same index computed twice does not match. Slots
    // past the fourth are not compared.
    for (uint32_t s = 0; s < 4 && s < a->SrcSlotCount(); ++s)
        if (a->GetSrcOperand(s) != b->GetSrcOperand(s)) return false;
    const SCOperand* ad = aDst != nullptr ? aDst : (a->GetDstCount() > 0 ? a->GetDst(0) : nullptr);
    const SCOperand* bd = b->GetDstCount() > 0 ? b->GetDst(0) : nullptr;
    if (ad == nullptr || bd == nullptr || ad->kind != bd->kind) return false;
    // Memory and registers must both continue: a load of 4 bytes at offset 16 into v8 is continued
    // by one at offset 20 into v9.
    return ScratchImmediateOffset(a) + ad->size == ScratchImmediateOffset(b) &&
           ad->number + static_cast<int32_t>(ad->GetDwordCount()) == bd->number;
}

// The counterpart of LoadsContinue. Sources 0, 1 and 3 must be the same operands, while source 2,
// the data, and source 4, the array state, are checked on their own; hence the need for five
// sources.
bool SCTransformScratch::StoresContinue(const SCInst* a, const SCInst* b) const {
    if (!(a->IsStore() && b->IsStore()) || a->IsAtomic() || b->IsAtomic()) return false;
    if (!((a->IsBufferMemory() || a->IsScratch()) && (b->IsBufferMemory() || b->IsScratch()))) return false;
    if (a->opcode != b->opcode || a->SrcSlotCount() != b->SrcSlotCount() || a->SrcSlotCount() < 5) return false;
    if (a->GetDstCount() != 1 || b->GetDstCount() != 1) return false;
    const auto* da = static_cast<const InstData*>(a->passData);
    const auto* db = static_cast<const InstData*>(b->passData);
    if (da == nullptr || db == nullptr || da->element != db->element) return false;
    for (uint32_t s : {0u, 1u, 3u})
        if (a->GetSrcOperand(s) != b->GetSrcOperand(s)) return false;
    // The second store must take its state straight from the first one. Otherwise another write to
    // the array could lie between them and be reordered.
    if (b->GetSrcOperand(4) != a->GetDst(0)) return false;
    const SCOperand* ad = a->GetSrcOperand(2);
    const SCOperand* bd = b->GetSrcOperand(2);
    if (ad == nullptr || bd == nullptr || ad->kind != bd->kind || a->SrcSubLoc(2) % 4 != 0 || b->SrcSubLoc(2) % 4 != 0)
        return false;
    const int bytes = SlotBytes(a, 2);
    // Sub-locations count towards the register. A store of 4 bytes at offset 16 from v10,
    // sub-location 4, really reads v11, so the next must store at offset 20 from v12: 10 + 1 + 1 =
    // 12.
    return ScratchImmediateOffset(a) + bytes == ScratchImmediateOffset(b) &&
           ad->number + static_cast<int32_t>(a->SrcSubLoc(2) / 4) + (bytes + 3) / 4 ==
               bd->number + static_cast<int32_t>(b->SrcSubLoc(2) / 4);
}

// VCC and M0 liveness over the blocks until nothing changes: live out is
// what a successor takes in; a write ends it, a read starts it.
void SCTransformScratch::ComputeVccAndM0Liveness() {
    // Blocks are taken last to first because liveness flows against control; back edges of loops
    // are what makes further rounds necessary. Each block must already have its BlockData.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = blocks_.Size(); i-- > 0;) {
            SCBlock* b = blocks_[i];
            auto* data = static_cast<BlockData*>(b->passData);
            bool vcc = false;
            bool m0 = false;
            for (uint32_t s = 0; s < b->SuccessorCount(); ++s)
                if (const auto* d = static_cast<BlockData*>(b->Successor(s)->passData)) {
                    vcc = vcc || d->vccLiveIn;
                    m0 = m0 || d->m0LiveIn;
                }
            data->vccLiveOut = vcc;
            data->m0LiveOut = m0;
            for (SCInst* inst = b->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
                // Going backwards, the writes are handled before the reads. An instruction that
                // does both then leaves the register live above it; the other order would lose the
                // read.
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                    if (inst->GetDstKind(d) == OPERAND_VCC) vcc = false;
                if (inst->WritesM0()) m0 = false;
                for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                    const uint32_t kind = inst->GetSrcKind(s);
                    if (kind == OPERAND_VCC) vcc = true;
                    if (kind == OPERAND_M0 || kind == kKindSecondM0) m0 = true;
                }
            }
            if (vcc != data->vccLiveIn || m0 != data->m0LiveIn) {
                data->vccLiveIn = vcc;
                data->m0LiveIn = m0;
                changed = true;
            }
        }
    }
}

// Classifies every access and measures the program as it is and as it
// would be with the arrays in registers: memory and other costs, and the
// latency the promotion saves (two clocks over the ready times of the
// vector registers loads write).
void SCTransformScratch::Analyze() {
    // All blocks get their data before the liveness runs, since it reads that of successors not
    // yet visited.
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        blocks_.PushBack(b);
        b->passData = ir::PassArena(compiler_).New<BlockData>();
    }
    ComputeVccAndM0Liveness();
    // The integer weights stop growing at depth 7, while bw goes on as a power of ten. Depth 2
    // gives 100 for both; depth 9 gives 10000000 for w and 1e9 for bw.
    static constexpr int32_t kWeights[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const double waitCost = target_.OpcodeAttr2(kOpWait);
    for (SCBlock* b : blocks_) {
        const int32_t depth = LoopDepthOf(b);
        const int32_t w = kWeights[std::min(depth, 7)];
        const double bw = std::pow(10.0, depth);
        auto* blockData = static_cast<BlockData*>(b->passData);
        // Ready times of each vector register, as the code is and as it
        // would be; the highest ready time met in the block of each clock.
        double ready[256][2];
        // A ready time of 0 means that nothing is pending for the register.
        std::memset(ready, 0, sizeof ready);
        double clock[2] = {0.0, 0.0};
        double highest[2] = {0.0, 0.0};
        double vectorMemory = 0.0, scalarMemory = 0.0, total = 0.0, other = 0.0;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->IsFlatBase() && !inst->IsScratch()) flatMemory_ = true;
            AccessCode code = kNotAccess;
            m0Used_ = m0Used_ || inst->WritesM0();
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const uint32_t kind = inst->GetSrcKind(s);
                if (kind == OPERAND_M0 || kind == kKindSecondM0) m0Used_ = true;
                if (kind == kKindScratchReference) {
                    // A plain store matches neither branch here. It is classified through its
                    // destination further down, so its weight is not added twice.
                    if (inst->IsLoad() && !inst->IsAtomic()) {
                        if (!(inst->IsBufferMemory() || inst->IsScratch()) || AccessBytes(inst, false) % 4 != 0)
                            MarkUnpromotable(inst, GetElement(static_cast<uint32_t>(inst->GetSrcOperand(s)->number)));
                        else
                            code = Classify(inst, s, false, w);
                    } else if (BarsPromotion(inst->opcode) || inst->IsAtomic() ||
                               !(inst->IsStore() || PassesValueOn(inst->opcode))) {
                        // Only stores and the instructions passing the state
                        // on may read it: anything else would lose it.
                        MarkUnpromotable(inst, GetElement(static_cast<uint32_t>(inst->GetSrcOperand(s)->number)));
                    }
                } else if (kind == OPERAND_VECTOR_REG && (inst->flags & SCInst::FlagSingleUseCopy) == 0) {
                    const SCOperand* op = inst->GetSrcOperand(s);
                    // The first register really read lies sub-location / 4 above the operand's
                    // own, and a partial dword occupies a whole register. The bound of 256 is the
                    // size of the ready table.
                    const uint32_t first = static_cast<uint32_t>(op->number) + inst->SrcSubLoc(s) / 4;
                    const uint32_t dwords = (static_cast<uint32_t>(SlotBytes(inst, s)) + 3) / 4;
                    for (uint32_t r = first; r < first + dwords && r < 256; ++r)
                        for (int c = 0; c < 2; ++c) {
                            // A read of a pending register moves the clock up to its ready time:
                            // with a ready time of 324 and the clock at 40, the clock jumps to
                            // 324. If the value has already arrived, only the cost of the wait
                            // itself is added, and not even that when an earlier wait reached as
                            // far. The entry is then cleared, so later reads do not wait for it
                            // again.
                            const double at = ready[r][c];
                            if (at <= 0.0) continue;
                            if (at > clock[c])
                                clock[c] = at;
                            else if (at > highest[c])
                                clock[c] += waitCost;
                            if (at > highest[c]) {
                                highest[c] = at;
                                if (c == 1) other += 1.0;
                            }
                            ready[r][c] = 0.0;
                        }
                }
            }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                if (inst->GetDstKind(d) != kKindScratchReference) continue;
                const SCOperand* dst = inst->GetDst(d);
                Element* e = GetElement(static_cast<uint32_t>(dst->number));
                // A store's state source names the array as its result does.
                if (inst->IsAtomic() || BarsPromotion(inst->opcode)) {
                    MarkUnpromotable(inst, e);
                } else if (inst->IsStore()) {
                    uint32_t slot = 0;
                    while (slot < inst->SrcSlotCount() && inst->GetSrcKind(slot) != kKindScratchReference) ++slot;
                    if (!(inst->IsBufferMemory() || inst->IsScratch()) || AccessBytes(inst, true) % 4 != 0 ||
                        slot == inst->SrcSlotCount())
                        MarkUnpromotable(inst, e);
                    else
                        code = Classify(inst, slot, true, w);
                } else if (PassesValueOn(inst->opcode)) {
                    // Attached with no access code so that Run still finds it in listed_ and gives
                    // its result the array's registers.
                    Attach(inst, e, kNotAccess);
                } else {
                    MarkUnpromotable(inst, e);
                }
            }
            // The walk runs forward, so the last assignment left standing is the final VCC write
            // of the block. It is kept only where a successor still needs VCC.
            if (blockData->vccLiveOut)
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                    if (inst->GetDstKind(d) == OPERAND_VCC) blockData->lastVccWriter = inst;

            const double v = inst->opcode == kOpCopy || inst->opcode == kOpCombine || inst->opcode == kOpPhi
                                 ? 0.0
                                 : target_.OpcodeAttr2(inst->opcode);
            // Judged by the code of this access alone. Whether a later instruction rules the array
            // out is not known yet, so the promoted clock is an estimate.
            const bool classified = code != kNotAccess && code != kLoadUnpromotable;
            total += v;
            clock[0] += v;
            // The table is indexed by the access code, so its order has to follow the values of
            // the AccessCode enumeration.
            clock[1] += classified ? kPromotedCost[code] : v;
            if (!inst->IsVectorAlu() && !classified) other += v;
            if (inst->IsBranch() && inst->opcode == kOpJump && inst->SrcSlotCount() > 0 &&
                inst->GetSrcKind(0) == OPERAND_BLOCK_LABEL) {
                // A jump to where the single-successor blocks fall anyway costs nothing more.
                const SCBlock* target = inst->GetSrcOperand(0)->Block();
                const SCBlock* at = b;
                while (at != nullptr && at != target && at->SuccessorCount() == 1 &&
                       at->Successor(0) == at->NextBlock())
                    at = at->NextBlock();
                if (at != target) other += 16.0;
            } else if (inst->IsBranch() && !inst->IsCBranch()) {
                other += 16.0;
            }
            if (inst->IsScalarInst() && inst->IsMemory()) scalarMemory += v;
            if (inst->IsVectorMemory()) {
                vectorMemory += v;
                if (inst->IsLoad())
                    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                        const SCOperand* dst = inst->GetDst(d);
                        if (dst == nullptr || dst->kind != OPERAND_VECTOR_REG) continue;
                        for (uint32_t r = static_cast<uint32_t>(dst->number);
                             r < static_cast<uint32_t>(dst->number) + dst->GetDwordCount() && r < 256; ++r) {
                            // A loaded value is taken to arrive 320 after the load. A promoted
                            // load writes its register directly, so nothing is pending in the
                            // second clock.
                            ready[r][0] = clock[0] + 320.0;
                            ready[r][1] = classified ? 0.0 : clock[1] + 320.0;
                        }
                    }
                if (inst->IsStore() && classified && inst->SrcSlotCount() > 2) {
                    // The value of a promoted store can go straight into the array's register,
                    // which makes the move that prepared it needless, so its cost is taken back.
                    // The move must be in this block, as only then was it added to this clock.
                    const SCInst* move = inst->GetSrcDefInst(2);
                    if (move != nullptr && move->block == b && move->opcode == kOpVectorMove &&
                        (move->GetSrcKind(0) == OPERAND_IMMEDIATE || (move->flags & SCInst::FlagSingleUseCopy) != 0))
                        clock[1] -= target_.OpcodeAttr2(kOpVectorMove);
                }
            }
            if (inst->IsDataShare())
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                    const SCOperand* dst = inst->GetDst(d);
                    if (dst == nullptr || dst->kind != OPERAND_VECTOR_REG) continue;
                    for (uint32_t r = static_cast<uint32_t>(dst->number);
                         r < static_cast<uint32_t>(dst->number) + dst->GetDwordCount() && r < 256; ++r) {
                        ready[r][0] = clock[0] + 20.0;
                        ready[r][1] = clock[1] + 20.0;
                    }
                }
        }
        vectorMemoryCost_ += vectorMemory * bw;
        scalarMemoryCost_ += scalarMemory * bw;
        totalCost_ += total * bw;
        otherCost_ += other * bw;
        // Negative where the promoted form is slower, so one bad loop can outweigh savings
        // elsewhere.
        latencySaving_ += (clock[0] - clock[1]) * bw;
        // Where VCC passes through the block unwritten, the writer is inherited from the immediate
        // dominator. This reads the dominator's data as it stands, so a writer is handed down a
        // chain only if the dominators come earlier in the block list.
        if (blockData->lastVccWriter == nullptr && blockData->vccLiveOut && b->Idom() != nullptr &&
            !(b->IsFuncEntry() && b->IsMainFuncEntry()))
            if (const auto* up = static_cast<BlockData*>(b->Idom()->passData))
                blockData->lastVccWriter = up->lastVccWriter;
    }
}

// Promotable arrays first; among them the smaller, the fewer looped and
// uniform accesses, the more direct ones first.
void SCTransformScratch::SortElements() {
    // A strict order: two unpromotable arrays, or two equal ones, are never before each other. The
    // exchange sort below swaps only on a strict answer and so keeps equal arrays in the order
    // they were met. Small arrays first lets more of them fit under the vector limit.
    const auto before = [](const Element* a, const Element* b) {
        if (a->promotable != b->promotable) return a->promotable;
        if (!a->promotable) return false;
        if (a->size != b->size) return a->size < b->size;
        if (a->loopedWeight != b->loopedWeight) return a->loopedWeight < b->loopedWeight;
        if (a->uniformWeight != b->uniformWeight) return a->uniformWeight < b->uniformWeight;
        return a->directWeight > b->directWeight;
    };
    const uint32_t n = elements_.Size();
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = 0; j + 1 < n - i; ++j)
            if (before(elements_[j + 1], elements_[j])) std::swap(elements_[j], elements_[j + 1]);
}

namespace {

// The scalar and the vector use each bound the number of waves, and the smaller bound holds.
// Negative counts are raised to 0 before the unsigned cast.
uint32_t WavesFor(const SCTargetInfo& target, int32_t scalars, int32_t vectors) {
    return std::min(target.WavesForScalarRegisters(static_cast<uint32_t>(std::max(scalars, 0))),
                    target.ClampRegisterCount(static_cast<uint32_t>(std::max(vectors, 0))));
}

} // namespace

// The tentative choice and the occupancy it would cost; the register
// limits follow the waves the promotion may keep.
bool SCTransformScratch::ChooseElements() {
    // A trial figure only: highestVector_ stays untouched, and Run hands out the real registers
    // after the limits have been settled.
    int32_t v = highestVector_;
    int32_t extraScalars = 0;
    bool taken = false;
    for (Element* e : elements_) {
        if (!e->promotable || v + static_cast<int32_t>(e->size) >= vectorLimit_) continue;
        const double saved = static_cast<double>(e->directWeight + e->loopedWeight + e->uniformWeight) * 4.0;
        vectorMemoryCost_ -= saved;
        totalCost_ -= saved;
        if (e->loopedWeight > 0) {
            chosenLooped_ = true;
            // The maximum and not the sum, because AllocateScalarRegisters reserves a single set
            // that all chosen arrays share.
            extraScalars = std::max(extraScalars, target_.GetRegKindSize(OPERAND_EXEC) == 4 ? 5 : 8);
        }
        if (e->compareSelectWeight > 0) {
            chosenCompareSelect_ = true;
            extraScalars = std::max(extraScalars, target_.GetRegKindSize(OPERAND_EXEC) == 4 ? 2 : 3);
        } else if (e->uniformWeight > 0 && e->loopedWeight == 0) {
            extraScalars = std::max(extraScalars, 2);
        }
        chosenUniform_ = chosenUniform_ || e->uniformWeight > 0;
        v += static_cast<int32_t>(e->size);
        taken = true;
    }
    if (!taken) return false;
    const int32_t scalars = highestScalar_ + 1;
    const int32_t vectors = highestVector_ + 1;
    const uint32_t now = WavesFor(target_, scalars, vectors);
    // v is an index, so v + 1 is the count. From highest register 39 an array of 16 dwords gives v
    // = 55 and 56 registers, plus one for an index vector when compares or loops are used.
    uint32_t after = WavesFor(target_, scalars + extraScalars, v + 1 + (chosenCompareSelect_ || chosenLooped_ ? 1 : 0));
    if (!ir::TestOption(compiler_, 195)) {
        // The larger the share of memory cost that remains after the savings above, the more waves
        // must be kept. At 12 of 100 at least 4 are wanted, so a result of 3 falls back to the
        // present number. That does not cancel the promotion; it tightens the limits below, and
        // Run drops the arrays that no longer fit.
        if (vectorMemoryCost_ > 0.1 * totalCost_) {
            if (after < 4) after = now;
        } else if (vectorMemoryCost_ > 0.075 * totalCost_) {
            if (after < 3) after = now;
        } else if (vectorMemoryCost_ > 0.05 * totalCost_ || scalarMemoryCost_ > 0.05 * totalCost_) {
            if (after < 2) after = now;
        } else if (after == 1 && otherCost_ > latencySaving_) {
            after = now;
        }
    }
    vectorLimit_ = static_cast<int32_t>(target_.VectorRegistersForWaves(after));
    scalarLimit_ = static_cast<int32_t>(target_.RegisterCountForWaves(after));
    return true;
}

// Above the scalar registers in use: the index, the pair the compares
// write when VCC must survive their chain (at an even position), and the
// register that keeps M0 across an indexed move. Only reserved here; the
// rewrite counts each one it uses.
bool SCTransformScratch::AllocateScalarRegisters() {
    // Works from the highest scalar in use, which may be -1. The result is false when the last
    // reserved register reaches the limit set by ChooseElements, which therefore has to run first.
    const int32_t s = highestScalar_;
    int32_t last = s;
    if (chosenLooped_) {
        // The index, then three pairs at even positions (the first loop
        // pair, the second, the copy pair), M0's register in the gap the
        // index leaves or after the pairs.
        indexScalar_ = s + 1;
        int32_t next = s + 2;
        const bool gap = indexScalar_ % 2 == 0;
        // With s = 9 the index is 10, M0's register fills the gap at 11 and the pairs start at 12,
        // 14 and 16, ending at 17. With s = 10 the index is 11, the pairs are the same and M0's
        // register comes last, at 18.
        if (gap) m0Save_ = next++;
        if (next % 2 != 0) ++next;
        firstLoopPair_ = next;
        secondLoopPair_ = next + 2;
        copyPair_ = next + 4;
        last = copyPair_ + 1;
        if (!gap) m0Save_ = ++last;
    } else if (chosenCompareSelect_) {
        // The order of index and pair depends on parity, so that the pair starts even without a
        // gap. With s = 10 the index is 11 and the pair 12 and 13; with s = 9 the pair is 10 and
        // 11 and the index 12.
        if (s % 2 == 0) {
            indexScalar_ = s + 1;
            copyPair_ = s + 2;
        } else {
            copyPair_ = s + 1;
            indexScalar_ = s + 3;
        }
        last = std::max(indexScalar_, copyPair_ + 1);
        if (chosenUniform_) m0Save_ = ++last;
    } else if (chosenUniform_) {
        indexScalar_ = s + 1;
        m0Save_ = s + 2;
        last = m0Save_;
    }
    return last < scalarLimit_;
}

bool SCTransformScratch::Run() {
    Analyze();
    // An array read and written only at constant offsets needs no more
    // dwords than the highest it touches.
    bool any = false;
    for (Element* e : elements_) {
        // If the highest access ends at byte 12, three dwords remain. The end is counted from byte
        // 0 and not from firstDword, so the shortened size never drops below what is touched. An
        // array without any access shrinks to 0 and is refused registers below.
        if (e->promotable && e->loopedWeight == 0 && e->compareSelectWeight == 0 && e->uniformWeight == 0 &&
            e->highestDirectEnd < e->size * 4)
            e->size = (e->highestDirectEnd + 3) / 4;
        any = any || e->promotable;
    }
    if (!any) return Finish(false);
    SortElements();
    if (!ChooseElements()) return Finish(false);
    if (someIndexed_ && !AllocateScalarRegisters()) return Finish(false);
    // The index vectors are taken before the arrays and so lie directly above the registers in
    // use, below every array.
    if (chosenLooped_) indexVector_ = ++highestVector_;
    if (chosenCompareSelect_) secondIndexVector_ = ++highestVector_;
    if (highestVector_ >= vectorLimit_) return Finish(false);
    bool assigned = false;
    for (Element* e : elements_) {
        if (!e->promotable) continue;
        // Checked again although ChooseElements did so, because the limit may have been lowered
        // since and the index vectors now take up room. An array that fails here simply keeps its
        // memory accesses.
        if (static_cast<int32_t>(e->size) + highestVector_ < vectorLimit_ && e->size > 0) {
            e->baseRegister = highestVector_ + 1;
            highestVector_ += static_cast<int32_t>(e->size);
            e->initial = NewRegister(OPERAND_VECTOR_REG, e->baseRegister, static_cast<int>(4 * e->size));
            assigned = true;
        } else {
            e->promotable = false;
        }
    }
    if (!assigned) return Finish(false);
    for (SCInst* inst : listed_) {
        auto* data = static_cast<InstData*>(inst->passData);
        if (!data->element->promotable) continue;
        // Each definition of the state gets its own operand over the same registers, covering the
        // whole array. All of them exist before the first Rewrite, since a phi at a loop head may
        // read a state defined further down the list.
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
            if (inst->GetDstKind(d) == kKindScratchReference)
                data->replacement = NewRegister(OPERAND_VECTOR_REG, data->element->baseRegister,
                                                static_cast<int>(4 * data->element->size));
    }
    for (SCInst* inst : listed_) {
        auto* data = static_cast<InstData*>(inst->passData);
        if (data->element->promotable && !data->consumed) Rewrite(inst);
    }
    // The values passed on read what their sources became.
    for (SCInst* inst : listed_) {
        // Done after all rewrites, because a source may come from an instruction that is rewritten
        // later than the one reading it.
        auto* data = static_cast<InstData*>(inst->passData);
        const bool passesOn = inst->opcode == kOpCopy || inst->opcode == kOpCombine || inst->opcode == kOpPhi;
        if (!data->element->promotable || data->made == nullptr || !passesOn) continue;
        for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
            SCOperand* value = RangeOfSource(inst, s);
            data->made->SetSrcOperandSub(s, value, 0, value->size, compiler_, 0);
        }
    }
    Finish(true);
    // Once the accesses are gone, what they became can leave their clauses.
    CompactNotePairs();
    UpdateRegisterCounts();
    return true;
}

} // namespace sc
