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
// The exchange is its own front-end operation (it only returns). The
// reverse subtract (no buffer atomic for it), the float forms, 64-bit data
// and addresses are not built on this path yet: they end the compile as not supported.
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
// The data's selects: x alone, or x and y for a compare-exchange.
constexpr uint64_t kDataX = 0x04040400u;
constexpr uint64_t kDataXY = 0x04040100u;
// Extended control: the 64-bit form.
constexpr uint32_t kWide = 1u << 12;
// The flag word (kind data word 11): a dword access, the sub-operation in
// bits 22-25 and bit 8 for a signed one.
constexpr int32_t kFlagWord = 11;
constexpr uint32_t kFlagDwordAccess = 1u << 15;
constexpr uint32_t kSubOperationShift = 22;
constexpr uint32_t kFlagSigned = 1u << 8;
constexpr uint32_t kFlagResourceOperand = 1u << 9;
constexpr int32_t kViewAccessWord = 0;
constexpr int32_t kViewKindWord = 1;
constexpr int32_t kViewDimensionWord = 3;

} // namespace

void ILInstExpansionState::ExpandAtomicFrontEnd() {
    UavAtomicOp op{};
    const bool wide = ILToken::Bit(context_.reader_->Tokens()[0], 31) && (context_.reader_->Tokens()[1] & kWide);
    const int32_t frontEndOpcode = compareExchange         ? kIrUavCmpSt
                                   : opcode == kIlReadXchg ? kIrUavReadXchg
                                                           : kIrUavAtomic;
    if (frontEndOpcode_ != frontEndOpcode || !UavAtomicOperationOf(opcode, &op) || wide || indirect || direct ||
        nonUniformIndex || addr64 || a16 || rov)
        context_.NotSupported();
    const UavRecord& decl = Declaration();
    const bool typedBufferView = decl.kind == kKindTyped && decl.formatA == kDimensionBuffer;
    // A typed view of an image is addressed by all its integer coordinates.
    const bool imageView = decl.kind == kKindTyped && AddressableImageDimension(decl.formatA);
    if ((decl.kind != kKindRaw && !typedBufferView && !imageView) || decl.extra == kAccessPrivate ||
        (indexed && imageView))
        context_.NotSupported();
    ILReader* reader = context_.reader_;
    const auto FirstSelect = [](ExpansionInfo::Operand operand, bool keepModifiers) {
        operand.word = (operand.word & 0xFFu) * 0x01010101u;
        if (!keepModifiers) {
            operand.negate = false;
            operand.absolute = false;
        }
        return operand;
    };
    RecordUse(true);
    VRegInfo* gathered = context_.FrontEndCopy(FirstSelect(context_.DecodeSource(reader->Source(1)), true));
    if (compareExchange) {
        // The compare value takes the register's bits as they are.
        const ExpansionInfo::Operand compared = FirstSelect(context_.DecodeSource(reader->Source(2)), false);
        IRInst* move = IRInst::Create(IrMovFloat, context_.compiler_, false);
        move->SetOperandVReg(0, gathered, context_.compiler_);
        move->SetOperandSwizzle(0, kWriteY);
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
    inst->SetOperandSwizzle(1, compareExchange ? kDataXY : kDataX);
    ExpansionInfo::Operand address = FirstSelect(context_.DecodeSource(reader->Source(0)), false);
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
    inst->SetILPosition(static_cast<int32_t>(reader->CurrentPosition()));
    context_.cfg_->AppendInst(inst, context_.current_);
    if (!returnsValue) return;
    IRInst* projection = context_.FrontEndEmit(IrProjection, gathered, kWriteX, {{view, IRInst::kIdentitySwizzle}});
    context_.FrontEndMoveToDestination(destination, projection->GetDstValue(), 0);
}

} // namespace sc
