// The recording page's hot paths: the live state read from the host's shared
// block on each state message, with a block that changes every time (the
// elapsed time ticks) and one that does not; a refresh of the three settings
// models from a recorder key that holds every value; and the page's whole
// refresh as a shown page runs it, the recording switch's check and the
// camera and microphone lists included.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <memory>

#include "DVRSharedMemory.h"
#include "DvrEvents.h"
#include "DvrModel.h"
#include "DvrRuntime.h"
#include "DvrSettingsPopulation.h"
#include "DvrUI.h"
#include "EventManagerClient.h"
#include "RegistryUtils.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"

namespace {

// Argument 0 leaves the block as it is between updates; argument 1 advances its clock before each
// one. The difference between the two figures is the cost of a change.
void BM_UpdateRecorderStatus(benchmark::State& state) {
    // make_unique value-initialises the block, so fields not set here start at zero. It is
    // declared before the model because the stateBlock callback hands out a raw pointer to it.
    auto block = std::make_unique<UI_Common::DVRSharedMemoryLayout>();
    block->recordingActive = 1;
    UI_Dvr::DvrModelFacts facts;
    facts.stateBlock = [&] { return block.get(); };
    // A fixed size takes the place of a lookup of a running game, so the figure does not depend on
    // what is open on the machine.
    facts.gameSize = [](int* w, int* h) {
        *w = 1920;
        *h = 1080;
        return true;
    };
    UI_Dvr::DvrModel model(nullptr, nullptr, facts);
    const bool ticking = state.range(0) != 0;
    for (auto _ : state) {
        // The increment comes before the update, so the model meets 1, 2, 3 and so on, a value it
        // has not seen yet.
        if (ticking) ++block->captureSeconds;
        model.UpdateRecorderStatus();
        benchmark::DoNotOptimize(model.dvrRecordTimer());
    }
}
BENCHMARK(BM_UpdateRecorderStatus)->Arg(0)->Arg(1);

// Every value the population reads, as a host that ran a while leaves them.
void FillRecorderKey() {
    const char16_t* key = u"SOFTWARE\\Qvx\\DVR";
    // These values are all written as 1, which is enough to have them present; the ones that need
    // a particular number are in the next table.
    const char16_t* numbers[] = {u"DesktopRecordingEnabled",
                                 u"BorderlessEnabled",
                                 u"IndicatorPosition",
                                 u"RigInfoOverlayEnabled",
                                 u"RigInfoOverlayAnchor",
                                 u"CameraEnabled",
                                 u"CameraShownOnScreen",
                                 u"CameraAnchor",
                                 u"CameraSize",
                                 u"CustomOverlayEnabled",
                                 u"ChromaKeyEnabled",
                                 u"ChromaKeyColor",
                                 u"ChromaKeyStrength",
                                 u"AudioInputCaptureEnabled",
                                 u"MicPassthroughEnabled",
                                 u"MicPushToTalkEnabled",
                                 u"InstantReplayEnabled",
                                 u"StreamingArchiveEnabled",
                                 u"ChatOverlayEnabled",
                                 u"ChatOverlayAnchor",
                                 u"ChatFontSize",
                                 u"ChatBackgroundBlur",
                                 u"ChatShowViewer",
                                 u"ChatOverlaySize",
                                 u"IgnoreMPBS"};
    for (const char16_t* name : numbers) Utilities::WriteRegistryDword(key, name, 1);
    // Numbers for which 1 would be no realistic setting, such as a replay duration of 300 or a
    // bitrate of 12000, are written one by one.
    const struct {
        const char16_t* name;
        DWORD value;
    } rates[] = {{u"CameraOpacity", 80},      {u"AudioBoostLevel", 150},       {u"MicVolumeMax", 100},
                 {u"MicVolumeLevel", 70},     {u"FileCustomFrameRate", 30},    {u"FileCustomBitrate", 12000},
                 {u"FileAudioBitRate", 160},  {u"InstantReplayDuration", 300}, {u"WebCustomFrameRate", 30},
                 {u"WebCustomBitrate", 4000}, {u"StreamAudioBitRate", 128},    {u"FileHighFrameRate", 60},
                 {u"FileHighBitrate", 20000}};
    for (const auto& r : rates) Utilities::WriteRegistryDword(key, r.name, r.value);
    // Settings kept as text. Pairs such as a rectangle or an offset are one string with a comma,
    // as in "320,240".
    const struct {
        const char16_t* name;
        const char16_t* text;
    } texts[] = {{u"CameraCustomRect", u"320,240"},
                 {u"CameraCustomOffset", u"40,40"},
                 {u"CustomOverlayPath", u"C:\\a.png"},
                 {u"ChromaKeyCustom", u"00FF00"},
                 {u"FileEncoderType", u"AVC"},
                 {u"UserProfileFile", u"Custom"},
                 {u"FileCustomResolution", u"1080"},
                 {u"WebEncoderType", u"AVC"},
                 {u"UserProfileWeb", u"High"},
                 {u"WebCustomResolution", u"720"},
                 {u"StreamingService", u"twitch"},
                 {u"YoutubeServer", u"rtmp://y"},
                 {u"CustomServer", u"rtmp://c"},
                 {u"ChatCustomOffset", u"10,10"},
                 {u"ChatCustomRect", u"300,300"},
                 {u"FacebookLiveVideoTitle", u"t"},
                 {u"FacebookLiveVideoDescription", u"d"},
                 {u"FacebookPrivacy", u"SELF"},
                 {u"TwitchServer", u"rtmp://a/app"},
                 {u"MixerServer", u"m"},
                 {u"AVCCaps", u"0,1,4096,2160,100000000,972000;"},
                 {u"HEVCCaps", u"0,1,4096,2160,100000000,972000;"}};
    for (const auto& t : texts) Utilities::WriteRegistryString(key, t.name, t.text);
    // The two stream keys go through the protected writer, not the plain string one. Its value is
    // a wchar_t literal, while key and name are char16_t; the two are distinct types in C++.
    Utilities::WriteProtectedRegistryString(key, u"TwitchKey", L"live_1");
    Utilities::WriteProtectedRegistryString(key, u"CustomKey", L"key");
}

// Rebuilds the hotkey, global, recording and streaming models without a page or a runtime around
// them. The services are lambdas with fixed answers, so the time goes to reading the key and
// building the models, not to asking the system.
void BM_RefreshSettingsModels(benchmark::State& state) {
    FillRecorderKey();
    UI_Dvr::DvrPageServices services;
    services.outputFolder = [] { return QStringLiteral("C:\\Videos\\Valtor Kinrec"); };
    // The first address equals the TwitchServer value that FillRecorderKey wrote, so the stored
    // choice is among the servers offered. The mixer entry "m" matches MixerServer in the same
    // way.
    services.twitchServers = [] { return Runtime::IngestServerMap{{"rtmp://a/app", "A"}, {"rtmp://b/app", "B"}}; };
    services.mixerServers = [] { return Runtime::IngestServerMap{{"m", "M"}}; };
    services.loadHotkey = [](int) { return true; };
    services.hotkeyText = [](int) { return QStringLiteral("Ctrl+Shift+R"); };
    services.hotkeyName = [](int) { return QStringLiteral("Hotkey"); };
    services.omnipakVersion = [] { return 201900; };
    services.is64BitOs = [] { return true; };
    UI_Dvr::EncoderLimits limits;
    UI_Dvr::DvrModel model(nullptr, nullptr, {});
    // The population gets the addresses of the model, the limits and the services, so those three
    // are declared first and outlive it.
    UI_Dvr::DvrSettingsPopulation population(&model, &limits, &services);
    for (auto _ : state) {
        // The hotkey list is returned and handed over through a setter; the other three calls work
        // on the model through the pointer that the population was given.
        model.SetHotkeysSettingsModel(population.BuildHotkeyList());
        population.PopulateGlobalSettings();
        // The limits are read again before the recording and streaming settings are populated,
        // because the population shares this object by pointer. Moved further down, the read would
        // come too late for this round.
        limits.Read();
        population.PopulateRecordingSettings();
        population.PopulateStreamingSettings();
        // The spent option models and choices go as they would on the next
        // turn of the UI thread's loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_RefreshSettingsModels)->Unit(benchmark::kMillisecond);

// Two cameras and two microphones beside the speakers, as on a streamer's
// desk; the host runs and the codec-library marker is in place.
void BM_PageRefresh(benchmark::State& state) {
    // The key is filled here as well, so this benchmark does not depend on another having run
    // first, for example when a filter picks it alone.
    FillRecorderKey();
    // The device lists come from this document, written before the runtime and the page are made.
    // One microphone and the speakers are marked as default; the graphics card list stays empty.
    valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), R"({"gpus": [],
        "cameras": [{"name": "Desk Cam"}, {"name": "Room Cam"}],
        "audioEndpoints": [{"flow": "capture", "id": "mic-a", "name": "Mic A", "default": true},
                           {"flow": "capture", "id": "mic-b", "name": "Mic B"},
                           {"flow": "render", "id": "spk", "name": "Speakers", "default": true}]})");
    const std::filesystem::path app = valtor::machine::Folder("bench/app");
    // The temporary stream closes at the end of the statement, so the marker is on disk before the
    // runtime looks at the folder. It holds a single character and is no loadable library.
    std::ofstream(app / "avcodec-57.dll") << "x";
    // The thread enters a single-threaded COM apartment before the runtime is made, and leaves it
    // after runtime.Destroy().
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Starts from the default sources and replaces those below; a source that is not replaced
    // keeps its default behaviour.
    Runtime::DvrRuntimeSources sources = Runtime::DefaultDvrRuntimeSources();
    // 8 shifted left by 30 bits is 8,589,934,592 bytes, or 8 GiB.
    sources.physicalMemory = [] { return 8ull << 30; };
    sources.is64BitOs = [] { return true; };
    sources.omnipakVersion = [] { return 201900; };
    sources.jxType = [] { return 0; };
    // The path is captured by value because this callable is also copied into the page's parts
    // further down.
    sources.applicationDir = [app] { return QString::fromStdString(app.string()); };
    sources.hostRunning = [] { return true; };
    // Commands report success without starting a process, and downloads return -1 at once without
    // using the network, so neither can add to the measured time.
    sources.runCommand = [](const QString&) { return true; };
    sources.download = [](const QString&, const QString&) { return -1L; };
    Runtime::DvrRuntime runtime(sources);
    // A non-zero result means that the runtime did not start; the page is then not made.
    if (runtime.Initialize() != 0) {
        state.SkipWithError("the recording runtime did not start");
        return;
    }
    UI_Dvr::DvrUIParts parts;
    parts.runtime = &runtime;
    parts.services.loadHotkey = [](int) { return true; };
    parts.services.hotkeyText = [](int) { return QStringLiteral("Ctrl+Shift+R"); };
    parts.services.hotkeyName = [](int) { return QStringLiteral("Hotkey"); };
    parts.services.omnipakVersion = [] { return 201900; };
    parts.services.is64BitOs = [] { return true; };
    // Copied from the services, so these lines must follow the ones that set them. The model and
    // the page's services then give the same answers.
    parts.modelFacts.omnipakVersion = parts.services.omnipakVersion;
    parts.modelFacts.is64BitOs = parts.services.is64BitOs;
    parts.applicationDir = sources.applicationDir;
    parts.physicalMemory = sources.physicalMemory;
    parts.jxType = sources.jxType;
    {
        // The page holds a raw pointer to the runtime through its parts. The enclosing block
        // destroys the page before runtime.Destroy() is called.
        UI_Dvr::DvrUI page(std::move(parts));
        page.ConnectModel(nullptr, 12);
        // The model pointer is tested first, since the other two checks go through it. A page that
        // stopped at either of them would have less to refresh, and its figure would look too
        // good.
        if (!page.Model() || !page.Model()->dvrInstalled() || !page.Model()->mediaFoundationOK()) {
            state.SkipWithError("the page did not reach its models");
        } else {
            // A change under the recorder key marks the page dirty; the
            // refresh is the shown page's full one.
            const EventArgs changed{Runtime::QK_EVENT_DVR_SETTINGS_CHANGED, 0, 0};
            for (auto _ : state) {
                // The event has to be sent again in each iteration: without it the next refresh
                // would find no change to act on.
                page.OnEvent(&changed);
                page.Refresh(false);
                // No event loop runs between iterations, so objects passed to deleteLater would
                // pile up without this call. Their deletion is part of the measured time.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        // Runs on both branches, with the same id that ConnectModel was given and while the page
        // still exists.
        page.UnloadModels(12);
    }
    runtime.Destroy();
    CoUninitialize();
}
BENCHMARK(BM_PageRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Made before the benchmarks write their settings and files, and destroyed after the
    // application object, because locals go in reverse order.
    bench_floors::OwnMachineRoot root("bench_settings_dvr_page");
    // Qt reads this variable when the application object is constructed, so it has to be set
    // before that. The offscreen platform needs no visible desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt takes its own options out of argc and argv first; the benchmark library then parses what
    // is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
