#pragma once
// The silent installation of the recording host's package on a worker
// thread of its own. At most one runs at a time; the owner joins it, also
// when it is destroyed while the installer still runs.
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace Runtime {

class DvrInstallation {
public:
    struct Hooks {
        // Whether the host's codec library is in place now.
        std::function<bool()> installed;
        // The folder handed to the installer as INSTALLDIR.
        std::function<QString()> installDir;
        // Told the installer's result once the worker is done.
        std::function<void(unsigned result)> finished;
    };

    explicit DvrInstallation(Hooks hooks);
    ~DvrInstallation();
    DvrInstallation(const DvrInstallation&) = delete;
    DvrInstallation& operator=(const DvrInstallation&) = delete;

    // Starts the installer on `package` unless one runs; true while one runs.
    bool Start(const QString& package);
    bool IsRunning() const { return running_.load(); }

    // "INSTALLDIR=" and the folder in quotation marks, a quotation mark
    // inside it written twice as the installer's command lines want.
    static QString CommandLine(const QString& installDir);

private:
    void Run(QString package);

    Hooks hooks_;
    std::atomic<bool> running_{false};
    std::thread worker_;
};

} // namespace Runtime
