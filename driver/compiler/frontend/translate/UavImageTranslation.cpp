// Loads from and stores to a typed view of an image, as the direct path
// builds them: the coordinates moved whole into a value of their own and
// assembled into the dimension's address (a multisampled view's sample
// index after them, from w), the image load or store of all four components
// through the view's image descriptor, a load reading the views' memory
// state, a store's data moved whole into a four-dword run and the store
// writing that state.
#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "ilexpand/BufferAccess.h"
#include "ilexpand/ImageInstructions.h"
#include "ilexpand/TypedImageAccess.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstImage.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kKindTyped = 3;
constexpr uint32_t kAccessPrivate = 3;
constexpr uint32_t kDescriptorKindUav = 2;
constexpr uint32_t kImageDescriptorBytes = 32;
constexpr uint32_t kKindUavMemory = 21;
constexpr uint32_t kMachineMove = 824;
constexpr uint32_t kSelectNone = 4;
// The flag word: the typed access keeps no width; the cached and aligned
// marks change nothing of an image store.
constexpr int32_t kFlagWord = 11;
constexpr uint32_t kFlagsBuilt = 0x10u | 0x80u;
// An atomic's sub-operation and signed mark, the exchange's mark of its
// returned value, and the opcodes that carry them.
constexpr uint32_t kFlagsAtomic = (0xFu << 22) | (1u << 8) | 1u;
constexpr int32_t kOpcodeUavCmpSt = 314;
constexpr int32_t kOpcodeUavReadXchg = 315;
constexpr int32_t kOpcodeUavAtomic = 803;

} // namespace

uint32_t IRTranslator::ImageViewDimension(IRInst* inst, int32_t viewAt) {
    const uint32_t slot = ViewSlotOf(inst, viewAt);
    const UavRecord decl = ViewDeclaration(inst, slot);
    if (decl.kind != kKindTyped || !AddressableImageDimension(decl.formatA)) return 0;
    return decl.formatA;
}

// The access's texel address: its coordinates, the address operand, moved
// whole into a value of their own and assembled as the dimension reads them.
SCOperand* IRTranslator::TypedImageTexel(IRInst* inst, int32_t viewAt, uint32_t* slot, uint32_t* dimension) {
    const int32_t opcode = inst->Opcode();
    *slot = ViewSlotOf(inst, viewAt);
    const UavRecord decl = ViewDeclaration(inst, *slot);
    *dimension = ImageViewDimension(inst, viewAt);
    VRegInfo* address = SourceValue(inst, 2);
    const bool atomic = opcode == kOpcodeUavCmpSt || opcode == kOpcodeUavReadXchg || opcode == kOpcodeUavAtomic;
    const uint32_t built = kFlagsBuilt | (atomic ? kFlagsAtomic : 0u);
    if (*dimension == 0 || decl.extra == kAccessPrivate || (inst->KindData(kFlagWord) & ~built) != 0 || !address)
        Unsupported(opcode);
    AluSource coordinates;
    coordinates.value = address;
    coordinates.swizzle = static_cast<uint32_t>(inst->GetOperand(2)->component);
    VRegInfo* texel = NewMachineTemp();
    EmitAlu(kMachineMove, opcode, texel, static_cast<uint32_t>(IRInst::kWriteAll), &coordinates, 1, false);
    ImageAddress parts;
    parts.dimension = *dimension;
    parts.coordinates = texel;
    parts.appendW = MultisampledImageDimension(*dimension);
    SCInst* texelAddress = NewImageAddress(Machine(), parts);
    if (!texelAddress) Unsupported(opcode);
    CurrentBlock()->Append(texelAddress);
    return texelAddress->GetDst(0);
}

// The load writes all four components of a value of its own, which a move
// copies into the components the front end's destination writes.
void IRTranslator::EmitTypedImageLoad(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    if (!inst->HasDestination()) Unsupported(opcode);
    uint32_t slot = 0;
    uint32_t dimension = 0;
    SCOperand* texel = TypedImageTexel(inst, 1, &slot, &dimension);
    SCOperand* descriptor = DescriptorRead(kDescriptorKindUav, slot, kImageDescriptorBytes, opcode);
    SCInstImage* load = NewTypedImageLoad(Machine(), texel, descriptor, UavMemory(), dimension);
    AluSource moved;
    moved.value = AppendWritingNewValue(load);
    VRegInfo* result = DefinitionValue(inst);
    EmitAlu(kMachineMove, opcode, result, static_cast<uint32_t>(inst->GetOperand(0)->component), &moved, 1, false);
    RecordValue(inst, result);
}

void IRTranslator::EmitTypedImageStore(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    const auto selects = static_cast<uint64_t>(inst->GetOperand(1)->component);
    for (uint32_t c = 0; c < 4; ++c)
        if (ComponentByte(selects, c) >= kSelectNone) Unsupported(opcode);
    VRegInfo* data = SourceValue(inst, 1);
    if (!data || inst->SrcHasNegate(1) || inst->SrcHasAbs(1)) Unsupported(opcode);
    MarkHandled();
    uint32_t slot = 0;
    uint32_t dimension = 0;
    SCOperand* texel = TypedImageTexel(inst, 0, &slot, &dimension);
    AluSource value;
    value.value = data;
    value.swizzle = static_cast<uint32_t>(selects);
    VRegInfo* stored = NewMachineTemp();
    EmitAlu(kMachineMove, opcode, stored, static_cast<uint32_t>(IRInst::kWriteAll), &value, 1, false);
    SCInst* run = NewComponentRun(Machine(), stored, 4);
    CurrentBlock()->Append(run);
    SCOperand* descriptor = DescriptorRead(kDescriptorKindUav, slot, kImageDescriptorBytes, opcode);
    SCInstImage* store = NewTypedImageStore(Machine(), texel, run->GetDst(0), descriptor, dimension);
    UavMemory();
    store->SetDst(0, kKindUavMemory, 0, 4);
    CurrentBlock()->Append(store);
    Machine()->MachineCFG()->FindOrAddInstById(store);
}

} // namespace sc
