/*
 * Fetches a driver package over HTTP or HTTPS, checks its signature and later runs it to unpack
 * itself. DownloadPackage has MakePackageRequest split the setup URL into server, port and path,
 * streams the answer into a .part file, and gives it the target name only after IsTrustedPackage
 * accepts it. RunSelfExtractor is a separate step that repeats the check and waits for the process
 * within a time limit. Both long steps can be ended from outside, the download through an
 * InternetRequestStop and the extraction through a handle.
 */
#include "PackageDownload.h"

#include <windows.h>
#include <win32/wininet.h>
#include <win32/wintrust.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "ComponentId.h"
#include "InstallerCommandLine.h"
#include "InternetHandle.h"
#include "InternetRequestStop.h"
#include "Logger.h"

namespace Runtime {
namespace {

constexpr int kComponent = Core::driverupdate_runtime_component;
constexpr DWORD kPieceBytes = 5000;

// The pointer is good only while the string lives, so texts needed beyond a single call are kept
// in named locals.
LPCWSTR W(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

} // namespace

const char* LegacyDownloadServer() { return "download.qvx.com"; }

// Finds the expected server name in the setup URL, ignoring case, and takes everything after it as
// the path. With the server host:8443, a URL ending in host:8443/pkg/a.exe gives the path
// /pkg/a.exe. On failure it returns false and leaves *request untouched.
bool MakePackageRequest(const PackageSource& source, PackageRequest* request) {
    PackageRequest made;
    const QString named =
        source.serverOverride.isEmpty() ? QString::fromLatin1(LegacyDownloadServer()) : source.serverOverride;
    const int at = source.setupUrl.indexOf(named, 0, Qt::CaseInsensitive);
    if (named.isEmpty() || at < 0) return false;
    made.objectPath = source.setupUrl.mid(at + named.size());
    // The name must end where the path begins. This turns down a longer host name that merely
    // starts with the expected one, and a port the expected name does not include.
    if (!made.objectPath.startsWith('/')) return false;
    if (source.serverOverride.isEmpty()) {
        // The maker's server is only ever reached over TLS.
        made.server = named;
        made.port = INTERNET_DEFAULT_HTTPS_PORT;
        made.secure = true;
    } else {
        // An administrator's own server, over the protocol the setup URL names.
        const QUrl parsed(QStringLiteral("//") + source.serverOverride);
        if (!parsed.isValid() || parsed.host().isEmpty()) return false;
        made.secure = source.setupUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        made.server = parsed.host();
        made.port = parsed.port(made.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    }
    *request = made;
    return true;
}

// Blocks until the package is in place or has failed. Refused means the URL, the HTTP status or
// the signature was not accepted; NotFetched covers connection, transfer and file errors as well
// as a stop.
PackageOutcome DownloadPackage(const PackageSource& source, const QString& referrer, const QString& target,
                               InternetRequestStop* stop) {
    PackageRequest request;
    if (!MakePackageRequest(source, &request)) {
        Core::Logger::LogError(kComponent, L"Setup URL does not name the download server");
        return PackageOutcome::Refused;
    }
    InternetHandle root(
        InternetOpenW(reinterpret_cast<LPCWSTR>(u"Valtor Settings"), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!root.handle) {
        Core::Logger::LogError(kComponent, L"Internet Open failed");
        return PackageOutcome::NotFetched;
    }
    const std::u16string server = request.server.toStdU16String();
    InternetHandle connection(InternetConnectW(root.handle, W(server), static_cast<INTERNET_PORT>(request.port),
                                               nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.handle) {
        Core::Logger::LogError(kComponent, L"Internet Connect failed");
        return PackageOutcome::NotFetched;
    }
    const std::u16string object = request.objectPath.toStdU16String();
    const std::u16string referrerText = referrer.toStdU16String();
    // The reload flag asks for the file from the server instead of a cached copy.
    InternetHandle get(HttpOpenRequestW(connection.handle, W(u"GET"), W(object), nullptr, W(referrerText), nullptr,
                                        INTERNET_FLAG_RELOAD | (request.secure ? INTERNET_FLAG_SECURE : 0), 0));
    if (!get.handle) {
        Core::Logger::LogError(kComponent, L"HTTP Open failed");
        return PackageOutcome::NotFetched;
    }
    // Kept apart because get gives up its handle below, while the calls that follow still need it.
    const HINTERNET fetching = get.handle;
    if (stop) {
        // From here the stop closes the request, now or when it is done.
        get.handle = nullptr;
        // A false result means the request must not be sent. Neither get nor Held acts on it here:
        // get is already emptied and Held does not exist yet.
        if (!stop->Hold(fetching)) return PackageOutcome::NotFetched;
    }
    // Releases the stop on every return from here on. Being declared last of the guards it is
    // destroyed first, so the request is let go before its connection and session.
    struct Held {
        InternetRequestStop* stop;
        ~Held() {
            if (stop) stop->Release();
        }
    } held{stop};
    if (!HttpSendRequestW(fetching, nullptr, 0, nullptr, 0)) {
        Core::Logger::LogError(kComponent, L"HTTP Send request failed");
        return PackageOutcome::NotFetched;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag delivers the status as a DWORD instead of text. If the query itself fails,
    // status is still 0 and is logged as such.
    if (!HttpQueryInfoW(fetching, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status != 200) {
        Core::Logger::LogError(kComponent, L"Driver package refused: HTTP status %u", static_cast<unsigned>(status));
        return PackageOutcome::Refused;
    }
    // Written beside the target and renamed once kept: a failed download never
    // leaves a part of a package (or an older package's tail) to be run.
    const QString part = target + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Core::Logger::LogError(kComponent, L"Unable to write the driver package");
        return PackageOutcome::NotFetched;
    }
    std::vector<char> piece(kPieceBytes);
    bool written = true;
    bool fetched = true;
    for (;;) {
        DWORD read = 0;
        // A successful read of 0 bytes marks the end, and a failed read means the transfer broke
        // off. A 12000-byte package takes at least three reads with data, plus the empty one.
        if (!InternetReadFile(fetching, piece.data(), kPieceBytes, &read)) {
            fetched = false;
            break;
        }
        if (read == 0) break;
        if (file.write(piece.data(), read) != static_cast<qint64>(read)) {
            written = false;
            break;
        }
    }
    // Closed before the checks, because closing flushes buffered data and a full disk may show up
    // only then. It also lets go of the file for the signature check and the rename.
    file.close();
    if (!fetched) {
        QFile::remove(part);
        Core::Logger::LogError(kComponent, L"The driver package was not fetched whole");
        return PackageOutcome::NotFetched;
    }
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(part);
        Core::Logger::LogError(kComponent, L"Unable to write the driver package");
        return PackageOutcome::NotFetched;
    }
    // Checked while still under the .part name, so a refused package never appears under the
    // target name.
    if (!IsTrustedPackage(part)) {
        QFile::remove(part);
        Core::Logger::LogError(kComponent, L"Driver package refused: it is not trusted");
        return PackageOutcome::Refused;
    }
    // QFile::rename does not replace an existing file, so an older package has to be removed
    // first.
    QFile::remove(target);
    if (!QFile::rename(part, target) ||
        !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        QFile::remove(part);
        Core::Logger::LogError(kComponent, L"Unable to write the driver package");
        return PackageOutcome::NotFetched;
    }
    return PackageOutcome::Ready;
}

// Asks Windows to verify the file's Authenticode signature without showing any dialog. Only a
// verdict of 0 counts as accepted; an unsigned or unreadable file gives another value.
bool IsTrustedPackage(const QString& path) {
    const std::u16string wide = path.toStdU16String();
    WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), W(wide), nullptr, nullptr};
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = WinVerifyTrust(nullptr, &action, &data);
    // The verify call left state data behind that this second call frees. The verdict was saved
    // before it, so the result of closing does not matter.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(nullptr, &action, &data);
    return verdict == 0;
}

// Returns true when the process ended by itself within limitMs; its exit code is not looked at. A
// null stop is allowed and means that only the time limit can end the wait.
bool RunSelfExtractor(const QString& package, const QString& extractionFolder, uint32_t limitMs, HANDLE stop) {
    // Checked again right before it runs: the file may have changed since.
    if (!IsTrustedPackage(package)) {
        Core::Logger::LogError(kComponent, L"Driver package refused: it is not trusted");
        return false;
    }
    // A local, writable string, because CreateProcessW may change the command line in place.
    std::u16string line = SelfExtractorCommandLine(package, extractionFolder).toStdU16String();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        Core::Logger::LogError(kComponent, L"Unable to start the driver package (%u)",
                               static_cast<unsigned>(GetLastError()));
        return false;
    }
    // A hung extractor must not hold the install request (and the page waiting
    // for its answer) for ever, nor an application that is ending.
    const HANDLE waits[] = {process.hProcess, stop};
    const DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, limitMs);
    // A timeout, a stop and a failed wait all end up here, so the extractor is not left running in
    // any of these cases.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, ERROR_TIMEOUT);
        // TerminateProcess returns before the process is really gone. This wait is bounded too, so
        // with a limit of 60000 ms the whole call can take about two minutes at worst.
        WaitForSingleObject(process.hProcess, limitMs);
        if (waited == WAIT_OBJECT_0 + 1)
            Core::Logger::LogError(kComponent, L"The driver package's extraction was ended with the application");
        else
            Core::Logger::LogError(kComponent, L"The driver package did not finish extracting within %u seconds",
                                   static_cast<unsigned>(limitMs / 1000));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return waited == WAIT_OBJECT_0;
}

} // namespace Runtime
