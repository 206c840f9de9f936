#pragma once
// The recording host's runtime: whether this machine can record, the output
// folder the host writes to, and the host's start, exit and commands through
// its command tool, the only way this application drives the host.
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "DvrEvents.h"
#include "DvrIngestServers.h"
#include "DvrInstallation.h"
#include "EventManagerClient.h"
#include "IRuntimeLifecycleParticipant.h"
#include "RecursiveLock.h"

namespace Runtime {

// Where the runtime's facts about the machine come from; tests replace them.
// By default the package version and the switchable-graphics kind are the
// system services' answers.
struct DvrRuntimeSources {
    std::function<uint64_t()> physicalMemory;
    std::function<bool()> is64BitOs;
    std::function<int()> omnipakVersion;
    std::function<int()> jxType;
    // The settings application's folder, where the host's files lie.
    std::function<QString()> applicationDir;
    std::function<QString()> installDir;
    std::function<QString()> videosFolder;
    std::function<QString()> desktopFolder;
    std::function<QString()> documentsFolder;
    std::function<bool()> hostRunning;
    std::function<bool(const QString&)> runCommand;
    // Where the ingest lists are kept between runs, and where they come from.
    std::function<QString()> userDataDir;
    // Empty while no Twitch client exists: its list needs the client's id.
    std::function<QString()> twitchClientId;
    std::function<QString(IngestService, const QString& clientId)> ingestListUrl;
    // 0 once the document is in the file.
    std::function<long(const QString& url, const QString& file)> download;
};
DvrRuntimeSources DefaultDvrRuntimeSources();

struct IngestFetches;

class DvrRuntime final : public Foundations::IRuntimeLifecycleParticipant, public Core::EventManagerClient {
public:
    DvrRuntime();
    explicit DvrRuntime(DvrRuntimeSources sources);
    ~DvrRuntime();

    int Initialize() override;
    bool Preload() override;
    void Unload() override {}
    void Destroy() override;
    void NotifyUIChange(int, int, int, int) override {}
    void Pause() override;
    void Unpause() override;
    int GetId() override;
    void QueryRestoreToFactory(int* flags, int* asyncId) override;
    void RestoreToFactory() override {}
    int OnEvent(const EventArgs* args) override;

    bool IsSupported() const { return supported_; }
    QString GetOutputFolder();
    // False (with a log line) for a folder the host could not hold; the
    // caller has written `CaptureFileOutput` already.
    bool SetOutputFolder(const QString& folder);
    void ResetOutputFolder();
    bool GetOverrideSOption();
    static QString GetStreamingServiceName(int serviceType);
    void ClearStreamKey(int serviceType);

    // The codec library beside the application marks an installed host.
    bool IsDvrInstalled();
    bool FindDvrMsi();
    QString GetDvrMsiPath();
    // Starts the package's silent installation; true while one runs. Its end
    // posts QK_EVENT_DVR_INSTALLED with the installer's result.
    bool InstallDvr();
    bool IsInstalling() const { return installation_.IsRunning(); }

    // "start" only while no host instance exists; the host's single-instance
    // event tells, as no host window carries the program's name.
    bool StartRecordingHost();
    bool ExitRecordingHost();
    // Any of the host's command words; anything else is refused unsent.
    bool SendDvrCommand(const QString& word);
    static bool IsDvrCommandWord(const QString& word);

    // Seeds both ingest maps with their built-in rows and, with the host
    // installed, fetches both lists on threads of their own. A fetch may take
    // the connection's time-out; one still running when the runtime goes is
    // left to end on its own, touching only its own state and files.
    void PopulateIngestServers();
    // After a fetch the map is read from the cache file it left.
    IngestServerMap GetTwitchServers() { return GetIngestServers(IngestService::Twitch); }
    IngestServerMap GetMixerServers() { return GetIngestServers(IngestService::Mixer); }

private:
    IngestServerMap GetIngestServers(IngestService service);
    QString IngestCacheFile(IngestService service) const;
    void Subscribe();
    void Unsubscribe();
    void SetDefaultOutputFolder();
    void OnVolumeRemoved();
    QString ApplicationFile(const char* name) const;

    Core::RecursiveLock lock_;
    DvrRuntimeSources sources_;
    std::atomic<bool> installed_{false};
    bool supported_ = false;
    QString msiPath_;
    QString outputFolder_;
    IngestServerMap ingestServers_[2];
    // Shared with the fetches, which may outlive the runtime.
    std::shared_ptr<IngestFetches> fetches_;
    // Last: its destruction waits for a running installer, which still
    // reads the fields above.
    DvrInstallation installation_;
};

} // namespace Runtime
