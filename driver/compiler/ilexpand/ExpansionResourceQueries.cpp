// Resource queries answered from the descriptor's own fields on the direct
// path: a buffer's element count (dword 2) and a multisampled image's sample
// count (1 << the log2 in dword 3 bits 16-19; 0 when no image is bound, its
// data format in dword 1 bits 20-25 being 0). A field read is an internal
// instruction the late stage turns into a move or a bit-field extract of the
// descriptor's dword:
//
//   bufinfo:     d = op71 desc (dword 2, bit 0, 32 bits);  r = op824 d
//   sampleinfo:  l = op71 desc (3, 16, 4);  n = op741 #1, l
//                f = op71 desc (1, 20, 6);  c = op607 #0, f (equal)
//                r.x = op609 n, #0, c;  r.yzw = 0;  r.x = float(r.x)
//
// On the generations whose descriptors count bytes (Lostram and Ardo31) a
// typed buffer's count is divided by its stride. samplepos of a resource
// that is not multisampled is zeros; a multisampled one's position comes
// from the driver's sample tables (ExpansionSamplePositions.cpp). The render
// target's sample count and positions, resources given by a register, the
// extended control words and the count of a structured buffer on those
// generations are not built yet.
#include "DescriptorFields.h"
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeIntToFloat = 191;
constexpr uint32_t kKindResource = 0;
constexpr uint32_t kBufferDescriptorBytes = 16;
constexpr uint32_t kImageDescriptorBytes = 32;
constexpr uint32_t kDim2DMsaa = 5, kDim2DMsaaArray = 10;
constexpr uint32_t kResourceStructured = 2, kResourceTyped = 3;
// bufinfo of a range: two more sources, the resource and the sampler index.
constexpr uint32_t kTokenIndexed = 1u << 28;
constexpr int32_t kErrorResourceId = 5;
constexpr uint32_t kILRenderTargetBit = 1u << 24;
constexpr uint32_t kILUnsignedResultBit = 1u << 25;
// Bits 26 (a resource given by a register) and 27-31 (control words).
constexpr uint32_t kILByRegisterAndControlBits = 0xFC000000u;

constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteYZW = 0x77777744u; // "Dwww"

} // namespace

DescriptorFields ExpansionInfo::FieldBuilder() {
    return DescriptorFields(compiler_, [this](SCInst* inst) { PlaceMachineInst(inst, scCurBlock_); });
}

void ExpansionInfo::EmitSampleCount(VRegInfo* dst, uint32_t resource) {
    FieldBuilder().SampleCount(EmitInterfaceRead(kKindResource, resource, kImageDescriptorBytes), dst);
}

void ExpansionInfo::ExpandSampleInfo() {
    if (!machineMode_) {
        FrontEndSampleInfo();
        return;
    }
    const uint32_t token = reader_->Tokens()[0];
    // A resource given by a register, the extended control words and the
    // render target's count.
    if ((token & kILByRegisterAndControlBits) || (token & kILRenderTargetBit)) NotSupported();
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != 0) Malformed();
    const uint32_t resource = (token >> 16) & 0xFFu;
    if (resource >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(resource));
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const StageDeclarations& decl = cfg_->Declarations();
    Source zero;
    zero.immediate = true;
    // An undeclared or single-sampled resource has no samples to count.
    const uint32_t dimension = decl.resourceDeclared[resource] ? decl.resources[resource].dimension : 0;
    if (dimension != kDim2DMsaa && dimension != kDim2DMsaaArray) {
        MoveValueToILDest(destination, zero, kOpcodeMovFloat);
        return;
    }
    VRegInfo* result = NewTempValue();
    EmitSampleCount(result, resource);
    EmitMachine(kOpcodeMovFloat, result, kWriteYZW, &zero, 1, false);
    Source count;
    count.value = result;
    count.swizzle = 0;
    if (!(token & kILUnsignedResultBit)) EmitMachine(kOpcodeIntToFloat, result, kWriteX, &count, 1, false);
    MoveValueToILDest(destination, count, kOpcodeMovFloat);
}

void ExpansionInfo::ExpandBufferInfo() {
    if (!machineMode_) {
        FrontEndBufferInfo();
        return;
    }
    const uint32_t token = reader_->Tokens()[0];
    if (token >> 29) NotSupported();
    const bool indexed = token & kTokenIndexed;
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != (indexed ? 2u : 0u)) Malformed();
    // A range has no declared class, which the generations that count
    // bytes need to divide by its stride.
    if (indexed && compiler_->TargetInfo()->BufferInfoNeedsStride()) NotSupported();
    const uint32_t resource = (token >> 16) & 0xFFu;
    if (resource >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(resource));
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const StageDeclarations& decl = cfg_->Declarations();
    // A structured buffer's count is in bytes on the generations that need
    // the stride: the division by its stride is not built.
    const uint32_t kind = !indexed && decl.resourceDeclared[resource] ? decl.resources[resource].resourceClass : 0;
    if (kind == kResourceStructured && compiler_->TargetInfo()->BufferInfoNeedsStride()) NotSupported();
    SCOperand* descriptor =
        indexed ? EmitIndexedInterfaceRead(kKindResource, resource, kBufferDescriptorBytes,
                                           CopySource(DecodeSource(reader_->Source(0)), kOpcodeMovFloat))
                : EmitInterfaceRead(kKindResource, resource, kBufferDescriptorBytes);
    VRegInfo* result = NewTempValue();
    FieldBuilder().ElementCount(descriptor, compiler_->TargetInfo()->BufferInfoNeedsStride() && kind == kResourceTyped,
                                result);
    Source count;
    count.value = result;
    count.swizzle = 0;
    MoveValueToILDest(destination, count, kOpcodeMovFloat);
}

// samplepos: the position of a sample of a multisampled resource, from the
// driver's sample-position table; a resource that is not multisampled, or
// not declared, has none and answers zeros.
void ExpansionInfo::ExpandSamplePosition() {
    if (!machineMode_) NotSupported();
    const uint32_t token = reader_->Tokens()[0];
    // The render target's samples and the resource given by a register.
    if ((token & kILByRegisterAndControlBits) || (token & kILRenderTargetBit)) NotSupported();
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != 1) Malformed();
    const uint32_t resource = (token >> 16) & 0xFFu;
    if (resource >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(resource));
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const StageDeclarations& decl = cfg_->Declarations();
    const uint32_t dimension = decl.resourceDeclared[resource] ? decl.resources[resource].dimension : 0;
    if (dimension == kDim2DMsaa || dimension == kDim2DMsaaArray) {
        ExpandMultisampledPosition(destination, resource);
        return;
    }
    Source zero;
    zero.immediate = true;
    MoveValueToILDest(destination, zero, kOpcodeMovFloat);
}

} // namespace sc
