#pragma once
// Fetching a driver package from the maker's download server and readying
// it to run. A package runs code with administrator rights, so it is kept
// only when it came over HTTPS (or from the download server an administrator
// set in serverIP), was answered with 200 and passes the machine's trust
// check; anything else is deleted.
#include <windows.h>

#include <QString>

#include <cstdint>

namespace Runtime {

struct PackageSource {
    // serverIP ("host" or "host:port"); empty for the maker's server.
    QString serverOverride;
    QString setupUrl;
};

enum class PackageOutcome {
    Ready,
    // A step of the exchange failed: nothing was fetched.
    NotFetched,
    // Fetched but refused (not HTTPS, not 200, not trusted) and deleted.
    Refused,
};

// The maker's download server for packages when no override is set.
const char* LegacyDownloadServer();

// Where and how the request goes: the server, its port, whether over TLS,
// and the object path (the setup URL's text after the server's name). False
// when the URL does not name the server or would fetch without TLS from the
// maker's server.
struct PackageRequest {
    QString server;
    int port = 0;
    bool secure = false;
    QString objectPath;
};
bool MakePackageRequest(const PackageSource& source, PackageRequest* request);

class InternetRequestStop;

// Fetches the package into `target` (replaced only when the new package is
// kept) and makes it runnable for the user. With `stop`, the request can be
// broken off from another thread: the fetch then ends as NotFetched.
PackageOutcome DownloadPackage(const PackageSource& source, const QString& referrer, const QString& target,
                               InternetRequestStop* stop = nullptr);

// The trust check of a file that is about to run.
bool IsTrustedPackage(const QString& path);

// How long a self-extractor may take: a whole driver package unpacks in a few
// minutes even on a slow disk, so one still running after this has hung.
constexpr uint32_t kSelfExtractorLimitMs = 10 * 60 * 1000;

// Runs the package as a silent self-extractor into the folder and waits for it,
// at most `limitMs` and only until the event `stop` (if any) is set; an
// extractor still running then is ended and the run fails.
bool RunSelfExtractor(const QString& package, const QString& extractionFolder, uint32_t limitMs = kSelfExtractorLimitMs,
                      HANDLE stop = nullptr);

} // namespace Runtime
