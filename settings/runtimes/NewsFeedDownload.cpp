/*
 * Asks the server by a WinHTTP HEAD request how new its document is, fetches files through urlmon
 * and turns the document into feed elements. CheckForNewDocument decides whether to fetch;
 * ParseAndDownload then works from the file on disk alone, so it serves a kept document as well as
 * a new one. A stop comes from another thread and meets the run in two places: stop_, read before
 * each download, and head_, the open request, which headLock_ guards. Nothing clears stop_ again,
 * so a stopped object starts no further request or download.
 */
#include "NewsFeedDownload.h"

#include <windows.h>
#include <win32/urlmon.h>
#include <win32/winhttp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "ComponentId.h"
#include "DownloadStopCallback.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"
#include "UserFolders.h"

namespace Runtime {
namespace {

constexpr int kComponent = Core::news_feed_runtime_component;

// Returns the text between name and the next end after it, or an empty string when either is
// absent. With "Last-Modified: " and " GMT", the line "Last-Modified: Tue, 5 Mar 2024 10:00:00
// GMT" gives "Tue, 5 Mar 2024 10:00:00".
QString HeaderValue(const QString& headers, const QString& name, const QString& end) {
    const int at = headers.indexOf(name);
    if (at < 0) return QString();
    const int from = at + name.size();
    const int to = headers.indexOf(end, from);
    return to < 0 ? QString() : headers.mid(from, to - from);
}

} // namespace

void NewsFeedDownload::RequestStop() {
    std::lock_guard<std::mutex> guard(headLock_);
    // Set under the same lock that HoldHead takes: a request is either registered already and
    // closed here, or HoldHead sees the flag and closes it itself.
    stop_ = true;
    if (head_) WinHttpCloseHandle(head_);
    head_ = nullptr;
}

bool NewsFeedDownload::HoldHead(HINTERNET request) {
    std::lock_guard<std::mutex> guard(headLock_);
    if (stop_) {
        WinHttpCloseHandle(request);
        return false;
    }
    head_ = request;
    return true;
}

// After a stop head_ is already null, so the handle is not closed a second time.
void NewsFeedDownload::ReleaseHead() {
    std::lock_guard<std::mutex> guard(headLock_);
    if (head_) WinHttpCloseHandle(head_);
    head_ = nullptr;
}

QDateTime NewsFeedDownload::GetServerLastModified() {
    QString host = places_.server;
    INTERNET_PORT port = 80;
    const int colon = host.lastIndexOf(':');
    // "host:8080" is split into host and port 8080. A suffix that is no number from 1 to 65535
    // leaves the string whole and the port at 80.
    if (colon > 0) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            port = static_cast<INTERNET_PORT>(p);
            host = host.left(colon);
        }
    }
    QDateTime result;
    HINTERNET session = WinHttpOpen(reinterpret_cast<LPCWSTR>(u"Qk"), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return result;
    const std::u16string wideHost = host.toStdU16String();
    const std::u16string widePath = places_.serverPath.toStdU16String();
    HINTERNET connection = WinHttpConnect(session, reinterpret_cast<LPCWSTR>(wideHost.c_str()), port, 0);
    HINTERNET request = connection ? WinHttpOpenRequest(connection, reinterpret_cast<LPCWSTR>(u"HEAD"),
                                                        reinterpret_cast<LPCWSTR>(widePath.c_str()), nullptr,
                                                        WINHTTP_NO_REFERER, nullptr, 0)
                                   : nullptr;
    // From here a stop closes the request, breaking off a send that waits.
    if (request && !HoldHead(request)) request = nullptr;
    if (request && WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
        WinHttpReceiveResponse(request, nullptr)) {
        DWORD bytes = 0;
        // This call has no buffer and only reports the size needed, in bytes. If it reports 200,
        // the buffer gets 101 characters and the second call is offered 202 bytes.
        WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &bytes, WINHTTP_NO_HEADER_INDEX);
        std::u16string headers(bytes / sizeof(char16_t) + 1, u'\0');
        bytes = static_cast<DWORD>(headers.size() * sizeof(char16_t));
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, headers.data(), &bytes,
                                WINHTTP_NO_HEADER_INDEX)) {
            // On success bytes no longer counts the terminating null, so the cut leaves just the
            // header text.
            const QString text = QString::fromStdU16String(headers.substr(0, bytes / sizeof(char16_t)));
            const QString modified = HeaderValue(text, QStringLiteral("Last-Modified: "), QStringLiteral(" GMT"));
            result = QLocale::c().toDateTime(modified, QStringLiteral("ddd, d MMM yyyy hh:mm:ss"));
            // The parsed text has lost its " GMT", so the clock reading is relabelled as UTC, not
            // converted; otherwise the comparison with the local file would be off by the local
            // zone.
            result.setTimeSpec(Qt::UTC);
        }
    }
    if (request) ReleaseHead();
    if (connection) WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
    return result;
}

bool NewsFeedDownload::DownloadTo(const QString& url, const QString& target) {
    if (stop_) return false;
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    // urlmon can answer from the URL cache, so the entry is dropped first to get the server's
    // present copy.
    if (Core::RegistryConfig* config = Core::ServiceLocator::GetRegistryConfig()) config->DeleteUrlCacheEntry(url);
    const std::u16string wideUrl = url.toStdU16String();
    const std::u16string wideTarget = partial.toStdU16String();
    DownloadStopCallback callback(stop_);
    const HRESULT hr = URLDownloadToFileW(nullptr, reinterpret_cast<LPCWSTR>(wideUrl.c_str()),
                                          reinterpret_cast<LPCWSTR>(wideTarget.c_str()), 0, &callback);
    // Any result but S_OK counts as failure, other success codes included.
    if (hr != S_OK) {
        QFile::remove(partial);
        Core::Logger::LogError(kComponent, L"An error occured : error code = 0x%08x", static_cast<unsigned>(hr));
        return false;
    }
    // Replaced only by a complete download.
    QFile::remove(target);
    // QFile::rename does not overwrite an existing file, which is why the target is removed just
    // before.
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

// False has two meanings, told apart by upToDate: true means the local copy stands, false means
// the download failed or was stopped.
bool NewsFeedDownload::CheckForNewDocument(bool* upToDate) {
    *upToDate = false;
    const QFileInfo local(places_.localDocument);
    if (local.exists()) {
        const QDateTime server = GetServerLastModified();
        // Equal times lead to a download: only a server time strictly older than the local file's,
        // or an unknown one, keeps the local copy.
        if (!server.isValid() || server < local.lastModified().toUTC()) {
            *upToDate = true;
            return false;
        }
    } else {
        MakeUserFolder(places_.imageFolder);
    }
    MakeUserFolder(local.absolutePath());
    return DownloadTo(QStringLiteral("http://") + places_.server + places_.serverPath, places_.localDocument);
}

bool NewsFeedDownload::ParseAndDownload(const NewsDocumentFacts& facts, bool removeOldImages) {
    QFile file(places_.localDocument);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray json = file.readAll();
    if (json.isEmpty()) return false;
    QVector<NewsEntry> entries;
    QString error;
    if (!ReadNewsDocument(json, facts, &entries, &error)) {
        Core::Logger::LogErrorString(kComponent, QStringLiteral("Json parse error %1").arg(error));
        return false;
    }
    MakeUserFolder(places_.imageFolder);
    QDir folder(places_.imageFolder);
    // Done only after the document was read successfully, so an unreadable one costs neither the
    // old images nor the elements of the previous parse.
    if (removeOldImages)
        for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);
    elements_.clear();
    // Each entry carries its own id to its images: no id is read back from a
    // file name.
    for (NewsEntry& entry : entries) {
        UI_NewsFeed::NewsFeedElement& e = entry.element;
        for (bool logo : {true, false}) {
            const QString url = logo ? entry.logoUrl : entry.backgroundUrl;
            const QString path = folder.filePath(NewsImageFileName(logo, e.id, url));
            // An image already on disk is used without a request. If the download fails, the path
            // stays empty and the loop goes on with the next image.
            if (QFile::exists(path) || DownloadTo(url, path)) (logo ? e.logoImage : e.backgroundImage) = path;
        }
        // The logo is required; a missing background is tolerated when the entry has a
        // destination. An entry that is not ready is still appended, with its flag false.
        e.ready = !e.logoImage.isEmpty() && (!e.backgroundImage.isEmpty() || !e.destination.isEmpty());
        elements_.append(e);
    }
    return true;
}

} // namespace Runtime
