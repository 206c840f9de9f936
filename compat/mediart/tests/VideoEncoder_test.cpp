/*
 * Runs the same tests over the AVC and the HEVC encoder, feeding numbered surfaces and checking
 * the packets that come back. The fixture loads the runtime and creates the encoder. A test then
 * sets properties, calls Init, submits surfaces and drains, while Collect gathers packets with
 * their time stamps and properties. Several tests write the collected bytes to a file and decode
 * it with ffmpeg, so the stream is judged by an independent decoder and not only by what the
 * encoder says of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>

#include "RuntimeLibraries.h"
#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace mediatest;

// One codec's names. An empty prefix has a zero first character, so the tests use c.prefix[0] to
// tell HEVC from AVC. The key frame period has a field of its own because its two names differ by
// more than the prefix.
struct CodecCase {
    const char* name;
    const char16_t* id;
    const char16_t* prefix; // "" for AVC, "Hevc" for HEVC
    const char16_t* periodName;
    const char* extension;
};

const CodecCase kCodecs[] = {
    {"Avc", u"NQSVideoEncoderHXE_AVC", u"", u"IDRPeriod", ".h264"},
    {"Hevc", u"NQSVideoEncoderHW_HEVC", u"Hevc", u"HevcGOPSize", ".hevc"},
};

// Builds a property name, such as "TargetBitrate" for AVC and "HevcTargetBitrate" for HEVC. The
// result is a temporary, so its c_str() may be used only within the same full expression.
std::u16string Named(const CodecCase& c, const char16_t* base) { return std::u16string(c.prefix) + base; }

// Holds one runtime, one encoder and everything collected from it. The encoder is released in
// TearDown, before the runtime member is destroyed, because its code lives in the library that the
// runtime loaded.
class VideoEncoderTest : public ::testing::TestWithParam<CodecCase> {
protected:
    void SetUp() override {
        std::string problem;
        ASSERT_TRUE(rt.Load(&problem)) << problem;
        ASSERT_EQ(rt.Create(GetParam().id, &encoder), MediaResult::Ok);
    }
    void TearDown() override {
        // googletest calls TearDown even after SetUp has failed, when there may be no encoder yet.
        if (encoder) encoder->Release();
    }
    // Encodes frames 0..count-1, keeping every packet and its properties;
    // the frames in `forced` ask for a key frame, the others say they do not.
    void Encode(int width, int height, int count, const std::set<int>& forced = {}) {
        // This helper must stay void, since the ASSERT macros return from the function they stand
        // in. A failure ends only Encode, so callers also check how many packets arrived.
        for (int n = 0; n < count; ++n) {
            nqs::NQSSurface* s = NumberedSurface(rt.context, width, height, static_cast<uint32_t>(n));
            ASSERT_NE(s, nullptr);
            // The stamps start away from zero and differ for each frame (frame 3 gets 1999999), so
            // a lost or swapped stamp shows up.
            s->SetPts(1000000LL + n * 333333LL);
            SetInt(s, u"EncodeStartTime", 5000 + n);
            // With no forced frames the property is left unset, so the plain path is tested too;
            // otherwise each frame states yes or no explicitly.
            if (!forced.empty()) SetBool(s, Named(GetParam(), u"ForceKeyFrame").c_str(), forced.count(n) > 0);
            ASSERT_EQ(encoder->SubmitInput(s), MediaResult::Ok) << n;
            s->Release();
            // Reading after each submission keeps finished packets from piling up until the
            // encoder answers busy.
            Collect();
        }
        ASSERT_EQ(encoder->Drain(), MediaResult::Ok);
        Collect();
    }
    // Takes packets until the encoder has none (or `limit` are taken).
    void Collect(size_t limit = SIZE_MAX) {
        // Stops at the first answer other than Ok. That answer sets `ended`, true for the end of
        // the stream and false for anything else; when the limit stops the loop instead, `ended`
        // keeps its earlier value.
        for (size_t taken = 0; taken < limit; ++taken) {
            nqs::NQSData* d = nullptr;
            const MediaResultCode r = encoder->QueryOutput(&d);
            if (r != MediaResult::Ok) {
                ended = r == MediaResult::EndOfStream;
                return;
            }
            nqs::NQSBuffer* b = d->AsBuffer();
            ASSERT_NE(b, nullptr);
            // The pointer leads into the packet's own memory, so the bytes are copied before d is
            // released. Only d is released; b is just another view of it.
            auto* bytes = static_cast<uint8_t*>(b->GetNative());
            stream.insert(stream.end(), bytes, bytes + b->GetSize());
            packets.emplace_back(bytes, bytes + b->GetSize());
            pts.push_back(d->GetPts());
            types.push_back(GetInt(d, Named(GetParam(), u"OutputDataType").c_str()));
            starts.push_back(GetInt(d, u"EncodeStartTime"));
            d->Release();
        }
    }
    // Returns a copy of the encoder's parameter sets, or an empty vector when the property is
    // absent or holds no object. The tests read it after Init.
    std::vector<uint8_t> ExtraData() {
        MediaVariant v;
        if (encoder->GetProperty(Named(GetParam(), u"ExtraData").c_str(), &v) != MediaResult::Ok ||
            v.kind != MediaVariant::kInterface) {
            return {};
        }
        // The variant's pointer is taken as a property storage first and only then as data. The
        // casts are unchecked, so this relies on the runtime storing that very interface.
        auto* b = static_cast<nqs::NQSData*>(static_cast<nqs::NQSPropertyStorage*>(v.interfaceValue))->AsBuffer();
        auto* bytes = static_cast<uint8_t*>(b->GetNative());
        return std::vector<uint8_t>(bytes, bytes + b->GetSize());
    }

    Runtime rt;
    nqs::NQSComponent* encoder = nullptr;
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> packets;
    // These run parallel to `packets`: index n in each describes the same packet.
    std::vector<int64_t> pts, types, starts;
    bool ended = false;
};

// Every frame comes out once, in order, readable after decoding; each packet
// keeps its surface's time stamp and properties; key frames at the period.
TEST_P(VideoEncoderTest, EncodesEveryFrameWithItsNumberTimeAndKeyFrames) {
    const CodecCase& c = GetParam();
    // 10 for HEVC and 1 for AVC are the presets that the capabilities test pairs with the speed
    // rate.
    ASSERT_EQ(SetInt(encoder, Named(c, u"QualityPreset").c_str(), c.prefix[0] ? 10 : 1), MediaResult::Ok);
    ASSERT_EQ(SetPair(encoder, Named(c, u"FrameRate").c_str(), MediaVariant::kRate, 30, 1), MediaResult::Ok);
    ASSERT_EQ(SetInt(encoder, c.periodName, 15), MediaResult::Ok);
    ASSERT_EQ(SetInt(encoder, Named(c, u"TargetBitrate").c_str(), 4000000), MediaResult::Ok);
    ASSERT_EQ(encoder->Init(nqs::kSurfaceNV12, 640, 360), MediaResult::Ok);
    const std::vector<uint8_t> extra = ExtraData();
    ASSERT_FALSE(extra.empty());
    Encode(640, 360, 45);
    EXPECT_TRUE(ended);
    ASSERT_EQ(pts.size(), 45u);
    for (size_t n = 0; n < pts.size(); ++n) {
        EXPECT_EQ(pts[n], 1000000LL + static_cast<int64_t>(n) * 333333LL) << n;
        EXPECT_EQ(starts[n], 5000 + static_cast<int64_t>(n)) << n;
        // With a period of 15, packets 0, 15 and 30 must be of type 0 and the remaining 42 of type
        // 2.
        EXPECT_EQ(types[n], n % 15 == 0 ? 0 : 2) << n;
    }
    const auto file = valtor::test::EmptyFolderInRoot("encoded") / (std::string("stream") + c.extension);
    // No header spacing is set here, so the parameter sets are written ahead of the packets for
    // the decoder. The temporary stream closes at the end of the statement, which puts the whole
    // file on disk before ffmpeg opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(extra.data()), static_cast<std::streamsize>(extra.size()))
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    const std::vector<uint32_t> numbers = DecodeNumbers(file, 640, 360);
    ASSERT_EQ(numbers.size(), 45u);
    for (uint32_t n = 0; n < numbers.size(); ++n) EXPECT_EQ(numbers[n], n);
}

// A surface that asks for a key frame is an IDR picture whatever the period
// says, and the period counts on from it; the stream still decodes whole.
TEST_P(VideoEncoderTest, ASurfaceAskingForAKeyFrameIsOne) {
    const CodecCase& c = GetParam();
    ASSERT_EQ(SetInt(encoder, Named(c, u"QualityPreset").c_str(), c.prefix[0] ? 10 : 1), MediaResult::Ok);
    ASSERT_EQ(SetPair(encoder, Named(c, u"FrameRate").c_str(), MediaVariant::kRate, 30, 1), MediaResult::Ok);
    ASSERT_EQ(SetInt(encoder, c.periodName, 15), MediaResult::Ok);
    ASSERT_EQ(encoder->Init(nqs::kSurfaceNV12, 640, 360), MediaResult::Ok);
    const std::vector<uint8_t> extra = ExtraData();
    // Frames 7 and 14 fall inside the period, and 30 comes right after a periodic key frame.
    Encode(640, 360, 40, {7, 14, 30});
    ASSERT_EQ(types.size(), 40u);
    std::vector<size_t> keys;
    for (size_t n = 0; n < types.size(); ++n) {
        if (types[n] != 2) keys.push_back(n);
        EXPECT_NE(types[n], 1) << n << ": an intra picture that is no IDR one";
    }
    // The count restarts at each key frame: after 14 the next periodic one is 14 + 15 = 29, then
    // 30 is forced. A period counted from frame 0 would have put one at 15.
    EXPECT_EQ(keys, (std::vector<size_t>{0, 7, 14, 29, 30}));
    const auto file = valtor::test::EmptyFolderInRoot("forced") / (std::string("stream") + c.extension);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(extra.data()), static_cast<std::streamsize>(extra.size()))
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    EXPECT_EQ(DecodeNumbers(file, 640, 360).size(), 40u);
}

// With a header spacing the parameter sets also go in band, in front of
// every key frame and every spacing-th frame, so the stream decodes from its
// packets alone; without one they are only in "ExtraData".
TEST_P(VideoEncoderTest, AHeaderSpacingPutsTheParameterSetsInBand) {
    const CodecCase& c = GetParam();
    ASSERT_EQ(SetPair(encoder, Named(c, u"FrameRate").c_str(), MediaVariant::kRate, 30, 1), MediaResult::Ok);
    // Period 40 with spacing 10 expects headers at 0, 10, 20, 30 and 40. Most of these are not key
    // frames, so the spacing is seen working by itself.
    ASSERT_EQ(SetInt(encoder, c.periodName, 40), MediaResult::Ok);
    ASSERT_EQ(SetInt(encoder, Named(c, u"HeaderInsertionSpacing").c_str(), 10), MediaResult::Ok);
    ASSERT_EQ(encoder->Init(nqs::kSurfaceNV12, 640, 360), MediaResult::Ok);
    const std::vector<uint8_t> extra = ExtraData();
    ASSERT_FALSE(extra.empty());
    Encode(640, 360, 45);
    ASSERT_EQ(packets.size(), 45u);
    for (size_t n = 0; n < packets.size(); ++n) {
        // The size is compared first because std::equal reads as many bytes from the packet as
        // `extra` holds.
        const bool headed =
            packets[n].size() > extra.size() && std::equal(extra.begin(), extra.end(), packets[n].begin());
        EXPECT_EQ(headed, n % 10 == 0 || n % 40 == 0) << n;
    }
    const auto file = valtor::test::EmptyFolderInRoot("inband") / (std::string("stream") + c.extension);
    // Only the packets are written this time, without the extra data, so decoding succeeds only if
    // the headers are in band.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    EXPECT_EQ(DecodeNumbers(file, 640, 360).size(), 45u);

    // Spacing 0: none in band.
    ASSERT_EQ(SetInt(encoder, Named(c, u"HeaderInsertionSpacing").c_str(), 0), MediaResult::Ok);
    // The same encoder is initialised again after its drain and has to start a new stream. Just
    // `packets` is cleared, as the checks below look at nothing else.
    ASSERT_EQ(encoder->Init(nqs::kSurfaceNV12, 640, 360), MediaResult::Ok);
    packets.clear();
    Encode(640, 360, 2);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_FALSE(std::equal(extra.begin(), extra.end(), packets[0].begin()));
}

// A producer that runs ahead of the packet reader fills the encoder until it
// answers busy; the end of the stream offered then must be refused as busy
// too and taken once a packet is read, so every frame held for lookahead
// still comes out.
TEST_P(VideoEncoderTest, TheEndOfTheStreamWaitsWhileAPacketIsNotTaken) {
    const CodecCase& c = GetParam();
    ASSERT_EQ(SetInt(encoder, Named(c, u"QualityPreset").c_str(), c.prefix[0] ? 10 : 1), MediaResult::Ok);
    ASSERT_EQ(encoder->Init(nqs::kSurfaceNV12, 320, 240), MediaResult::Ok);
    int submitted = 0;
    // Packets are deliberately not read in this loop. It ends at the first busy answer, and the
    // cap of 400 keeps an encoder that never fills from looping for ever.
    for (MediaResultCode r = MediaResult::Ok; r == MediaResult::Ok && submitted < 400;) {
        nqs::NQSSurface* s = NumberedSurface(rt.context, 320, 240, static_cast<uint32_t>(submitted));
        ASSERT_NE(s, nullptr);
        s->SetPts(submitted * 333333LL);
        r = encoder->SubmitInput(s);
        s->Release();
        // A refused surface is not counted or offered again, so `submitted` is exactly the number
        // of frames the encoder took.
        if (r == MediaResult::Ok) ++submitted;
        ASSERT_TRUE(r == MediaResult::Ok || r == MediaResult::Busy) << r;
    }
    ASSERT_LT(submitted, 400) << "the encoder never answered busy";
    MediaResultCode drained = encoder->Drain();
    EXPECT_EQ(drained, MediaResult::Busy);
    // One packet is taken between attempts to make room, and the bound of 10 rounds turns an
    // endless busy into a failure.
    for (int rounds = 0; drained == MediaResult::Busy && rounds < 10; ++rounds) {
        Collect(1);
        drained = encoder->Drain();
    }
    ASSERT_EQ(drained, MediaResult::Ok);
    Collect();
    EXPECT_TRUE(ended);
    // Includes the packets taken during the retries, so each accepted frame must have come out.
    EXPECT_EQ(pts.size(), static_cast<size_t>(submitted));
}

TEST_P(VideoEncoderTest, RefusesWhatItCannotTake) {
    const CodecCase& c = GetParam();
    EXPECT_EQ(SetInt(encoder, u"NoSuchProperty", 1), MediaResult::InvalidArgument);
    // Each encoder is offered the other codec's spelling of the property and must refuse it.
    EXPECT_EQ(SetInt(encoder, c.prefix[0] ? u"Usage" : u"HevcUsage", 0), MediaResult::InvalidArgument);
    nqs::NQSSurface* s = NumberedSurface(rt.context, 640, 360, 1);
    EXPECT_EQ(encoder->SubmitInput(s), MediaResult::NotInitialized);
    EXPECT_EQ(encoder->Init(0, 640, 360), MediaResult::InvalidArgument);
    // An odd width is refused, while the same height passes in other tests.
    EXPECT_EQ(encoder->Init(nqs::kSurfaceNV12, 641, 360), MediaResult::InvalidArgument);
    ASSERT_EQ(encoder->Init(nqs::kSurfaceNV12, 320, 240), MediaResult::Ok);
    EXPECT_EQ(encoder->SubmitInput(s), MediaResult::InvalidArgument); // another size
    nqs::NQSBuffer* b = nullptr;
    ASSERT_EQ(rt.context->AllocBuffer(nqs::kMemoryHost, 16, &b), MediaResult::Ok);
    EXPECT_EQ(encoder->SubmitInput(b), MediaResult::InvalidArgument);
    b->Release();
    s->Release();
    nqs::NQSData* d = nullptr;
    // No input was accepted and no drain was asked for, so the answer is to try again and not the
    // end of the stream.
    EXPECT_EQ(encoder->QueryOutput(&d), MediaResult::Repeat);
}

// The size range and macroblock rates come from the GPU's encoder record.
TEST_P(VideoEncoderTest, CapabilitiesComeFromTheMachinesEncoderRecord) {
    const CodecCase& c = GetParam();
    const char* key = c.prefix[0] ? "hevc" : "avc";
    std::ofstream(valtor::machine::MachineJsonPath())
        << R"({"gpus": [{"encoder": {")" << key
        << R"(": {"minWidth": 64, "maxWidth": 640, "minHeight": 64, "maxHeight": 480, "maxBitrate": 50000000,
              "maxMBPerSecSpeed": 300000, "maxMBPerSecBalanced": 200000, "maxMBPerSecQuality": 100000}}}]})";
    // The encoder from SetUp was created before this record was written, so it is replaced by one
    // made afterwards. TearDown releases the new one.
    encoder->Release();
    ASSERT_EQ(rt.Create(c.id, &encoder), MediaResult::Ok);
    // The sizes beyond the limits miss them by 2 and stay even, so they are refused for their
    // range and not for being odd.
    struct Size {
        int w, h;
        MediaResultCode result;
    } sizes[] = {{640, 480, MediaResult::Ok},
                 {642, 480, MediaResult::InvalidArgument},
                 {640, 482, MediaResult::InvalidArgument},
                 {64, 64, MediaResult::Ok},
                 {62, 64, MediaResult::InvalidArgument}};
    for (const Size& s : sizes) EXPECT_EQ(encoder->Init(nqs::kSurfaceNV12, s.w, s.h), s.result) << s.w << "x" << s.h;
    // Presets in the order speed, balanced, quality, matching `rates`. The values differ by codec,
    // and the property must follow whichever preset is set at the moment.
    const int64_t presets[3] = {c.prefix[0] ? 10 : 1, c.prefix[0] ? 5 : 0, c.prefix[0] ? 0 : 2};
    const int64_t rates[3] = {300000, 200000, 100000};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SetInt(encoder, Named(c, u"QualityPreset").c_str(), presets[i]), MediaResult::Ok);
        EXPECT_EQ(GetInt(encoder, Named(c, u"MaxMBPerSec").c_str()), rates[i]) << i;
    }
    MediaVariant caps;
    ASSERT_EQ(encoder->GetProperty(c.prefix[0] ? u"HevcEncoderCaps" : u"EncoderCaps", &caps), MediaResult::Ok);
    ASSERT_EQ(caps.kind, MediaVariant::kInterface);
    auto* object = static_cast<nqs::NQSPropertyStorage*>(caps.interfaceValue);
    EXPECT_EQ(GetInt(object, Named(c, u"MaxBitrate").c_str()), 50000000);
    MediaVariant range;
    ASSERT_EQ(object->GetProperty(u"InputWidthRange", &range), MediaResult::Ok);
    EXPECT_EQ(range.pairValue.first, 64);
    EXPECT_EQ(range.pairValue.second, 640);
}

TEST_P(VideoEncoderTest, BitRateChangesWhileEncoding) {
    const CodecCase& c = GetParam();
    ASSERT_EQ(encoder->Init(nqs::kSurfaceNV12, 640, 360), MediaResult::Ok);
    for (int n = 0; n < 10; ++n) {
        // Set after five frames without another Init, so the running stream must take the change
        // and lose no frame.
        if (n == 5) ASSERT_EQ(SetInt(encoder, Named(c, u"TargetBitrate").c_str(), 2000000), MediaResult::Ok);
        nqs::NQSSurface* s = NumberedSurface(rt.context, 640, 360, static_cast<uint32_t>(n));
        EXPECT_EQ(encoder->SubmitInput(s), MediaResult::Ok) << n;
        s->Release();
        Collect();
    }
    ASSERT_EQ(encoder->Drain(), MediaResult::Ok);
    Collect();
    EXPECT_TRUE(ended);
    EXPECT_EQ(pts.size(), 10u);
    EXPECT_EQ(GetInt(encoder, Named(c, u"TargetBitrate").c_str()), 2000000);
}

// The codec's name becomes the suffix of each test, as in
// "Codecs/VideoEncoderTest.BitRateChangesWhileEncoding/Avc".
INSTANTIATE_TEST_SUITE_P(Codecs, VideoEncoderTest, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
