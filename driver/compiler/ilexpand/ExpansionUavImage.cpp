// Loads from and stores to typed views of an image (every dimension but
// buffers): one image load or store of all four components at the texel
// the address's integer coordinates name, converted by the view's format,
// through the view's image descriptor. The coordinates are the dimension's
// (x; x and the slice; x, y; x, y and the slice; x, y, z) in one vector
// register run, without a mip level; a multisampled view's sample index is
// the address's w, after them. A load reads the views' memory state, a
// store writes it. Cubes, half data and addresses, and the cache-control
// forms are not built yet.
#include "ExpansionUav.h"
#include "TypedImageAccess.h"

#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstImage.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr int32_t kImageStoreMove = 40;
constexpr uint32_t kImageStoreUavKind = 2;
constexpr uint32_t kImageStoreMemoryKind = 21;
constexpr uint32_t kImageDescriptorBytes = 32;
constexpr uint32_t kImageStoreAccessPrivate = 3;

} // namespace

bool ILInstExpansionState::TypedImageFormBuilt() const {
    const UavRecord& decl = Declaration();
    return AddressableImageDimension(decl.formatA) && !d16 && !a16 && !prt && !indexed && !uncached && !isVolatile &&
           !coherent && decl.extra != kImageStoreAccessPrivate && !addr64;
}

SCOperand* ILInstExpansionState::TypedImageTexel(uint32_t dimension) {
    VRegInfo* coordinates = context_.NewTempValue();
    context_.EmitMachine(kImageStoreMove, coordinates, IRInst::kWriteAll, &address, 1, false);
    return context_.BuildImageAddress(dimension, coordinates, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      MultisampledImageDimension(dimension), ExpansionInfo::ImmediateOffsets{});
}

void ILInstExpansionState::ExpandTypedImageLoad() {
    const uint32_t dimension = Declaration().formatA;
    if (!TypedImageFormBuilt()) context_.NotSupported();
    RecordUse(false);
    SCOperand* texel = TypedImageTexel(dimension);
    SCOperand* descriptor = context_.EmitInterfaceRead(kImageStoreUavKind, declaredId, kImageDescriptorBytes);
    SCOperand* memory = context_.MemoryToken(&context_.uavMemoryToken_, kImageStoreMemoryKind);
    SCInstImage* load = NewTypedImageLoad(context_.compiler_, texel, descriptor, memory, dimension);
    VRegInfo* loaded = context_.NewTempValue();
    load->SetDstValue(0, loaded);
    *load->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
    context_.PlaceMachineInst(load, context_.scCurBlock_);
    context_.MoveValueToILDest(destination, ExpansionInfo::ValueSource(loaded, IRInst::kIdentitySwizzle),
                               frontEndOpcode_);
}

void ILInstExpansionState::ExpandTypedImageStore() {
    const uint32_t dimension = Declaration().formatA;
    if (!TypedImageFormBuilt()) context_.NotSupported();
    RecordUse(true);
    // The coordinates and the data, each moved whole into values of their
    // own: the address is assembled from the coordinates' components, the
    // data is one four-dword run.
    SCOperand* texel = TypedImageTexel(dimension);
    VRegInfo* stored = context_.NewTempValue();
    context_.EmitMachine(kImageStoreMove, stored, IRInst::kWriteAll, &data, 1, false);
    SCOperand* run = Combined(stored, 4);

    SCInstImage* store = NewTypedImageStore(
        context_.compiler_, texel, run,
        context_.EmitInterfaceRead(kImageStoreUavKind, declaredId, kImageDescriptorBytes), dimension);
    // The store writes the views' memory state, which later loads read.
    context_.MemoryToken(&context_.uavMemoryToken_, kImageStoreMemoryKind);
    store->SetDst(0, kImageStoreMemoryKind, 0, 4);
    context_.PlaceMachineInst(store, context_.scCurBlock_);
}

} // namespace sc
