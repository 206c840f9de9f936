// Front-end path: a load from or a store to a raw unordered-access view, or
// to a typed view of a buffer, is one front-end instruction, addressed by
// the byte offset (the element index of a typed view) in the address's first
// select, through the view's register (its slot id as the register's number
// and in the instruction's resource field):
//
//   r1.x___ = uavload u0, r0.xxxx           (the destination's mask)
//   u1      = uavstore r1.x444, r0.xxxx     (the data's stored selects)
//
// The store names the view as its destination; the components its mask
// leaves out have select 4 in the data. The cache modes and alignment go
// into the instruction's flag word; a typed store keeps its data's
// modifiers. A typed view of an image takes loads and stores of all four
// components at the address's integer coordinates. The other views and
// forms (structured, byte and short, indexed, 64-bit addresses,
// buffer formats, residency, half precision) are not built on this path
// yet: they end the compile as not supported, never as an access of another
// meaning.
#include "ExpansionUav.h"
#include "TypedImageAccess.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kIrUavLoad = 302;
constexpr int32_t kIrUavStore = 303;
constexpr int32_t kTypeUav = 92;
constexpr uint32_t kUavLoad = 224;
constexpr uint32_t kUavRawLoad = 225;
constexpr uint32_t kUavStore = 227;
constexpr uint32_t kUavRawStore = 228;
constexpr uint32_t kKindRaw = 1;
// A typed declaration, and its dimension code of a buffer.
constexpr uint32_t kKindTyped = 3;
constexpr uint32_t kDimensionBuffer = 7;
constexpr uint32_t kAccessPrivate = 3;
constexpr uint32_t kSelectNone = 4;
// The flag word (kind data word 11): bits 13-15 the access width, bit 15
// alone a dword access; the cache modes and alignment.
constexpr int32_t kFlagWord = 11;
constexpr uint32_t kFlagWidthBits = 7u << 13;
constexpr uint32_t kFlagDwordAccess = 1u << 15;
constexpr uint32_t kFlagCached = 0x10, kFlagUncached = 0x20, kFlagVolatile = 0x40, kFlagAligned = 0x80;

} // namespace

void ILInstExpansionState::ExpandFrontEnd() {
    const bool raw = opcode == kUavRawLoad || opcode == kUavRawStore;
    const bool typed = opcode == kUavLoad || opcode == kUavStore;
    const bool load = opcode == kUavRawLoad || opcode == kUavLoad;
    if ((!raw && !typed) || indexed || indirect || direct || nonUniformIndex || addr64 || prt || d16 || a16 ||
        coherent || rov || bufDataFormat != 0 || bufNumberFormat != 0)
        context_.NotSupported();
    const UavRecord& decl = Declaration();
    // As on the direct path: a view not declared has no kind to address it by.
    if (decl.kind == 0) context_.NotSupportedAt("an access of a view not declared before it");
    const bool typedBufferView = decl.kind == kKindTyped && decl.formatA == kDimensionBuffer;
    // A typed view of an image takes loads and stores, at its integer
    // coordinates.
    const bool imageView = typed && decl.kind == kKindTyped && AddressableImageDimension(decl.formatA) &&
                           decl.extra != kAccessPrivate && !uncached && !isVolatile;
    if ((raw && (decl.kind != kKindRaw || decl.extra == kAccessPrivate)) || (typed && !typedBufferView && !imageView))
        context_.NotSupported();
    ILReader* reader = context_.reader_;
    ExpansionInfo::Operand addressOperand = context_.DecodeSource(reader->Source(0));
    // Only the address's first select counts (all of an image's
    // coordinates), without modifiers.
    if (!imageView) addressOperand.word = (addressOperand.word & 0xFFu) * 0x01010101u;
    addressOperand.negate = false;
    addressOperand.absolute = false;
    RecordUse(!load);
    IRInst* inst = IRInst::Create(load ? kIrUavLoad : kIrUavStore, context_.compiler_, false);
    VRegInfo* view = context_.cfg_->FindOrCreateVReg(kTypeUav, static_cast<int32_t>(SlotId()), 0);
    if (load) {
        context_.BindDestination(inst, destination);
        inst->SetOperandVReg(1, view, context_.compiler_);
        inst->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
        context_.BindSource(inst, 2, addressOperand);
    } else {
        inst->SetOperandVReg(0, view, context_.compiler_);
        inst->SetOperandSwizzle(0, IRInst::kWriteAll);
        // The stored components: those the mask writes, the others select
        // nothing. A raw store writes the bits it is given.
        ExpansionInfo::Operand dataOperand = context_.DecodeSource(reader->Source(1));
        uint64_t selects = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            const uint64_t select =
                ((dstMask >> (8 * c)) & 0xFFu) == 'w' ? (dataOperand.word >> (8 * c)) & 0xFFu : kSelectNone;
            selects |= select << (8 * c);
        }
        dataOperand.word = selects;
        // A typed store's value is converted, its modifiers applied first.
        if (raw) {
            dataOperand.negate = false;
            dataOperand.absolute = false;
        }
        context_.BindSource(inst, 1, dataOperand);
        context_.BindSource(inst, 2, addressOperand);
    }
    inst->SetOperandCount(2);
    inst->SetCountField(SlotId());
    // The typed accesses keep the width bits as they are.
    uint32_t& flags = inst->KindData(kFlagWord);
    if (raw) flags = (flags & ~kFlagWidthBits) | kFlagDwordAccess;
    if (cached) flags |= kFlagCached;
    if (uncached) flags |= kFlagUncached;
    if (isVolatile) flags |= kFlagVolatile;
    if (aligned) flags |= kFlagAligned;
    inst->SetILPosition(static_cast<int32_t>(reader->CurrentPosition()));
    context_.cfg_->AppendInst(inst, context_.current_);
}

} // namespace sc
