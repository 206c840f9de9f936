// Direct path: a hull shader that keeps its patch data off-chip without the
// copy at the end (the second tessellation mode without option 87, always on
// the newest family) writes its output control points and patch constants
// to the off-chip buffer as it goes, so a later phase reads them back from
// there: one four-component typed load at the bytes the store wrote, from
// the wave's off-chip offset:
//
//   v = op519 address.x, offchipOffset, offchipDescriptor   offen glc
//
// Where the threads of a patch hand those outputs to the next phase, they
// meet at a barrier once their off-chip stores are done.
#include "ExpansionInfo.h"

#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeTypedLoad4 = 519;
constexpr uint32_t kOpcodeFence = 279;
constexpr uint32_t kOpcodeBarrier = 344;
// The global table's dword of the off-chip buffer's descriptor.
constexpr uint32_t kOffchipBufferEntry = 40;
// Option 87: the patch data stays in the data share and is copied
// off-chip at the end.
constexpr uint32_t kOptionCopyAllAtEnd = 87;
// The operand kinds of a fence's result and of the off-chip buffer as the
// memory a fence waits for.
constexpr uint32_t kKindFenceToken = 30;
constexpr uint32_t kKindOffchipMemory = 22;

} // namespace

bool ExpansionInfo::HullReadsOffchipOutputs() const {
    return HullTessellationMode() == 2 && !compiler_->TestOption(kOptionCopyAllAtEnd);
}

VRegInfo* ExpansionInfo::HullOffchipRead(VRegInfo* address) {
    SCOperand* descriptor = HullTableDescriptor(kOffchipBufferEntry, &hull_.offchipDescriptor);
    SCInst* offset = HullEntryValue(SCCFG::kSlotHullOffchipOffset, &hull_.offchipOffset);
    SCInst* load = SCInst::Create(*compiler_, kOpcodeTypedLoad4);
    auto* typed = dynamic_cast<SCInstMemBuf*>(load);
    if (!typed) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeTypedLoad4);
    load->SetSrcValue(0, address);
    load->SetSrcSwizzle(0, 0);
    load->SetSrcOperand(1, offset->GetDst(0));
    load->SetSrcOperand(2, descriptor);
    typed->idxen = 0;
    typed->offen = 1;
    typed->glc = 1;
    // It reads the buffer as the barrier before it left it.
    load->SetSrcOperand(3, OffchipMemory());
    VRegInfo* value = NewTempValue();
    load->SetDstValue(0, value);
    PlaceMachineInst(load, scCurBlock_);
    return value;
}

SCOperand* ExpansionInfo::OffchipMemory() { return MemoryToken(&hull_.offchipToken, kKindOffchipMemory); }

void ExpansionInfo::EmitOffchipBarrier() {
    // As the data share's barrier: the wait and the barrier in a block of
    // their own, which no access of either side is scheduled across; the
    // fence names the off-chip buffer, so the encoder waits for the wave's
    // buffer stores there.
    if (scCurBlock_->SuccessorCount() == 0) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeBarrier);
    SCBlock* own = scCurBlock_->SplitEdgeTo(scCurBlock_->Successor(0), false);
    own->region = scCurBlock_->region;
    SCInst* fence = SCInst::Create(*compiler_, kOpcodeFence);
    if (!fence) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeFence);
    fence->SetDst(0, kKindFenceToken, 0, 4);
    fence->SetSrcOperand(0, OffchipMemory());
    PlaceMachineInst(fence, own);
    // The barrier stands for the other threads' off-chip writes: it follows
    // the fence, which reads the buffer it writes.
    SCInst* meet = SCInst::Create(*compiler_, kOpcodeBarrier);
    if (!meet) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeBarrier);
    meet->SetDst(0, kKindOffchipMemory, 0, 4);
    PlaceMachineInst(meet, own);
    SCBlock* after = own->SplitEdgeTo(own->Successor(0), false);
    after->region = own->region;
    scCurBlock_ = after;
}

} // namespace sc
