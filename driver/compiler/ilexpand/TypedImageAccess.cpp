#include "TypedImageAccess.h"

#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstImage.h"

namespace sc {

namespace {

constexpr uint32_t kImageStoreOpcode = 233;
// The load without a mip level, and its source after the descriptor's
// index: the memory state.
constexpr uint32_t kImageLoadOpcode = 226;
constexpr uint32_t kLoadMemorySource = 4;

} // namespace

bool AddressableImageDimension(uint32_t dimension) {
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
    store->SetSrcOperand(1, data);
    store->SetSrcImmed(2, 0);
    store->SetSrcOperand(static_cast<uint32_t>(store->GetResourceSrcIndex()), descriptor);
    for (uint8_t& enable : store->channelEnable) enable = 1;
    store->dimension = dimension;
    store->unorm = 1;
    return store;
}

SCInstImage* NewTypedImageLoad(MachineSession* compiler, SCOperand* texel, SCOperand* descriptor, SCOperand* memory,
                               uint32_t dimension) {
    auto* load = dynamic_cast<SCInstImage*>(SCInst::Create(*compiler, kImageLoadOpcode));
    if (!load) compiler->Fail(CompileSession::kErrorGeneric, kImageLoadOpcode);
    load->SetSrcOperand(0, texel);
    load->SetSrcImmed(1, 0);
    load->SetSrcOperand(static_cast<uint32_t>(load->GetResourceSrcIndex()), descriptor);
    load->SetSrcOperand(kLoadMemorySource, memory);
    for (uint8_t& enable : load->channelEnable) enable = 1;
    load->dimension = dimension;
    load->unorm = 1;
    return load;
}

} // namespace sc
