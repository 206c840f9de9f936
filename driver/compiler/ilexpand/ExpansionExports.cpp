#include "ExpansionInfo.h"

#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCShaderInfoPS.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeExport = 277;
constexpr uint32_t kColorExportKind = 17;
// The channel kind of a colour export's channels.
constexpr uint32_t kColorChannelKind = 6;

SCInstExport* NewColorExport(MachineSession* compiler, uint32_t number) {
    auto* exp = static_cast<SCInstExport*>(SCInst::Create(*compiler, kOpcodeExport));
    if (!exp) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeExport);
    exp->SetDst(0, kColorExportKind, static_cast<int32_t>(number), 16);
    for (uint32_t c = 0; c < 4; ++c) exp->channelType[c] = kColorChannelKind;
    return exp;
}

} // namespace

void ExpansionInfo::RecordColorWrite(uint32_t target, VRegInfo* value, uint64_t mask) {
    SCInst*& slot = slots_[kColorSlot + target];
    if (!slot) {
        // One export per target at the end of the shader, reading the output
        // register channel by channel; what the program writes last reaches it.
        SCInstExport* exp = NewColorExport(compiler_, target);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcValue(c, value);
            exp->SetSrcSwizzle(c, c * 0x01010101u);
        }
        PlaceMachineInst(exp, scExitBlock_);
        slot = exp;
    }
    auto* exp = static_cast<SCInstExport*>(slot);
    for (uint32_t c = 0; c < 4; ++c) {
        if (((mask >> (8 * c)) & 0xFFu) == 'w') exp->channelEnable[c] = 1;
    }
}

void ExpansionInfo::FinishColorExports() {
    auto* info = static_cast<SCShaderInfoPS*>(compiler_->ShaderInfo());
    SCCFG* graph = compiler_->MachineCFG();
    uint32_t kept = 0;
    for (uint32_t target = 0; target < kColorTargets; ++target) {
        SCInst*& slot = slots_[kColorSlot + target];
        if (!slot) continue;
        auto* exp = static_cast<SCInstExport*>(slot);
        bool enabled = false;
        for (uint32_t c = 0; c < 4; ++c) enabled = enabled || exp->channelEnable[c] != 0;
        if (!enabled) {
            exp->block->Unlink(exp);
            graph->RemoveInstById(exp);
            slot = nullptr;
            continue;
        }
        exp->SetDst(0, kColorExportKind, static_cast<int32_t>(kept), 16);
        if (info) info->renderTargetMap[kept] = static_cast<uint8_t>(target);
        ++kept;
    }
    // The hardware needs one export from every pixel shader: without a
    // colour (or depth) output it writes zeros to target 0.
    if (kept == 0 && !slots_[kDepthSlot]) {
        SCInstExport* exp = NewColorExport(compiler_, 0);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcImmed(c, 0);
            exp->channelEnable[c] = 1;
        }
        PlaceMachineInst(exp, scExitBlock_);
        slots_[kColorSlot] = exp;
        kept = 1;
    }
    if (info) info->colorExportCount = kept;
}

} // namespace sc
