/*
 * Answers which image dimensions can be stored to and which are multisampled, and builds the store
 * instruction, leaving its placement to the caller.
 */
#include "ImageStores.h"

#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstImage.h"

namespace sc {

namespace {

constexpr uint32_t kImageStoreOpcode = 233;

} // namespace

// The cube dimensions 4 and 13 are refused, as is an unknown number.
bool StorableImageDimension(uint32_t dimension) {
    switch (dimension) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 8:
    case 9:
    case 10: return true;
    default: return false;
    }
}

bool MultisampledImageDimension(uint32_t dimension) { return dimension == 5 || dimension == 10; }

SCInstImage* NewTypedImageStore(MachineSession* compiler, SCOperand* texel, SCOperand* data, SCOperand* descriptor,
                                uint32_t dimension) {
    auto* store = dynamic_cast<SCInstImage*>(SCInst::Create(*compiler, kImageStoreOpcode));
    if (!store) compiler->Fail(CompileSession::kErrorGeneric, kImageStoreOpcode);
    store->SetSrcOperand(0, texel);
    // The data takes source 1, so the constant 0 that image reads carry there moves to source 2.
    store->SetSrcOperand(1, data);
    store->SetSrcImmed(2, 0);
    store->SetSrcOperand(static_cast<uint32_t>(store->GetResourceSrcIndex()), descriptor);
    for (uint8_t& enable : store->channelEnable) enable = 1;
    store->dimension = dimension;
    store->unorm = 1;
    return store;
}

} // namespace sc
