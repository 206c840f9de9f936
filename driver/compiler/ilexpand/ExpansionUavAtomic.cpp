// Direct path: the integer atomics on raw and structured unordered-access
// views. The data (and a compare-exchange's compare value beside it) is
// gathered into one temporary; the atomic is a buffer instruction at the
// prepared address through the view's descriptor, the operation in its
// sub-operation field where one machine opcode serves several:
//
//   t   = op40 d.xxxx                          (t.y = c for a compare-exchange)
//   uavMemory = op8 a.xxxx, #0, t, res         (add: sub-operation 3)
//   old, uavMemory = op8 a.xxxx, #0, t, res    (with the old value returned)
//   r1  = op824 old
//
// Opcode 0 is the compare-exchange, whose data is the run (value, compare),
// 6 the signed minimum and maximum, 8 every other operation. A returned
// value comes back in the data's first register, so the instruction reads
// and writes it. On a typed view of an image the atomic is the image form
// of the same operation (210, 214, 216) at the texel the coordinates name.
#include "ExpansionUav.h"
#include "TypedImageAccess.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstImage.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr uint32_t kOpcodeCompareExchange = 0;
constexpr uint32_t kOpcodeSignedMinMax = 6;
constexpr uint32_t kOpcodeAtomic = 8;
constexpr uint32_t kKindUavMemory = 21;
constexpr uint32_t kAccessPrivate = 3;
constexpr uint32_t kDescriptorKindUav = 2;
constexpr uint32_t kImageDescriptorBytes = 32;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteY = 0x44447744u; // "DwDD"
// Extended control: the 64-bit form.
constexpr uint32_t kWide = 1u << 12;

// The operation of an integer atomic without a returned value; those that
// return one are 11 opcodes further on (the increment and decrement 4), but
// for the exchange, which only returns, and the compare-exchange. The
// reverse subtract (sub-operation 6) is not built: no generation's
// instruction list has a buffer atomic for it.
} // namespace

bool UavAtomicOperationOf(uint32_t op, UavAtomicOp* out) {
    if (op == 254) {
        *out = {kOpcodeAtomic, 8, false};
        return true;
    }
    if (op == 255) op = 243;
    if (op >= 244 && op <= 253) op -= 11;
    if (op == 394 || op == 395) op -= 4;
    switch (op) {
    case 233: *out = {kOpcodeAtomic, 3, false}; return true; // add
    case 234: *out = {kOpcodeAtomic, 7, false}; return true; // sub
    case 236: *out = {kOpcodeSignedMinMax, 2, true}; return true; // min
    case 237: *out = {kOpcodeSignedMinMax, 1, true}; return true; // max
    case 238: *out = {kOpcodeAtomic, 2, false}; return true; // umin
    case 239: *out = {kOpcodeAtomic, 1, false}; return true; // umax
    case 240: *out = {kOpcodeAtomic, 9, false}; return true; // and
    case 241: *out = {kOpcodeAtomic, 10, false}; return true; // or
    case 242: *out = {kOpcodeAtomic, 11, false}; return true; // xor
    case 243: *out = {kOpcodeCompareExchange, 0, false}; return true; // the compare-exchanges
    case 390: *out = {kOpcodeAtomic, 5, false}; return true; // uinc
    case 391: *out = {kOpcodeAtomic, 4, false}; return true; // udec
    default: return false;
    }
}

void ILInstExpansionState::ExpandAtomic() {
    if (Unbound()) return;
    const UavRecord& decl = Declaration();
    // Half addresses are a typed image's.
    if (a16) context_.compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
    UavAtomicOp op{};
    // The 64-bit forms, 64-bit addresses and private views are not built.
    const bool wide = ILToken::Bit(context_.reader_->Tokens()[0], 31) && (context_.reader_->Tokens()[1] & kWide);
    if (!UavAtomicOperationOf(opcode, &op) || wide || addr64 || decl.extra == kAccessPrivate ||
        (typedImage && !TypedImageFormBuilt()))
        context_.NotSupported();
    RecordUse(true);
    // The value in t.x; a compare-exchange's compare value in t.y, which
    // takes the register's bits as they are.
    VRegInfo* gathered = context_.NewTempValue();
    ExpansionInfo::Source value = data;
    value.swizzle = (data.swizzle & 0xFFu) * 0x01010101u;
    context_.EmitMachine(kOpcodeMovFloat, gathered, kWriteX, &value, 1, false);
    if (compareExchange) {
        ExpansionInfo::Source compared = compare;
        compared.negate = false;
        compared.absolute = false;
        compared.swizzle = (compare.swizzle & 0xFFu) * 0x01010101u;
        context_.EmitMachine(kOpcodeMovFloat, gathered, kWriteY, &compared, 1, false);
    }
    SCInst* atomic = nullptr;
    if (typedImage) {
        // At the texel of the coordinates, through the view's image
        // descriptor; the returned value marks the returning form.
        const uint32_t dimension = Declaration().formatA;
        SCOperand* texel = TypedImageTexel(dimension);
        atomic = NewTypedImageAtomic(context_.compiler_, op.opcode, op.subOperation, texel,
                                     context_.EmitInterfaceRead(kDescriptorKindUav, declaredId, kImageDescriptorBytes),
                                     dimension);
    } else {
        SCInstMemBuf* access = NewAccess(op.opcode, 1, 3);
        access->atomicOp = op.subOperation;
        // The returning form writes the old value back over the data.
        access->glc = returnsValue ? 1 : 0;
        atomic = access;
    }
    if (compareExchange)
        atomic->SetSrcOperand(2, Combined(gathered, 2));
    else
        atomic->SetSrcValue(2, gathered);
    context_.MemoryToken(&context_.uavMemoryToken_, kKindUavMemory);
    VRegInfo* old = nullptr;
    if (returnsValue) {
        old = context_.NewTempValue();
        atomic->SetDstValue(0, old);
        *atomic->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
        atomic->SetDst(1, kKindUavMemory, 0, 4);
    } else {
        atomic->SetDst(0, kKindUavMemory, 0, 4);
    }
    context_.PlaceMachineInst(atomic, context_.scCurBlock_);
    if (old) context_.MoveValueToILDest(destination, ExpansionInfo::ValueSource(old, 0), frontEndOpcode_);
}

} // namespace sc
