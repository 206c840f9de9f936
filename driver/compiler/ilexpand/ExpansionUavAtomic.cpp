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
// The 64-bit forms on buffer views are the next opcode of each (1, 7, 9):
// the value is the pair of the data's first two selects in t.xy, a
// compare-exchange's compare value the pair in t.zw, and the old value a
// pair too. No generation has a 64-bit image atomic.
#include "ExpansionUav.h"
#include "TypedImageAccess.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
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
// Extended control: the 64-bit form.
constexpr uint32_t kWide = 1u << 12;
// The 64-bit form named by the data's (or the returned value's) modifier
// token instead: its field of value 4.
constexpr uint32_t kWideField = 4;
constexpr uint32_t kSourceWideShift = 25;
constexpr uint32_t kDestinationWideShift = 19;

// Whether the operand's modifier token, if it has one, names the 64-bit
// form in the 3-bit field at `shift`.
bool ModifierNamesWide(const uint32_t* operand, uint32_t shift) {
    if (!operand || !ILToken::HasModifier(operand[0])) return false;
    const uint32_t modifier = operand[ILToken::Extended(operand[0]) ? 2 : 1];
    return ((modifier >> shift) & 7u) == kWideField;
}

} // namespace

// The field names the atomic, not a modifier of the operand's value: the
// operand is decoded from a copy without it. Only a plain register
// operand (its token, extension and modifier) is copied; any other keeps
// its words and meets the decoder's refusals.
const uint32_t* AtomicOperandWords(const uint32_t* operand, bool destination, uint32_t (&copy)[3]) {
    const uint32_t shift = destination ? kDestinationWideShift : kSourceWideShift;
    if (!ModifierNamesWide(operand, shift) || ILToken::Relative(operand[0]) != 0 ||
        ILToken::TwoDimensional(operand[0]) || ILToken::HasImmediate(operand[0]))
        return operand;
    const uint32_t words = ILToken::Extended(operand[0]) ? 3 : 2;
    for (uint32_t i = 0; i < words; ++i) copy[i] = operand[i];
    copy[words - 1] &= ~(7u << shift);
    return copy;
}

// The operation of an integer atomic without a returned value; those that
// return one are 11 opcodes further on (the increment and decrement 4), but
// for the exchange, which only returns, and the compare-exchange. The
// reverse subtract (sub-operation 6) is not built: no generation's
// instruction list has a buffer atomic for it.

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
    const bool wide = Wide();
    // 64-bit addresses and private views are not built; a typed image has
    // no 64-bit atomic.
    if (!UavAtomicOperationOf(opcode, &op) || addr64 || decl.extra == kAccessPrivate ||
        (typedImage && (wide || !TypedImageFormBuilt())))
        context_.NotSupported();
    RecordUse(true);
    // The value in t.x (a pair in t.xy); a compare-exchange's compare value
    // in t.y (t.zw), which takes the register's bits as they are. Each
    // component is moved on its own.
    VRegInfo* gathered = context_.NewTempValue();
    const uint32_t values = wide ? 2 : 1;
    for (uint32_t c = 0; c < values; ++c) {
        ExpansionInfo::Source value = data;
        value.swizzle = ((data.swizzle >> (8 * c)) & 0xFFu) * 0x01010101u;
        context_.EmitMachine(kOpcodeMovFloat, gathered, ComponentMasks::OneComponentMask(c), &value, 1, false);
    }
    for (uint32_t c = 0; compareExchange && c < values; ++c) {
        ExpansionInfo::Source compared = compare;
        compared.negate = false;
        compared.absolute = false;
        compared.swizzle = ((compare.swizzle >> (8 * c)) & 0xFFu) * 0x01010101u;
        context_.EmitMachine(kOpcodeMovFloat, gathered, ComponentMasks::OneComponentMask(values + c), &compared, 1,
                             false);
    }
    const uint32_t dwords = (wide ? 2u : 1u) * (compareExchange ? 2u : 1u);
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
        SCInstMemBuf* access = NewAccess(op.opcode + (wide ? 1u : 0u), 1, 3);
        access->atomicOp = op.subOperation;
        // The returning form writes the old value back over the data.
        access->glc = returnsValue ? 1 : 0;
        atomic = access;
    }
    if (dwords > 1)
        atomic->SetSrcOperand(2, Combined(gathered, dwords));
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
    // The old pair goes to the destination's components as x, y, x, y.
    if (old)
        context_.MoveValueToILDest(destination, ExpansionInfo::ValueSource(old, wide ? 0x01000100u : 0),
                                   frontEndOpcode_);
}

bool ILInstExpansionState::Wide() const {
    const uint32_t* tokens = context_.reader_->Tokens();
    if (ILToken::Bit(tokens[0], 31) && (tokens[1] & kWide)) return true;
    return returnsValue ? ModifierNamesWide(context_.reader_->Destination(0), kDestinationWideShift)
                        : ModifierNamesWide(context_.reader_->Source(1), kSourceWideShift);
}

} // namespace sc
