// The FTL element: what it hands the kit (a kit of the test's that records
// each call), and a broadcast through the real kit to a local ingest.
#include "capture/ftl/FtlElement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FtlTestServer.h"
#include "pipelines/base/NQSFactoryHelper.h"
#include "testsupport/WaitFor.h"

namespace {

using Pipelines::FtlElement;

// What the recording kit was asked.
struct Sent {
    ftl_media_type_t type;
    int64_t timestamp;
    std::vector<uint8_t> bytes;
    int endOfFrame;
};
struct KitLog {
    std::string host, key;
    int fps = 0, videoCodec = -1, audioCodec = -1, peak = -1;
    std::string vendor, version;
    int creates = 0, connects = 0, disconnects = 0, destroys = 0;
    ftl_status_t createAnswer = FTL_SUCCESS, connectAnswer = FTL_SUCCESS;
    std::vector<Sent> sent;
};
KitLog kit;

const FtlElement::Kit kRecordingKit = {
    [](ftl_handle_t* h, const ftl_ingest_params_t* p) {
        ++kit.creates;
        kit.host = p->ingest_hostname;
        kit.key = p->stream_key;
        kit.fps = p->fps_num * 1000 + p->fps_den;
        kit.videoCodec = p->video_codec;
        kit.audioCodec = p->audio_codec;
        kit.peak = p->peak_kbps;
        kit.vendor = p->vendor_name;
        kit.version = p->vendor_version;
        h->priv = &kit;
        return kit.createAnswer;
    },
    [](ftl_handle_t*) {
        ++kit.connects;
        return kit.connectAnswer;
    },
    [](ftl_handle_t*, ftl_media_type_t type, int64_t t, const uint8_t* d, int32_t n, int eof) {
        kit.sent.push_back({type, t, std::vector<uint8_t>(d, d + n), eof});
        return n;
    },
    [](ftl_handle_t*) {
        ++kit.disconnects;
        return FTL_SUCCESS;
    },
    [](ftl_handle_t*) {
        ++kit.destroys;
        return FTL_SUCCESS;
    },
};

class FtlElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit = KitLog{};
        ASSERT_EQ(NQSFactoryHelper::Instance().Init(), MediaResult::Ok);
        ASSERT_EQ(NQSFactoryHelper::Instance().GetFactory()->CreateContext(&context), MediaResult::Ok);
        config.frameRate = 30;
    }
    void TearDown() override {
        if (context) context->Release();
    }
    nqs::NQSDataPtr Buffer(const std::vector<uint8_t>& bytes, int64_t pts) {
        nqs::NQSBuffer* b = nullptr;
        EXPECT_EQ(context->AllocBuffer(nqs::kMemoryHost, static_cast<int64_t>(bytes.size()), &b), MediaResult::Ok);
        if (!bytes.empty()) std::memcpy(b->GetNative(), bytes.data(), bytes.size());
        b->SetSize(static_cast<int64_t>(bytes.size()));
        b->SetPts(pts);
        return nqs::NQSDataPtr::Attach(b);
    }
    nqs::NQSContext* context = nullptr;
    EncoderConfig config;
};

TEST_F(FtlElementTest, ConnectGivesTheKitTheFirstTwoTokensAndTheStreamsDescription) {
    FtlElement element(kRecordingKit);
    element.SetStreams(config, {}, {});
    EXPECT_EQ(element.Connect(u"ingest.example:8084 12-secret ignored"), 0);
    EXPECT_EQ(kit.host, "ingest.example:8084");
    EXPECT_EQ(kit.key, "12-secret");
    EXPECT_EQ(kit.fps, 30 * 1000 + 1);
    EXPECT_EQ(kit.videoCodec, 2);
    EXPECT_EQ(kit.audioCodec, 1);
    EXPECT_EQ(kit.peak, 0);
    EXPECT_EQ(kit.vendor, "Qvx Valtor Kinrec");
    EXPECT_EQ(kit.version, "2.0");
    // A second connect ends the first connection.
    EXPECT_EQ(element.Connect(u"host"), 0);
    EXPECT_EQ(kit.disconnects, 1);
    EXPECT_EQ(kit.destroys, 1);
    EXPECT_EQ(kit.key, "");
    // A token longer than the kit takes is cut at its limit.
    EXPECT_EQ(element.Connect(std::u16string(300, u'h') + u" k"), 0);
    EXPECT_EQ(kit.host, std::string(FtlElement::kMaxToken, 'h'));
    element.StopInput(0);
    EXPECT_EQ(kit.destroys, 3);
}

TEST_F(FtlElementTest, AFailedCreateOrConnectAnswers1AndLeavesNoHandle) {
    FtlElement element(kRecordingKit);
    kit.createAnswer = FTL_MALFORMED_STREAM_KEY;
    EXPECT_EQ(element.Connect(u"host key"), 1);
    EXPECT_EQ(kit.connects, 0);
    kit.createAnswer = FTL_SUCCESS;
    kit.connectAnswer = FTL_KEY_REFUSED;
    EXPECT_EQ(element.Connect(u"host key"), 1);
    EXPECT_EQ(kit.disconnects, 1);
    EXPECT_EQ(kit.destroys, 1);
    // Enabled without a connection: the data is refused and nothing is sent.
    element.SetEnabled(true);
    EXPECT_EQ(element.SubmitInput(Buffer({0, 0, 0, 1, 0x65}, 0), 0), MediaResult::Failed);
    EXPECT_TRUE(kit.sent.empty());
}

TEST_F(FtlElementTest, VideoIsCutAtFourByteStartCodesAndStampedFromTheSharedOrigin) {
    FtlElement element(kRecordingKit);
    ASSERT_EQ(element.Connect(u"host key"), 0);
    // Disabled: dropped without a word, and no time origin is taken.
    EXPECT_EQ(element.SubmitInput(Buffer({0, 0, 0, 1, 0x09}, 5), 0), MediaResult::Ok);
    EXPECT_TRUE(kit.sent.empty());
    element.SetEnabled(true);
    struct Case {
        int32_t input;
        std::vector<uint8_t> bytes;
        int64_t pts;
        std::vector<std::vector<uint8_t>> units; // what reaches the kit, in order
        int64_t timestamp;
    };
    const Case cases[] = {
        // The first buffer sets the origin: 12,345,678 x 100 ns is 1,234,567 us.
        {0,
         {9, 9, 0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x65, 3, 4},
         12345678,
         {{0x67, 1}, {0x68, 2}, {0x65, 3, 4}},
         0},
        {1, {0xFC, 1, 2}, 12678999, {{0xFC, 1, 2}}, 33332}, // audio goes whole
        {0, {0, 0, 1, 0x65, 1, 2}, 12700000, {}, 0}, // a three-byte start code is none
        {0, {0x65, 1, 2}, 12700000, {}, 0}, // no start code
        {0, {0, 0, 0, 1, 0x41, 0, 0, 1, 7}, 12700000, {{0x41, 0, 0, 1, 7}}, 35433},
        {0, {0, 0, 0, 1}, 12700000, {}, 0}, // a start code at the very end
    };
    for (const Case& c : cases) {
        kit.sent.clear();
        EXPECT_EQ(element.SubmitInput(Buffer(c.bytes, c.pts), c.input), MediaResult::Ok);
        ASSERT_EQ(kit.sent.size(), c.units.size()) << c.pts;
        for (size_t i = 0; i < c.units.size(); ++i) {
            EXPECT_EQ(kit.sent[i].bytes, c.units[i]);
            EXPECT_EQ(kit.sent[i].type, c.input == 1 ? FTL_AUDIO_DATA : FTL_VIDEO_DATA);
            EXPECT_EQ(kit.sent[i].timestamp, c.timestamp);
            EXPECT_EQ(kit.sent[i].endOfFrame, c.input == 0 && i + 1 == c.units.size() ? 1 : 0) << i;
        }
    }
    // Disabling ends the connection; enabled again, nothing is sent until a
    // new connect, and the origin stays.
    element.SetEnabled(false);
    EXPECT_EQ(kit.disconnects, 1);
    element.SetEnabled(true);
    kit.sent.clear();
    EXPECT_EQ(element.SubmitInput(Buffer({0, 0, 0, 1, 0x41}, 12345678), 0), MediaResult::Failed);
    ASSERT_EQ(element.Connect(u"host key"), 0);
    EXPECT_EQ(element.SubmitInput(Buffer({0, 0, 0, 1, 0x41}, 12345678), 0), MediaResult::Ok);
    ASSERT_EQ(kit.sent.size(), 1u);
    EXPECT_EQ(kit.sent[0].timestamp, 0);
    // A stop resets the origin: a negative time is divided toward zero.
    element.StopInput(0);
    ASSERT_EQ(element.Connect(u"host key"), 0);
    kit.sent.clear();
    EXPECT_EQ(element.SubmitInput(Buffer({1}, -15), 1), MediaResult::Ok);
    EXPECT_EQ(element.SubmitInput(Buffer({2}, -35), 1), MediaResult::Ok);
    ASSERT_EQ(kit.sent.size(), 2u);
    EXPECT_EQ(kit.sent[0].timestamp, 0);
    EXPECT_EQ(kit.sent[1].timestamp, -2); // -3 us from an origin at -1 us
    EXPECT_EQ(element.SubmitInput({}, 0), MediaResult::Ok);
}

// Through the real kit: the units arrive at the ingest with the stream's
// clock.
TEST_F(FtlElementTest, ABroadcastReachesALocalIngest) {
    ftltest::FtlTestServer server(77, "secret");
    FtlElement element;
    element.SetStreams(config, {}, {});
    const std::string text = server.Host() + " " + server.StreamKey();
    ASSERT_EQ(element.Connect(std::u16string(text.begin(), text.end())), 0);
    element.SetEnabled(true);
    EXPECT_EQ(server.Attributes().at("FrameRate"), "30/1");
    EXPECT_EQ(element.SubmitInput(Buffer({0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x65, 2}, 10000000), 0), MediaResult::Ok);
    EXPECT_EQ(element.SubmitInput(Buffer({0, 0, 0, 1, 0x41, 3}, 10333333), 0), MediaResult::Ok);
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return server.Nals().size() == 3; }));
    const auto nals = server.Nals();
    EXPECT_EQ(nals[0].bytes, (std::vector<uint8_t>{0x67, 1}));
    EXPECT_FALSE(nals[0].endOfFrame);
    EXPECT_TRUE(nals[1].endOfFrame);
    EXPECT_EQ(nals[1].clock, 0u);
    EXPECT_EQ(nals[2].clock, 2999u); // 33,333 us at 90 kHz
    element.SetEnabled(false);
    EXPECT_TRUE(valtor::test::WaitFor(5000, [&] { return server.Disconnects() == 1; }));
}

} // namespace
