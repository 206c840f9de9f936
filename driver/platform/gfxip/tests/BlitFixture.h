#pragma once
// The blit manager's test bench: test pipelines and states of a hardware
// layer, a command buffer that records what the blit manager asks of it, and
// a newest-generation device with two GPU memories.
#include "TestDoubles.h"
#include "core/GpuMemory.h"
#include "gfxip/BlitManager.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"
#include "gfxip/NewestDevice.h"
#include "gfxip/StateCreateInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ::Platform;
using namespace GfxIp;

// ---- Test pipelines and states of a hardware layer ----

struct TestPipeline final : InternalPipeline {
    TestPipeline(uint32_t index, uint32_t x, uint32_t y, uint32_t z) : index(index), x(x), y(y), z(z) {}
    void ThreadsPerGroup(uint32_t* px, uint32_t* py, uint32_t* pz) const override {
        *px = x;
        *py = y;
        *pz = z;
    }
    uint32_t index, x, y, z;
};

struct TestState final : InternalObject {};

struct LayerControl {
    uint32_t gfxLevel = 5;
    int failStateAt = -1; // the n-th state construction fails
    int states = 0;
    std::vector<DepthStencilStateCreateInfo> depthStencil;
    std::vector<MsaaStateCreateInfo> msaa;
    std::vector<uint32_t> missing; // compute slots left empty
};
LayerControl g_layer;

// Group sizes: 64 x 1 x 1, 8 x 8 x 1 for the 2D typed copy, 4 x 4 x 4 for 3D.
Result CreatePipelines(GfxIp::Device* device, InternalPipeline** compute, InternalPipeline**) {
    const AllocCallbacks& cb = device->GetPlatformDevice()->GetAllocCallbacks();
    for (uint32_t i = 0; i < ComputePipelineCount; ++i) {
        bool missing = !ChipHasComputePipeline(g_layer.gfxLevel, i);
        for (uint32_t m : g_layer.missing) {
            missing = missing || m == i;
        }
        if (missing) {
            continue;
        }
        const uint32_t x = i == 25 ? 8 : (i == 26 ? 4 : 64);
        const uint32_t y = i == 25 ? 8 : (i == 26 ? 4 : 1);
        const uint32_t z = i == 26 ? 4 : 1;
        compute[i] = New<TestPipeline>(cb, AllocInternal, i, x, y, z);
    }
    return Success;
}

template <typename Info>
Result ConstructState(void* placement, GfxIp::Device*, const void* info, const void*, void** object) {
    if (g_layer.states++ == g_layer.failStateAt) {
        return ErrorOutOfGpuMemory;
    }
    if constexpr (std::is_same_v<Info, DepthStencilStateCreateInfo>) {
        g_layer.depthStencil.push_back(*static_cast<const Info*>(info));
    } else if constexpr (std::is_same_v<Info, MsaaStateCreateInfo>) {
        g_layer.msaa.push_back(*static_cast<const Info*>(info));
    }
    *object = new (placement) TestState();
    return Success;
}

HwLayer MakeLayer() {
    HwLayer layer = {};
    layer.objects[uint32_t(HwObject::DepthStencilState)] = {sizeof(TestState),
                                                            &ConstructState<DepthStencilStateCreateInfo>};
    layer.objects[uint32_t(HwObject::ColorBlendState)] = {sizeof(TestState),
                                                          &ConstructState<ColorBlendStateCreateInfo>};
    layer.objects[uint32_t(HwObject::MsaaState)] = {sizeof(TestState), &ConstructState<MsaaStateCreateInfo>};
    layer.createInternalPipelines = &CreatePipelines;
    return layer;
}

// ---- A command buffer that records what the blit manager asks of it ----

struct RecordingCmdBuffer final : BlitCmdBuffer {
    void CmdSaveComputeState(uint32_t flags) override { Log() << "save " << flags; }
    void CmdRestoreComputeState(uint32_t flags) override { Log() << "restore " << flags; }
    void CmdBindPipeline(PipelineBindPoint point, const InternalPipeline* p) override {
        Log() << "bind " << point << " " << static_cast<const TestPipeline*>(p)->index;
    }
    uint32_t* AllocateEmbeddedUserData(uint32_t dwords, uint32_t align, PipelineBindPoint point,
                                       uint32_t entry) override {
        Log() << "embedded " << dwords << " align " << align << " at " << point << ":" << entry;
        embedded.emplace_back(dwords, 0xEEEEEEEEu);
        return embedded.back().data();
    }
    void CmdSetUserData(PipelineBindPoint point, uint32_t first, uint32_t count, const uint32_t* values) override {
        auto& line = Log() << "userdata " << point << ":" << first;
        for (uint32_t i = 0; i < count; ++i) {
            line << " " << values[i];
        }
        userData.emplace_back(values, values + count);
    }
    void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) override { Log() << "dispatch " << x << " " << y << " " << z; }
    void BeginTransferWindows(const GpuMemory*, uint32_t count, const uint64_t*) override {
        Log() << "windows " << count;
    }
    void SetTransferWindow(uint64_t base) override { Log() << "window " << base; }
    void EndTransferWindows() override { Log() << "end windows"; }
    void SetRecordedStatus(Result status) override {
        Log() << "status " << status;
        this->status = status;
    }

    std::ostringstream& Log() {
        lines.emplace_back();
        return lines.back();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            out.push_back(l.str());
        }
        return out;
    }

    std::vector<std::ostringstream> lines;
    std::vector<std::vector<uint32_t>> embedded;
    std::vector<std::vector<uint32_t>> userData;
    Result status = Success;
};

// Descriptor writers that keep the view records and mark each descriptor
// with 0xD0000000 | the record's number.
std::vector<ImageViewInfo> g_imageViews;
std::vector<FmaskViewInfo> g_fmaskViews;

void RecordImageViews(const ::Platform::Device*, uint32_t count, const void* views, void* out) {
    for (uint32_t i = 0; i < count; ++i) {
        static_cast<uint32_t*>(out)[8 * i] = 0xD0000000u | static_cast<uint32_t>(g_imageViews.size());
        g_imageViews.push_back(static_cast<const ImageViewInfo*>(views)[i]);
    }
}

void RecordFmaskViews(const ::Platform::Device*, uint32_t count, const void* views, void* out) {
    for (uint32_t i = 0; i < count; ++i) {
        static_cast<uint32_t*>(out)[8 * i] = 0xF0000000u | static_cast<uint32_t>(g_fmaskViews.size());
        g_fmaskViews.push_back(static_cast<const FmaskViewInfo*>(views)[i]);
    }
}

class BlitManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        g_layer = {};
        layer = MakeLayer();
        RegisterHwLayer(GfxIpFamilyNewest, &layer);
        ChipProperties& chip = f.device->ChipProps();
        chip.gfxIpLevel = 5;
        chip.descriptorSizes[0] = 16;
        chip.descriptorSizes[1] = 32;
        f.device->createTypedBufferViewSrds = &Ardo4::WriteTypedBufferDescriptors;
        f.device->createUntypedBufferViewSrds = &Ardo4::WriteUntypedBufferDescriptors;
        f.device->createImageViewSrds = &RecordImageViews;
        f.device->createFmaskViewSrds = &RecordFmaskViews;
        g_imageViews.clear();
        g_fmaskViews.clear();
        storage.reset(new unsigned char[sizeof(Ardo4::Device)]);
        gfx = new (storage.get()) Ardo4::Device(f.device);
        ASSERT_EQ(gfx->EarlyInit(), Success);
        blit = gfx->GetBlitManager();
        GpuMemoryCreateInfo info = {};
        info.size = 0x10000;
        info.heapCount = 1;
        info.heaps[0] = GpuHeapSysUswc;
        for (GpuMemory*& m : memories) {
            // The third one the copy engines reach through the transfer window.
            info.flags = &m == &memories[2] ? 1u << 3 : 0;
            Result r = ErrorUnknown;
            storageMem.emplace_back(new unsigned char[f.device->GetGpuMemorySize(info, &r)]);
            ASSERT_EQ(f.device->CreateGpuMemory(info, storageMem.back().get(), &m), Success);
        }
    }
    void TearDown() override {
        for (GpuMemory* m : memories) {
            if (m != nullptr) {
                m->Destroy();
            }
        }
        if (gfx != nullptr) {
            gfx->DestroyInternalObjects();
            gfx->~Device();
        }
        RegisterHwLayer(GfxIpFamilyNewest, nullptr);
    }
    std::vector<std::string> Run(auto&& op) {
        RecordingCmdBuffer cb;
        op(&cb);
        last = std::move(cb.embedded);
        lastUserData = std::move(cb.userData);
        lastStatus = cb.status;
        return cb.Lines();
    }

    TestDoubles::DeviceFixture f;
    HwLayer layer = {};
    std::unique_ptr<unsigned char[]> storage;
    std::vector<std::unique_ptr<unsigned char[]>> storageMem;
    Ardo4::Device* gfx = nullptr;
    BlitManager* blit = nullptr;
    GpuMemory* memories[3] = {};
    std::vector<std::vector<uint32_t>> last;
    std::vector<std::vector<uint32_t>> lastUserData;
    Result lastStatus = Success;
};

using Lines = std::vector<std::string>;

} // namespace
