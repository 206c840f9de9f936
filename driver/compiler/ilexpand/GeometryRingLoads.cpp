#include "GeometryRingLoads.h"

#include "BufferAccess.h"

#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeRingLoad = 10;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOffsetFieldMask = 4095;

uint32_t AttributeBytes(uint32_t attribute) { return 1024 * attribute; }

} // namespace

uint32_t GeometryRingBytesAbove(uint32_t attribute) { return AttributeBytes(attribute) & ~kOffsetFieldMask; }

GeometryRingRead NewGeometryRingRead(MachineSession* compiler, VRegInfo* address, uint32_t attribute, SCOperand* ring) {
    GeometryRingRead read{};
    read.combine = SCInst::Create(*compiler, kOpcodeCombine);
    if (!read.combine) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) {
        SCInstMemBuf* load = NewBufferAccess(compiler, kOpcodeRingLoad, false);
        load->SetSrcValue(0, address);
        load->SetSrcSwizzle(0, 0);
        load->SetSrcImmed(1, 0);
        load->offset = (AttributeBytes(attribute) & kOffsetFieldMask) + 256 * c;
        load->SetSrcOperand(2, ring);
        load->glc = 1;
        load->slc = 1;
        load->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(compiler->RegisterCounter(OPERAND_VECTOR_TEMP)++), 4);
        read.combine->SetSrcOperand(c, load->GetDst(0));
        read.loads[c] = load;
    }
    return read;
}

} // namespace sc
