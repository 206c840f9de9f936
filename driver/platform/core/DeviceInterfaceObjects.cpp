// The device's creations as its interface has them: memories and events
// run the concrete creation and hand the object out through its interface,
// so the out-pointer is written exactly when the concrete creation writes
// it; images are made here.
#include "core/BorderColorPalette.h"
#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/GpuEvent.h"
#include "core/Image.h"
#include "core/PerfExperiment.h"
#include "core/QueryPool.h"
#include "core/SurfaceLayoutManager.h"

#include <new>

namespace Platform {

namespace {

// Every concrete creation writes its out-pointer (null on failure) except
// when it refuses a null pointer argument, which leaves it alone.
template <typename Concrete, typename Interface, typename Make> Result AsInterface(Interface** out, Make&& make) {
    // A null out-pointer still goes through the concrete creation, as a null Concrete**, so the
    // caller gets whatever that creation answers to a null pointer instead of a result invented
    // here. Each callable passed in must therefore cope with a null argument, unless its caller
    // has already ruled out a null out-pointer.
    if (out == nullptr) {
        return make(static_cast<Concrete**>(nullptr));
    }
    // The object lands in a local of the concrete type first, because a Concrete** can't stand in
    // for an Interface**: converting to a base class may change the address, and only the
    // assignment through a real Concrete* applies that change.
    Concrete* made = nullptr;
    const Result result = make(&made);
    // Null with ErrorInvalidPointer is the one outcome that leaves the caller's variable as it
    // was. Null with another error, such as ErrorUnavailable, writes null, and a non-null object
    // is written whatever the result says.
    if (made != nullptr || result != ErrorInvalidPointer) {
        *out = made;
    }
    return result;
}

} // namespace

Result Device::CreateGpuMemory(const GpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) {
    // The type of m picks the overload: a GpuMemory** selects the concrete creation of the same
    // name. Were the lambda to pass an IGpuMemory** on, this function would call itself without
    // end. The other forwarding creations below rely on the same distinction.
    return AsInterface<GpuMemory>(memory, [&](GpuMemory** m) { return CreateGpuMemory(info, placement, m); });
}

Result Device::CreatePinnedGpuMemory(const PinnedGpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) {
    return AsInterface<GpuMemory>(memory, [&](GpuMemory** m) { return CreatePinnedGpuMemory(info, placement, m); });
}

Result Device::CreateSvmGpuMemory(const SvmGpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) {
    return AsInterface<GpuMemory>(memory, [&](GpuMemory** m) { return CreateSvmGpuMemory(info, placement, m); });
}

Result Device::OpenSharedGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) {
    // The source arrives through its interface as well, so it is turned into the concrete class
    // with GpuMemory::Of before the concrete overload can take it. This happens inside the lambda,
    // and so also when memory is null.
    return AsInterface<GpuMemory>(
        memory, [&](GpuMemory** m) { return OpenSharedGpuMemory(GpuMemory::Of(source), placement, m); });
}

Result Device::OpenPeerGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) {
    return AsInterface<GpuMemory>(
        memory, [&](GpuMemory** m) { return OpenPeerGpuMemory(GpuMemory::Of(source), placement, m); });
}

Result Device::CreateGpuEvent(const GpuEventCreateInfo& info, void* placement, IGpuEvent** event) {
    return AsInterface<GpuEvent>(event, [&](GpuEvent** e) { return CreateGpuEvent(info, placement, e); });
}

Result Device::CreateCmdBuffer(const CmdBufferCreateInfo& info, void* placement, ICmdBuffer** cmdBuffer) {
    return AsInterface<CmdBuffer>(cmdBuffer, [&](CmdBuffer** c) { return CreateCmdBuffer(info, placement, c); });
}

size_t Device::GetQueryPoolSize(const QueryPoolCreateInfo& info, Result* result) const {
    // Starting from ErrorUnavailable covers the case without a graphics device: nothing overwrites
    // it, and the size is 0. The local also lets callers pass a null result when they want only
    // the size.
    Result sized = ErrorUnavailable;
    const size_t size = gfxDevice_ != nullptr ? gfxDevice_->GetQueryPoolObjectSize(info, &sized) : 0;
    if (result != nullptr) {
        *result = sized;
    }
    return size;
}

Result Device::CreateQueryPool(const QueryPoolCreateInfo& info, void* placement, IQueryPool** pool) {
    // A device without a graphics device makes nothing; like every refused
    // creation of the device, it writes null.
    if (gfxDevice_ == nullptr) {
        // The graphics device is tested before the pointer here, so a null pool on a device
        // without one gives ErrorUnavailable, not ErrorInvalidPointer.
        if (pool != nullptr) {
            *pool = nullptr;
        }
        return ErrorUnavailable;
    }
    return AsInterface<QueryPool>(pool, [&](QueryPool** p) {
        // AsInterface calls this with null when pool is null, and the test answers that case
        // before the graphics device is reached. The placement is passed on without a test of its
        // own.
        return p == nullptr ? ErrorInvalidPointer : gfxDevice_->CreateQueryPoolObject(info, placement, p);
    });
}

size_t Device::GetBorderColorPaletteSize(const BorderColorPaletteCreateInfo& info, Result* result) const {
    Result sized = ErrorUnavailable;
    const size_t size = gfxDevice_ != nullptr ? gfxDevice_->GetBorderColorPaletteObjectSize(info, &sized) : 0;
    if (result != nullptr) {
        *result = sized;
    }
    return size;
}

Result Device::CreateBorderColorPalette(const BorderColorPaletteCreateInfo& info, void* placement,
                                        IBorderColorPalette** palette) {
    // Both pointers are tested before anything is written or the graphics device is looked at, so
    // a null argument gives ErrorInvalidPointer on every device, and a null placement leaves
    // *palette untouched.
    if (palette == nullptr || placement == nullptr) {
        return ErrorInvalidPointer;
    }
    *palette = nullptr;
    if (gfxDevice_ == nullptr) {
        return ErrorUnavailable;
    }
    // The null written above matters here: if the graphics device answers ErrorInvalidPointer and
    // makes nothing, AsInterface does not write, and the caller still finds null instead of an old
    // value.
    return AsInterface<BorderColorPalette>(palette, [&](BorderColorPalette** p) {
        return gfxDevice_->CreateBorderColorPaletteObject(info, placement, p);
    });
}

size_t Device::GetPerfExperimentSize(Result* result) const {
    Result sized = ErrorUnavailable;
    // The size takes no creation info, so one answer serves every experiment created on this
    // device.
    const size_t size = gfxDevice_ != nullptr ? gfxDevice_->GetPerfExperimentObjectSize(&sized) : 0;
    if (result != nullptr) {
        *result = sized;
    }
    return size;
}

Result Device::CreatePerfExperiment(const PerfExperimentCreateInfo& info, void* placement,
                                    IPerfExperiment** experiment) {
    // Same order as for the palette: pointers first, then null into the out-pointer, then the test
    // for a graphics device.
    if (experiment == nullptr || placement == nullptr) {
        return ErrorInvalidPointer;
    }
    *experiment = nullptr;
    if (gfxDevice_ == nullptr) {
        return ErrorUnavailable;
    }
    return AsInterface<PerfExperiment>(
        experiment, [&](PerfExperiment** e) { return gfxDevice_->CreatePerfExperimentObject(info, placement, e); });
}

// Shared by the three state size queries below. The size is asked for by kind alone, so the
// contents of a creation info can't change it.
size_t Device::StateObjectSize(StateKind kind, Result* result) const {
    Result sized = ErrorUnavailable;
    const size_t size = gfxDevice_ != nullptr ? gfxDevice_->GetStateObjectSize(kind, &sized) : 0;
    if (result != nullptr) {
        *result = sized;
    }
    return size;
}

// Shared by the three state creations below. The info loses its type on the way, so kind is all
// that tells the graphics device which structure it points to; a caller must pass the kind that
// matches, as each of the typed creations does.
Result Device::MakeStateObject(StateKind kind, const void* info, void* placement, IStateObject** state) {
    if (state == nullptr || placement == nullptr) {
        return ErrorInvalidPointer;
    }
    *state = nullptr;
    if (gfxDevice_ == nullptr) {
        return ErrorUnavailable;
    }
    return AsInterface<StateObject>(
        state, [&](StateObject** s) { return gfxDevice_->CreateStateObject(kind, info, placement, s); });
}

size_t Device::GetMsaaStateSize(const MsaaStateCreateInfo&, Result* result) const {
    return StateObjectSize(StateKind::Msaa, result);
}

Result Device::CreateMsaaState(const MsaaStateCreateInfo& info, void* placement, IStateObject** state) {
    return MakeStateObject(StateKind::Msaa, &info, placement, state);
}

size_t Device::GetColorBlendStateSize(const ColorBlendStateCreateInfo&, Result* result) const {
    return StateObjectSize(StateKind::ColorBlend, result);
}

Result Device::CreateColorBlendState(const ColorBlendStateCreateInfo& info, void* placement, IStateObject** state) {
    return MakeStateObject(StateKind::ColorBlend, &info, placement, state);
}

size_t Device::GetDepthStencilStateSize(const DepthStencilStateCreateInfo&, Result* result) const {
    return StateObjectSize(StateKind::DepthStencil, result);
}

Result Device::CreateDepthStencilState(const DepthStencilStateCreateInfo& info, void* placement, IStateObject** state) {
    return MakeStateObject(StateKind::DepthStencil, &info, placement, state);
}

// The result is written on both paths without a null test, so unlike the query pool and palette
// sizes, this one needs a non-null result from its caller. The graphics pipeline and the two view
// sizes follow the same rule.
size_t Device::GetComputePipelineSize(Result* result) const {
    if (gfxDevice_ == nullptr) {
        *result = ErrorUnavailable;
        return 0;
    }
    return gfxDevice_->GetComputePipelineObjectSize(result);
}

Result Device::CreateComputePipeline(const ComputePipelineCreateInfo& info, void* placement, Pipeline** pipeline) {
    if (pipeline == nullptr || placement == nullptr) {
        return ErrorInvalidPointer;
    }
    *pipeline = nullptr;
    // No AsInterface is needed, since the graphics device takes the caller's Pipeline** as it is.
    // The null written just before is what the caller sees when there is no graphics device.
    return gfxDevice_ == nullptr ? ErrorUnavailable
                                 : gfxDevice_->CreateComputePipelineObject(info, placement, pipeline);
}

size_t Device::GetGraphicsPipelineSize(Result* result) const {
    if (gfxDevice_ == nullptr) {
        *result = ErrorUnavailable;
        return 0;
    }
    return gfxDevice_->GetGraphicsPipelineObjectSize(result);
}

Result Device::CreateGraphicsPipeline(const GraphicsPipelineCreateInfo& info, void* placement, Pipeline** pipeline) {
    if (pipeline == nullptr || placement == nullptr) {
        return ErrorInvalidPointer;
    }
    *pipeline = nullptr;
    return gfxDevice_ == nullptr ? ErrorUnavailable
                                 : gfxDevice_->CreateGraphicsPipelineObject(info, placement, pipeline);
}

size_t Device::GetColorTargetViewSize(Result* result) const {
    if (gfxDevice_ == nullptr) {
        *result = ErrorUnavailable;
        return 0;
    }
    return gfxDevice_->GetColorTargetViewObjectSize(result);
}

Result Device::CreateColorTargetView(const ColorTargetViewInfo& info, void* placement, ColorTargetView** view) {
    if (view == nullptr || placement == nullptr) {
        return ErrorInvalidPointer;
    }
    *view = nullptr;
    return gfxDevice_ == nullptr ? ErrorUnavailable : gfxDevice_->CreateColorTargetViewObject(info, placement, view);
}

size_t Device::GetDepthStencilViewSize(Result* result) const {
    if (gfxDevice_ == nullptr) {
        *result = ErrorUnavailable;
        return 0;
    }
    return gfxDevice_->GetDepthStencilViewObjectSize(result);
}

Result Device::CreateDepthStencilView(const DepthStencilViewInfo& info, void* placement, DepthStencilView** view) {
    if (view == nullptr || placement == nullptr) {
        return ErrorInvalidPointer;
    }
    *view = nullptr;
    return gfxDevice_ == nullptr ? ErrorUnavailable : gfxDevice_->CreateDepthStencilViewObject(info, placement, view);
}

// Images are of the graphics device's class where there is one; the
// records behind an image start 8-aligned.
size_t Device::ImageObjectShare() const {
    // Rounds the object's size up to a multiple of 8: a size of 100 gives 107 / 8 = 13, times 8 =
    // 104, while 104 gives 111 / 8 = 13 and stays 104.
    return gfxDevice_ != nullptr ? gfxDevice_->ImageObjectShare() : (sizeof(Image) + 7) / 8 * 8;
}

// Only constructs the image in the caller's storage; the caller must still run Init and destroy
// the image if that fails. The placement must be non-null and hold at least the bytes GetImageSize
// reports for the same info.
Image* Device::ConstructImage(const ImageCreateInfo& info, void* placement) {
    if (gfxDevice_ != nullptr) {
        return gfxDevice_->ConstructImageObject(this, info, {}, placement);
    }
    // The fourth argument is where the records begin, straight after the object's rounded share.
    // GetImageSize adds the same share, so both must keep using ImageObjectShare or the records
    // would run past the storage.
    return new (placement) Image(this, info, {}, static_cast<unsigned char*>(placement) + ImageObjectShare());
}

size_t Device::GetImageSize(const ImageCreateInfo& info, Result* result) const {
    // Validation only sets the result; the size is computed and returned even when the info is
    // rejected, so a caller must check the result before relying on the size.
    if (result != nullptr) {
        *result = Image::ValidateCreateInfo(this, info, {});
    }
    const SurfaceLayoutManager* manager = GetSurfaceLayoutManager();
    // Without a layout manager the record size passed on is 0.
    return ImageObjectShare() + Image::PlacementSize(this, info, manager != nullptr ? manager->AddrRecordSize() : 0);
}

Result Device::CreateImage(const ImageCreateInfo& info, void* placement, IImage** image) {
    if (placement == nullptr || image == nullptr) {
        return ErrorInvalidPointer;
    }
    Image* made = ConstructImage(info, placement);
    // Construction reports no result, so failure first shows in Init. A failed image is destroyed
    // before the caller gets null, and on success Init's own non-error code is passed on.
    const Result result = made->Init();
    if (IsError(result)) {
        made->Destroy();
        *image = nullptr;
        return result;
    }
    *image = made;
    return result;
}

void Device::GetPeerImageSizes(const PeerImageOpenInfo& info, size_t* imageSize, size_t* memorySize,
                               Result* result) const {
    const Image* source = info.originalImage != nullptr ? info.originalImage->BaseImage() : nullptr;
    if (result != nullptr) {
        *result = source == nullptr ? ErrorInvalidPointer : Success;
    }
    // With no source image there is no creation info to measure, so both sizes keep the values the
    // caller had in them.
    if (source == nullptr) {
        return;
    }
    // A peer image takes the same room as an ordinary image made from the source's creation info.
    // Passing null for the result skips validating that info again.
    if (imageSize != nullptr) {
        *imageSize = GetImageSize(source->CreateInfo(), nullptr);
    }
    if (memorySize != nullptr) {
        *memorySize = GetGpuMemoryObjectSize();
    }
}

Result Device::OpenPeerImage(const PeerImageOpenInfo& info, void* imagePlacement, void* memoryPlacement, IImage** image,
                             IGpuMemory** memory) {
    const Image* source = info.originalImage != nullptr ? info.originalImage->BaseImage() : nullptr;
    // A null memoryPlacement means the caller wants the image alone, and memory may then be null
    // too. Once storage for the memory is given, there must be a pointer to return it through.
    if (source == nullptr || imagePlacement == nullptr || image == nullptr ||
        (memoryPlacement != nullptr && memory == nullptr)) {
        return ErrorInvalidPointer;
    }
    // A device reaches its own images directly; a peer needs the memory the
    // source lives in.
    if (source->GetDevice() == this || (memoryPlacement != nullptr && source->BoundMemory() == nullptr)) {
        return ErrorInvalidValue;
    }
    GpuMemory* peer = nullptr;
    if (memoryPlacement != nullptr) {
        // The memory is opened before the image is constructed, so a failure at this point leaves
        // nothing to undo and neither out-pointer written.
        const Result opened = OpenPeerGpuMemory(source->BoundMemory(), memoryPlacement, &peer);
        if (IsError(opened)) {
            return opened;
        }
    }
    // Peers are GPUs of one linked adapter, of one chip: the source's
    // creation gives its layout here too. The image keeps no pointer to the
    // source, which may go first.
    Image* made = ConstructImage(source->CreateInfo(), imagePlacement);
    const Result result = made->Init();
    // Both objects are undone here, the image first and then the memory if one was opened;
    // otherwise the caller would be left with an opened memory it never received.
    if (IsError(result)) {
        made->Destroy();
        if (peer != nullptr) {
            peer->Destroy();
        }
        *image = nullptr;
        return result;
    }
    *image = made;
    // Without a memoryPlacement, *memory is left alone even if the caller passed a pointer.
    if (memoryPlacement != nullptr) {
        *memory = peer;
    }
    return result;
}

// Presentable images and swap chains come with the operating-system layer's
// presentation.
Result Device::GetPresentableImageSizes(const PresentableImageCreateInfo& info, size_t* imageSize,
                                        size_t* memorySize) const {
    (void)info;
    // The sizes are set to 0 although the call fails, so a caller that ignores the result does not
    // read an uninitialised size.
    if (imageSize != nullptr) {
        *imageSize = 0;
    }
    if (memorySize != nullptr) {
        *memorySize = 0;
    }
    return ErrorUnavailable;
}

Result Device::CreatePresentableImage(const PresentableImageCreateInfo& info, void* imagePlacement,
                                      void* memoryPlacement, IImage** image, IGpuMemory** memory) {
    (void)info;
    (void)imagePlacement;
    (void)memoryPlacement;
    (void)image;
    (void)memory;
    // Neither out-pointer is written, so callers must go by the result and not test the image or
    // memory for null.
    return ErrorUnavailable;
}

size_t Device::GetSwapChainSize(const SwapChainCreateInfo& info, Result* result) const {
    (void)info;
    if (result != nullptr) {
        *result = ErrorUnavailable;
    }
    return 0;
}

Result Device::CreateSwapChain(const SwapChainCreateInfo& info, void* placement, ISwapChain** swapChain) {
    (void)info;
    (void)placement;
    (void)swapChain;
    // As with presentable images, *swapChain keeps its old value on this refusal.
    return ErrorUnavailable;
}

} // namespace Platform
