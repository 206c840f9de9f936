/*
 * Tests the encoder element mostly against a fake factory whose single encoder records the
 * properties it is given and answers as told. A test sets those answers, drives the element
 * through creation, surfaces and packets, then checks the recorded order and values, the reported
 * errors, the log and the statistics. The last test runs the same path over the runtime's own AVC
 * encoder. The registry, the log and the statistics are shared by the whole process, so what one
 * test leaves there can be seen by the next.
 */
#include "capture/encoder/EncoderElement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "control/base/PipelineStatistics.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/LoggerSettings.h"
#include "core/base/PreciseTime.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace {

using Pipelines::EncoderElement;

// The host's log switched on for one test; counts lines holding a text.
struct Log {
    // The variable has to be set before ReadSettings runs, since the settings read there are what
    // Initialize gets.
    Log() {
        SetEnvironmentVariableW(u"log_enabled", u"1");
        Core::Logger::Initialize(Core::Logger::ReadSettings());
    }
    // Opens the current log file anew at each call and reads all of it. A line counts once however
    // often it holds the text, and lines written earlier to the same file count too, so the text
    // should be particular to the test.
    size_t Count(const std::string& needle) const {
        std::ifstream in(Core::Logger::CurrentFilePath());
        size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
        return n;
    }
};

// Records every property set in order and refuses the names it is told to.
class RecordingEncoder final : public nqs::NQSComponent {
public:
    // A plain count with no deletion: the encoder is a member of the factory, and the count is
    // there for tests to compare with its starting value of 1.
    int32_t Acquire() override { return ++refs; }
    int32_t Release() override { return --refs; }
    // A refused name leaves no trace in order or values, so a test can tell a refusal from a set.
    MediaResultCode SetProperty(const char16_t* name, const MediaVariant& value) override {
        if (refused.count(name)) return MediaResult::InvalidArgument;
        MediaVariant n;
        // Folds each kind into one integer so that a single map can hold them. A pair becomes
        // first x 100000 + second: 1920 x 1080 is 192001080, and a rate of 60/1 is 6000001.
        // Booleans come out as 0 or 1, and a value that cannot be converted as -1.
        int64_t v = value.kind == MediaVariant::kSize || value.kind == MediaVariant::kRate
                        ? value.pairValue.first * 100000LL + value.pairValue.second
                        : (MediaVariant::ChangeType(&n, &value, MediaVariant::kInt64) == 0 ? n.int64Value : -1);
        order.push_back(nqs::ToUtf8(name));
        values[nqs::ToUtf8(name)] = v;
        return MediaResult::Ok;
    }
    // Records the call even when it answers with a failure, so the number of entries is the number
    // of attempts.
    MediaResultCode Init(int32_t format, int32_t width, int32_t height) override {
        inits.push_back({format, width, height});
        return initAnswer;
    }
    MediaResultCode Drain() override { return MediaResult::Ok; }
    MediaResultCode SubmitInput(nqs::NQSData*) override { return submitAnswer; }
    MediaResultCode QueryOutput(nqs::NQSData** data) override {
        *data = packet;
        // The caller gets a reference of its own to release; the test keeps the one it got from
        // AllocBuffer.
        if (packet) packet->Acquire();
        return queryAnswer;
    }
    int32_t refs = 1;
    std::map<std::u16string, int> refused;
    std::vector<std::string> order;
    std::map<std::string, int64_t> values;
    std::vector<std::vector<int32_t>> inits;
    MediaResultCode initAnswer = 0, submitAnswer = 0, queryAnswer = 0;
    nqs::NQSData* packet = nullptr;
};

// Hands out the same encoder at each creation, so order, values and inits build up across several
// CreateEncoder calls unless a test clears them.
class RecordingFactory final : public nqs::NQSFactory {
public:
    MediaResultCode CreateContext(nqs::NQSContext**) override { return MediaResult::NotImplemented; }
    MediaResultCode CreateComponent(nqs::NQSContext*, const char16_t* id, nqs::NQSComponent** component) override {
        lastId = id;
        // The reference that goes to the caller, matched by the Release in CreateEncoder.
        encoder.Acquire();
        *component = &encoder;
        return MediaResult::Ok;
    }
    MediaResultCode GetDebug(nqs::NQSDebug**) override { return MediaResult::NotImplemented; }
    MediaResultCode GetTrace(nqs::NQSTrace**) override { return MediaResult::NotImplemented; }
    RecordingEncoder encoder;
    std::u16string lastId;
};

// Fixes what the cases have in common: a bit rate of 20000000 and the speed preset. Fields not set
// here keep the defaults of EncoderConfig.
EncoderConfig Config(int codec, int rateControl, int width, int height, int fps, bool ftl = false) {
    EncoderConfig c;
    c.codec = codec;
    c.rateControl = rateControl;
    c.width = width;
    c.height = height;
    c.frameRate = fps;
    c.bitRate = 20000000;
    c.preset = 1;
    c.ftlStream = ftl ? 1 : 0;
    return c;
}

// A 16 x 16 NV12 surface in host memory and the runtime context it came
// from, released together.
struct HostSurface {
    // Declared first and so destroyed last, after the surface and the context that came from its
    // factory.
    NQSFactoryHelper helper;
    nqs::NQSContext* context = nullptr;
    nqs::NQSDataPtr surface;

    ::testing::AssertionResult Make() {
        // Failures come back as an assertion result naming the step, so that ASSERT_TRUE in the
        // test can stop it; an ASSERT inside a helper would leave the helper alone.
        if (helper.Init() != MediaResult::Ok) return ::testing::AssertionFailure() << "runtime";
        if (helper.GetFactory()->CreateContext(&context) != MediaResult::Ok)
            return ::testing::AssertionFailure() << "context";
        nqs::NQSSurface* raw = nullptr;
        if (context->AllocSurface(nqs::kMemoryHost, nqs::kSurfaceNV12, 16, 16, &raw) != MediaResult::Ok)
            return ::testing::AssertionFailure() << "surface";
        // Attach takes over the reference from AllocSurface without adding one.
        surface = nqs::NQSDataPtr::Attach(raw);
        return ::testing::AssertionSuccess();
    }
    ~HostSurface() {
        // Reset by hand because members are destroyed after this body has run, by which time the
        // context would already be released.
        surface.Reset();
        if (context) context->Release();
    }
};

// Creates the key if it is not there. The ASSERT leaves this helper, not the test that called it.
void WriteRecorderValue(const char16_t* subkey, const char16_t* name, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    // The size is in bytes and includes the terminating null, as REG_SZ data expects: "HIGH" is (4
    // + 1) x 2 = 10.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

TEST(EncoderElement, LevelFollowsThePixelRateAndSize) {
    // Most cases sit on a limit or one frame past it. 1920 x 1080 at 30 is exactly 62208000 and
    // keeps 41; at 31 it is 64281600 and gets 42. 2560 x 1440 at 30 is 110592000, low enough for
    // 42, but wider than 1920, so it gets 51.
    struct Case {
        bool hevc;
        int w, h, fps;
        int64_t level;
    } cases[] = {
        {false, 1920, 1080, 30, 41}, {false, 1920, 1080, 31, 42}, {false, 1920, 1080, 60, 42},
        {false, 1920, 1080, 61, 51}, {false, 2560, 1440, 30, 51}, {true, 3840, 2160, 60, 153},
        {true, 3840, 2160, 61, 0},   {true, 3840, 2160, 30, 150}, {true, 1280, 720, 60, 120},
        {false, 7680, 4320, 120, 0}, // the pixel rate passes 2^31 and still gets no level
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncoderElement::LevelFor(c.hevc, c.w, c.h, c.fps), c.level) << c.w << "x" << c.h << "@" << c.fps;
    }
}

struct PropertyCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    EncoderConfig config;
    std::vector<std::string> order;
};

class EncoderProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(EncoderProperties, AreSetInTheirOrder) {
    // Declared before the element and so destroyed after it: the element's last release reaches
    // the encoder inside this factory.
    RecordingFactory factory;
    EncoderElement element(&factory);
    // An empty report replaces the default, which would post a window message on failure.
    element.SetErrorReport([](MediaResultCode) {});
    ASSERT_EQ(element.CreateEncoder(nullptr, GetParam().config), MediaResult::Ok);
    // The whole list is compared, so an added, dropped or moved property fails the case. Registry
    // overrides go through the same SetProperty and would show up at the end.
    EXPECT_EQ(factory.encoder.order, GetParam().order);
    ASSERT_EQ(factory.encoder.inits.size(), 1u);
    // The leading 1 is the surface format that CreateEncoder passes to Init, kSurfaceNV12.
    EXPECT_EQ(factory.encoder.inits[0], (std::vector<int32_t>{1, GetParam().config.width, GetParam().config.height}));
}

// One case for each way through the property lists: constant, FTL and variable for AVC, constant
// and variable for HEVC. The variable cases use rate control 1 and 0, since any value but 2 means
// variable. 7680 x 4320 at 60 is 1990656000 pixels a second, past the last limit, so ProfileLevel
// is missing there.
const PropertyCase kPropertyCases[] = {
    {"AvcCbr",
     Config(1, 2, 1920, 1080, 60),
     {"Usage", "QualityPreset", "Profile", "RateControlMethod", "IDRPeriod", "FillerDataEnable", "EnforceHRD",
      "ProfileLevel", "FrameSize", "FrameRate", "TargetBitrate", "PeakBitrate", "VBVBufferSize", "BPicturesPattern",
      "BReferenceEnable"}},
    {"AvcCbrFtl",
     Config(1, 2, 1280, 720, 30, true),
     {"Usage", "QualityPreset", "Profile", "RateControlMethod", "HeaderInsertionSpacing", "ProfileLevel", "FrameSize",
      "FrameRate", "TargetBitrate", "PeakBitrate", "VBVBufferSize", "BPicturesPattern", "BReferenceEnable"}},
    {"AvcVbrWithoutLevel",
     Config(1, 1, 7680, 4320, 60),
     {"Usage", "QualityPreset", "Profile", "RateControlMethod", "IDRPeriod", "FillerDataEnable",
      "HeaderInsertionSpacing", "FrameSize", "FrameRate", "TargetBitrate", "PeakBitrate", "VBVBufferSize",
      "BPicturesPattern", "BReferenceEnable"}},
    {"HevcCbr",
     Config(2, 2, 3840, 2160, 60),
     {"HevcUsage", "HevcQualityPreset", "HevcRateControlMethod", "HevcFillerDataEnable", "HevcGOPSize",
      "HevcEnforceHRD", "HevcProfileLevel", "HevcFrameSize", "HevcFrameRate", "HevcTargetBitrate", "HevcPeakBitrate",
      "HevcVBVBufferSize"}},
    {"HevcVbr",
     Config(2, 0, 1280, 720, 30),
     {"HevcUsage", "HevcQualityPreset", "HevcRateControlMethod", "HevcGOPSize", "HevcFillerDataEnable",
      "HevcProfileLevel", "HevcFrameSize", "HevcFrameRate", "HevcTargetBitrate", "HevcPeakBitrate",
      "HevcVBVBufferSize"}},
};

// Names each instance after its case, so a failure shows "AvcCbrFtl" instead of an index.
INSTANTIATE_TEST_SUITE_P(Configs, EncoderProperties, ::testing::ValuesIn(kPropertyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderElement, ValuesFollowPresetRateControlAndProfile) {
    // Written in capitals to show that the profile name is matched without regard to case; 100
    // below is the value for high.
    WriteRecorderValue(u"SOFTWARE\\Qvx\\DVR", u"EncodeProfile", u"HIGH");
    RecordingFactory factory;
    EncoderElement element(&factory);
    EncoderConfig c = Config(1, 2, 1920, 1080, 60);
    c.preset = 2;
    ASSERT_EQ(element.CreateEncoder(nullptr, c), MediaResult::Ok);
    EXPECT_EQ(factory.lastId, u"NQSVideoEncoderHXE_AVC");
    auto& v = factory.encoder.values;
    EXPECT_EQ(v["Profile"], 100);
    EXPECT_EQ(v["QualityPreset"], 2);
    EXPECT_EQ(v["RateControlMethod"], 1);
    // Two seconds at 60 frames.
    EXPECT_EQ(v["IDRPeriod"], 120);
    EXPECT_EQ(v["FillerDataEnable"], 1);
    EXPECT_EQ(v["ProfileLevel"], 42);
    EXPECT_EQ(v["FrameSize"], 1920 * 100000LL + 1080);
    EXPECT_EQ(v["FrameRate"], 60 * 100000LL + 1);
    EXPECT_EQ(v["BPicturesPattern"], 0);
    EXPECT_EQ(Core::ServiceLocator::GetPipelineStatistics()->GetValue(PipelineStatistics::kEncodeBitrate), 20000000);
}

TEST(EncoderElement, RefusedPropertiesAreLoggedAndOnlyTheBufferSizeStopsTheStart) {
    Log log;
    RecordingFactory factory;
    std::vector<MediaResultCode> reported;
    {
        // The inner scope ends the element before the reference count is read at the bottom.
        EncoderElement element(&factory);
        element.SetErrorReport([&](MediaResultCode r) { reported.push_back(r); });
        // Two properties that do not decide the start: both refusals are logged, and Init is still
        // reached.
        factory.encoder.refused = {{u"Usage", 1}, {u"FrameSize", 1}};
        EXPECT_EQ(element.CreateEncoder(nullptr, Config(1, 2, 1280, 720, 30)), MediaResult::Ok);
        EXPECT_EQ(factory.encoder.inits.size(), 1u);
        EXPECT_EQ(log.Count("Error setting NQS_VIDEO_ENCODER_USAGE - NQS_VIDEO_ENCODER_USAGE_TRANSCONDING Error:"), 1u);
        EXPECT_EQ(log.Count("Error setting NQS_VIDEO_ENCODER_FRAMESIZE - width, height Error:"), 1u);
        // The buffer size decides: its refusal is returned as the result of CreateEncoder, and the
        // count of Init calls stays at 1.
        factory.encoder.refused = {{u"VBVBufferSize", 1}};
        EXPECT_EQ(element.CreateEncoder(nullptr, Config(1, 2, 1280, 720, 30)), MediaResult::InvalidArgument);
        EXPECT_EQ(factory.encoder.inits.size(), 1u); // not initialised
        EXPECT_EQ(log.Count("Encoder failed to set properties"), 1u);
        // Cleared so that the properties pass and the failure comes from Init itself.
        factory.encoder.refused.clear();
        factory.encoder.initAnswer = MediaResult::Failed;
        EXPECT_EQ(element.CreateEncoder(nullptr, Config(1, 2, 1280, 720, 30)), MediaResult::Failed);
        EXPECT_EQ(log.Count("Encoder failed to init"), 1u);
        // Codec 3 is turned away before a component is made. That is logged and returned but not
        // reported, which is why the list below has two entries and not three.
        EXPECT_EQ(element.CreateEncoder(nullptr, Config(3, 2, 1280, 720, 30)), MediaResult::InvalidArgument);
    }
    EXPECT_EQ(reported, (std::vector<MediaResultCode>{MediaResult::InvalidArgument, MediaResult::Failed}));
    EXPECT_EQ(factory.encoder.refs, 1); // every element reference given back
}

TEST(EncoderElement, OverridesWinAndNonNumbersAreSkipped) {
    Log log;
    // The overrides are this test's alone: the tests after it in one process
    // share the machine root.
    struct OverridesRemoved {
        // Done in a destructor so that the key also goes when an ASSERT leaves the test early.
        ~OverridesRemoved() { RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR\\Encoder"); }
    } removed;
    // One value that is taken and two that are not: "0x20" stops at the x when read as decimal,
    // and 2147483648 is one past the largest 32-bit integer.
    WriteRecorderValue(u"SOFTWARE\\Qvx\\DVR\\Encoder", u"TargetBitrate", u"8000000");
    WriteRecorderValue(u"SOFTWARE\\Qvx\\DVR\\Encoder", u"IDRPeriod", u"0x20");
    WriteRecorderValue(u"SOFTWARE\\Qvx\\DVR\\Encoder", u"PeakBitrate", u"2147483648");
    RecordingFactory factory;
    EncoderElement element(&factory);
    ASSERT_EQ(element.CreateEncoder(nullptr, Config(1, 2, 1280, 720, 30)), MediaResult::Ok);
    auto& v = factory.encoder.values;
    EXPECT_EQ(v["TargetBitrate"], 8000000);
    // The skipped overrides leave the element's own values: the configured bit rate here, and 2 x
    // 30 = 60 for the IDR period below.
    EXPECT_EQ(v["PeakBitrate"], 20000000);
    EXPECT_EQ(v["VBVBufferSize"], 20000000);
    EXPECT_EQ(v["IDRPeriod"], 60);
    EXPECT_EQ(log.Count("skipped"), 2u);
    // The statistic follows the config, not the override that reached the encoder.
    EXPECT_EQ(Core::ServiceLocator::GetPipelineStatistics()->GetValue(PipelineStatistics::kEncodeBitrate), 20000000);
}

TEST(EncoderElement, BitRateChangesAndUnknownCodecs) {
    RecordingFactory factory;
    EncoderElement element(&factory);
    // Before CreateEncoder there is no component to change.
    EXPECT_EQ(element.SetEncoderProperties(Config(1, 2, 1280, 720, 30)), MediaResult::NotInitialized);
    ASSERT_EQ(element.CreateEncoder(nullptr, Config(2, 2, 1280, 720, 30)), MediaResult::Ok);
    // Drops the names recorded during creation, so the comparison below sees the bit rate change
    // alone.
    factory.encoder.order.clear();
    EncoderConfig c = Config(2, 2, 1280, 720, 30);
    c.bitRate = 5000000;
    ASSERT_EQ(element.SetEncoderProperties(c), MediaResult::Ok);
    EXPECT_EQ(factory.encoder.order,
              (std::vector<std::string>{"HevcTargetBitrate", "HevcPeakBitrate", "HevcVBVBufferSize"}));
    EXPECT_EQ(Core::ServiceLocator::GetPipelineStatistics()->GetValue(PipelineStatistics::kEncodeBitrate), 5000000);
    // The encoder refuses the second of the three names, and its answer comes back unchanged.
    factory.encoder.refused = {{u"HevcPeakBitrate", 1}};
    EXPECT_EQ(element.SetEncoderProperties(c), MediaResult::InvalidArgument);
    // Here the element itself answers: an unknown codec is turned away before a property is set.
    c.codec = 0;
    EXPECT_EQ(element.SetEncoderProperties(c), MediaResult::InvalidArgument);
}

TEST(EncoderElement, EncodingFailuresEndTheStreamAndBusyAsksAgain) {
    RecordingFactory factory;
    EncoderElement element(&factory);
    std::vector<MediaResultCode> reported;
    element.SetErrorReport([&](MediaResultCode r) { reported.push_back(r); });
    nqs::NQSDataPtr none;
    // The check for a component comes before the one for a null surface, so this does not count as
    // a drain.
    EXPECT_EQ(element.SubmitInput(none), MediaResult::NotInitialized);
    // Made as an FTL stream so that SubmitInput sets InsertAUD on the surface.
    ASSERT_EQ(element.CreateEncoder(nullptr, Config(1, 2, 1280, 720, 30, true)), MediaResult::Ok);
    HostSurface host;
    ASSERT_TRUE(host.Make());
    nqs::NQSContext* context = host.context;
    const nqs::NQSDataPtr& surface = host.surface;
    // Busy is a request to try again, not an error: the surface is stamped all the same, and
    // nothing is reported.
    factory.encoder.submitAnswer = MediaResult::Busy;
    EXPECT_EQ(element.SubmitInput(surface), MediaResult::InputFull);
    MediaVariant aud;
    ASSERT_EQ(surface->GetProperty(u"InsertAUD", &aud), MediaResult::Ok); // an FTL stream's surfaces
    EXPECT_FALSE(aud.boolValue);
    EXPECT_TRUE(surface->HasProperty(u"EncodeStartTime"));
    factory.encoder.submitAnswer = MediaResult::Failed;
    EXPECT_EQ(element.SubmitInput(surface), MediaResult::EndOfStream);
    factory.encoder.queryAnswer = MediaResult::Failed;
    nqs::NQSDataPtr out;
    EXPECT_EQ(element.QueryOutput(&out), MediaResult::EndOfStream);
    // Two entries, both MediaResult::Failed, one from SubmitInput and one from QueryOutput; the
    // busy answer added none.
    EXPECT_EQ(reported, (std::vector<MediaResultCode>{1, 1}));

    // A packet without a start time adds no latency sample.
    PipelineStatistics* stats = Core::ServiceLocator::GetPipelineStatistics();
    nqs::NQSBuffer* packet = nullptr;
    ASSERT_EQ(context->AllocBuffer(nqs::kMemoryHost, 4, &packet), MediaResult::Ok);
    factory.encoder.packet = packet;
    factory.encoder.queryAnswer = MediaResult::Ok;
    ASSERT_EQ(element.QueryOutput(&out), MediaResult::Ok);
    // Expects zero, so it relies on no earlier test in the same process having added an encode
    // time sample.
    EXPECT_EQ(stats->GetLastSample(PipelineStatistics::kEncodeTime), 0);
    MediaVariant start;
    // A start 5 ms in the past, in units of 100 ns. The sample must be at least that long; the
    // upper bound leaves one second for a slow machine.
    MediaVariant::AssignInt64(&start, Core::GetPreciseTime100ns(false) - 50000);
    packet->SetProperty(u"EncodeStartTime", start);
    ASSERT_EQ(element.QueryOutput(&out), MediaResult::Ok);
    EXPECT_GE(stats->GetLastSample(PipelineStatistics::kEncodeTime), 50000);
    EXPECT_LT(stats->GetLastSample(PipelineStatistics::kEncodeTime), 50000 + 10000000);
    // The packet's references are dropped before the host's context goes at the end of the test,
    // and the fake's pointer is cleared so that it cannot hand out a released packet.
    out.Reset();
    factory.encoder.packet = nullptr;
    packet->Release();
}

// A key frame asked for goes on the next surface the encoder takes only (a
// surface refused as busy is offered again and still asks); every surface
// says whether it asks, since a pooled surface comes back with its last
// use's properties. Each codec has its own name.
TEST(EncoderElement, AKeyFrameAskedForIsTheNextSurfaceOnly) {
    HostSurface host;
    ASSERT_TRUE(host.Make());
    const nqs::NQSDataPtr& surface = host.surface;
    for (const auto& [codec, name] : {std::pair{1, u"ForceKeyFrame"}, std::pair{2, u"HevcForceKeyFrame"}}) {
        // A new encoder and element for each codec, but the same surface throughout, which stands
        // in for a pooled surface that keeps its old properties.
        RecordingFactory factory;
        EncoderElement element(&factory);
        ASSERT_EQ(element.CreateEncoder(nullptr, Config(codec, 2, 1280, 720, 30)), MediaResult::Ok);
        struct Step {
            bool ask;
            MediaResultCode answer;
        };
        std::vector<bool> forced;
        // The second step asks and is taken, so the third is clear again. The fourth asks and is
        // refused as busy, so the request lasts through the fifth, also busy, until the sixth is
        // taken; the seventh is clear.
        for (const Step step : {Step{false, MediaResult::Ok}, Step{true, MediaResult::Ok}, Step{false, MediaResult::Ok},
                                Step{true, MediaResult::Busy}, Step{false, MediaResult::Busy},
                                Step{false, MediaResult::Ok}, Step{false, MediaResult::Ok}}) {
            if (step.ask) element.RequestKeyFrame();
            factory.encoder.submitAnswer = step.answer;
            element.SubmitInput(surface);
            MediaVariant value;
            // Read from the surface itself, since the fake encoder does not look at what it is
            // given.
            ASSERT_EQ(surface->GetProperty(name, &value), MediaResult::Ok) << codec;
            forced.push_back(value.boolValue);
        }
        EXPECT_EQ(forced, (std::vector<bool>{false, true, false, true, true, true, false})) << codec;
    }
}

// The element over the runtime's own AVC encoder.
TEST(EncoderElement, EncodesThroughTheRuntime) {
    // The element below is built without a factory and so takes this shared helper's, which has to
    // be initialised first.
    ASSERT_EQ(NQSFactoryHelper::Instance().Init(), MediaResult::Ok);
    nqs::NQSContext* context = nullptr;
    ASSERT_EQ(NQSFactoryHelper::Instance().GetFactory()->CreateContext(&context), MediaResult::Ok);
    EncoderElement element;
    ASSERT_EQ(element.CreateEncoder(context, Config(1, 2, 640, 360, 30)), MediaResult::Ok);
    int packets = 0;
    for (int n = 0; n < 30; ++n) {
        nqs::NQSSurface* s = nullptr;
        ASSERT_EQ(context->AllocSurface(nqs::kMemoryHost, nqs::kSurfaceNV12, 640, 360, &s), MediaResult::Ok);
        // In units of 100 ns, 333333 is one frame at 30 a second, matching the configured rate.
        s->SetPts(n * 333333LL);
        // Attach passes the surface's only reference on, so the test has nothing to release.
        ASSERT_EQ(element.SubmitInput(nqs::NQSDataPtr::Attach(s)), MediaResult::Ok);
        nqs::NQSDataPtr out;
        // Takes whatever is ready after each surface, so that packets do not pile up and make the
        // encoder refuse the next one as busy.
        while (element.QueryOutput(&out) == MediaResult::Ok && out) {
            ++packets;
            out.Reset();
        }
    }
    ASSERT_EQ(element.StopInput(0), MediaResult::Ok);
    nqs::NQSDataPtr out;
    MediaResultCode r;
    // After the drain the packets still held come out, and the loop ends on the end of the stream.
    // With those from the first loop they must make one packet for each of the 30 surfaces.
    while ((r = element.QueryOutput(&out)) == MediaResult::Ok && out) {
        ++packets;
        out.Reset();
    }
    EXPECT_EQ(r, MediaResult::EndOfStream);
    EXPECT_EQ(packets, 30);
    EXPECT_GT(Core::ServiceLocator::GetPipelineStatistics()->GetAverage(PipelineStatistics::kEncodeTime), 0);
    context->Release();
}

} // namespace
