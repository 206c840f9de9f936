// The early stage's export visit: a colour export of a fixed 16-bit format
// gets its components packed in pairs (each pair one register, which the
// export's first and third sources name), and 16-bit sources of the formats
// that take singles are converted first; the 32-bit formats take 16-bit
// components widened (floats to singles, integers zero- or sign-extended);
// 16-bit parameter exports are converted to singles.
#include "IRContext.h"
#include "SCExpanderEarly.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kSingleFromHalf = 624;
constexpr uint32_t kPackNormSignedFromHalf = 646, kPackNormSigned = 647;
constexpr uint32_t kPackNormUnsignedFromHalf = 648, kPackNormUnsigned = 649;
constexpr uint32_t kPackHalvesTowardZero = 650, kPackSigned16 = 651, kPackUnsigned16 = 652;
constexpr uint32_t kExtractSigned = 571, kExtractUnsigned = 572;
constexpr uint8_t kFloatComponents = 0, kUnsignedComponents = 1, kSignedComponents = 2;

} // namespace

SCInst* SCExpanderEarly::ConvertedExportSource(SCInstExport& inst, uint32_t slot) {
    SCInst* convert = NewVectorInst(kSingleFromHalf);
    CopySrcWithModifiers(convert, 0, &inst, slot);
    InsertBefore(&inst, convert);
    return convert;
}

void SCExpanderEarly::WidenExportComponents(SCInstExport& inst) {
    uint32_t widen = 0;
    switch (inst.componentType) {
    case kFloatComponents: widen = kSingleFromHalf; break;
    case kUnsignedComponents: widen = kExtractUnsigned; break;
    case kSignedComponents: widen = kExtractSigned; break;
    default: return; // a type the formats do not name: nothing to widen it to
    }
    for (uint32_t c = 0; c < 4; ++c) {
        if (!inst.channelEnable[c]) continue;
        SCInst* w = NewVectorInst(widen);
        CopySrcWithModifiers(w, 0, &inst, c);
        if (widen != kSingleFromHalf) {
            // The low 16 bits, extended.
            w->SetSrcImmed(1, 0);
            w->SetSrcImmed(2, 16);
        }
        InsertBefore(&inst, w);
        SetSrcFromInst(&inst, c, w);
        changed = 1;
    }
}

void SCExpanderEarly::PackExportPairs(SCInstExport& inst, uint32_t pack, bool convert) {
    for (uint32_t i = 0; i < 4; i += 2) {
        if (!inst.channelEnable[i] && !inst.channelEnable[i + 1]) continue;
        SCInst* p = NewVectorInst(pack);
        for (uint32_t half = 0; half < 2; ++half) {
            if (convert)
                SetSrcFromInst(p, half, ConvertedExportSource(inst, i + half));
            else
                CopySrcWithModifiers(p, half, &inst, i + half);
        }
        InsertBefore(&inst, p);
        // Both halves of the pair are one register: the low half first.
        for (uint32_t half = 0; half < 2; ++half) {
            inst.SetSrcOperandSub(i + half, p->GetDst(0), static_cast<int32_t>(2 * half), 2, *compiler, 0);
            inst.channelEnable[i + half] = 1;
        }
        changed = 1;
    }
}

void SCExpanderEarly::VisitExport(SCInstExport& inst) {
    const uint32_t kind = inst.GetDstCount() > 0 ? inst.GetDstKind(0) : OPERAND_NONE;
    const bool half = inst.halfSources != 0;
    if (kind == OPERAND_PARAM_EXPORT) {
        if (!half) return;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!inst.channelEnable[c]) continue;
            SetSrcFromInst(&inst, c, ConvertedExportSource(inst, c));
            changed = 1;
        }
        return;
    }
    if (kind != OPERAND_COLOR_EXPORT) return;
    switch (inst.exportFormat) {
    case 4:
        if (!half) PackExportPairs(inst, kPackHalvesTowardZero, false);
        return;
    case 7:
        if (!half) PackExportPairs(inst, kPackUnsigned16, false);
        return;
    case 8:
        if (!half) PackExportPairs(inst, kPackSigned16, false);
        return;
    case 5:
    case 6: {
        const bool unsignedNorm = inst.exportFormat == 5;
        const uint32_t fromSingle = unsignedNorm ? kPackNormUnsigned : kPackNormSigned;
        const uint32_t fromHalf = unsignedNorm ? kPackNormUnsignedFromHalf : kPackNormSignedFromHalf;
        if (!half)
            PackExportPairs(inst, fromSingle, false);
        else if (target->IsOpcodeNative(fromHalf, false))
            PackExportPairs(inst, fromHalf, false);
        else
            PackExportPairs(inst, fromSingle, true);
        return;
    }
    case 1:
    case 2:
    case 3:
    case 9:
        if (half) WidenExportComponents(inst);
        return;
    default: return;
    }
}

} // namespace sc
