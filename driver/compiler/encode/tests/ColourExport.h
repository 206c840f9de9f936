#pragma once
// The end of a test pixel program: a colour export of four values (with the
// spare registers its packing sequence writes) and the end of the program.
#include "IRTestHarness.h"
#include "SCInstExportBase.h"

#include <array>

namespace sc {

inline void AppendColourExportAndEnd(IRTestHarness& h, SCBlock* block, const std::array<SCInst*, 4>& channels) {
    constexpr uint32_t kOpExport = 277, kOpEndProgram = 404;
    auto* exp = static_cast<SCInstExport*>(SCInst::Create(h.compiler(), kOpExport));
    exp->SetDst(0, OPERAND_COLOR_EXPORT, 0, 4);
    for (uint32_t t = 1; t <= 3; ++t)
        exp->SetDst(t, OPERAND_VECTOR_TEMP, static_cast<int32_t>(h.compiler().RegisterCounter(OPERAND_VECTOR_TEMP)++),
                    4);
    for (uint32_t c = 0; c < 4; ++c) exp->SetSrcOperand(c, channels[c]->GetDst(0));
    for (uint8_t& enabled : exp->channelEnable) enabled = 1;
    h.Add(block, exp);
    SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
    end->SetSrcImmed(0, 0);
    h.Add(block, end);
}

} // namespace sc
