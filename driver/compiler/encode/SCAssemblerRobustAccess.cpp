// Range-checked buffer accesses: a run of loads or of stores through the
// same offset and resource runs in skip mode while the offset is at or past
// the buffer's record count (dword 2 of the descriptor). Stores there write
// nothing; loads then zero their registers where the offset was out of
// range (the zeroing runs in skip mode while it was in range).
//
//   s_cmp_ge_u32 soffset, records      s_cmp_ge_u32 soffset, records
//   s_setvskip scc, 0                  s_setvskip scc, 0
//   (the stores)                       (the loads)
//   s_setvskip 0, 0                    s_cmp_lt_u32 soffset, records
//                                      s_setvskip scc, 0
//                                      v_mov_b32 (each loaded dword), 0
//                                      s_setvskip 0, 0
//
// Skip mode follows the bit of its first source that its second names;
// the compare's answer is SCC's bit 0, so that is the bit named.
#include "SCAssembler.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarAlu.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpScalarCompareU32 = 391;
constexpr uint32_t kOpSetSkip = 483;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kConditionAtLeast = 4, kConditionBelow = 5;
constexpr uint32_t kOffsetSlot = 1;
// The descriptor's dword that holds the record count.
constexpr uint32_t kRecordsDword = 2;

bool AsksForRange(const SCInst* inst) {
    if (inst == nullptr || !inst->IsBufferMemory() || !(inst->IsLoad() || inst->IsStore())) return false;
    return static_cast<const SCInstMemBuf*>(inst)->robustAccess != 0;
}

// The same register and place, whichever operand object holds it.
bool SameSource(const SCInst* a, const SCInst* b, uint32_t slot) {
    if (slot >= a->SrcSlotCount() || slot >= b->SrcSlotCount()) return false;
    const SCOperand* x = a->GetSrcOperand(slot);
    const SCOperand* y = b->GetSrcOperand(slot);
    if (x == nullptr || y == nullptr) return x == y;
    if (x == y) return a->SrcSubLoc(slot) == b->SrcSubLoc(slot);
    return x->kind == y->kind && x->number == y->number && x->payload == y->payload &&
           a->SrcSubLoc(slot) == b->SrcSubLoc(slot);
}

} // namespace

void SCAssembler::WrapRobustBufferAccess(SCBlock* block) {
    auto compare = [&](SCInst* access, uint32_t resource, uint32_t condition) {
        SCInst* c = SCInst::Create(*compiler, kOpScalarCompareU32);
        static_cast<SCInstScalarOpc*>(c)->compareCondition = condition;
        c->SetDst(0, OPERAND_SCC, 0, 4);
        c->CopySrcFrom(0, kOffsetSlot, access, *compiler);
        c->SetSrcOperandSub(1, access->GetSrcOperand(resource),
                            static_cast<int32_t>(access->SrcSubLoc(resource) + 4 * kRecordsDword), 4, *compiler, 0);
        return c;
    };
    auto skipOn = [&](SCInst* test) {
        SCInst* s = SCInst::Create(*compiler, kOpSetSkip);
        s->SetDst(0, OPERAND_NONE, 0, 4);
        s->SetSrcOperandSub(0, test->GetDst(0), 0, 4, *compiler, 0);
        s->SetSrcImmed(1, 0);
        return s;
    };
    auto skipOff = [&]() {
        SCInst* s = SCInst::Create(*compiler, kOpSetSkip);
        s->SetDst(0, OPERAND_NONE, 0, 4);
        s->SetSrcImmed(0, 0);
        s->SetSrcImmed(1, 0);
        return s;
    };
    for (SCInst* inst = block->FirstInst(); inst != nullptr;) {
        if (!AsksForRange(inst)) {
            inst = inst->NextInBlock();
            continue;
        }
        const bool store = inst->IsStore();
        const auto resource = static_cast<uint32_t>(inst->GetResourceSrcIndex());
        if (resource >= inst->SrcSlotCount() || inst->GetSrcOperand(resource) == nullptr ||
            kOffsetSlot >= inst->SrcSlotCount()) {
            SetEncodeFailed();
            return;
        }
        SCInst* first = inst;
        SCInst* last = inst;
        while (SCInst* next = last->NextInBlock()) {
            if (!next->IsBufferMemory() || (store ? !next->IsStore() : !next->IsLoad()) ||
                !SameSource(next, first, kOffsetSlot) || !SameSource(next, first, resource))
                break;
            last = next;
        }
        SCInst* test = compare(first, resource, kConditionAtLeast);
        SCBlock::InsertBefore(block, first, test);
        SCBlock::InsertBefore(block, first, skipOn(test));
        SCInst* after = last;
        auto append = [&](SCInst* made) {
            SCBlock::InsertAfter(block, after, made);
            after = made;
        };
        if (!store) {
            SCInst* inRange = compare(first, resource, kConditionBelow);
            append(inRange);
            append(skipOn(inRange));
            for (SCInst* load = first;; load = load->NextInBlock()) {
                const SCOperand* dst = load->GetDstCount() > 0 ? load->GetDst(0) : nullptr;
                if (dst != nullptr && dst->kind == OPERAND_VECTOR_REG)
                    for (uint32_t i = 0; i < (dst->size + 3u) / 4u; ++i) {
                        SCInst* zero = SCInst::Create(*compiler, kOpVectorMove);
                        zero->SetDst(0, OPERAND_VECTOR_REG, dst->number + static_cast<int32_t>(i), 4);
                        zero->SetSrcImmed(0, 0);
                        append(zero);
                    }
                if (load == last) break;
            }
        }
        append(skipOff());
        inst = after->NextInBlock();
    }
}

} // namespace sc
