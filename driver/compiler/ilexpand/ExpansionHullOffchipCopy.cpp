// Direct path: off-chip tessellation under option 87 keeps a hull shader's
// outputs in the data share while its phases run and copies them to the
// off-chip buffer at the end, to the same bytes. When every thread of the
// group has written (a barrier), each thread copies its own output control
// point, and the thread of a patch's first control point the patch
// constants:
//
//   barrier
//   a = outputPatchBase + ocp * stride;  for u < outputs:  buffer[a + 16u] = lds[a + 16u]
//   if ocp == 0:  for j < patch constants:  buffer[pc + 16j] = lds[pc + 16j]
#include "ExpansionInfo.h"

#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeMulInt24 = 431;
constexpr int32_t kOpcodeSetEInt = 152;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t kWriteAll = 0x77777777u;

} // namespace

void ExpansionInfo::CopyHullOutputsOffchip(bool barrier) {
    SetupOutputControlPointAddress();
    if (barrier) EmitDataShareFence(true, false);
    auto copy = [&](VRegInfo* base, uint32_t elements) {
        for (uint32_t u = 0; u < elements; ++u) {
            VRegInfo* address = Op2(kOpcodeAddInt, ValueSource(base, kSelectX), Immediate(16 * u));
            VRegInfo* data = HullDataShareRead(address);
            EmitOffchipStore(data, address, kWriteAll);
        }
    };
    const uint32_t outputs = static_cast<uint32_t>(hull_.maxOutputIndex + 1);
    if (outputs != 0) {
        VRegInfo* point =
            Op2(kOpcodeMulInt24, ValueSource(OutputControlPointIndex(), kSelectX), ValueSource(hull_.stride, kSelectX));
        copy(Op2(kOpcodeAddInt, ValueSource(point, kSelectX), ValueSource(hull_.outputPatchBase, kSelectX)), outputs);
    }
    if (hull_.patchOutputs == 0) return;
    VRegInfo* first = NewTempValue();
    const Source test[2] = {ValueSource(OutputControlPointIndex(), kSelectX), Immediate(0)};
    EmitMachine(kOpcodeSetEInt, first, kWriteX, test, 2, false);
    OpenMachineIfOn(first, kSelectX, false);
    copy(hull_.patchConstBase, hull_.patchOutputs);
    EndIf();
}

} // namespace sc
