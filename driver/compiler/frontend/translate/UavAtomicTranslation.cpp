// An integer atomic on a raw unordered-access view or a typed view of a
// buffer (the exchange among them), as the direct path builds it: a buffer
// atomic at the byte offset (a typed view's element index) in the address's
// first select through the view's descriptor (an indexed view's read at its
// id plus the index's x; on a typed view of an image,
// the image atomic of the operation at the texel its coordinates name,
// through the image descriptor), its data a temporary's x (x and y,
// the value and the compare value, for a compare-exchange; for a 64-bit
// atomic the value's pair in x and y and the compare value's in z and w)
// gathered from the selects the front end left it, the sub-operation from
// the flag word.
// The gathering move stays even where the front end already copied the
// data: a returning atomic writes its old value over the register it
// reads, which must not be the data's own when that lives on. Where the
// front end projects the old value out of the view, the atomic returns it
// in a new temporary that stands for the projection; it writes the views'
// memory state either way.
#include "IRTranslator.h"

#include "frontend/ComponentMasks.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/BufferAccess.h"
#include "ilexpand/ExpansionUav.h"
#include "ilexpand/TypedImageAccess.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstImage.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeUavCmpSt = 314;
constexpr int32_t kOpcodeUavReadXchg = 315;
constexpr uint32_t kIlReadXchg = 254;
constexpr uint32_t kDescriptorKindUav = 2;
constexpr uint32_t kBufferDescriptorBytes = 16;
constexpr uint32_t kImageDescriptorBytes = 32;
constexpr uint32_t kKindUavMemory = 21;
// The machine opcodes: the compare-exchange, the signed minimum and
// maximum, every other operation.
constexpr uint32_t kMachineCompareExchange = 0;
constexpr uint32_t kMachineSignedMinMax = 6;
constexpr uint32_t kMachineAtomic = 8;
constexpr int32_t kFlagWord = 11;
constexpr uint32_t kSubOperationShift = 22;
constexpr uint32_t kFlagSigned = 1u << 8;
// A 64-bit atomic: the machine opcode after the 32-bit one.
constexpr uint32_t kFlagWide = 1u << 20;
constexpr uint32_t kSelectNone = 4;
constexpr uint32_t kMachineMove = 824;

// The projection of the atomic's old value, later in its block.
IRInst* ProjectionOf(IRInst* atomic) {
    for (auto* at = static_cast<IRInst*>(atomic->next); at && at->GetBlock() == atomic->GetBlock();
         at = static_cast<IRInst*>(at->next))
        if (at->IsLinked() && at->Opcode() == IrProjection && at->GetOperandDef(1) == atomic) return at;
    return nullptr;
}

} // namespace

void IRTranslator::EmitAtomic(IRInst* inst) {
    if (IsAppendCounter(inst)) {
        EmitAppendCounter(inst);
        return;
    }
    const int32_t opcode = inst->Opcode();
    if (!CurrentBlock() || (inst->Flags() & IRInst::kFlagExtraLastSource)) Unsupported(opcode);
    // A typed view of an image is addressed by its texel, checked with the
    // coordinates below.
    const uint32_t imageDimension = ImageViewDimension(inst, 0);
    bool typed = false;
    const uint32_t slot = imageDimension != 0 ? 0 : ViewOf(inst, 0, &typed);
    const bool compareExchange = opcode == kOpcodeUavCmpSt;
    const uint32_t flags = inst->KindData(kFlagWord);
    const bool wide = (flags & kFlagWide) != 0;
    // No generation has a 64-bit image atomic.
    if (wide && imageDimension != 0) Unsupported(opcode);
    // The data's selects: the value's (and the compare value's), then none.
    const auto selects = static_cast<uint32_t>(inst->GetOperand(1)->component);
    const uint32_t count = (compareExchange ? 2 : 1) * (wide ? 2 : 1);
    for (uint32_t c = 0; c < 4; ++c)
        if ((ComponentByte(selects, c) < kSelectNone) != (c < count)) Unsupported(opcode);
    VRegInfo* data = SourceValue(inst, 1);
    VRegInfo* address = SourceValue(inst, 2);
    if (!data || !address || inst->SrcHasNegate(1) || inst->SrcHasAbs(1)) Unsupported(opcode);
    uint32_t machineOpcode = compareExchange         ? kMachineCompareExchange
                             : (flags & kFlagSigned) ? kMachineSignedMinMax
                                                     : kMachineAtomic;
    uint32_t subOperation = (flags >> kSubOperationShift) & 0xFu;
    // The exchange's flag word carries no sub-operation: the direct path's
    // table gives it.
    if (opcode == kOpcodeUavReadXchg) {
        UavAtomicOp exchange{};
        if (!UavAtomicOperationOf(kIlReadXchg, &exchange)) Unsupported(opcode);
        machineOpcode = exchange.opcode;
        subOperation = exchange.subOperation;
    }
    if (wide) ++machineOpcode;
    MarkHandled();
    // An indexed view's descriptor is read at the access, after the data,
    // as the direct path reads it.
    const bool indexed = IndexedView(inst);
    SCOperand* descriptor = imageDimension != 0 || indexed
                                ? nullptr
                                : DescriptorRead(kDescriptorKindUav, slot, kBufferDescriptorBytes, opcode);
    const uint32_t swizzle =
        ComponentMasks::Replicate(ComponentByte(static_cast<uint64_t>(inst->GetOperand(2)->component), 0));
    // Gathered as the direct path gathers it: the value in x, the compare
    // value in y (the pairs in xy and zw), a component at a time.
    VRegInfo* gathered = NewMachineTemp();
    for (uint32_t c = 0; c < count; ++c) {
        AluSource component;
        component.value = data;
        component.swizzle = ComponentMasks::Replicate(ComponentByte(selects, c));
        EmitAlu(kMachineMove, opcode, gathered, ComponentMasks::OneComponentMask(c), &component, 1, false);
    }
    SCInst* atomic = nullptr;
    IRInst* projection = ProjectionOf(inst);
    if (imageDimension != 0) {
        uint32_t imageSlot = 0;
        uint32_t dimension = 0;
        SCOperand* texel = TypedImageTexel(inst, 0, &imageSlot, &dimension);
        atomic = NewTypedImageAtomic(Machine(), machineOpcode, subOperation, texel,
                                     DescriptorRead(kDescriptorKindUav, imageSlot, kImageDescriptorBytes, opcode),
                                     dimension);
    } else {
        if (indexed) descriptor = RangeDescriptorRead(inst, 3, kDescriptorKindUav, slot, kBufferDescriptorBytes);
        SCInstMemBuf* access = NewAddressedAccess(Machine(), machineOpcode, 1, typed, address, swizzle, descriptor, 3);
        if (!compareExchange) access->atomicOp = subOperation;
        access->glc = projection ? 1 : 0;
        atomic = access;
    }
    if (count > 1) {
        SCInst* run = NewComponentRun(Machine(), gathered, count);
        CurrentBlock()->Append(run);
        Machine()->MachineCFG()->FindOrAddInstById(run);
        atomic->SetSrcOperand(2, run->GetDst(0));
    } else {
        atomic->SetSrcValue(2, gathered);
    }
    UavMemory();
    if (projection) {
        VRegInfo* old = NewMachineTemp();
        atomic->SetDstValue(0, old);
        *atomic->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
        atomic->SetDst(1, kKindUavMemory, 0, 4);
        RecordValue(projection, old);
    } else {
        atomic->SetDst(0, kKindUavMemory, 0, 4);
    }
    CurrentBlock()->Append(atomic);
    Machine()->MachineCFG()->FindOrAddInstById(atomic);
}

} // namespace sc
