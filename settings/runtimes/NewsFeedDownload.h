#pragma once
// One run of the news feed's download worker: the country's news document is
// fetched when the server's copy is not older than the local one, read, and
// each kept entry's two images are fetched into the image folder once. Every
// file is downloaded beside its target and renamed, so a failed download
// never damages what is on disk.
#include <QDateTime>
#include <QString>
#include <QVector>

#include <windows.h>
#include <win32/wininet.h>

#include <atomic>
#include <mutex>

#include "NewsDocument.h"

namespace Runtime {

struct NewsFeedPlaces {
    QString server; // the advertising server, "host" or "host:port" (80 without)
    QString serverPath; // "/zvvads/zvvad-244.json"
    QString localDocument; // <data>/NewsFeed/<geo>/zvvad-<geo>.json
    QString imageFolder; // <data>/NewsFeed/<geo>/NewsFeedImages/
};

class NewsFeedDownload {
public:
    explicit NewsFeedDownload(NewsFeedPlaces places) : places_(std::move(places)) {}

    // The server document's Last-Modified time; invalid when the server cannot
    // be reached or gives none.
    QDateTime GetServerLastModified();
    // True when a new document was downloaded; upToDate when the local one is
    // used as it is (also when the server cannot tell).
    bool CheckForNewDocument(bool* upToDate);
    // Reads the local document and fetches the images; old images are removed
    // first when asked (a new document arrived). False when the document
    // cannot be read as a news array.
    bool ParseAndDownload(const NewsDocumentFacts& facts, bool removeOldImages);

    // The entries of the last parse with their image paths and ready flags.
    QVector<UI_NewsFeed::NewsFeedElement> Elements() const { return elements_; }

    // Ends the run from another thread: the request or download in flight
    // is given up (a file being downloaded is left as it was) and no other
    // starts, so a shutdown never waits for a server that does not answer.
    void RequestStop();

private:
    bool DownloadTo(const QString& url, const QString& target);
    // The HEAD request in flight, closed by a stop; false when stopped.
    bool HoldHead(HINTERNET request);
    void ReleaseHead();

    NewsFeedPlaces places_;
    QVector<UI_NewsFeed::NewsFeedElement> elements_;
    std::atomic<bool> stop_{false};
    std::mutex headLock_;
    HINTERNET head_ = nullptr;
};

} // namespace Runtime
