#include "newest/Engines.h"

#include "core/Device.h"
#include "newest/SettingsLoader.h"

#include <mutex>

namespace Ardo4 {

RingSetSetup EngineBase::SetupFor(::Platform::Device* device) const {
    RingSetSetup setup = {};
    setup.generation = device->GetChipProperties().gfxIpLevel;
    setup.waveSize = 64;
    // The first HS and GS user-data registers of this generation.
    setup.userDataRegisters[0] = 0x2D0C;
    setup.userDataRegisters[1] = 0x2CCC;
    if (const Settings* settings = SettingsOf(device)) {
        setup.ringSizeSetting = settings->h4265805768 & 3u;
        // The buffers those descriptors show are named nowhere: the
        // universal set makes the least of each.
        setup.extraDescriptors = settings->h3564556450 != 0;
    }
    setup.waveSize = ringParams_.waveSize;
    setup.factory = RingFactoryFor(&ringParams_);
    return setup;
}

::Platform::Result EngineBase::Init() { return ringSet_->Init(); }

::Platform::Result UniversalEngine::Init() {
    ::Platform::Result result = EngineBase::Init();
    if (result == ::Platform::Success && Type() == ::Platform::EngineTypeUniversal && Index() == 0) {
        const ::Platform::Device* device = GetDevice();
        result = ceDump_.Allocate(DeviceCeTableShape(
            EffectiveSettings(device), device->GetEngineInfo(::Platform::EngineTypeUniversal).firmwareVersion));
    }
    return result;
}

CeTableParams DeviceCeTables(const ::Platform::Device* device) {
    // The device's engines are this layer's whenever its command buffers are.
    const auto* engine = dynamic_cast<const UniversalEngine*>(device->GetEngine(::Platform::EngineTypeUniversal, 0));
    return engine != nullptr ? engine->CeDump().Params() : CeTableParams{};
}

::Platform::Result EngineBase::UpdateRingTable(uint32_t* seenGeneration, bool* changed) {
    ::Platform::Result result = ::Platform::Success;
    if (seenGeneration_ < request_->Generation()) {
        std::lock_guard guard(Lock());
        uint64_t sizes[GfxIp::RingSizeRecord::SizeCount];
        seenGeneration_ = request_->Copy(sizes);
        // Rings the GPU may still read are re-created only once every queue
        // of the engine is idle.
        for (auto* node = Queues().First(); node != nullptr && node != Queues().End() && result == ::Platform::Success;
             node = node->next) {
            result = node->data->WaitIdle();
        }
        if (result == ::Platform::Success) {
            result = ringSet_->Validate(sizes, nullptr);
        }
    }
    *changed = *seenGeneration < seenGeneration_;
    *seenGeneration = seenGeneration_;
    return result;
}

} // namespace Ardo4
