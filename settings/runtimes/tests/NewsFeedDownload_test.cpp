// One run of the news download against a local server: the document and both
// images of each kept entry land in their folders; a second run with the
// document unchanged on the server downloads nothing; a failed image leaves
// the entry not ready and nothing half-written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "NewsFeedDownload.h"
#include "ServiceLocator.h"
#include "machine/MachineRoot.h"
#include "testsupport/HttpTestServer.h"

namespace {

using valtor::test::HttpTestServer;

QByteArray Document(const std::string& server) {
    const QByteArray base = QByteArray::fromStdString(server);
    return R"([{"id":"11","title":"First","tag":"valtor","expires":"1/5/2099 10:00","logo_img":")" + base +
           R"(/img/l11.png","background_img":")" + base + R"(/img/b11.jpg"},
               {"id":"12","title":"Second","tag":"valtor","expires":"1/5/2099 10:00","logo_img":")" +
           base + R"(/img/l12.png","background_img":")" + base + R"(/img/missing.jpg"}])";
}

TEST(NewsFeedDownload, DocumentAndImagesOnceAndNothingHalfWritten) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    const std::string base = server.Url("");
    const std::map<std::string, std::string> modified{{"Last-Modified", "Tue, 15 Dec 2026 10:00:00 GMT"}};
    server.Serve("/zvvads/zvvad-244.json", {200, modified, Document(base).toStdString()});
    server.Serve("/img/l11.png", {200, {}, "logo 11"});
    server.Serve("/img/b11.jpg", {200, {}, "background 11"});
    server.Serve("/img/l12.png", {200, {}, "logo 12"});
    server.Serve("/img/missing.jpg", {404, {}, ""});

    const QString data = QString::fromStdString((valtor::machine::Root() / "newsdata").string());
    Runtime::NewsFeedPlaces places{QStringLiteral("127.0.0.1:%1").arg(server.Port()),
                                   QStringLiteral("/zvvads/zvvad-244.json"), data + "/NewsFeed/244/zvvad-244.json",
                                   data + "/NewsFeed/244/NewsFeedImages/"};
    Runtime::NewsDocumentFacts facts;
    facts.brand = "valtor";
    facts.now = QDateTime::currentDateTime();

    Runtime::NewsFeedDownload run(places);
    bool upToDate = true;
    ASSERT_TRUE(run.CheckForNewDocument(&upToDate));
    EXPECT_FALSE(upToDate);
    ASSERT_TRUE(run.ParseAndDownload(facts, true));
    const QVector<UI_NewsFeed::NewsFeedElement> elements = run.Elements();
    ASSERT_EQ(elements.size(), 2);
    EXPECT_TRUE(elements[0].ready);
    EXPECT_TRUE(elements[0].logoImage.endsWith("/NewsFeedImages/QK_SMALL_IMAGE_11.png"));
    EXPECT_TRUE(elements[0].backgroundImage.endsWith("/NewsFeedImages/QK_LARGE_IMAGE_11.jpg"));
    EXPECT_FALSE(elements[1].ready) << "its background image is missing and it has no destination";
    EXPECT_EQ(QDir(places.imageFolder).entryList(QDir::Files),
              QStringList({"QK_LARGE_IMAGE_11.jpg", "QK_SMALL_IMAGE_11.png", "QK_SMALL_IMAGE_12.png"}));
    QFile logo(elements[0].logoImage);
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    EXPECT_EQ(logo.readAll(), "logo 11");
    const size_t first = server.Requests().size();

    // The server's document is older than the local copy: nothing is fetched
    // but the HEAD request, and the images on disk are used again.
    Runtime::NewsFeedDownload again(places);
    EXPECT_FALSE(again.CheckForNewDocument(&upToDate));
    EXPECT_TRUE(upToDate);
    ASSERT_TRUE(again.ParseAndDownload(facts, false));
    std::vector<std::string> later;
    for (size_t i = first; i < server.Requests().size(); ++i)
        later.push_back(server.Requests()[i].method + " " + server.Requests()[i].path);
    EXPECT_EQ(later, (std::vector<std::string>{"HEAD /zvvads/zvvad-244.json", "GET /img/missing.jpg"}));
    EXPECT_TRUE(again.Elements()[0].ready);

    // A document that fails to download leaves the local copy as it was.
    server.Serve("/zvvads/zvvad-244.json", {500, {{"Last-Modified", "Wed, 1 Dec 2027 10:00:00 GMT"}}, "broken"});
    QFile::remove(places.localDocument + ".part");
    Runtime::NewsFeedDownload failing(places);
    EXPECT_FALSE(failing.CheckForNewDocument(&upToDate));
    QFile local(places.localDocument);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.readAll(), Document(base));
    EXPECT_FALSE(QFile::exists(places.localDocument + ".part"));
    Core::ServiceLocator::Teardown();
}

} // namespace
