// A newest-generation universal command buffer on the core's stand-in device,
// with the allocators a recording needs. Benchmarks time what they record
// between Begin and End; the set-up and tear-down here stay out of the loop.
//
//   UniversalRecording r;
//   if (!r.Ready()) { state.SkipWithError("no device"); return; }
//   r.cb->Begin(r.build);
//   ...
//   r.cb->End();
#pragma once

#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/VirtualLinearAllocator.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <memory>

namespace PlatformBench {

struct UniversalRecording {
    TestDoubles::DeviceFixture fixture;
    Platform::CmdAllocator* allocator = nullptr;
    Platform::VirtualLinearAllocator linear{1 << 20};
    Ardo4::Settings settings;
    std::unique_ptr<Ardo4::UniversalCmdBuffer> cb;
    Platform::CmdBufferBuildInfo build{0, nullptr, nullptr, &linear};

    UniversalRecording() {
        if (fixture.device == nullptr) {
            return;
        }
        allocator = fixture.CreateCmdAllocator(Platform::CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
        linear.Init();
        Ardo4::SetSettingDefaults(&settings);
        const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal,
                                                    Platform::EngineTypeUniversal, 0};
        cb = std::make_unique<Ardo4::UniversalCmdBuffer>(fixture.device, info, settings);
        cb->Init(Platform::CmdBufferInternalCreateInfo{});
    }

    ~UniversalRecording() {
        // The command buffer gives its chunks back to the allocator, so it goes first.
        cb.reset();
        if (allocator != nullptr) {
            fixture.DestroyCmdAllocator(allocator);
        }
    }

    UniversalRecording(const UniversalRecording&) = delete;
    UniversalRecording& operator=(const UniversalRecording&) = delete;

    bool Ready() const { return cb != nullptr; }
};

} // namespace PlatformBench
