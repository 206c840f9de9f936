/*
 * Builds, looks up and frees the pipelines and state objects that internal passes bind, and picks
 * the raw format a copy moves elements as. Init runs the hardware layer's pipeline hook first,
 * then creates the depth-stencil, blend and MSAA states, filling member slots that start null. A
 * failure returns at once and keeps what was already built, so the slots stay the record of what
 * DestroyInternalObjects has to free. Lookups hand out these slots as they are, so a state that
 * was never built comes back null.
 */
#include "gfxip/BlitManager.h"

#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/StateCreateInfo.h"

namespace GfxIp {

using ::Platform::Result;
using ::Platform::Success;

// Only the element size decides the result. A 96-bit element has no raw format of its own here: it
// reuses the 32-bit one with multiplier 3, so a row of 10 elements moves as 30. An unknown format
// counts as 0 bits and takes the default, format 0.
RawCopyFormat GetRawCopyFormat(uint32_t format) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
    const uint32_t bits = info != nullptr ? info->bitsPerElement : 0;
    switch (bits) {
    case 8: return {{18, {2, 0, 0, 1}}, 1};
    case 16: return {{54, {2, 0, 0, 1}}, 1};
    case 32: return {{72, {2, 0, 0, 1}}, 1};
    case 64: return {{75, {2, 3, 0, 1}}, 1};
    case 96: return {{72, {2, 0, 0, 1}}, 3};
    case 128: return {{81, {2, 3, 4, 5}}, 1};
    default: return {{0, {2, 0, 0, 1}}, 1};
    }
}

// Frees none of the objects: the slots are raw pointers, so DestroyInternalObjects has to run
// first, while the device can still supply its allocation callbacks.
BlitManager::~BlitManager() = default;

// ---- Internal objects ----

Result BlitManager::Init() {
    ::Platform::Device* device = device_->GetPlatformDevice();
    // The client may turn the internal pipelines off: nothing is built.
    if (device->GetClientSettings()->tail[0] != 0) {
        return Success;
    }
    const HwLayer* layer = HwLayerFor(device_->Family());
    if (layer == nullptr) {
        // No hardware layer, so no command buffer will ever ask for them.
        return Success;
    }
    if (layer->createInternalPipelines != nullptr) {
        const Result result = layer->createInternalPipelines(device_, computePipelines_, graphicsPipelines_);
        if (result != Success) {
            return result;
        }
    }
    // A layer that registers its classes one by one may not have its state
    // objects yet: the device still starts, and internal passes that need
    // the states answer "unavailable".
    for (HwObject kind : {HwObject::DepthStencilState, HwObject::ColorBlendState, HwObject::MsaaState}) {
        // All three kinds are checked before any state is created, so a missing one leaves no
        // partial set; pipelines built above are kept.
        if (layer->objects[static_cast<uint32_t>(kind)].construct == nullptr) {
            return Success;
        }
    }
    return CreateCommonStateObjects();
}

// The local starts null, so a make that fails without writing leaves null in the slot. The slot is
// written before the caller sees the result.
template <typename Make> Result BlitManager::CreateState(Make&& make, InternalObject** out) {
    void* object = nullptr;
    const Result result = make(&object);
    *out = static_cast<InternalObject*>(object);
    return result;
}

// Expects empty slots: it overwrites them without freeing what they held.
Result BlitManager::CreateCommonStateObjects() {
    const StencilFace keep = {StencilOpKeep, StencilOpKeep, StencilOpKeep, CompareAlways};
    const StencilFace replace = {StencilOpReplace, StencilOpReplace, StencilOpReplace, CompareAlways};
    // Depth enable, depth write, stencil enable and face operations of states
    // 1-9, created in the order 1, 5, 6, 7, 9, 8, 4, 2, 3.
    struct DsValues {
        uint32_t number;
        uint32_t depth;
        uint32_t write;
        uint32_t stencil;
        bool replaceOps;
    };
    // Each number from 1 to 9 must appear exactly once, since it picks the slot. {9, 1, 1, 1,
    // true} fills slot 8 with depth, write and stencil on and replace operations, which
    // DepthStencilState(9) returns.
    static constexpr DsValues kStates[DepthStencilStateCount] = {
        {1, 0, 0, 0, false}, {5, 0, 1, 1, false}, {6, 0, 0, 0, false}, {7, 1, 1, 0, false}, {9, 1, 1, 1, true},
        {8, 1, 0, 1, true},  {4, 1, 1, 1, true},  {2, 1, 1, 0, true},  {3, 0, 1, 1, true},
    };
    for (const DsValues& v : kStates) {
        const StencilFace face = v.replaceOps ? replace : keep;
        const DepthStencilStateCreateInfo info = {v.depth, v.write, CompareAlways, 0, v.stencil, face, face};
        const Result result = CreateState([&](void** o) { return device_->CreateDepthStencilStateObject(&info, o); },
                                          &depthStencilStates_[v.number - 1]);
        if (result != Success) {
            return result;
        }
    }
    const ::Platform::AllocCallbacks& cb = device_->GetPlatformDevice()->GetAllocCallbacks();
    // Blend and MSAA states live in memory of their own, like the
    // depth-stencil states the device makes.
    auto place = [&](size_t size, auto&& create, InternalObject** out) -> Result {
        // On success the memory stays with the created object until DestroyObject frees it through
        // the same callbacks; on failure it is released here.
        void* memory = ::Platform::Allocate(cb, size, 8, ::Platform::AllocInternal);
        if (memory == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
        void* object = nullptr;
        const Result result = create(memory, &object);
        // Success without an object counts as unavailable, so a successful call never leaves the
        // slot null.
        if (result != Success || object == nullptr) {
            ::Platform::Release(cb, memory);
            return result != Success ? result : ::Platform::ErrorUnavailable;
        }
        *out = static_cast<InternalObject*>(object);
        return Success;
    };
    ColorBlendStateCreateInfo blend = {};
    for (auto& t : blend.targets) {
        t = {0, 1, 0, 0, 1, 0, 0};
    }
    Result result = place(
        device_->GetColorBlendStateSize(nullptr),
        [&](void* memory, void** o) { return device_->CreateColorBlendState(&blend, memory, o); }, &blendState_);
    if (result != Success) {
        return result;
    }
    // Builds all 20 pairs, so any row and column MsaaState settles on has an entry. Row 2, column
    // 1 is 4 samples with 2 fragments.
    for (uint32_t row = 0; row < MsaaSampleRows; ++row) {
        for (uint32_t column = 0; column < MsaaFragmentColumns; ++column) {
            const uint32_t samples = 1u << row;
            const uint32_t fragments = 1u << column;
            const MsaaStateCreateInfo info = {
                {samples, fragments, fragments, fragments, fragments, 0xFFFF, fragments, samples}, samples, 0, 0, 0};
            result = place(
                device_->GetMsaaStateSize(nullptr),
                [&](void* memory, void** o) { return device_->CreateMsaaState(&info, memory, o); },
                &msaaStates_[row][column]);
            if (result != Success) {
                return result;
            }
        }
    }
    return Success;
}

// Nulling the slot after the free is what makes a second teardown harmless.
void BlitManager::DestroyObject(InternalObject** object) {
    if (*object != nullptr) {
        FreeInternalObject(device_->GetPlatformDevice()->GetAllocCallbacks(), *object);
        *object = nullptr;
    }
}

void BlitManager::DestroyInternalObjects() {
    for (InternalPipeline*& p : computePipelines_) {
        // An InternalPipeline* slot can't be passed as an InternalObject**, so a converted copy
        // goes in; DestroyObject nulls only that copy, and the slot is cleared by hand.
        InternalObject* o = p;
        DestroyObject(&o);
        p = nullptr;
    }
    for (InternalPipeline*& p : graphicsPipelines_) {
        InternalObject* o = p;
        DestroyObject(&o);
        p = nullptr;
    }
    DestroyObject(&blendState_);
    for (InternalObject*& s : depthStencilStates_) {
        DestroyObject(&s);
    }
    for (auto& row : msaaStates_) {
        for (InternalObject*& s : row) {
            DestroyObject(&s);
        }
    }
}

// Rounds each count up to a power of two and clamps it to the table: 6 samples give row 3 (8), 32
// give row 4 (16), and 0 gives row 0.
const InternalObject* BlitManager::MsaaState(uint32_t samples, uint32_t fragments) const {
    uint32_t row = 0;
    uint32_t column = 0;
    while ((1u << row) < samples && row + 1 < MsaaSampleRows) {
        ++row;
    }
    while ((1u << column) < fragments && column + 1 < MsaaFragmentColumns) {
        ++column;
    }
    return msaaStates_[row][column];
}

// Counts filled slots: the states add 30 when all are built (1 blend, 9 depth-stencil, 20 MSAA),
// plus each pipeline present. It returns 0 after DestroyInternalObjects.
uint32_t BlitManager::LiveInternalObjects() const {
    uint32_t n = blendState_ != nullptr ? 1 : 0;
    for (const InternalObject* s : depthStencilStates_) {
        n += s != nullptr ? 1 : 0;
    }
    for (const auto& row : msaaStates_) {
        for (const InternalObject* s : row) {
            n += s != nullptr ? 1 : 0;
        }
    }
    for (const InternalPipeline* p : computePipelines_) {
        n += p != nullptr ? 1 : 0;
    }
    for (const InternalPipeline* p : graphicsPipelines_) {
        n += p != nullptr ? 1 : 0;
    }
    return n;
}

} // namespace GfxIp
