// Loads from and stores to a raw unordered-access view or a typed view of a
// buffer, as the direct path builds them: the view's buffer descriptor read
// once in the entry block, the access of the dwords from the first to the
// last component the mask names at the byte offset in the address's x (a
// typed view's components from x, at the element index in x), the views' memory state
// defined in the entry block, read by loads and written by stores so that
// no access moves across a store.
#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/BufferAccess.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr int32_t kTypeUav = 92;
constexpr int32_t kTypeKill = 36;
constexpr int32_t kOpcodeUavLoad = 302;
constexpr int32_t kOpcodeUavStore = 303;
constexpr uint32_t kDescriptorKindUav = 2;
constexpr uint32_t kBufferDescriptorBytes = 16;
// The operand kind of the views' memory state, and the definition that
// gives it its first value.
constexpr uint32_t kKindUavMemory = 21;
constexpr uint32_t kOpcodeValueDefinition = 297;
constexpr uint32_t kKindRaw = 1;
constexpr uint32_t kAccessPrivate = 3;
// A typed declaration, its dimension code of a buffer, and the format
// accesses of its element (one to four components).
constexpr uint32_t kKindTyped = 3;
constexpr uint32_t kDimensionBuffer = 7;
constexpr uint32_t kOpcodeTypedLoad1 = 23;
constexpr uint32_t kOpcodeTypedStore1 = 52;
constexpr uint32_t kSelectNone = 4;
// The flag word: the access width (a dword access alone is built here) and
// the cache modes.
constexpr int32_t kFlagWord = 11;
constexpr uint32_t kFlagWidthBits = 7u << 13;
constexpr uint32_t kFlagDwordAccess = 1u << 15;
constexpr uint32_t kFlagUncached = 0x20, kFlagVolatile = 0x40;
constexpr uint32_t kFlagsBuilt = kFlagWidthBits | 0x10u | kFlagUncached | kFlagVolatile | 0x80u;
constexpr int32_t kOpcodeUavCmpSt = 314;
constexpr int32_t kOpcodeUavAtomic = 803;
constexpr int32_t kOpcodeUavReadXchg = 315;
// An atomic's sub-operation and signed flag, the exchange's mark of its
// returned value and the 64-bit form's mark.
constexpr uint32_t kFlagsAtomic = (0xFu << 22) | (1u << 8) | 1u | (1u << 20);
constexpr uint32_t kMachineMove = 824;
// An indexed access: its index is operand 3 and its view's words are its
// own (access, kind, dimension).
constexpr uint32_t kFlagResourceOperand = 1u << 9;
constexpr int32_t kViewAccessWord = 0;
constexpr int32_t kViewKindWord = 1;
constexpr int32_t kViewDimensionWord = 3;
constexpr int32_t kIndexOperand = 3;

uint32_t SelectOf(uint64_t swizzle, uint32_t c) { return static_cast<uint32_t>((swizzle >> (8 * c)) & 0xFFu); }

} // namespace

// The view an access names, checked against its declaration (a raw view,
// or a typed one of a buffer: `typed`); the access's form as the front end
// built it.
uint32_t IRTranslator::ViewOf(IRInst* inst, int32_t viewAt, bool* typed) {
    const int32_t opcode = inst->Opcode();
    const uint32_t slot = ViewSlotOf(inst, viewAt);
    const UavRecord decl = ViewDeclaration(inst, slot);
    const uint32_t flags = inst->KindData(kFlagWord);
    const bool raw =
        decl.kind == kKindRaw && decl.extra != kAccessPrivate && (flags & kFlagWidthBits) == kFlagDwordAccess;
    *typed = decl.kind == kKindTyped && decl.formatA == kDimensionBuffer && (flags & kFlagWidthBits) == 0;
    const bool atomic = opcode == kOpcodeUavCmpSt || opcode == kOpcodeUavAtomic || opcode == kOpcodeUavReadXchg;
    const uint32_t atomicFlags = atomic ? kFlagsAtomic | kFlagResourceOperand : 0u;
    if ((!raw && !*typed) || (flags & ~(kFlagsBuilt | atomicFlags)) != 0) Unsupported(opcode);
    return slot;
}

bool IRTranslator::IndexedView(const IRInst* inst) { return (inst->KindData(kFlagWord) & kFlagResourceOperand) != 0; }

UavRecord IRTranslator::ViewDeclaration(const IRInst* inst, uint32_t slot) {
    if (!IndexedView(inst)) return Compiler()->GetFrontEndCFG()->Declarations().uavs[slot];
    UavRecord own{};
    own.extra = inst->KindData(kViewAccessWord);
    own.kind = inst->KindData(kViewKindWord);
    own.formatA = inst->KindData(kViewDimensionWord);
    return own;
}

// The slot of the view an access names, and the operands past the access's
// own, as the front end built them.
uint32_t IRTranslator::ViewSlotOf(IRInst* inst, int32_t viewAt) {
    const int32_t opcode = inst->Opcode();
    VRegInfo* view = inst->GetOperand(viewAt)->vreg;
    const int32_t slot = inst->ResourceNumber();
    if (!view || view->RegType() != kTypeUav || slot < 0 || view->RegNum() != slot ||
        static_cast<uint32_t>(slot) >= StageDeclarations::kUavLimit)
        Unsupported(opcode);
    // Past the access's own two, a store or atomic reads only what orders
    // it: in a pixel stage the kill register (no kill moves across the
    // write), and the view's earlier state; an indexed access's index
    // comes before them.
    const int32_t orderFrom = IndexedView(inst) ? kIndexOperand + 1 : kIndexOperand;
    if (orderFrom - 1 > inst->OperandCount()) Unsupported(opcode);
    for (int32_t i = orderFrom; i <= inst->OperandCount(); ++i) {
        const VRegInfo* order = inst->GetOperand(i)->vreg;
        const bool kill = order && order->RegType() == kTypeKill && i == orderFrom;
        const bool earlierState = order && order->RegType() == kTypeUav && order->RegNum() == slot;
        if (viewAt != 0 || (!kill && !earlierState)) Unsupported(opcode);
    }
    // Only the address's selects count.
    if (inst->SrcHasNegate(2) || inst->SrcHasAbs(2)) Unsupported(opcode);
    return static_cast<uint32_t>(slot);
}

VRegInfo* IRTranslator::AppendWritingNewValue(SCInst* access) {
    VRegInfo* value = NewMachineTemp();
    access->SetDstValue(0, value);
    *access->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
    CurrentBlock()->Append(access);
    Machine()->MachineCFG()->FindOrAddInstById(access);
    return value;
}

SCOperand* IRTranslator::UavMemory() {
    if (!uavMemory_) {
        uavMemory_ = SCInst::Create(*Machine(), kOpcodeValueDefinition);
        if (!uavMemory_) Unsupported(kOpcodeUavLoad);
        uavMemory_->SetDst(0, kKindUavMemory, 0, 4);
        Machine()->MachineCFG()->FirstBlock()->Append(uavMemory_);
        Machine()->MachineCFG()->FindOrAddInstById(uavMemory_);
    }
    return uavMemory_->GetDst(0);
}

void IRTranslator::EmitUavLoad(IRInst* inst, Block*, FrontEndSession*) {
    const int32_t opcode = inst->Opcode();
    if (!CurrentBlock() || (inst->Flags() & (IRInst::kFlagExtraLastSource | IRInst::kFlagClamp))) Unsupported(opcode);
    if (ImageViewDimension(inst, 1) != 0) return EmitTypedImageLoad(inst);
    bool typed = false;
    const uint32_t slot = ViewOf(inst, 1, &typed);
    const auto mask = static_cast<uint32_t>(inst->GetOperand(0)->component);
    int32_t first = -1;
    int32_t last = -1;
    for (uint32_t c = 0; c < 4; ++c) {
        if (ComponentByte(mask, c) != kWrittenLetter) continue;
        if (first < 0) first = static_cast<int32_t>(c);
        last = static_cast<int32_t>(c);
    }
    VRegInfo* address = SourceValue(inst, 2);
    if (first < 0 || !address) Unsupported(opcode);
    // A typed view's components come from x up to the last one written.
    if (typed) first = 0;
    const auto count = static_cast<uint32_t>(last - first + 1);
    SCOperand* descriptor = DescriptorRead(kDescriptorKindUav, slot, kBufferDescriptorBytes, opcode);
    const uint32_t swizzle =
        ComponentMasks::Replicate(ComponentByte(static_cast<uint64_t>(inst->GetOperand(2)->component), 0));
    const uint32_t firstOpcode = typed ? kOpcodeTypedLoad1 : UnformattedAccessOpcode(Machine(), false, count);
    SCInstMemBuf* load = NewAddressedAccess(Machine(), firstOpcode, count, typed, address, swizzle, descriptor, 2);
    load->SetSrcOperand(3, UavMemory());
    load->glc = (inst->KindData(kFlagWord) & (kFlagUncached | kFlagVolatile)) != 0 ? 1 : 0;
    VRegInfo* loaded = AppendWritingNewValue(load);
    // Component c of the destination is the dword c - first.
    AluSource moved;
    moved.value = loaded;
    moved.swizzle = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (static_cast<int32_t>(c) >= first && static_cast<int32_t>(c) <= last)
            moved.swizzle |= (c - static_cast<uint32_t>(first)) << (8 * c);
    VRegInfo* result = DefinitionValue(inst);
    EmitAlu(kMachineMove, opcode, result, mask, &moved, 1, false);
    RecordValue(inst, result);
}

// A store (the atomics are UavAtomicTranslation.cpp's): its data's selects
// name the stored components (none for the others); one between the first
// and the last that is not stored is written with the first one's value.
void IRTranslator::EmitUavAtomic(IRInst* inst, Block*, FrontEndSession*) {
    const int32_t opcode = inst->Opcode();
    if (opcode == kOpcodeUavCmpSt || opcode == kOpcodeUavAtomic || opcode == kOpcodeUavReadXchg)
        return EmitAtomic(inst);
    if (opcode != kOpcodeUavStore || !CurrentBlock() || (inst->Flags() & IRInst::kFlagExtraLastSource))
        Unsupported(opcode);
    if (ImageViewDimension(inst, 0) != 0) return EmitTypedImageStore(inst);
    bool typed = false;
    const uint32_t slot = ViewOf(inst, 0, &typed);
    const auto selects = static_cast<uint64_t>(inst->GetOperand(1)->component);
    int32_t first = -1;
    int32_t last = -1;
    for (uint32_t c = 0; c < 4; ++c) {
        if (SelectOf(selects, c) >= kSelectNone) continue;
        if (first < 0) first = static_cast<int32_t>(c);
        last = static_cast<int32_t>(c);
    }
    VRegInfo* data = SourceValue(inst, 1);
    VRegInfo* address = SourceValue(inst, 2);
    // A typed store's data modifiers have no form here yet.
    if (!data || !address || inst->SrcHasNegate(1) || inst->SrcHasAbs(1)) Unsupported(opcode);
    MarkHandled();
    if (first < 0) return;
    if (typed) first = 0;
    const auto count = static_cast<uint32_t>(last - first + 1);
    AluSource gathered;
    gathered.value = data;
    gathered.swizzle = 0;
    const uint32_t fill = SelectOf(selects, static_cast<uint32_t>(first));
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t select = j < count ? SelectOf(selects, static_cast<uint32_t>(first) + j) : fill;
        gathered.swizzle |= (select < kSelectNone ? select : fill) << (8 * j);
    }
    uint32_t low = 0;
    for (uint32_t c = 0; c < 4; ++c) low |= static_cast<uint32_t>(c < count ? 'w' : 'D') << (8 * c);
    VRegInfo* stored = NewMachineTemp();
    EmitAlu(kMachineMove, opcode, stored, low, &gathered, 1, false);
    SCOperand* descriptor = DescriptorRead(kDescriptorKindUav, slot, kBufferDescriptorBytes, opcode);
    const uint32_t swizzle =
        ComponentMasks::Replicate(ComponentByte(static_cast<uint64_t>(inst->GetOperand(2)->component), 0));
    const uint32_t firstOpcode = typed ? kOpcodeTypedStore1 : UnformattedAccessOpcode(Machine(), true, count);
    SCInstMemBuf* store = NewAddressedAccess(Machine(), firstOpcode, count, typed, address, swizzle, descriptor, 3);
    if (count == 1) {
        store->SetSrcValue(2, stored);
    } else {
        SCInst* run = NewComponentRun(Machine(), stored, count);
        CurrentBlock()->Append(run);
        Machine()->MachineCFG()->FindOrAddInstById(run);
        store->SetSrcOperand(2, run->GetDst(0));
    }
    store->glc = (inst->KindData(kFlagWord) & (kFlagUncached | kFlagVolatile)) != 0 ? 1 : 0;
    UavMemory();
    store->SetDst(0, kKindUavMemory, 0, 4);
    CurrentBlock()->Append(store);
    Machine()->MachineCFG()->FindOrAddInstById(store);
}

} // namespace sc
