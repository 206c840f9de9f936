// Stores through a typed view of an image, as the direct path builds them:
// the coordinates moved whole into a value of their own and assembled into
// the dimension's address (a multisampled view's sample index after them,
// from w), the data moved whole into a four-dword run, and the image store
// of all four components through the view's image descriptor, writing the
// views' memory state.
#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "ilexpand/BufferAccess.h"
#include "ilexpand/ImageInstructions.h"
#include "ilexpand/ImageStores.h"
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

} // namespace

uint32_t IRTranslator::ImageViewDimension(IRInst* inst) {
    const uint32_t slot = ViewSlotOf(inst, 0);
    const UavRecord& decl = Compiler()->GetFrontEndCFG()->Declarations().uavs[slot];
    if (decl.kind != kKindTyped || !StorableImageDimension(decl.formatA)) return 0;
    return decl.formatA;
}

void IRTranslator::EmitTypedImageStore(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    const uint32_t slot = ViewSlotOf(inst, 0);
    const UavRecord& decl = Compiler()->GetFrontEndCFG()->Declarations().uavs[slot];
    const uint32_t dimension = ImageViewDimension(inst);
    const auto selects = static_cast<uint64_t>(inst->GetOperand(1)->component);
    for (uint32_t c = 0; c < 4; ++c)
        if (ComponentByte(selects, c) >= kSelectNone) Unsupported(opcode);
    VRegInfo* data = SourceValue(inst, 1);
    VRegInfo* address = SourceValue(inst, 2);
    if (dimension == 0 || decl.extra == kAccessPrivate || (inst->KindData(kFlagWord) & ~kFlagsBuilt) != 0 || !data ||
        !address || inst->SrcHasNegate(1) || inst->SrcHasAbs(1))
        Unsupported(opcode);
    MarkHandled();
    AluSource coordinates;
    coordinates.value = address;
    coordinates.swizzle = static_cast<uint32_t>(inst->GetOperand(2)->component);
    VRegInfo* texel = NewMachineTemp();
    EmitAlu(kMachineMove, opcode, texel, static_cast<uint32_t>(IRInst::kWriteAll), &coordinates, 1, false);
    ImageAddress parts;
    parts.dimension = dimension;
    parts.coordinates = texel;
    parts.appendW = MultisampledImageDimension(dimension);
    SCInst* texelAddress = NewImageAddress(Machine(), parts);
    if (!texelAddress) Unsupported(opcode);
    CurrentBlock()->Append(texelAddress);
    AluSource value;
    value.value = data;
    value.swizzle = static_cast<uint32_t>(selects);
    VRegInfo* stored = NewMachineTemp();
    EmitAlu(kMachineMove, opcode, stored, static_cast<uint32_t>(IRInst::kWriteAll), &value, 1, false);
    SCInst* run = NewComponentRun(Machine(), stored, 4);
    CurrentBlock()->Append(run);
    SCOperand* descriptor = DescriptorRead(kDescriptorKindUav, slot, kImageDescriptorBytes, opcode);
    SCInstImage* store = NewTypedImageStore(Machine(), texelAddress->GetDst(0), run->GetDst(0), descriptor, dimension);
    UavMemory();
    store->SetDst(0, kKindUavMemory, 0, 4);
    CurrentBlock()->Append(store);
    Machine()->MachineCFG()->FindOrAddInstById(store);
}

} // namespace sc
