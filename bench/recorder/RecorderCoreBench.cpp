// The settings store's hot paths: a cached read (per frame and per event in
// the overlays and the controller) and the re-read of the whole recorder key
// after a change.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"

namespace {

using Core::Configurations;

const char16_t* const kKey = u"SOFTWARE\\Qvx\\DVR";

void FillRecorderKey() {
    DWORD duration = 10;
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"InstantReplayDuration", REG_DWORD, &duration, sizeof(duration));
    // About 130 values in the key, as a configured machine has.
    for (int i = 0; i < 130; ++i) {
        std::u16string name = u"Value" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
        DWORD value = static_cast<DWORD>(i);
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name.c_str(), REG_DWORD, &value, sizeof(value));
    }
    std::u16string text = u"CTRL+SHIFT,R";
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"ToggleDvrRecordingHotkey", REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * 2));
}

void ReadEverything(Configurations* store) {
    for (int i = 0; i < Configurations::kBoolSettingCount; ++i) {
        benchmark::DoNotOptimize(store->GetBool(static_cast<Configurations::BoolSetting>(i)));
    }
    for (int i = 0; i < Configurations::kIntSettingCount; ++i) {
        benchmark::DoNotOptimize(store->GetInt(static_cast<Configurations::IntSetting>(i)));
    }
    for (int i = 0; i < Configurations::kTextSettingCount; ++i) {
        benchmark::DoNotOptimize(store->GetText(static_cast<Configurations::TextSetting>(i)));
    }
    Core::HotkeyRecord record;
    for (int i = 0; i < Configurations::kHotkeySettingCount; ++i) {
        benchmark::DoNotOptimize(store->GetHotkey(static_cast<Configurations::HotkeySetting>(i), &record));
    }
    benchmark::DoNotOptimize(store->GetStreamingService());
    benchmark::DoNotOptimize(store->GetCameraRect());
    benchmark::DoNotOptimize(store->GetChatRect());
}

void BM_CachedRead(benchmark::State& state) {
    Configurations* store = Core::ServiceLocator::GetConfigurations();
    store->GetInstantReplayDuration();
    for (auto _ : state) benchmark::DoNotOptimize(store->GetInstantReplayDuration());
}
BENCHMARK(BM_CachedRead);

void BM_FullReReadAfterChange(benchmark::State& state) {
    Configurations* store = Core::ServiceLocator::GetConfigurations();
    for (auto _ : state) {
        store->OnEvent(nullptr);
        ReadEverything(store);
    }
}
BENCHMARK(BM_FullReReadAfterChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("bench_recorder_core");
    FillRecorderKey();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Core::ServiceLocator::Teardown();
    return 0;
}
