// The streaming services' ingest lists: what each service's document yields,
// and the runtime's maps over a real download from a local server into the
// test's machine root.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "DvrRuntime.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace {

using Runtime::IngestServerMap;
using Runtime::IngestService;

// Checks the ingest-server lists in two stages: the parser alone over literal documents, then
// DvrRuntime fetching both lists over HTTP. The fixture writes a local server's address into the
// registry as the Twitch and Mixer hosts, so the runtime's requests land there, and gives the
// runtime fresh app and data folders. A runtime test registers its answers first, then builds a
// runtime, calls PopulateIngestServers and looks at the maps, the cache files or the recorded
// requests. Inner scopes end a runtime before what it left behind is examined.
constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";

TEST(DvrIngestServers, DocumentsYieldAddressesAndNames) {
    const struct {
        const char* name;
        // Decides the shape that is read: for Twitch an object with an "ingests" array, for Mixer
        // a bare array. Either one given the other outer shape yields an empty map.
        IngestService service;
        const char* document;
        // Keyed by address, so rows with the same host collapse: dal.example as "Dallas" and then
        // "Dallas 2" leaves one entry, "Dallas 2". An entry {} is not dropped but becomes a row
        // with an empty address and name.
        IngestServerMap expected;
    } cases[] = {
        {"twitch, stream key part removed",
         IngestService::Twitch,
         R"({"ingests":[{"url_template":"rtmp://a.example/app/{stream_key}","name":"A","id":3},
                        {"url_template":"rtmp://b.example/app","name":"B"}]})",
         {{"rtmp://a.example/app", "A"}, {"rtmp://b.example/app", "B"}}},
        {"mixer, later host wins",
         IngestService::Mixer,
         R"([{"host":"dal.example","name":"Dallas"},{"host":"dal.example","name":"Dallas 2"}])",
         {{"dal.example", "Dallas 2"}}},
        {"missing or non-text members read as empty",
         IngestService::Mixer,
         R"([{"host":"x.example","name":7},{}])",
         {{"x.example", ""}, {"", ""}}},
        {"twitch document without ingests", IngestService::Twitch, R"({"other":[]})", {}},
        {"twitch as an array", IngestService::Twitch, R"([{"url_template":"rtmp://a/app","name":"A"}])", {}},
        {"mixer as an object", IngestService::Mixer, R"({"host":"a","name":"A"})", {}},
        {"not json", IngestService::Mixer, "<html>", {}},
        {"empty", IngestService::Twitch, "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Runtime::ParseIngestServers(c.service, QByteArray(c.document)), c.expected) << c.name;
}

class DvrIngestRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kDvrKey);
        appDir_ = valtor::test::EmptyFolderInRoot("ingest/app");
        dataDir_ = valtor::test::EmptyFolderInRoot("ingest/data");
        // Marks the recording host as installed; without this file the runtime requests neither
        // list.
        std::ofstream(appDir_ / "avcodec-57.dll") << "x";
        sources_ = Runtime::DefaultDvrRuntimeSources();
        sources_.applicationDir = [this] { return QString::fromStdString(appDir_.string()); };
        sources_.userDataDir = [this] { return QString::fromStdString(dataDir_.string()); };
        // The space is deliberate test data: it must arrive at the server escaped, as client%201.
        sources_.twitchClientId = [] { return QStringLiteral("client 1"); };
        ASSERT_TRUE(server_.Started());
        const QString host = QString::fromStdString(server_.Url(""));
        Utilities::WriteRegistryQString(kDvrKey, u"TwitchApiHost", host);
        Utilities::WriteRegistryQString(kDvrKey, u"MixerApiHost", host);
    }
    // Runs after the test body, so the runtimes local to it are already destroyed when the
    // services go.
    void TearDown() override { Core::ServiceLocator::Teardown(); }

    void ServeLists(const std::string& twitch, const std::string& mixer) {
        // Registered without a query, yet it also answers the runtime's request, which carries
        // ?client_id= after this path.
        server_.Serve("/kraken/ingests", {200, {{"Content-Type", "application/json"}}, twitch});
        server_.Serve("/api/v1/ingests", {200, {{"Content-Type", "application/json"}}, mixer});
    }

    std::filesystem::path appDir_, dataDir_;
    Runtime::DvrRuntimeSources sources_;
    valtor::test::HttpTestServer server_{valtor::test::HttpTestServer::Tls::Trusted};
};

TEST_F(DvrIngestRuntimeTest, FetchedListsReplaceTheBuiltInRowsThroughTheirCacheFiles) {
    ServeLists(R"({"ingests":[{"url_template":"rtmp://z.example/app/{stream_key}","name":"Z"}]})",
               R"([{"host":"m.example","name":"M"}])");
    {
        Runtime::DvrRuntime runtime(sources_);
        runtime.PopulateIngestServers();
        const IngestServerMap twitch{{"rtmp://z.example/app", "Z"}};
        const IngestServerMap mixer{{"m.example", "M"}};
        // PopulateIngestServers does not wait for the downloads, so the maps have to be watched
        // until the fetched rows appear.
        ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return runtime.GetTwitchServers() == twitch; }));
        ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return runtime.GetMixerServers() == mixer; }));
    }
    EXPECT_TRUE(std::filesystem::exists(dataDir_ / "twserverlist.json"));
    EXPECT_TRUE(std::filesystem::exists(dataDir_ / "mixerserverlist.json"));
    bool sawClientId = false;
    // Looks through all requests because the order in which the two lists are fetched is not fixed
    // here.
    for (const auto& request : server_.Requests())
        sawClientId |= request.path == "/kraken/ingests?client_id=client%201";
    EXPECT_TRUE(sawClientId);
}

TEST_F(DvrIngestRuntimeTest, AListNamingNoServerKeepsTheBuiltInRowAndTheCacheFile) {
    ServeLists(R"({"ingests":[]})", "not json");
    std::ofstream(dataDir_ / "mixerserverlist.json") << R"([{"host":"old.example","name":"Old"}])";
    {
        Runtime::DvrRuntime runtime(sources_);
        runtime.PopulateIngestServers();
        // Two recorded requests show only that both fetches reached the server, not that their
        // answers have been handled.
        ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return server_.Requests().size() >= 2; }));
        // The fetches end on their own; give them the moment they take.
        Sleep(1000);
    }
    // This runtime's own fetches get the same useless lists, so the maps hold the built-in rows
    // whenever those fetches end. The "Old" row in the seeded cache file must not show up either.
    Runtime::DvrRuntime runtime(sources_);
    runtime.PopulateIngestServers();
    EXPECT_EQ(runtime.GetTwitchServers(), Runtime::BuiltInIngestServers(IngestService::Twitch));
    EXPECT_EQ(runtime.GetMixerServers(), Runtime::BuiltInIngestServers(IngestService::Mixer));
    EXPECT_FALSE(std::filesystem::exists(dataDir_ / "twserverlist.json"));
    std::ifstream cache(dataDir_ / "mixerserverlist.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cache), {}), R"([{"host":"old.example","name":"Old"}])");
}

TEST_F(DvrIngestRuntimeTest, WithoutTheHostOrTheTwitchClientNothingIsFetched) {
    ServeLists("{}", "[]");
    // With the host missing, even Mixer's list, which needs no client id, is left alone. The
    // second half restores the file and empties the client id, which stops only the Twitch
    // request.
    std::filesystem::remove(appDir_ / "avcodec-57.dll");
    {
        Runtime::DvrRuntime runtime(sources_);
        runtime.PopulateIngestServers();
        EXPECT_EQ(runtime.GetTwitchServers(), Runtime::BuiltInIngestServers(IngestService::Twitch));
        EXPECT_EQ(runtime.GetMixerServers(), Runtime::BuiltInIngestServers(IngestService::Mixer));
    }
    EXPECT_TRUE(server_.Requests().empty());

    std::ofstream(appDir_ / "avcodec-57.dll") << "x";
    sources_.twitchClientId = [] { return QString(); };
    {
        Runtime::DvrRuntime runtime(sources_);
        runtime.PopulateIngestServers();
    }
    // No wait precedes this, so an empty record is accepted too; what must not appear is a Twitch
    // request.
    for (const auto& request : server_.Requests()) EXPECT_EQ(request.path, "/api/v1/ingests");
}

} // namespace
