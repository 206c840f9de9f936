#include "IRTranslator.h"

#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCShaderInfoPS.h"

namespace sc {

namespace {

constexpr uint32_t kMachineExport = 277;
constexpr uint32_t kDepthExportKind = 16;
constexpr uint32_t kDepthChannelKind = 6;
// The register types the depth export carries: the depth and its bounded
// forms in x, the stencil value in y, the sample mask in z.
constexpr int32_t kTypeDepth = 8;
constexpr int32_t kTypeStencil = 9;
constexpr int32_t kTypeSampleMask = 76;
constexpr int32_t kTypeDepthLessEqual = 106;
constexpr int32_t kTypeDepthGreaterEqual = 107;
constexpr uint32_t kDepthChannels = 3;

} // namespace

bool IRTranslator::IsDepthOutput(int32_t type) const {
    return type == kTypeDepth || type == kTypeStencil || type == kTypeSampleMask || type == kTypeDepthLessEqual ||
           type == kTypeDepthGreaterEqual;
}

// The front end makes one export of each of these registers, or one for
// all of them that reads a value gathering them in their channels; either
// becomes the direct path's one depth export. A channel nothing carries
// sends a zero and stays off; the pixel record says what the export
// carries, which picks its format.
void IRTranslator::EmitDepthExport(IRInst* inst, VRegInfo* value) {
    auto* exp = static_cast<SCInstExport*>(SCInst::Create(*Machine(), kMachineExport));
    if (!exp) Compiler()->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(kMachineExport));
    exp->SetDst(0, kDepthExportKind, 0, 16);
    for (uint32_t c = 0; c < 4; ++c) exp->SetSrcImmed(c, 0);
    const uint64_t written = inst->GetOperand(0)->component;
    const uint64_t swizzle = inst->GetOperand(1)->component;
    const auto type = static_cast<int32_t>(inst->KindData(4));
    auto* info = static_cast<SCShaderInfoPS*>(Machine()->ShaderInfo());
    for (uint32_t c = 0; c < 4; ++c) {
        if (ComponentByte(written, c) != kWrittenLetter) continue;
        // Only the three channels carry anything.
        if (c >= kDepthChannels) Unsupported(inst->Opcode());
        uint32_t component = ComponentByte(swizzle, c);
        if (component > 3) component = c;
        exp->SetSrcValue(c, value);
        exp->SetSrcSwizzle(c, component * 0x01010101u);
        exp->channelEnable[c] = 1;
        exp->channelType[c] = kDepthChannelKind;
        if (!info) continue;
        if (c == 0) info->exportsDepth = true;
        if (c == 1) info->exportsStencilValue = true;
        if (c == 2) info->exportsSampleMask = true;
    }
    // The bounded depth forms keep their bound; a merged export has the
    // depth's type when it carries the depth.
    if (info && exp->channelEnable[0]) {
        if (type == kTypeDepthLessEqual) info->depthMode = 1;
        if (type == kTypeDepthGreaterEqual) info->depthMode = 2;
    }
    made_[madeCount_++] = MadeExport{exp, inst->Number()};
    depthExport_ = exp;
    MarkHandled();
}

uint32_t IRTranslator::DepthRegistersCarried() const {
    uint32_t carried = 0;
    for (uint32_t c = 0; c < kDepthChannels; ++c) carried += depthExport_ && depthExport_->channelEnable[c] ? 1 : 0;
    return carried;
}

} // namespace sc
