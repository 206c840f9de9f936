// Memory ordering. An access or fence that orders memory at the scope of the
// agent or the system (or, for a few, the workgroup) asks for what the
// hardware needs so that other waves see its effects in order: a wait for
// the outstanding vector-memory or scalar-memory operations before it, its
// own cache bypass (glc), an invalidate of the first-level cache after it,
// or a fence after it that waits. The waits are requests: the wait-counter
// walk that follows turns them into wait-counter instructions.
//
//   before:  buffer_load v1 ... (agent scope, acquire)
//   after:   s_waitcnt vmcnt(0); buffer_load v1 ... glc; s_waitcnt vmcnt(0); buffer_wbinvl1
#include "IRContext.h"
#include "SCAssembler.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarMem.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpFence = 279;
constexpr uint32_t kOpCacheInvalidate = 59;

enum : uint8_t { kScopeWorkgroup = 2, kScopeAgent = 3, kScopeSystem = 4 };
enum : uint8_t { kOrderMonotonic = 1, kOrderAcquire = 2, kOrderRelease = 3, kOrderAcquireRelease = 4 };

bool IsFlatFamily(const SCInst& inst) { return inst.IsFlatBase() || inst.IsGlobal() || inst.IsScratch(); }

bool ReadsKind(const SCInst& inst, bool (*wanted)(uint32_t)) {
    for (uint32_t k = 0; k < inst.SrcSlotCount(); ++k) {
        if (wanted(inst.GetSrcKind(k))) return true;
    }
    return false;
}

void SetGlc(SCInst* inst) {
    if (auto* buffer = dynamic_cast<SCInstMemBuf*>(inst)) buffer->glc = 1;
    if (auto* flat = dynamic_cast<SCInstFlatBase*>(inst)) flat->glc = 1;
}

} // namespace

SCInst* SCAssembler::InsertAfter(SCInst* after, uint32_t opcode) {
    SCInst* inst = SCInst::Create(*compiler, opcode);
    SCBlock::InsertAfter(after->block, after, inst);
    return inst;
}

SCInst* SCAssembler::InsertCacheInvalidate(SCInst* after) {
    SCInst* invalidate = InsertAfter(after, kOpCacheInvalidate);
    RequestVmWait(invalidate);
    return invalidate;
}

void SCAssembler::InsertFenceWithVmWait(SCInst* after) { RequestVmWait(InsertAfter(after, kOpFence)); }

void SCAssembler::InsertFenceWithLgkmWait(SCInst* after) { RequestLgkmWait(InsertAfter(after, kOpFence)); }

void SCAssembler::ApplyMemoryOrdering(SCBlock* block) {
    const bool opt8 = ir::TestOption(*compiler, 8);
    for (SCInst* inst = block->FirstInst(); inst != nullptr;) {
        // What is inserted after the instruction is not visited itself.
        SCInst* next = inst->NextInBlock();
        uint32_t scope = 0;
        uint32_t order = 0;
        // Every instruction of a memory class, a data-share one or an
        // internal fence answers one of these; the casts below cost far more
        // where they fail, which they do for nearly every instruction.
        if (!inst->IsMemory() && !inst->IsDataShare() && !inst->IsInternal()) {
            inst = next;
            continue;
        }
        if (const auto* mem = dynamic_cast<const SCInstHsaMem*>(inst)) {
            scope = mem->memScope;
            order = mem->memOrder;
        } else if (const auto* smem = dynamic_cast<const SCInstScalarMem*>(inst)) {
            scope = smem->memScope;
            order = smem->memOrder;
        }
        if (scope != 0 && order != 0) ApplyMemoryOrdering(inst, scope, order, opt8);
        inst = next;
    }
}

void SCAssembler::ApplyMemoryOrdering(SCInst* inst, uint32_t scope, uint32_t order, bool opt8) {
    const bool wide = scope == kScopeAgent || scope == kScopeSystem;
    const bool buffer = inst->IsBufferMemory();
    const bool flat = IsFlatFamily(*inst);
    if (buffer || flat) {
        if (inst->IsAtomic()) {
            if (!wide) return;
            if (order == kOrderAcquire) {
                if (buffer) {
                    RequestVmWait(inst);
                    RequestLgkmWait(inst);
                    InsertCacheInvalidate(inst);
                } else {
                    if (!opt8) RequestVmWait(inst);
                    InsertFenceWithVmWait(InsertCacheInvalidate(inst));
                }
            } else if (order == kOrderRelease) {
                RequestVmWait(inst);
                if (opt8) InsertFenceWithVmWait(inst);
            } else if (order == kOrderAcquireRelease) {
                RequestVmWait(inst);
                InsertCacheInvalidate(inst);
            }
        } else if (inst->IsLoad()) {
            if (buffer && scope == kScopeWorkgroup && order == kOrderAcquire) RequestLgkmWait(inst);
            if (!wide) return;
            if (order == kOrderMonotonic) {
                SetGlc(inst);
            } else if (order == kOrderAcquire) {
                if (!opt8) RequestVmWait(inst);
                SetGlc(inst);
                InsertCacheInvalidate(inst);
            }
        } else if (inst->IsStore()) {
            if (wide && order == kOrderRelease) {
                RequestVmWait(inst);
                if (opt8) InsertFenceWithVmWait(inst);
            }
        }
        return;
    }
    if (inst->opcode == kOpFence) {
        const bool readsLocal = ReadsKind(*inst, [](uint32_t kind) { return kind == 19; });
        if (scope == kScopeWorkgroup && order == kOrderAcquire) {
            if (readsLocal) RequestLgkmWait(inst);
        } else if (wide && order == kOrderAcquire) {
            SCInst* invalidate = InsertAfter(inst, kOpCacheInvalidate);
            if (readsLocal) RequestLgkmWait(invalidate);
            if (ReadsKind(*inst, [](uint32_t kind) { return (kind >= 20 && kind <= 26) || kind == 40; }))
                RequestVmWait(invalidate);
        } else if (wide && order == kOrderRelease) {
            RequestVmWait(inst);
        } else if (wide && order == kOrderAcquireRelease) {
            InsertCacheInvalidate(inst);
        }
        return;
    }
    if (inst->IsDataShare()) {
        if (scope != kScopeAgent) return;
        if (inst->IsAtomic()) {
            if (order == kOrderAcquire || order == kOrderAcquireRelease) {
                if (!opt8) RequestVmWait(inst);
                InsertAfter(inst, kOpCacheInvalidate);
            } else if (order == kOrderRelease) {
                RequestVmWait(inst);
            }
        } else if (inst->IsLoad() && order == kOrderAcquire) {
            if (!opt8) RequestVmWait(inst);
            InsertFenceWithLgkmWait(inst);
        }
        return;
    }
    if (inst->IsScalarInst() && inst->IsMemory() && inst->IsAtomic() && wide && order == kOrderRelease)
        RequestVmWait(inst);
}

} // namespace sc
