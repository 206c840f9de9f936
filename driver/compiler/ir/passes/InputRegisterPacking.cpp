// The values a stage receives preloaded in vector registers (the vertex
// stage's fetched attributes, say v4-v7, v8-v11, v12-v15) keep the places
// the expansion gave them. Once optimisation removed what nothing reads,
// the inputs above the first register packing may move close the gaps:
//
//   before: v0 id, v8-v11 attribute 1, v12-v15 attribute 2  (v4-v7 unused)
//   after:  v0 id, v4-v7  attribute 1, v8-v11  attribute 2
//
// The stage's input record of each moved input names its new register, so
// the driver's fetch code puts the value where the program reads it. A
// register some instruction writes is never taken.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCOperand.h"
#include "SCShaderInfoVS.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeFetchInput = 297;
constexpr uint32_t kRegisters = 256;
// Keeps a local stage's inputs where the expansion put them.
constexpr unsigned kOptionKeepLocalStageInputs = 186;
constexpr uint32_t kHwStageLocal = 0;
constexpr uint32_t kHwStageExport = 2;
constexpr uint32_t kHwStageExportAlt = 7;
constexpr uint32_t kVertexStage = 0;
constexpr uint32_t kGeometryStage = 2;
constexpr uint32_t kHullStage = 4;

uint32_t RegisterCount(const SCOperand& op) { return (static_cast<uint32_t>(op.size) + 3) / 4; }

} // namespace

bool SCCFG::PackInputVectorRegisters() {
    SCShaderInfo* info = ir::ShaderInfo(*compiler);
    if (info == nullptr) return false;
    if (info->HwStageWord() == kHwStageLocal && ir::TestOption(*compiler, kOptionKeepLocalStageInputs)) return false;
    // On the generations that merge stages, in a half of a merged program
    // (also one compiled alone) the wave's first registers hold the other half's
    // inputs, which no instruction of this half writes: a move below this
    // half's own would read them.
    const uint32_t hw = info->HwStageWord();
    const uint32_t stage = ir::CurrentStage(*compiler);
    if (ir::Target(*compiler).HasMergedStages() &&
        (info->MergedStages() || hw == kHwStageLocal || hw == kHwStageExport || hw == kHwStageExportAlt ||
         stage == kGeometryStage || stage == kHullStage))
        return false;
    SCBlock* entry = MainFuncEntry();
    if (entry == nullptr) return false;
    // The registers the input records name: a record whose definition
    // optimisation removed still tells the driver to fetch into its
    // registers, so no other input may move onto them.
    uint8_t named[kRegisters] = {};
    auto name = [&](const SCShaderIoRecord& record, int delta) {
        for (uint32_t k = 0; k <= (record.componentCount & 3u) && record.inputSlot + k < kRegisters; ++k)
            named[record.inputSlot + k] = static_cast<uint8_t>(named[record.inputSlot + k] + delta);
    };
    for (uint32_t k = 0; k < info->inputCount && k < SCShaderInfo::kMaxInputs; ++k)
        if (info->inputs[k].valid) name(info->inputs[k], 1);
    // The inputs by register, lowest first.
    Arena& arena = ir::PassArena(*compiler);
    ArenaVector<SCInst*> inputs(&arena);
    StreamAhead stream;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        stream.At(inst);
        if (inst->opcode != kOpcodeFetchInput || inst->GetDstCount() == 0) continue;
        const SCOperand* dst = inst->GetDst(0);
        if (dst == nullptr || dst->kind != OPERAND_VECTOR_REG || dst->number < 0) continue;
        uint32_t at = inputs.Size();
        inputs.PushBack(inst);
        while (at > 0 && inputs.At(at - 1)->GetDst(0)->number > dst->number) {
            inputs.At(at) = inputs.At(at - 1);
            inputs.At(--at) = inst;
        }
    }
    if (inputs.Empty()) return false;
    const auto* vs = dynamic_cast<const SCShaderInfoVS*>(info);
    const bool quads = ir::CurrentStage(*compiler) == kVertexStage && vs != nullptr && vs->vsFlag != 0;
    auto align = [quads](uint32_t r) { return quads ? (r + 3) & ~3u : r; };
    uint32_t next = align(ir::Target(*compiler).FirstMovableInputReg());
    // The registers instructions write are read only where an input stands
    // above a gap: inputs already packed, the usual case, need no walk of
    // the program.
    bool written[kRegisters] = {};
    bool walked = false;
    const auto walk = [&] {
        walked = true;
        bool any = false;
        Layout().ForEachInst([&](const SCInst* inst) {
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const SCOperand* dst = inst->GetDst(d);
                if (dst == nullptr || dst->kind != OPERAND_VECTOR_REG || dst->number < 0) continue;
                for (uint32_t r = static_cast<uint32_t>(dst->number), end = r + RegisterCount(*dst);
                     r < end && r < kRegisters; ++r)
                    written[r] = any = true;
            }
        });
        return any;
    };
    bool moved = false;
    for (uint32_t i = 0; i < inputs.Size() && next < kRegisters;) {
        SCOperand* dst = inputs.At(i)->GetDst(0);
        const auto r = static_cast<uint32_t>(dst->number);
        const uint32_t n = RegisterCount(*dst);
        if (r < next) {
            ++i;
            continue;
        }
        if (r == next) {
            ++i;
            next = align(r + n);
            continue;
        }
        if (!walked && !walk()) break;
        // The registers from next up to n of them, or up to the input's own.
        bool taken = false;
        for (uint32_t k = 0; k < n && next + k < r && !taken; ++k)
            taken = next + k >= kRegisters || written[next + k] || named[next + k] != 0;
        if (taken) {
            next = align(next + 1);
            continue;
        }
        ++i;
        SCShaderIoRecord* record = nullptr;
        for (uint32_t k = 0; k < info->inputCount && k < SCShaderInfo::kMaxInputs && record == nullptr; ++k)
            if (info->inputs[k].inputSlot == r) record = &info->inputs[k];
        // An input the driver is not told about keeps its register.
        if (record == nullptr || next + n > kRegisters) continue;
        if (record->valid) name(*record, -1);
        record->inputSlot = next;
        if (record->valid) name(*record, 1);
        for (uint32_t k = 0; k < n && r + k < kRegisters; ++k) written[r + k] = false;
        for (uint32_t k = 0; k < n; ++k) written[next + k] = true;
        dst->number = static_cast<int32_t>(next);
        dst->size = static_cast<uint16_t>(4 * n);
        moved = true;
        next = align(next + n);
    }
    arena.ReleaseAll();
    return moved;
}

} // namespace sc
