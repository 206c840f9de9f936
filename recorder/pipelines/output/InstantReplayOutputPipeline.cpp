/*
 * Buffers the capture in a ring-buffer component that stands where a muxer would, and turns the
 * buffer into a clip on request. Configure loads the component and puts it behind the gate;
 * StartOutput gives it a cache folder before opening it. A save closes the gate, passes component
 * and folder to a detached thread, then runs Configure and StartOutput again for the next buffer.
 * Methods call one another with lock_ held, so that lock has to be re-entrant.
 */
#include "pipelines/output/InstantReplayOutputPipeline.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>

#include "control/base/OutputFileNaming.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace {

constexpr int kComponent = Core::kPipelineComponent;
constexpr int kExitWaitMs = 10000;

// Workers still busy with a file, over all pipelines of the process. SaveRingBuffer raises it and
// the worker's last statement lowers it.
std::atomic<int> g_savesRunning{0};

double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void SetText(nqs::NQSPropertyStorage* storage, const char16_t* name, const std::u16string& value) {
    MediaVariant v;
    MediaVariant::AssignWideString(&v, value.c_str());
    storage->SetProperty(name, v);
}

void SetInt(nqs::NQSPropertyStorage* storage, const char16_t* name, int64_t value) {
    MediaVariant v;
    MediaVariant::AssignInt64(&v, value);
    storage->SetProperty(name, v);
}

} // namespace

InstantReplayOutputPipeline::InstantReplayOutputPipeline() {
    gate_ = std::make_shared<NQSComponentExElement>(nullptr, kGateTag, true);
    CleanReplayCache();
}

// FinishReplayFile is static and holds copies of its arguments, so this wait is for the files and
// not for the object's memory.
InstantReplayOutputPipeline::~InstantReplayOutputPipeline() {
    // A clip being written when the host ends is finished, not cut off.
    if (!WaitForSaves(kExitWaitMs)) Core::Logger::LogError(kComponent, "Instant replay files still being written");
}

std::u16string InstantReplayOutputPipeline::CaptureFolder() {
    std::u16string folder = Core::ServiceLocator::GetConfigurations()->GetCaptureFileOutput();
    // The empty test comes first because back() on an empty string is undefined. C:\Clips gets a
    // closing backslash, and a folder that already ends in one stays as it is.
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return folder;
}

std::u16string InstantReplayOutputPipeline::GetCacheFolder() {
    nqs::NQSScopeLock lock(&lock_);
    return cacheFolder_;
}

void InstantReplayOutputPipeline::CleanReplayCache() {
    nqs::NQSScopeLock lock(&lock_);
    Core::DeleteFolderTree(CaptureFolder() + u"replay_cache\\");
}

MediaResultCode InstantReplayOutputPipeline::Configure(OutputParameters parameters, Core::OutputTarget target,
                                                       std::shared_ptr<Pipelines::EncoderElement> video,
                                                       nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) {
    nqs::NQSScopeLock lock(&lock_);
    // Kept as copies, since the originals are moved into the base class below and SaveRingBuffer
    // calls Configure again with them.
    parameters_ = parameters;
    target_ = target;
    video_ = video;
    audio_ = audio;
    SetMuxer(nullptr);
    nqs::NQSComponent* component = nullptr;
    const MediaResultCode loaded =
        LoadExternalComponent(parameters.context, u"nqs-component-ring-buffer64.dll", u"RingBuffer", &component);
    nqs::NQSComponentEx* ring = component ? component->AsComponentEx() : nullptr;
    if (loaded != MediaResult::Ok || !ring) {
        if (component) component->Release();
        // A failed load keeps its own code; a component that loads without the extended interface
        // is told as NotSupported. Either way there is no muxer_ afterwards, which StartOutput and
        // SaveRingBuffer allow for.
        const MediaResultCode r = loaded != MediaResult::Ok ? loaded : MediaResult::NotSupported;
        Core::Logger::LogStdString(Core::Logger::kLevelError,
                                   u"LoadExternalComponent nqs-component-ring-buffer64.dll failed" +
                                       MediaResultText(r));
        return r;
    }
    SetMuxer(ring);
    // Gives back the reference from loading; muxer_ lives on with the pipeline's own, which
    // SaveRingBuffer later passes to the worker.
    component->Release();
    OutputPipeline::Configure(parameters, std::move(target), std::move(video), std::move(audio));
    gate_->SetComponent(muxer_);
    return MediaResult::Ok;
}

int32_t InstantReplayOutputPipeline::PrepareCacheFolder() {
    nqs::NQSScopeLock lock(&lock_);
    const std::u16string replayFolder = CaptureFolder() + u"replay_cache";
    GUID guid{};
    const std::u16string id = Core::GuidToString(&guid);
    cacheFolder_ = replayFolder + u"\\" + id;
    cacheFile_ = cacheFolder_ + u"\\out.mp4";
    SHCreateDirectoryExW(nullptr, replayFolder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(replayFolder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesW(replayFolder.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    }
    SHCreateDirectoryExW(nullptr, cacheFolder_.c_str(), nullptr);
    return 0;
}

void InstantReplayOutputPipeline::ApplyReplaySettings() {
    nqs::NQSScopeLock lock(&lock_);
    if (!muxer_) return;
    PrepareCacheFolder();
    SetText(muxer_, u"Path", cacheFile_);
    SetInt(muxer_, u"Duration", Core::ServiceLocator::GetConfigurations()->GetInstantReplayDuration());
    SetText(muxer_, u"TempPath", cacheFolder_ + u"\\temp");
}

MediaResultCode InstantReplayOutputPipeline::StartOutput() {
    nqs::NQSScopeLock lock(&lock_);
    // Already buffering: a second start must not leave the buffer's folder
    // behind for a new one it never uses.
    if (gate_ && gate_->IsEnabled()) return MediaResult::Ok;
    ApplyReplaySettings();
    if (!muxer_) {
        // Without a component the output still counts as open, so a save
        // tries to load the component again.
        if (gate_) gate_->SetEnabled(true);
        return MediaResult::Ok;
    }
    return OutputPipeline::StartOutput();
}

MediaResultCode InstantReplayOutputPipeline::StopOutput() {
    nqs::NQSScopeLock lock(&lock_);
    // A buffer still here is given up, not written out.
    if (muxer_) SetText(muxer_, u"Path", u"");
    const MediaResultCode r = OutputPipeline::StopOutput();
    // The buffer is gone with the component's terminate: so is its folder.
    if (!cacheFolder_.empty()) {
        // RemoveDirectoryW takes just an empty folder, so the file goes first; if something else
        // is left inside, the folder stays until the next cleaning.
        DeleteFileW(cacheFile_.c_str());
        RemoveDirectoryW(cacheFolder_.c_str());
    }
    cacheFolder_.clear();
    cacheFile_.clear();
    return r;
}

void InstantReplayOutputPipeline::SetDuration(int32_t seconds) {
    nqs::NQSScopeLock lock(&lock_);
    if (muxer_) SetInt(muxer_, u"Duration", seconds);
}

void InstantReplayOutputPipeline::SaveRingBuffer(std::u16string fileName) {
    nqs::NQSScopeLock lock(&lock_);
    Core::Logger::LogDebug(kComponent, "%s start", "SaveRingBuffer");
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (muxer_ && gate_) {
        // Closing first stops new items from reaching the component, and lets StartOutput below
        // get past its check for an open gate.
        gate_->SetEnabled(false);
        // The worker takes the pipeline's reference: the component is never
        // terminated here and there at once.
        nqs::NQSComponentEx* component = muxer_;
        muxer_ = nullptr;
        // Counted before the thread exists, so WaitForSaves can't see zero while a save is about
        // to begin.
        ++g_savesRunning;
        try {
            std::thread(&InstantReplayOutputPipeline::FinishReplayFile, component, fileName, cacheFolder_, cacheFile_)
                .detach();
        } catch (const std::system_error&) {
            // The buffer is given up; its folder stays for the next cleaning.
            --g_savesRunning;
            Core::Logger::LogError(kComponent, "No thread to write the instant replay file");
            component->Release();
        }
        // The files are the worker's now: with the names gone, StopOutput can't delete a clip
        // being written. The thread got its own copies when it was constructed.
        cacheFolder_.clear();
        cacheFile_.clear();
    }
    if (!fileName.empty()) {
        Configure(parameters_, target_, video_, audio_);
        StartOutput();
    }
    Core::Logger::LogDebug(kComponent, "%s end (%f)", "SaveRingBuffer", MillisecondsSince(start));
}

void InstantReplayOutputPipeline::FinishReplayFile(nqs::NQSComponentEx* component, std::u16string fileName,
                                                   std::u16string cacheFolder, std::u16string cacheFile) {
    Core::Logger::LogDebug(kComponent, "%s start", "Generate instant replay output file");
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    // No clip is wanted, so the kept time is cut to one second before Terminate writes the buffer
    // out.
    if (fileName.empty()) SetInt(component, u"Duration", 1);
    component->Terminate();
    component->Release();
    if (!fileName.empty()) {
        Core::Logger::LogDebug(kComponent, "%s start", "Move instant replay output file");
        LARGE_INTEGER moveStart;
        QueryPerformanceCounter(&moveStart);
        // MoveFileW fails when the target exists, so an earlier clip of that name is not
        // overwritten.
        if (MoveFileW(cacheFile.c_str(), fileName.c_str())) {
            if (HWND window = Core::ServiceLocator::GetEventManager()->GetWindowHandle()) {
                // Sent, not posted: the call returns after the window has handled it, so the
                // pointer into fileName stays valid for the reader.
                SendMessageW(window, Core::DVR_EVENT_CAPTURE_PIPELINE_FILE_SAVED, 0,
                             reinterpret_cast<LPARAM>(fileName.c_str()));
            }
        } else {
            Core::Logger::LogError(kComponent, "Failed to move instant replay output file 0x%08x, %s, %s",
                                   static_cast<unsigned>(GetLastError()), Core::ToUtf8(cacheFile).c_str(),
                                   Core::ToUtf8(fileName).c_str());
        }
        Core::Logger::LogDebug(kComponent, "%s end (%f)", "Move instant replay output file",
                               MillisecondsSince(moveStart));
    }
    // A moved clip is no longer here; this removes the one of a discarded buffer or a failed move,
    // and empties the folder for the next call.
    DeleteFileW(cacheFile.c_str());
    RemoveDirectoryW(cacheFolder.c_str());
    Core::Logger::LogDebug(kComponent, "%s end (%f)", "Generate instant replay output file", MillisecondsSince(start));
    --g_savesRunning;
}

bool InstantReplayOutputPipeline::WaitForSaves(int ms) {
    // Looks every 10 ms and counts the sleeps asked for, not the clock: with ms = 25 it sleeps at
    // 0, 10 and 20 and gives up at 30. With 0 it looks once.
    for (int waited = 0; g_savesRunning.load() > 0; waited += 10) {
        if (waited >= ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
