/*
 * Builds the image instructions for typed loads, stores and atomics, each from operands the caller
 * already has. The three builders follow one pattern: create the opcode, report failure through
 * the compiler, fill the address, an immediate zero and the descriptor, then enable channels and
 * set the dimension. They differ in where the sources sit and in how many channels take part. The
 * two predicates classify the same dimension codes that the builders store unchecked.
 */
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
// The image atomics of the buffer atomics' compare-exchange, signed minimum
// and maximum, and general form.
constexpr uint32_t kImageCompareExchange = 210;
constexpr uint32_t kImageSignedMinMax = 214;
constexpr uint32_t kImageAtomic = 216;

} // namespace

bool AddressableImageDimension(uint32_t dimension) {
    // The codes are not contiguous, so each is listed; 4, 6 and 7, for example, fall to the
    // default and are refused.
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
    // The cast gives null both when creation fails and when the result is not an image
    // instruction, so one check covers both.
    auto* store = dynamic_cast<SCInstImage*>(SCInst::Create(*compiler, kImageStoreOpcode));
    if (!store) compiler->Fail(CompileSession::kErrorGeneric, kImageStoreOpcode);
    store->SetSrcOperand(0, texel);
    store->SetSrcOperand(1, data);
    // The data takes source 1 here, which moves the zero to source 2; the load and the atomic have
    // it at source 1.
    store->SetSrcImmed(2, 0);
    // The descriptor's position is asked of the instruction instead of being fixed here.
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

SCInstImage* NewTypedImageAtomic(MachineSession* compiler, uint32_t bufferOpcode, uint32_t subOperation,
                                 SCOperand* texel, SCOperand* descriptor, uint32_t dimension) {
    // Zero marks a buffer opcode with no image form: 6 gives 214, while 7 gives 0, so nothing is
    // created and the failure below is raised.
    const uint32_t opcode = bufferOpcode == 0   ? kImageCompareExchange
                            : bufferOpcode == 6 ? kImageSignedMinMax
                            : bufferOpcode == 8 ? kImageAtomic
                                                : 0;
    auto* atomic = opcode != 0 ? dynamic_cast<SCInstImage*>(SCInst::Create(*compiler, opcode)) : nullptr;
    // Reports the buffer opcode the caller passed, since the image opcode may be 0 here.
    if (!atomic) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(bufferOpcode));
    atomic->SetSrcOperand(0, texel);
    atomic->SetSrcImmed(1, 0);
    atomic->SetSrcOperand(static_cast<uint32_t>(atomic->GetResourceSrcIndex()), descriptor);
    atomic->channelEnable[0] = 1;
    if (opcode == kImageCompareExchange) atomic->channelEnable[1] = 1;
    // The compare-exchange has an opcode of its own, so the caller's sub-operation is ignored for
    // it; the other two need it to tell their operations apart.
    atomic->atomicOp = opcode == kImageCompareExchange ? 0 : subOperation;
    atomic->dimension = dimension;
    atomic->unorm = 1;
    return atomic;
}

} // namespace sc
