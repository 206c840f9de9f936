// bufinfo and sampleinfo on the front-end path: a read of the descriptor's
// field, which the translator takes from the descriptor of the resource the
// instruction names (the resource descriptor table is made sure of, as for
// every resource query):
//
//   bufinfo:     r = getbufferinfo (dword 2, bit 0, 32 bits)
//                (a typed buffer on a generation whose descriptors count
//                bytes: s = getbufferinfo (1, 16, 14); q = r / 12;
//                e = s - 12; r = r >> firstbit_low(s); r = e == 0 ? q : r)
//   sampleinfo:  r.x = getsampleinfo;  r.yzw = 0;  r.x = float(r.x)
//
// A single-sampled or undeclared resource has no samples to count: zeros.
// Resources given by a register, the extended control words, the render
// target's count and structured buffers on the generations that count bytes
// end the compile as not supported.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"
#include "session/BufferDescriptors.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeGetSampleInfo = 280;
constexpr int32_t kOpcodeGetBufferInfo = 282;
constexpr int32_t kOpcodeIntToFloat = 191;
constexpr int32_t kOpcodeSubInt = 150;
constexpr int32_t kOpcodeFirstBitLow = 175;
constexpr int32_t kOpcodeShiftRight = 194;
constexpr int32_t kOpcodeSelectInt = 202;
constexpr int32_t kOpcodeDivideUnsigned = 667;
constexpr int32_t kErrorResourceId = 5;
constexpr uint32_t kTokenIndexed = 1u << 28;
constexpr uint32_t kILRenderTargetBit = 1u << 24;
constexpr uint32_t kILUnsignedResultBit = 1u << 25;
// Bits 26 (a resource given by a register) and 27-31 (control words).
constexpr uint32_t kILByRegisterAndControlBits = 0xFC000000u;
constexpr uint32_t kDim2DMsaa = 5, kDim2DMsaaArray = 10;
constexpr uint32_t kResourceStructured = 2, kResourceTyped = 3;
constexpr uint64_t kWriteYZW = 0x77777744u; // "Dwww"

using ComponentMasks::OneComponentMask;
using ComponentMasks::Replicate;

} // namespace

IRInst* ExpansionInfo::FrontEndDescriptorField(int32_t opcode, uint32_t resource, uint64_t mask, uint32_t dword,
                                               uint32_t firstBit, uint32_t bits) {
    FrontEndDescriptorTable(0);
    IRInst* read = FrontEndEmit(opcode, nullptr, mask, {});
    read->SetCountField(resource);
    read->SetDescriptorField(dword, firstBit, bits);
    return read;
}

uint32_t ExpansionInfo::FrontEndQueriedResource(uint32_t sources) const {
    const uint32_t token = reader_->Tokens()[0];
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != sources) Malformed();
    const uint32_t resource = (token >> 16) & 0xFFu;
    if (resource >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(resource));
    return resource;
}

void ExpansionInfo::FrontEndSampleInfo() {
    const uint32_t token = reader_->Tokens()[0];
    if ((token & kILByRegisterAndControlBits) || (token & kILRenderTargetBit)) NotSupported();
    const uint32_t resource = FrontEndQueriedResource(0);
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const StageDeclarations& decl = cfg_->Declarations();
    const uint32_t dimension = decl.resourceDeclared[resource] ? decl.resources[resource].dimension : 0;
    if (dimension != kDim2DMsaa && dimension != kDim2DMsaaArray) {
        FrontEndMoveToDestination(destination, nullptr);
        return;
    }
    IRInst* count = FrontEndDescriptorField(kOpcodeGetSampleInfo, resource, OneComponentMask(0), 3, 16, 4);
    VRegInfo* result = count->GetDstValue();
    FrontEndEmit(IrMovFloat, result, kWriteYZW, {{nullptr, 0, false, 0.0f}});
    if (!(token & kILUnsignedResultBit)) FrontEndEmit(kOpcodeIntToFloat, result, OneComponentMask(0), {{result, 0}});
    FrontEndMoveToDestination(destination, result, Replicate(0));
}

void ExpansionInfo::FrontEndBufferInfo() {
    const uint32_t token = reader_->Tokens()[0];
    if ((token >> 29) || (token & kTokenIndexed)) NotSupported();
    const uint32_t resource = FrontEndQueriedResource(0);
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const StageDeclarations& decl = cfg_->Declarations();
    const uint32_t kind = decl.resourceDeclared[resource] ? decl.resources[resource].resourceClass : 0;
    // Asked of the family: the front-end path has no target description.
    const bool bytes = BufferInfoCountsBytes(compiler_->Family());
    if (kind == kResourceStructured && bytes) NotSupported();
    VRegInfo* result =
        FrontEndDescriptorField(kOpcodeGetBufferInfo, resource, IRInst::kWriteAll, 2, 0, 32)->GetDstValue();
    if (bytes && kind == kResourceTyped) {
        // A typed buffer's element is 12 bytes or a power of two.
        const uint64_t x = OneComponentMask(0);
        VRegInfo* stride = FrontEndDescriptorField(kOpcodeGetBufferInfo, resource, x, 1, 16, 14)->GetDstValue();
        const FrontEndSource twelve{nullptr, 0, false, 0.0f, true, 12};
        IRInst* quotient = FrontEndEmit(kOpcodeDivideUnsigned, nullptr, x, {{result, 0}, twelve});
        IRInst* apart = FrontEndEmit(kOpcodeSubInt, nullptr, x, {{stride, 0}, twelve});
        FrontEndEmit(kOpcodeFirstBitLow, stride, x, {{stride, 0}});
        FrontEndEmit(kOpcodeShiftRight, result, x, {{result, 0}, {stride, 0}});
        FrontEndEmit(kOpcodeSelectInt, result, x,
                     {{apart->GetDstValue(), 0}, {quotient->GetDstValue(), 0}, {result, 0}});
    }
    FrontEndMoveToDestination(destination, result, Replicate(0));
}

} // namespace sc
