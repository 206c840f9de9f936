// One bit of a value as a lane value: an unsigned bit-field extract of width
// 1 at a bit offset, both read from existing instructions' source slots, so
// a branch on a bit can become a compare against 1.
#include "IRContext.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kUnsignedBitExtract = 572;

} // namespace

SCInst* SCCFG::BuildBitExtractFromSrcs(uint32_t dwords, const SCInst* valueInst, uint32_t valueSlot,
                                       const SCInst* offsetInst, uint32_t offsetSlot) {
    SCInst* extract = SCInst::Create(*compiler, kUnsignedBitExtract);
    extract->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_VECTOR_TEMP)),
                    static_cast<int32_t>(4 * dwords));
    extract->CopySrcFrom(0, valueSlot, valueInst, *compiler);
    extract->CopySrcFrom(1, offsetSlot, offsetInst, *compiler);
    extract->SetSrcImmed(2, 1);
    return extract;
}

} // namespace sc
