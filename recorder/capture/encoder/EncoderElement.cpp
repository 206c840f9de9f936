/*
 * Creates a hardware AVC or HEVC encoder, configures it, and passes surfaces in and packets out.
 * CreateEncoder works in a fixed order: make the component, set the codec's property list, apply
 * the registry overrides, then Init. A refused buffer size or a failed Init goes to the error
 * report and stops the start. Afterwards SubmitInput stamps a start time on the surface, and
 * QueryOutput reads it back from the packet to measure latency; both turn a Failed answer into a
 * report and an end of stream. The codec and stream kind remembered by CreateEncoder decide which
 * properties later surfaces get.
 */
#include "capture/encoder/EncoderElement.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "control/base/PipelineStatistics.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace Pipelines {

namespace {

// The default error report. The message is posted, not sent, so the calling thread does not wait
// for the window; the result code travels in WPARAM. With no event window nothing is posted, and
// the error line the caller has already logged is what remains.
void PostOutputError(MediaResultCode result) {
    if (HWND window = Core::ServiceLocator::GetEventManager()->GetWindowHandle()) {
        PostMessageW(window, Core::DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR, static_cast<WPARAM>(result), 0);
    }
}

// Callers join this to their message with "%s%s" and no space between, so the text has to bring
// its own separator; the tests expect a joined line such as "width, height Error:".
std::string ErrorSuffix(MediaResultCode result) { return nqs::ToUtf8(MediaResultText(result).c_str()); }

// One property of the fixed set, with the line written when it is refused.
struct Property {
    // Not owned: the lists here point it at string literals, which outlive them.
    const char16_t* name;
    int32_t kind; // MediaVariant kind: integer, boolean, size or rate
    int64_t value;
    int32_t second; // height of a size, denominator of a rate
    // A string of its own because some lines are put together at run time, such as the level
    // message that ends in "42".
    std::string message;
};

// Builds the variant that the kind asks for. A size or rate goes out as a pair with the value
// narrowed to 32 bits, so 1920 x 1080 is {1920, 1080} and 60 frames a second is {60, 1}. A kind
// that is not boolean, size or rate takes the 64-bit integer case.
MediaResultCode Set(nqs::NQSPropertyStorage* component, const Property& p) {
    MediaVariant v;
    switch (p.kind) {
    case MediaVariant::kBool: MediaVariant::AssignBool(&v, p.value != 0); break;
    case MediaVariant::kSize:
    case MediaVariant::kRate: MediaVariant::AssignPair(&v, p.kind, {static_cast<int32_t>(p.value), p.second}); break;
    default: MediaVariant::AssignInt64(&v, p.value); break;
    }
    return component->SetProperty(p.name, v);
}

// Sets each in order, logging refusals; the answer is that of `decisive`.
MediaResultCode SetAll(nqs::NQSPropertyStorage* component, const std::vector<Property>& properties,
                       const char16_t* decisive) {
    MediaResultCode answer = MediaResult::Ok;
    // A refusal does not end the loop: the properties after it are still set. If the list holds no
    // decisive name, the answer stays Ok.
    for (const Property& p : properties) {
        const MediaResultCode r = Set(component, p);
        if (r != MediaResult::Ok) {
            Core::Logger::LogError(Core::kDvrManagerComponent, "%s%s", p.message.c_str(), ErrorSuffix(r).c_str());
        }
        // Compared by content; comparing the pointers would depend on whether equal literals share
        // storage.
        if (std::u16string_view(p.name) == decisive) answer = r;
    }
    return answer;
}

// Values other than 1 and 2 read as balanced, matching the fallback in both codecs' preset
// entries.
const char* PresetName(int32_t preset) { return preset == 1 ? "speed" : preset == 2 ? "quality" : "balanced"; }

// Works byte by byte on the UTF-8 form, which is enough for the ASCII profile names it is compared
// with. The cast to unsigned char is needed because tolower is undefined for most negative values,
// which bytes above 127 become where char is signed.
std::string Lower(const std::u16string& text) {
    std::string out = nqs::ToUtf8(text.c_str());
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Shared by the registry overrides and by bit rate changes on a running encoder. A null storage
// gives NullPointer; otherwise the answer is the storage's own.
MediaResultCode SetComponentPropertyInt64(nqs::NQSPropertyStorage* storage, const char16_t* name, int32_t value) {
    if (!storage) return MediaResult::NullPointer;
    MediaVariant v;
    MediaVariant::AssignInt64(&v, static_cast<int64_t>(value));
    return storage->SetProperty(name, v);
}

// The element starts without a component, so SubmitInput and QueryOutput answer NotInitialized
// until CreateEncoder has made one. A null factory is kept as null and resolved at creation, so
// the runtime binding need not be ready when the element is constructed.
EncoderElement::EncoderElement(nqs::NQSFactory* factory)
    : NQSComponentElement(nullptr), factory_(factory), report_(PostOutputError) {}

// The pixel rate is a 64-bit product: 4K at high rates passes 2^31.
int64_t EncoderElement::LevelFor(bool hevc, int32_t width, int32_t height, int32_t frameRate) {
    // The cast on the first factor makes the whole left-to-right product 64-bit. 7680 x 4320 at
    // 120 is 3981312000; wrapped to 32 bits it would turn negative and slip under the limits
    // below.
    const int64_t pixels = static_cast<int64_t>(width) * height * frameRate;
    // Width and height are bounded separately, so orientation counts: 1080 x 1920 is not full HD
    // here and starts at level 51 or 150 even at a low rate.
    const bool fullHd = width <= 1920 && height <= 1080;
    // The limits are inclusive: 1920 x 1080 at 30 and at 60, then 3840 x 2160 at 30 and at 60. So
    // 1920 x 1080 at 60 is exactly 124416000 and gets 42, while 61 gives 126489600 and moves on to
    // 51.
    if (pixels <= 62208000 && fullHd) return hevc ? 120 : 41;
    if (pixels <= 124416000 && fullHd) return hevc ? 123 : 42;
    if (pixels <= 248832000) return hevc ? 150 : 51;
    if (pixels <= 497664000) return hevc ? 153 : 52;
    // Zero tells the callers to leave the level property out.
    return 0;
}

// Builds the AVC list in the order it is sent. The tests compare that order name by name, so a new
// entry needs its place there too. A refused VBVBufferSize fails the call; the other refusals are
// logged and passed over.
MediaResultCode EncoderElement::SetAvcProperties(const EncoderConfig& c) {
    nqs::NQSComponent* component = Component();
    if (!component) return MediaResult::NotInitialized;
    std::string profileName = Lower(Core::ServiceLocator::GetConfigurations()->GetEncodeProfile());
    // Matched without regard to case, so "HIGH" gives 100. A name that is neither high nor
    // baseline, an empty one included, falls back to 77.
    const int64_t profile = profileName == "high" ? 100 : profileName == "baseline" ? 66 : 77;
    const char* profileText = profile == 100 ? "high" : profile == 66 ? "baseline" : "main";
    const bool cbr = c.rateControl == 2;
    std::vector<Property> p = {
        {u"Usage", MediaVariant::kInt64, 0, 0,
         "Error setting NQS_VIDEO_ENCODER_USAGE - NQS_VIDEO_ENCODER_USAGE_TRANSCONDING"},
        {u"QualityPreset", MediaVariant::kInt64,
         c.preset == 1   ? 1
         : c.preset == 2 ? 2
                         : 0,
         0, std::string("Error setting NQS_VIDEO_ENCODER_QUALITY_PRESET - ") + PresetName(c.preset)},
        {u"Profile", MediaVariant::kInt64, profile, 0,
         std::string("Error setting NQS_VIDEO_ENCODER_PROFILE - ") + profileText},
        {u"RateControlMethod", MediaVariant::kInt64, cbr ? 1 : 2, 0,
         cbr ? "Error setting NQS_VIDEO_ENCODER_RATE_CONTROL_METHOD - cbr"
             : "Error setting NQS_VIDEO_ENCODER_RATE_CONTROL_METHOD - "
               "NQS_VIDEO_ENCODER_RATE_CONTROL_METHOD_PEAK_CONSTRAINED_VBR"},
    };
    // An FTL stream at constant bit rate gets no IDR period, filler or HRD entry, which leaves
    // those to the component; it gets a header spacing instead, 30 at 30 frames a second. Under
    // variable bit rate the flag changes nothing in this list.
    if (cbr && c.ftlStream) {
        p.push_back({u"HeaderInsertionSpacing", MediaVariant::kInt64, c.frameRate, 0,
                     "Error setting NQS_VIDEO_ENCODER_HEADER_INSERTION_SPACING - framerate"});
    } else if (cbr) {
        // Two seconds of frames: 120 at 60 a second. The LL literal makes the product 64-bit.
        p.push_back({u"IDRPeriod", MediaVariant::kInt64, 2LL * c.frameRate, 0,
                     "Error setting NQS_VIDEO_ENCODER_IDR_PERIOD - framerate*2"});
        p.push_back({u"FillerDataEnable", MediaVariant::kBool, 1, 0,
                     "Error setting NQS_VIDEO_ENCODER_FILLER_DATA_ENABLE - true"});
        p.push_back({u"EnforceHRD", MediaVariant::kBool, 1, 0, "Error setting NQS_VIDEO_ENCODER_ENFORCE_HRD - true"});
    } else {
        // One second of frames, half the distance used at constant bit rate.
        p.push_back({u"IDRPeriod", MediaVariant::kInt64, c.frameRate, 0,
                     "Error setting NQS_VIDEO_ENCODER_IDR_PERIOD - framerate"});
        p.push_back({u"FillerDataEnable", MediaVariant::kBool, 0, 0,
                     "Error setting NQS_VIDEO_ENCODER_FILLER_DATA_ENABLE - false"});
        p.push_back({u"HeaderInsertionSpacing", MediaVariant::kInt64, c.frameRate, 0,
                     "Error setting NQS_VIDEO_ENCODER_HEADER_INSERTION_SPACING - framerate"});
    }
    // The declaration is also the test: a level of 0 skips the entry, as for 7680 x 4320 at 60.
    if (const int64_t level = LevelFor(false, c.width, c.height, c.frameRate)) {
        p.push_back({u"ProfileLevel", MediaVariant::kInt64, level, 0,
                     "Error setting NQS_VIDEO_ENCODER_PROFILE_LEVEL - " + std::to_string(level)});
    }
    p.push_back({u"FrameSize", MediaVariant::kSize, c.width, c.height,
                 "Error setting NQS_VIDEO_ENCODER_FRAMESIZE - width, height"});
    p.push_back({u"FrameRate", MediaVariant::kRate, c.frameRate, 1,
                 "Error setting NQS_VIDEO_ENCODER_FRAMERATE - framerate, den=1"});
    // Target, peak and buffer size all take the same bit rate. SetEncoderProperties later changes
    // the same three, so the two places have to stay in step.
    p.push_back({u"TargetBitrate", MediaVariant::kInt64, c.bitRate, 0,
                 "Error setting NQS_VIDEO_ENCODER_TARGET_BITRATE - bitrate"});
    p.push_back(
        {u"PeakBitrate", MediaVariant::kInt64, c.bitRate, 0, "Error setting NQS_VIDEO_ENCODER_PEAK_BITRATE - bitrate"});
    p.push_back({u"VBVBufferSize", MediaVariant::kInt64, c.bitRate, 0,
                 "Error setting NQS_VIDEO_ENCODER_VBV_BUFFER_SIZE - bitrate"});
    p.push_back({u"BPicturesPattern", MediaVariant::kInt64, 0, 0, "Error setting NQS_VIDEO_ENCODER_B_PIC_PATTERN - 0"});
    p.push_back(
        {u"BReferenceEnable", MediaVariant::kInt64, 0, 0, "Error setting NQS_VIDEO_ENCODER_B_REFERENCE_ENABLE - 0"});
    return SetAll(component, p, u"VBVBufferSize");
}

// Follows the AVC path with names and numbers of its own, which must not be mixed: speed, balanced
// and quality are 10, 5 and 0 here but 1, 0 and 2 for AVC, and constant bit rate is 3 here but 1
// there. The FTL flag and the configured profile play no part in this list.
MediaResultCode EncoderElement::SetHevcProperties(const EncoderConfig& c) {
    nqs::NQSComponent* component = Component();
    if (!component) return MediaResult::NotInitialized;
    const bool cbr = c.rateControl == 2;
    std::vector<Property> p = {
        {u"HevcUsage", MediaVariant::kInt64, 0, 0,
         "Error setting NQS_VIDEO_ENCODER_HEVC_USAGE - NQS_VIDEO_ENCODER_HEVC_USAGE_TRANSCONDING"},
        {u"HevcQualityPreset", MediaVariant::kInt64,
         c.preset == 1   ? 10
         : c.preset == 2 ? 0
                         : 5,
         0, std::string("Error setting NQS_VIDEO_ENCODER_HEVC_QUALITY_PRESET - ") + PresetName(c.preset)},
        {u"HevcRateControlMethod", MediaVariant::kInt64, cbr ? 3 : 2, 0,
         cbr ? "Error setting NQS_VIDEO_ENCODER_HEVC_RATE_CONTROL_METHOD - "
               "NQS_VIDEO_ENCODER_HEVC_RATE_CONTROL_METHOD_CBR"
             : "Error setting NQS_VIDEO_ENCODER_HEVC_RATE_CONTROL_METHOD - vbr"},
    };
    if (cbr) {
        p.push_back({u"HevcFillerDataEnable", MediaVariant::kBool, 1, 0,
                     "Error setting NQS_VIDEO_ENCODER_HEVC_FILLER_DATA_ENABLE - true"});
        // The same distances as the AVC IDR period: 120 frames at 60 a second here, 60 under
        // variable bit rate.
        p.push_back({u"HevcGOPSize", MediaVariant::kInt64, 2LL * c.frameRate, 0,
                     "Error setting NQS_VIDEO_ENCODER_HEVC_GOP_SIZE - framerate*2"});
        p.push_back(
            {u"HevcEnforceHRD", MediaVariant::kBool, 1, 0, "Error setting NQS_VIDEO_ENCODER_HEVC_ENFORCE_HRD - true"});
    } else {
        p.push_back({u"HevcGOPSize", MediaVariant::kInt64, c.frameRate, 0,
                     "Error setting NQS_VIDEO_ENCODER_HEVC_GOP_SIZE - framerate"});
        p.push_back({u"HevcFillerDataEnable", MediaVariant::kBool, 0, 0,
                     "Error setting NQS_VIDEO_ENCODER_HEVC_FILLER_DATA_ENABLE - false"});
    }
    if (const int64_t level = LevelFor(true, c.width, c.height, c.frameRate)) {
        // Serves the log line alone; the number is what is sent. LevelFor has four non-zero
        // answers for HEVC, so the last arm stands for 153.
        const char* text = level == 120 ? "4" : level == 123 ? "4_1" : level == 150 ? "5" : "5_1";
        p.push_back({u"HevcProfileLevel", MediaVariant::kInt64, level, 0,
                     std::string("Error setting NQS_VIDEO_ENCODER_HEVC_PROFILE_LEVEL - ") + text});
    }
    p.push_back({u"HevcFrameSize", MediaVariant::kSize, c.width, c.height,
                 "Error setting NQS_VIDEO_ENCODER_HEVC_FRAMESIZE - width, height"});
    p.push_back({u"HevcFrameRate", MediaVariant::kRate, c.frameRate, 1,
                 "Error setting NQS_VIDEO_ENCODER_HEVC_FRAMERATE - framerate, den=1"});
    p.push_back({u"HevcTargetBitrate", MediaVariant::kInt64, c.bitRate, 0,
                 "Error setting NQS_VIDEO_ENCODER_HEVC_TARGET_BITRATE - bitrate"});
    p.push_back({u"HevcPeakBitrate", MediaVariant::kInt64, c.bitRate, 0,
                 "Error setting NQS_VIDEO_ENCODER_HEVC_PEAK_BITRATE - bitrate"});
    p.push_back({u"HevcVBVBufferSize", MediaVariant::kInt64, c.bitRate, 0,
                 "Error setting NQS_VIDEO_ENCODER_HEVC_VBV_BUFFER_SIZE - bitrate"});
    return SetAll(component, p, u"HevcVBVBufferSize");
}

// Values under the recorder key's Encoder sub-key win over the element's
// own; one that is not a decimal 32-bit number is skipped.
void EncoderElement::ApplyOverrides() {
    std::map<std::u16string, std::u16string> overrides;
    // A false answer from the reader leaves the encoder with the values already set.
    if (!Utilities::ReadEncoderOverrides(&overrides)) return;
    for (const auto& [name, text] : overrides) {
        const std::string digits = nqs::ToUtf8(text.c_str());
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // reject a good value.
        errno = 0;
        const long long value = digits.empty() ? 0 : std::strtoll(digits.c_str(), &end, 10);
        // The empty test comes first because end is still null then and must not be read. Trailing
        // text is caught by *end: "0x20" stops at the x in base 10. The range test refuses
        // 2147483648, one past INT32_MAX, so the cast below cannot change the value.
        if (digits.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
            Core::Logger::LogError(Core::kPipelineComponent, "Encoder override %s skipped: \"%s\" is not a number",
                                   nqs::ToUtf8(name.c_str()).c_str(), digits.c_str());
            continue;
        }
        // The name is passed on as the registry has it. The answer is not looked at, so an
        // override the component refuses does not stop the start.
        SetComponentPropertyInt64(Component(), name.c_str(), static_cast<int32_t>(value));
    }
}

// Can be called again on the same element, replacing its encoder. An unknown codec or a failed
// creation is logged and returned; a refused buffer size or a failed Init also goes to the error
// report.
MediaResultCode EncoderElement::CreateEncoder(nqs::NQSContext* context, EncoderConfig config) {
    // Kept for SubmitInput, which sees surfaces but no config: one adds a property for FTL, the
    // other picks the key frame property's name.
    ftlStream_ = config.ftlStream != 0;
    hevc_ = config.codec == 2;
    // The previous encoder is let go before the first check that can fail, so a failed call does
    // not leave it in place to take more surfaces.
    SetComponent(nullptr);
    if (config.codec != 1 && config.codec != 2) {
        Core::Logger::LogError(Core::kPipelineComponent, "Unknown encoder codec %d", config.codec);
        return MediaResult::InvalidArgument;
    }
    // The constructor's factory wins; otherwise the shared helper is asked now. With neither, the
    // creation below counts as NotInitialized.
    nqs::NQSFactory* factory = factory_ ? factory_ : NQSFactoryHelper::Instance().GetFactory();
    nqs::NQSComponent* created = nullptr;
    const MediaResultCode made =
        factory ? factory->CreateComponent(
                      context, config.codec == 2 ? u"NQSVideoEncoderHW_HEVC" : u"NQSVideoEncoderHXE_AVC", &created)
                : MediaResult::NotInitialized;
    // An Ok answer that hands over no component is a failure too, returned as Unexpected.
    if (made != MediaResult::Ok || !created) {
        Core::Logger::LogError(Core::kPipelineComponent, "CreateComponent AVC encoder failed%s",
                               ErrorSuffix(made).c_str());
        return made != MediaResult::Ok ? made : MediaResult::Unexpected;
    }
    SetComponent(created);
    // SetComponent holds a reference of its own, so the one that came with CreateComponent is
    // given back here; kept, it would make the encoder outlive the element.
    created->Release();
    using Core::Logger::LogDebug;
    const int component = Core::kPipelineComponent;
    LogDebug(component, "Init Encoder");
    LogDebug(component, "Type %s", config.codec == 1 ? "AVC" : "HEVC");
    LogDebug(component, "Preset %s", config.preset == 1 ? "Speed" : config.preset == 2 ? "Quality" : "Balanced");
    LogDebug(component, "Bit rate %d", config.bitRate);
    LogDebug(component, "Frame rate %d", config.frameRate);
    LogDebug(component, "Video Width %d", config.width);
    LogDebug(component, "Video Height %d", config.height);
    LogDebug(component, "Audio bit rate %d", config.audioBitRate);
    LogDebug(component, "Audio sample rate %d", config.audioSampleRate);
    const MediaResultCode set = config.codec == 1 ? SetAvcProperties(config) : SetHevcProperties(config);
    if (set != MediaResult::Ok) {
        Core::Logger::LogError(Core::kPipelineComponent, "Encoder failed to set properties");
        if (report_) report_(set);
        return set;
    }
    // After the fixed set, so that an override replaces the element's value of the same name, and
    // before Init, so that the encoder starts with it.
    ApplyOverrides();
    const MediaResultCode init = Component()->Init(nqs::kSurfaceNV12, config.width, config.height);
    if (init != MediaResult::Ok) {
        Core::Logger::LogError(Core::kPipelineComponent, "Encoder failed to init");
        if (report_) report_(init);
        return init;
    }
    // Published once Init has succeeded, and taken from the config: with TargetBitrate overridden
    // to 8000000 the statistic still shows the configured 20000000.
    PipelineStatistics* statistics = Core::ServiceLocator::GetPipelineStatistics();
    statistics->SetValue(PipelineStatistics::kEncodeBitrate, config.bitRate);
    statistics->SetValue(PipelineStatistics::kEncodeWidth, config.width);
    statistics->SetValue(PipelineStatistics::kEncodeHeight, config.height);
    statistics->SetValue(PipelineStatistics::kEncodeFrameRate, config.frameRate);
    statistics->SetValue(PipelineStatistics::kEncodeCodec, config.codec);
    return MediaResult::Ok;
}

// Uses the config's codec, to pick the names, and its bit rate; the other fields are ignored. It
// stops at the first refusal, so when the peak is refused the new target is already set and the
// statistic keeps its old value.
MediaResultCode EncoderElement::SetEncoderProperties(EncoderConfig config) {
    nqs::NQSComponent* component = Component();
    if (!component) return MediaResult::NotInitialized;
    if (config.codec != 1 && config.codec != 2) return MediaResult::InvalidArgument;
    struct Rate {
        const char16_t* name;
        const char* message;
    };
    const Rate avc[] = {
        {u"TargetBitrate", "Failed to set encoder property: NQS_VIDEO_ENCODER_TARGET_BITRATE"},
        {u"PeakBitrate", "Failed to set encoder property: NQS_VIDEO_ENCODER_PEAK_BITRATE"},
        {u"VBVBufferSize", "Failed to set encoder property: NQS_VIDEO_ENCODER_VBV_BUFFER_SIZE"},
    };
    const Rate hevc[] = {
        {u"HevcTargetBitrate", "Failed to set encoder property: NQS_VIDEO_ENCODER_HEVC_TARGET_BITRATE"},
        {u"HevcPeakBitrate", "Failed to set encoder property: NQS_VIDEO_ENCODER_HEVC_PEAK_BITRATE"},
        {u"HevcVBVBufferSize", "Failed to set encoder property: NQS_VIDEO_ENCODER_HEVC_VBV_BUFFER_SIZE"},
    };
    // The two tables must keep the same length: the loop can walk the conditional's result because
    // both arms are arrays of one type, three Rate entries each.
    for (const Rate& rate : config.codec == 1 ? avc : hevc) {
        const MediaResultCode r = SetComponentPropertyInt64(component, rate.name, config.bitRate);
        if (r != MediaResult::Ok) {
            Core::Logger::LogError(Core::kDvrManagerComponent, "%s%s", rate.message, ErrorSuffix(r).c_str());
            return r;
        }
    }
    Core::ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kEncodeBitrate, config.bitRate);
    return MediaResult::Ok;
}

// A null surface means the end of the input and drains the encoder. Busy becomes InputFull, so the
// caller knows to offer the surface again; Failed is reported and becomes EndOfStream; other
// answers pass through unchanged.
MediaResultCode EncoderElement::SubmitInput(const nqs::NQSDataPtr& surface) {
    nqs::NQSComponent* component = Component();
    if (!component) return MediaResult::NotInitialized;
    MediaResultCode r;
    if (surface) {
        MediaVariant now;
        // Stamped at each offer, so a surface refused as busy gets a new time on its retry and the
        // wait in between does not count as encoding.
        MediaVariant::AssignInt64(&now, Core::GetPreciseTime100ns(false));
        surface->SetProperty(u"EncodeStartTime", now);
        // Set on every surface, asked or not: a pooled surface comes back
        // with the value its last use left.
        MediaVariant key;
        // Reads and clears the request in one atomic step, so a request made by another thread
        // just afterwards stays pending for the next surface.
        const bool asked = keyFrameAsked_.exchange(false);
        MediaVariant::AssignBool(&key, asked);
        surface->SetProperty(hevc_ ? u"HevcForceKeyFrame" : u"ForceKeyFrame", key);
        if (ftlStream_) {
            MediaVariant no;
            MediaVariant::AssignBool(&no, false);
            surface->SetProperty(u"InsertAUD", no);
        }
        r = component->SubmitInput(surface.Get());
        // A surface refused as busy is offered again: the key frame is
        // still owed to it.
        if (asked && r != MediaResult::Ok) keyFrameAsked_ = true;
    } else {
        r = component->Drain();
    }
    if (r == MediaResult::Busy) return MediaResult::InputFull;
    if (r == MediaResult::Failed) {
        Core::Logger::LogError(Core::kPipelineComponent, "Encoder SubmitInput failed");
        if (report_) report_(MediaResult::Failed);
        return MediaResult::EndOfStream;
    }
    return r;
}

MediaResultCode EncoderElement::QueryOutput(nqs::NQSDataPtr* packet) {
    if (!Component()) return MediaResult::NotInitialized;
    const MediaResultCode r = NQSComponentElement::QueryOutput(packet);
    if (r == MediaResult::Failed) {
        Core::Logger::LogError(Core::kPipelineComponent, "Encoder QueryOutput failed");
        if (report_) report_(MediaResult::Failed);
        return MediaResult::EndOfStream;
    }
    // An Ok answer can come without a packet, so the pointer and what it holds are both checked.
    if (r == MediaResult::Ok && packet && *packet) {
        // A packet that lost its start time adds no sample: it would count
        // the whole media clock as latency.
        MediaVariant start, number;
        // This is the time SubmitInput put on the surface, so it is found here when the encoder
        // carries the surface's properties over to the packet. The difference is in units of 100
        // ns: 50000 is 5 ms.
        if ((*packet)->GetProperty(u"EncodeStartTime", &start) == MediaResult::Ok &&
            MediaVariant::ChangeType(&number, &start, MediaVariant::kInt64) == MediaResult::Ok) {
            Core::ServiceLocator::GetPipelineStatistics()->AddSample(
                PipelineStatistics::kEncodeTime, Core::GetPreciseTime100ns(false) - number.int64Value);
        }
    }
    return r;
}

// Terminate needs the component, so it comes before the reference is dropped. A second call finds
// no component and skips it.
void EncoderElement::TerminateEncoder() {
    if (nqs::NQSComponent* component = Component()) component->Terminate();
    SetComponent(nullptr);
}

// The input index is ignored. Without an encoder there is nothing to flush, so the answer is Ok
// where SubmitInput would say NotInitialized. A failed drain is returned as it is, without a
// report.
MediaResultCode EncoderElement::StopInput(int32_t) {
    nqs::NQSComponent* component = Component();
    if (!component) return MediaResult::Ok;
    // A busy encoder takes the end of the stream once its output thread has
    // taken the waiting packet: the input slot offers it again.
    const MediaResultCode r = component->Drain();
    return r == MediaResult::Busy ? MediaResult::InputFull : r;
}

} // namespace Pipelines
