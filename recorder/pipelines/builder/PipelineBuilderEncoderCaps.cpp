// What each GPU's video encoders can do: asked once per device set, written
// for the settings application as "AVCCaps"/"HEVCCaps", handed to the
// encoder configuration choice.
#include <algorithm>
#include <cstdio>

#include "builder/PipelineBuilder.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/RegistryAccess.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
// Stands in for the three AVC preset rates when the configuration says to ignore the reported
// ones.
constexpr int32_t kIgnoredMacroblockRate = 2073600;

// A property as a 32-bit number; `fallback` when it cannot be read, so a
// missing value keeps the record's default rather than becoming 0.
int32_t ReadNumber(const nqs::NQSPropertyStorage* storage, const char16_t* name, int32_t fallback) {
    MediaVariant value, number;
    // A property that reads Ok but holds an empty variant counts as missing too.
    if (!storage || storage->GetProperty(name, &value) != MediaResult::Ok || value.kind == MediaVariant::kEmpty) {
        return fallback;
    }
    if (value.kind == MediaVariant::kInt64) return static_cast<int32_t>(value.int64Value);
    // Other kinds are converted through a second variant; a value that cannot be converted also
    // ends in the fallback.
    if (MediaVariant::ChangeType(&number, &value, MediaVariant::kInt64) != MediaResult::Ok) return fallback;
    return static_cast<int32_t>(number.int64Value);
}

// Ratio and size variants both carry their numbers in pairValue, used by ReadSizes as lowest and
// highest. On false, `range` is left untouched.
bool ReadRange(const nqs::NQSPropertyStorage* storage, const char16_t* name, MediaVariant::Pair* range) {
    MediaVariant value;
    if (!storage || storage->GetProperty(name, &value) != MediaResult::Ok) return false;
    if (value.kind != MediaVariant::kRatio && value.kind != MediaVariant::kSize) return false;
    *range = value.pairValue;
    return true;
}

// The result of SetProperty is dropped, so a property the encoder refuses does not end the query.
void SetInt(nqs::NQSPropertyStorage* storage, const char16_t* name, int64_t value) {
    MediaVariant v;
    MediaVariant::AssignInt64(&v, value);
    storage->SetProperty(name, v);
}

// The capability object the component publishes, with a reference of its own.
nqs::NQSInterfacePtr_T<nqs::NQSPropertyStorage> CapabilityObject(nqs::NQSComponent* component, const char16_t* name) {
    MediaVariant value;
    if (component->GetProperty(name, &value) != MediaResult::Ok || value.kind != MediaVariant::kInterface ||
        !value.interfaceValue) {
        return {};
    }
    auto* object = static_cast<nqs::NQSPropertyStorage*>(value.interfaceValue);
    // The pointer read from the variant is borrowed. Attach takes over a reference without adding
    // one, so it has to be acquired first.
    object->Acquire();
    return nqs::NQSInterfacePtr_T<nqs::NQSPropertyStorage>::Attach(object);
}

// Sizes from the input and output ranges: their intersection when both can
// be read, the input's alone otherwise, and the record's own when neither.
void ReadSizes(const nqs::NQSPropertyStorage* caps, EncoderCaps* record) {
    MediaVariant::Pair inW{}, inH{}, outW{}, outH{};
    // Nothing is written until both input ranges are read, so a failure here leaves the four sizes
    // as the caller set them.
    if (!ReadRange(caps, u"InputWidthRange", &inW) || !ReadRange(caps, u"InputHeightRange", &inH)) return;
    if (ReadRange(caps, u"OutputWidthRange", &outW) && ReadRange(caps, u"OutputHeightRange", &outH)) {
        // The larger lower bound and the smaller upper bound win: input 64..4096 with output
        // 128..1920 gives 128..1920. Both output ranges must be readable, otherwise neither
        // dimension is narrowed.
        inW = {std::max(inW.first, outW.first), std::min(inW.second, outW.second)};
        inH = {std::max(inH.first, outH.first), std::min(inH.second, outH.second)};
    }
    record->minWidth = inW.first;
    record->maxWidth = inW.second;
    record->minHeight = inH.first;
    record->maxHeight = inH.second;
}

// A context and an encoder component initialised for `width` x `height`;
// empty when either step fails.
struct EncoderProbe {
    nqs::NQSInterfacePtr_T<nqs::NQSContext> context;
    nqs::NQSInterfacePtr_T<nqs::NQSComponent> component;
    // The body runs before the members are destroyed, and those go in reverse order: terminate the
    // component, release it, then release the context it was created on. This also runs after a
    // failed Init.
    ~EncoderProbe() {
        if (component) component->Terminate();
    }
};

bool OpenProbe(EncoderProbe* probe, const char16_t* id) {
    nqs::NQSFactory* factory = NQSFactoryHelper::Instance().GetFactory();
    nqs::NQSContext* context = nullptr;
    if (!factory || factory->CreateContext(&context) != MediaResult::Ok || !context) return false;
    // Attached at once, so the context is released with the probe even when creating the component
    // fails below.
    probe->context = nqs::NQSInterfacePtr_T<nqs::NQSContext>::Attach(context);
    nqs::NQSComponent* component = nullptr;
    if (factory->CreateComponent(context, id, &component) != MediaResult::Ok || !component) return false;
    probe->component = nqs::NQSInterfacePtr_T<nqs::NQSComponent>::Attach(component);
    return true;
}

} // namespace

// Answers in three degrees: the default record when no encoder opens or initialises, a supported
// record with default limits when it publishes no capability object, and otherwise the limits read
// from it.
EncoderCaps PipelineBuilder::QueryAvcEncoderCaps(OverlayParameters) {
    Core::ScopedLock guard(&lock_);
    using Core::Logger::LogDebug;
    LogDebug(kPipelineComponent, "AVC Encoder Caps");
    EncoderCaps record;
    EncoderProbe probe;
    if (!OpenProbe(&probe, u"NQSVideoEncoderHXE_AVC")) return record;
    nqs::NQSComponent* encoder = probe.component.Get();
    SetInt(encoder, u"Usage", 0);
    // A successful Init is the test for support; the size is just for the trial and does not reach
    // the record.
    if (encoder->Init(nqs::kSurfaceNV12, 1024, 1024) != MediaResult::Ok) return record;
    record.supported = true;
    // Declared after `probe`, so it is released before the probe terminates the encoder.
    const auto caps = CapabilityObject(encoder, u"EncoderCaps");
    if (!caps) return record;
    LogDebug(kPipelineComponent, "Maximum profile: %d", ReadNumber(caps.Get(), u"MaxProfile", 0));
    LogDebug(kPipelineComponent, "Maximum level: %d", ReadNumber(caps.Get(), u"MaxLevel", 0));
    const int32_t bitrate = ReadNumber(caps.Get(), u"MaxBitrate", record.maxBitrate);
    LogDebug(kPipelineComponent, "Maximum bit rate: %d", bitrate);
    LogDebug(kPipelineComponent, "B-frame supported: %d", ReadNumber(caps.Get(), u"BFrames", 0) != 0);
    LogDebug(kPipelineComponent, "Max Number of streams: %d", ReadNumber(caps.Get(), u"NumOfStreams", 0));
    LogDebug(kPipelineComponent, "Number HW instances: %d", ReadNumber(caps.Get(), u"NumOfHwInstances", 0));
    // Each preset keeps the rate its encoder reports, so the quality preset
    // can be chosen where it fits.
    struct Preset {
        int64_t value;
        // A member pointer lets one loop body fill a different field of the record on each pass.
        int32_t EncoderCaps::*field;
        const char* line;
    };
    for (const Preset& p :
         {Preset{1, &EncoderCaps::maxMacroblocksSpeed, "Max macro blocks per second (Speed): %d"},
          Preset{0, &EncoderCaps::maxMacroblocksBalanced, "Max macro blocks per second (Balanced): %d"},
          Preset{2, &EncoderCaps::maxMacroblocksQuality, "Max macro blocks per second (Quality): %d"}}) {
        // The rate is read from the encoder itself, not from `caps`, and must follow the preset it
        // belongs to: the first pass sets 1, then stores MaxMBPerSec in maxMacroblocksSpeed.
        SetInt(encoder, u"QualityPreset", p.value);
        record.*p.field = ReadNumber(encoder, u"MaxMBPerSec", record.*p.field);
        LogDebug(kPipelineComponent, p.line, record.*p.field);
    }
    // Comes after the loop so that it overrides the reported rates, which the log still shows.
    if (Core::ServiceLocator::GetConfigurations()->GetIgnoreMPBS()) {
        record.maxMacroblocksSpeed = record.maxMacroblocksBalanced = record.maxMacroblocksQuality =
            kIgnoredMacroblockRate;
    }
    record.maxBitrate = bitrate;
    ReadSizes(caps.Get(), &record);
    LogDebug(kPipelineComponent, "Maximum size: %dx%d", record.maxWidth, record.maxHeight);
    return record;
}

// Follows the AVC query's steps under HEVC property names, but the macroblock rates are fixed here
// instead of read per preset, and the ignore setting is not consulted.
EncoderCaps PipelineBuilder::QueryHevcEncoderCaps(OverlayParameters) {
    Core::ScopedLock guard(&lock_);
    using Core::Logger::LogDebug;
    LogDebug(kPipelineComponent, "HEVC Encoder Caps");
    EncoderCaps record;
    EncoderProbe probe;
    if (!OpenProbe(&probe, u"NQSVideoEncoderHW_HEVC")) return record;
    nqs::NQSComponent* encoder = probe.component.Get();
    SetInt(encoder, u"HevcUsage", 0);
    MediaVariant rate;
    // The rate is a numerator and denominator pair, here 60 frames per second, set before Init.
    MediaVariant::AssignPair(&rate, MediaVariant::kRate, {60, 1});
    encoder->SetProperty(u"HevcFrameRate", rate);
    if (encoder->Init(nqs::kSurfaceNV12, 1920, 1080) != MediaResult::Ok) return record;
    record.supported = true;
    // These maximum sizes hold when there is no capability object or its input ranges cannot be
    // read; otherwise ReadSizes replaces them.
    record.maxWidth = 4096;
    record.maxHeight = 2160;
    record.maxMacroblocksSpeed = 1036800;
    record.maxMacroblocksBalanced = 0;
    record.maxMacroblocksQuality = 0;
    const auto caps = CapabilityObject(encoder, u"HevcEncoderCaps");
    if (!caps) return record;
    LogDebug(kPipelineComponent, "Maximum profile: %d", ReadNumber(caps.Get(), u"HevcMaxProfile", 0));
    LogDebug(kPipelineComponent, "Maximum level: %d", ReadNumber(caps.Get(), u"HevcMaxLevel", 0));
    record.maxBitrate = ReadNumber(caps.Get(), u"HevcMaxBitrate", record.maxBitrate);
    LogDebug(kPipelineComponent, "Maximum bit rate: %d", record.maxBitrate);
    LogDebug(kPipelineComponent, "B-frame supported: %d", 0);
    LogDebug(kPipelineComponent, "Max Number of streams: %d", ReadNumber(caps.Get(), u"HevcNumOfStreams", 0));
    ReadSizes(caps.Get(), &record);
    LogDebug(kPipelineComponent, "Maximum size: %dx%d", record.maxWidth, record.maxHeight);
    return record;
}

// Copies what the device set already holds and opens no encoder. `caps` is written only on Ok; an
// unknown GPU and a codec other than 1 (AVC) or 2 (HEVC) both give InvalidArgument.
MediaResultCode PipelineBuilder::GetEncoderCaps(Core::DesktopInfo desktop, int32_t codec, EncoderCaps* caps) {
    Core::ScopedLock guard(&lock_);
    if (!caps) return MediaResult::NullPointer;
    auto it = deviceSets_.find(desktop.gpu);
    if (it == deviceSets_.end()) return MediaResult::InvalidArgument;
    if (codec == 1) {
        *caps = it->second.avcCaps;
    } else if (codec == 2) {
        *caps = it->second.hevcCaps;
    } else {
        return MediaResult::InvalidArgument;
    }
    return MediaResult::Ok;
}

void PipelineBuilder::StoreEncoderCaps() {
    // GetEncoderCaps takes the same lock again inside the loop, so lock_ has to be re-entrant on
    // one thread.
    Core::ScopedLock guard(&lock_);
    std::u16string texts[2];
    for (const auto& [gpu, set] : deviceSets_) {
        for (int32_t codec = 1; codec <= 2; ++codec) {
            EncoderCaps caps;
            // When the lookup fails the entry is still written, with 0 for supported and the
            // record's defaults after it.
            const bool found = GetEncoderCaps(set.desktop, codec, &caps) == MediaResult::Ok;
            char entry[128];
            // One entry per GPU, for example "256,1,4096,2160,20000000,1036800;". Five numbers of
            // up to 11 characters, the flag and six separators come to 62, well within the buffer.
            std::snprintf(entry, sizeof entry, "%d,%d,%d,%d,%d,%d;", gpu, found && caps.supported ? 1 : 0,
                          caps.maxWidth, caps.maxHeight, caps.maxBitrate, caps.maxMacroblocksSpeed);
            // Widening character by character is enough because the entry holds only digits,
            // signs, commas and semicolons.
            for (const char* c = entry; *c; ++c) texts[codec - 1] += static_cast<char16_t>(*c);
        }
    }
    // The order must match the `codec - 1` index used above.
    const char16_t* names[2] = {u"AVCCaps", u"HEVCCaps"};
    for (int i = 0; i < 2; ++i) {
        // The size is in bytes and counts the terminator: 10 characters give 22. Without device
        // sets an empty string is written, 2 bytes long.
        Utilities::WriteRegistryStringRecorder(names[i], texts[i].c_str(),
                                               static_cast<DWORD>((texts[i].size() + 1) * sizeof(char16_t)));
    }
}

} // namespace Pipelines
