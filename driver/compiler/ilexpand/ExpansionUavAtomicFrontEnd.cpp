// Front-end path: an integer atomic on a raw unordered-access view, on a
// typed view of a buffer (at the element index in the address's first
// select) or of an image (at the address's integer coordinates), is one
// front-end instruction naming the view as its destination. Its data is
// gathered into a temporary (a compare-exchange's compare value in y); the
// sub-operation and whether it is signed go into the flag word. A returned
// old value is the projection of the view into that temporary, moved to the
// IL destination:
//
//   t    = mov r1.xxxx
//   t.y  = mov r2.xxxx                          (compare-exchange)
//   u0   = uavatomic t.x444, a.xxxx             (t.xy44 compare-exchange)
//   t.x  = projection u0                        (returned forms)
//   r3   = mov t.xxxx
//
// The exchange is its own front-end operation (it only returns). A 64-bit
// atomic's value is a pair (t.xy, the data's first two selects), a
// compare-exchange's compare value the pair in t.zw, and the returned old
// value a pair; the flag word marks it. The reverse subtract (no buffer
// atomic for it), the float forms, 64-bit addresses and 64-bit atomics on
// image views are not built on this path: they end the compile as not
// supported.
//
// An indexed view (raw or a typed buffer) is picked by the index operand
// after the address; the flag word marks it, and the instruction carries
// the view its words describe, for there is no declaration of it: its
// access in kind data word 0, its kind in word 1, its dimension in word 3.
#include "ExpansionUav.h"
#include "TypedImageAccess.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kIrUavCmpSt = 314;
constexpr int32_t kIrUavAtomic = 803;
// The exchange has a front-end operation of its own, whose sub-operation
// the translation gives.
constexpr uint32_t kIlReadXchg = 254;
constexpr int32_t kIrUavReadXchg = 315;
constexpr int32_t kTypeUav = 92;
constexpr uint32_t kKindRaw = 1;
// A typed declaration, and its dimension code of a buffer.
constexpr uint32_t kKindTyped = 3;
constexpr uint32_t kDimensionBuffer = 7;
constexpr uint32_t kAccessPrivate = 3;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteY = 0x44447744u; // "DwDD"
constexpr uint64_t kWriteXY = 0x44447777u; // "wwDD"
constexpr uint64_t kWriteZW = 0x77774444u; // "DDww"
// The data's selects: x alone, x and y for a compare-exchange or a 64-bit
// value, all four for a 64-bit compare-exchange.
constexpr uint64_t kDataX = 0x04040400u;
constexpr uint64_t kDataXY = 0x04040100u;
constexpr uint64_t kDataXYZW = 0x03020100u;
// A pair read into x and y.
constexpr uint64_t kPairXYXY = 0x01000100u;
// The flag word (kind data word 11): a dword access, the sub-operation in
// bits 22-25 and bit 8 for a signed one.
constexpr int32_t kFlagWord = 11;
constexpr uint32_t kFlagDwordAccess = 1u << 15;
constexpr uint32_t kSubOperationShift = 22;
constexpr uint32_t kFlagSigned = 1u << 8;
constexpr uint32_t kFlagResourceOperand = 1u << 9;
constexpr uint32_t kFlagWide = 1u << 20;
constexpr int32_t kViewAccessWord = 0;
constexpr int32_t kViewKindWord = 1;
constexpr int32_t kViewDimensionWord = 3;

} // namespace

void ILInstExpansionState::ExpandAtomicFrontEnd() {
    UavAtomicOp op{};
    const bool wide = Wide();
    const int32_t frontEndOpcode = compareExchange         ? kIrUavCmpSt
                                   : opcode == kIlReadXchg ? kIrUavReadXchg
                                                           : kIrUavAtomic;
    if (frontEndOpcode_ != frontEndOpcode || !UavAtomicOperationOf(opcode, &op) || indirect || direct ||
        nonUniformIndex || addr64 || a16 || rov)
        context_.NotSupported();
    const UavRecord& decl = Declaration();
    // As on the direct path: a view not declared has no kind to address it by.
    if (decl.kind == 0) context_.NotSupportedAt("an access of a view not declared before it");
    const bool typedBufferView = decl.kind == kKindTyped && decl.formatA == kDimensionBuffer;
    // A typed view of an image is addressed by all its integer coordinates.
    const bool imageView = decl.kind == kKindTyped && AddressableImageDimension(decl.formatA);
    if ((decl.kind != kKindRaw && !typedBufferView && !imageView) || decl.extra == kAccessPrivate ||
        (indexed && imageView) || (wide && imageView))
        context_.NotSupported();
    ILReader* reader = context_.reader_;
    // The first select (a 64-bit atomic's first two) in every component.
    const auto FirstSelect = [wide](ExpansionInfo::Operand operand, bool keepModifiers) {
        operand.word = wide ? (operand.word & 0xFFFFu) * 0x00010001u : (operand.word & 0xFFu) * 0x01010101u;
        if (!keepModifiers) {
            operand.negate = false;
            operand.absolute = false;
        }
        return operand;
    };
    RecordUse(true);
    uint32_t copy[3];
    VRegInfo* gathered = context_.FrontEndCopy(
        FirstSelect(context_.DecodeSource(AtomicOperandWords(reader->Source(1), false, copy)), true));
    if (compareExchange) {
        // The compare value takes the register's bits as they are.
        const ExpansionInfo::Operand compared = FirstSelect(context_.DecodeSource(reader->Source(2)), false);
        IRInst* move = IRInst::Create(IrMovFloat, context_.compiler_, false);
        move->SetOperandVReg(0, gathered, context_.compiler_);
        move->SetOperandSwizzle(0, wide ? kWriteZW : kWriteY);
        context_.BindSource(move, 1, compared);
        move->SetOperandCount(1);
        move->SetILPosition(static_cast<int32_t>(reader->CurrentPosition()));
        context_.cfg_->AppendInst(move, context_.current_);
    }
    IRInst* inst = IRInst::Create(frontEndOpcode, context_.compiler_, false);
    VRegInfo* view = context_.cfg_->FindOrCreateVReg(kTypeUav, static_cast<int32_t>(SlotId()), 0);
    inst->SetOperandVReg(0, view, context_.compiler_);
    inst->SetOperandSwizzle(0, IRInst::kWriteAll);
    inst->SetOperandVReg(1, gathered, context_.compiler_);
    inst->SetOperandSwizzle(1, compareExchange ? (wide ? kDataXYZW : kDataXY) : (wide ? kDataXY : kDataX));
    ExpansionInfo::Operand address = context_.DecodeSource(reader->Source(0));
    address.word = (address.word & 0xFFu) * 0x01010101u;
    address.negate = false;
    address.absolute = false;
    if (imageView) {
        address = context_.DecodeSource(reader->Source(0));
        address.negate = false;
        address.absolute = false;
    }
    context_.BindSource(inst, 2, address);
    inst->SetOperandCount(2);
    uint32_t& flags = inst->KindData(kFlagWord);
    if (indexed) {
        context_.BindSource(inst, 3, context_.DecodeSource(reader->Source(reader->SourceCount() - 1)));
        inst->SetOperandCount(3);
        flags |= kFlagResourceOperand;
        inst->KindData(kViewAccessWord) = decl.extra;
        inst->KindData(kViewKindWord) = decl.kind;
        inst->KindData(kViewDimensionWord) = decl.formatA;
    }
    inst->SetCountField(SlotId());
    // A typed view's element is addressed by its index or its texel: no
    // access width.
    if (decl.kind == kKindRaw) flags |= kFlagDwordAccess;
    if (frontEndOpcode == kIrUavAtomic)
        flags |= (op.subOperation << kSubOperationShift) | (op.isSigned ? kFlagSigned : 0u);
    if (wide) flags |= kFlagWide;
    inst->SetILPosition(static_cast<int32_t>(reader->CurrentPosition()));
    context_.cfg_->AppendInst(inst, context_.current_);
    if (!returnsValue) return;
    IRInst* projection =
        context_.FrontEndEmit(IrProjection, gathered, wide ? kWriteXY : kWriteX, {{view, IRInst::kIdentitySwizzle}});
    context_.FrontEndMoveToDestination(destination, projection->GetDstValue(), wide ? kPairXYXY : 0);
}

} // namespace sc
