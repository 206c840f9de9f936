// The kit against a local ingest server: the handshake with the stream's
// description, the refusals of create and connect, media that arrives as it
// was sent, and a broadcast whose server goes away.
#include "ftl/ftl.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "FtlTestServer.h"
#include "testsupport/SilentServer.h"
#include "testsupport/WaitFor.h"

namespace {

using ftltest::FtlTestServer;

// The struct p borrows the characters of host and key, so a Params must outlive each use of p, and
// a copy would still point into the strings of the one it was copied from.
struct Params {
    std::string host, key;
    ftl_ingest_params_t p{};
    Params(std::string h, std::string k) : host(std::move(h)), key(std::move(k)) {
        p.ingest_hostname = host.c_str();
        p.stream_key = key.c_str();
        p.video_codec = FTL_VIDEO_H264;
        p.audio_codec = FTL_AUDIO_OPUS;
        p.fps_num = 30;
        p.fps_den = 1;
        p.vendor_name = "Test Vendor";
        p.vendor_version = "2.0";
    }
};

// One handle goes through two broadcasts: create, connect, disconnect, connect again, destroy. The
// server's counters show which calls really reached it.
TEST(FtlIngest, ConnectsWithTheKeyAndDescribesTheStream) {
    FtlTestServer server(4711, "s3cret");
    Params params(server.Host(), server.StreamKey());
    ftl_handle_t handle{};
    ASSERT_EQ(ftl_ingest_create(&handle, &params.p), FTL_SUCCESS);
    ASSERT_EQ(ftl_ingest_connect(&handle), FTL_SUCCESS);
    // The second connect is answered from the handle's own state: the server's count stays at 1.
    EXPECT_EQ(ftl_ingest_connect(&handle), FTL_ALREADY_CONNECTED);
    EXPECT_EQ(server.Connects(), 1);
    // The server publishes the attributes before it answers the final request of the handshake, so
    // they can be read as soon as connect has returned.
    const auto attributes = server.Attributes();
    EXPECT_EQ(attributes.at("VendorName"), "Test Vendor");
    EXPECT_EQ(attributes.at("VendorVersion"), "2.0");
    EXPECT_EQ(attributes.at("VideoCodec"), "H264");
    EXPECT_EQ(attributes.at("AudioCodec"), "OPUS");
    EXPECT_EQ(attributes.at("FrameRate"), "30/1");
    // The video source id follows from the channel: 4711 in the key, 4712 here.
    EXPECT_EQ(attributes.at("VideoIngestSSRC"), "4712");
    EXPECT_EQ(ftl_ingest_disconnect(&handle), FTL_SUCCESS);
    // The server reads the disconnect on its own thread, possibly after the call has returned, so
    // the count is waited for and not read once.
    EXPECT_TRUE(valtor::test::WaitFor(5000, [&] { return server.Disconnects() == 1; }));
    EXPECT_EQ(ftl_ingest_disconnect(&handle), FTL_NOT_CONNECTED);
    // The handle is still valid but not connected: a send answers 0 bytes, not an error status.
    const uint8_t unit[2] = {0x65, 0};
    EXPECT_EQ(ftl_ingest_send_media(&handle, FTL_VIDEO_DATA, 0, unit, 2, 1), 0);
    // A second broadcast on the same handle.
    ASSERT_EQ(ftl_ingest_connect(&handle), FTL_SUCCESS);
    EXPECT_EQ(server.Connects(), 2);
    // Destroyed while connected and without a disconnect before it, the handle still has to end
    // the broadcast: the server must count a second disconnect.
    EXPECT_EQ(ftl_ingest_destroy(&handle), FTL_SUCCESS);
    EXPECT_TRUE(valtor::test::WaitFor(5000, [&] { return server.Disconnects() == 2; }));
    // The first destroy empties the handle, so a repeated one is recognised and refused.
    EXPECT_EQ(ftl_ingest_destroy(&handle), FTL_INVALID_HANDLE);
}

// No server runs here, so the rows that succeed also show that create itself needs no connection.
TEST(FtlIngest, CreateRefusesWhatCannotBeABroadcast) {
    struct Case {
        const char* host;
        const char* key;
        int fpsNum, fpsDen, video, audio;
        ftl_status_t status;
    };
    // Each refused row differs from the first row in a single field, so the status can only come
    // from that field. Keep it so when adding rows: with two faults in one row the result would
    // depend on the order of the checks.
    const Case cases[] = {
        {"127.0.0.1", "12-abc", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_SUCCESS},
        {"127.0.0.1:9000", "1-a", 60, 1001, FTL_VIDEO_H264, FTL_AUDIO_NONE, FTL_SUCCESS},
        {nullptr, "12-abc", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_INVALID_PARAMETERS},
        {"", "12-abc", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_INVALID_PARAMETERS},
        {"127.0.0.1:", "12-abc", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_INVALID_PARAMETERS},
        {"127.0.0.1:80x", "12-abc", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_INVALID_PARAMETERS},
        {"127.0.0.1", "12-abc", 0, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_INVALID_PARAMETERS},
        {"127.0.0.1", "12-abc", 30, 0, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_INVALID_PARAMETERS},
        {"127.0.0.1", "12-abc", 30, 1, FTL_VIDEO_NONE, FTL_AUDIO_OPUS, FTL_UNSUPPORTED_CODEC},
        {"127.0.0.1", "12-abc", 30, 1, FTL_VIDEO_H264, 2, FTL_UNSUPPORTED_CODEC},
        {"127.0.0.1", "abc", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_MALFORMED_STREAM_KEY},
        {"127.0.0.1", "-abc", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_MALFORMED_STREAM_KEY},
        {"127.0.0.1", "12-", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_MALFORMED_STREAM_KEY},
        {"127.0.0.1", "1x-abc", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_MALFORMED_STREAM_KEY},
        {"127.0.0.1", "", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_MALFORMED_STREAM_KEY},
        // The channel is a 32-bit number: nine digits are the most taken.
        {"127.0.0.1", "999999999-a", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_SUCCESS},
        {"127.0.0.1", "9999999999-a", 30, 1, FTL_VIDEO_H264, FTL_AUDIO_OPUS, FTL_MALFORMED_STREAM_KEY},
    };
    for (const Case& c : cases) {
        ftl_ingest_params_t p{};
        p.ingest_hostname = c.host;
        p.stream_key = c.key;
        p.fps_num = c.fpsNum;
        p.fps_den = c.fpsDen;
        // The table keeps codecs as plain numbers so that a row can hold one that must be refused,
        // like the audio codec 2.
        p.video_codec = static_cast<ftl_video_codec_t>(c.video);
        p.audio_codec = static_cast<ftl_audio_codec_t>(c.audio);
        ftl_handle_t handle{};
        // A null host must not be streamed into the message as a C string, hence the substitute
        // text; the table has no null key.
        EXPECT_EQ(ftl_ingest_create(&handle, &p), c.status) << (c.host ? c.host : "null") << " " << c.key;
        // A refused create must leave priv null, and a successful one must set it; the destroy
        // below relies on that to know whether there is anything to free.
        EXPECT_EQ(handle.priv != nullptr, c.status == FTL_SUCCESS);
        if (handle.priv) {
            EXPECT_EQ(ftl_ingest_destroy(&handle), FTL_SUCCESS);
        }
    }
    EXPECT_EQ(ftl_ingest_create(nullptr, nullptr), FTL_INVALID_PARAMETERS);
    EXPECT_EQ(ftl_ingest_connect(nullptr), FTL_INVALID_HANDLE);
}

// Four ways to fail, with three statuses. After each failed connect the handle still exists and
// has to be destroyed before it is used for the next create.
TEST(FtlIngest, ConnectFailsOnAWrongKeyAClosedPortAndASilentServer) {
    FtlTestServer server(4711, "s3cret");
    ftl_handle_t handle{};
    // The right channel with a wrong secret: the key is well formed, so create takes it and only
    // the server can refuse it.
    Params wrong(server.Host(), "4711-guess");
    ASSERT_EQ(ftl_ingest_create(&handle, &wrong.p), FTL_SUCCESS);
    EXPECT_EQ(ftl_ingest_connect(&handle), FTL_KEY_REFUSED);
    EXPECT_EQ(server.RefusedKeys(), 1);
    // The server counts a connect only at the end of a handshake, which a refused key never
    // reaches.
    EXPECT_EQ(server.Connects(), 0);
    ftl_ingest_destroy(&handle);

    // The right secret with another channel: the server compares channel and proof together, so
    // this is refused as well.
    Params otherChannel(server.Host(), "4712-s3cret");
    ASSERT_EQ(ftl_ingest_create(&handle, &otherChannel.p), FTL_SUCCESS);
    EXPECT_EQ(ftl_ingest_connect(&handle), FTL_KEY_REFUSED);
    ftl_ingest_destroy(&handle);

    // A port nothing listens on: the server's own port once it has gone.
    std::string closed;
    {
        // The address is copied out before the block ends; the destructor then closes the
        // listening socket, and the port refuses connections.
        FtlTestServer gone(1, "x");
        closed = gone.Host();
    }
    Params refused(closed, "1-x");
    ASSERT_EQ(ftl_ingest_create(&handle, &refused.p), FTL_SUCCESS);
    EXPECT_EQ(ftl_ingest_connect(&handle), FTL_CONNECT_FAILED);
    ftl_ingest_destroy(&handle);

    // This case must end differently from the closed port above: FTL_NO_ANSWER, not
    // FTL_CONNECT_FAILED.
    valtor::test::SilentServer silent;
    ASSERT_TRUE(silent.Started());
    Params quiet("127.0.0.1:" + std::to_string(silent.Port()), "1-x");
    ASSERT_EQ(ftl_ingest_create(&handle, &quiet.p), FTL_SUCCESS);
    EXPECT_EQ(ftl_ingest_connect(&handle), FTL_NO_ANSWER);
    ftl_ingest_destroy(&handle);
}

TEST(FtlIngest, MediaArrivesAsItWasSentWithItsClocks) {
    FtlTestServer server(10, "k");
    Params params(server.Host(), server.StreamKey());
    ftl_handle_t handle{};
    ASSERT_EQ(ftl_ingest_create(&handle, &params.p), FTL_SUCCESS);
    ASSERT_EQ(ftl_ingest_connect(&handle), FTL_SUCCESS);
    // A frame of three units: two parameter sets and a slice too large for
    // one datagram.
    std::vector<std::vector<uint8_t>> units = {{0x67, 1, 2, 3}, {0x68, 4, 5}, std::vector<uint8_t>(5000)};
    // The bytes count up and wrap after 255, so a lost or displaced fragment shows when the
    // rebuilt unit is compared.
    std::iota(units[2].begin(), units[2].end(), uint8_t{0});
    // The header byte is set after the fill: type 5 in the low five bits and 0x60 above them,
    // which fragments carry split over two bytes.
    units[2][0] = 0x65;
    int sent = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        // All three units share one timestamp because they are one frame, and only the last is
        // sent with the end-of-frame flag.
        sent += ftl_ingest_send_media(&handle, FTL_VIDEO_DATA, 1000000, units[i].data(),
                                      static_cast<int32_t>(units[i].size()), i + 1 == units.size());
    }
    // A send answers the bytes that went out with their headers, so the payload sizes, 5007
    // together, are only a lower bound.
    EXPECT_GE(sent, 4 + 3 + 5000);
    const uint8_t opus[4] = {0xFC, 1, 2, 3};
    // One audio packet is one datagram: 12 header bytes and 4 of payload give 16.
    EXPECT_EQ(ftl_ingest_send_media(&handle, FTL_AUDIO_DATA, 20000, opus, 4, 0), 12 + 4);
    // Null data and a zero length answer 0 and must send nothing, since the exact counts awaited
    // below leave no room for a further unit.
    EXPECT_EQ(ftl_ingest_send_media(&handle, FTL_VIDEO_DATA, 0, nullptr, 4, 1), 0);
    EXPECT_EQ(ftl_ingest_send_media(&handle, FTL_VIDEO_DATA, 0, opus, 0, 1), 0);
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return server.Nals().size() == 3 && server.Audio().size() == 1; }));
    const auto nals = server.Nals();
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(nals[i].bytes, units[i]) << i;
        // 1000000 microseconds at 90 kHz are 90000 ticks, the same for each unit of the frame.
        EXPECT_EQ(nals[i].clock, 90000u);
        EXPECT_EQ(nals[i].endOfFrame, i == 2) << i;
    }
    const auto audio = server.Audio();
    // 20000 microseconds at 48 kHz: 20000 * 48000 / 1000000 = 960.
    EXPECT_EQ(audio[0].clock, 960u);
    EXPECT_EQ(audio[0].bytes, std::vector<uint8_t>(opus, opus + 4));
    // Gaps are counted for each source id apart, so the audio packet after the video does not
    // count as one.
    EXPECT_EQ(server.SequenceGaps(), 0);
    EXPECT_EQ(ftl_ingest_destroy(&handle), FTL_SUCCESS);
}

// The keep-alive notices a server gone within its period: the sends answer
// 0 from then on, and a disconnect still ends the handle cleanly.
TEST(FtlIngest, ABroadcastWhoseServerGoesAwayStopsSending) {
    FtlTestServer server(10, "k");
    Params params(server.Host(), server.StreamKey());
    ftl_handle_t handle{};
    ASSERT_EQ(ftl_ingest_create(&handle, &params.p), FTL_SUCCESS);
    ASSERT_EQ(ftl_ingest_connect(&handle), FTL_SUCCESS);
    const uint8_t unit[3] = {0x41, 1, 2};
    EXPECT_GT(ftl_ingest_send_media(&handle, FTL_VIDEO_DATA, 0, unit, 3, 1), 0);
    // Only the control connection is cut. The server's media socket stays open, so the sends do
    // not fail by themselves; the kit has to notice the loss on the control channel.
    server.DropClient();
    // Sends may still succeed until the loss is noticed, so they are repeated until one answers 0.
    EXPECT_TRUE(valtor::test::WaitFor(
        10000, [&] { return ftl_ingest_send_media(&handle, FTL_VIDEO_DATA, 0, unit, 3, 1) == 0; }));
    // Losing the server does not count as a disconnect: the first call still answers success, not
    // FTL_NOT_CONNECTED.
    EXPECT_EQ(ftl_ingest_disconnect(&handle), FTL_SUCCESS);
    EXPECT_EQ(ftl_ingest_destroy(&handle), FTL_SUCCESS);
}

} // namespace
