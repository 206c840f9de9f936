#include "EncoderCapabilities.h"

#include <new>

#include "machine/JsonFields.h"
#include "machine/MachineJson.h"
#include "objects/Counted.h"
#include "objects/PropertyStore.h"

namespace mediart {

namespace {

class CapabilityObject final : public WithProperties<Counted<nqs::NQSPropertyStorage>> {
public:
    void SetInt(const char16_t* name, int64_t value) { Properties().SetInt64(name, value); }
    void SetRange(const char16_t* name, int32_t low, int32_t high) {
        MediaVariant v;
        MediaVariant::AssignPair(&v, MediaVariant::kRatio, {low, high});
        Properties().Set(name, v);
    }

protected:
    bool AcceptsProperty(const char16_t*) const override { return false; }
};

int64_t Int64(const nlohmann::json& object, const char* key, int64_t fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_number_integer() && it->get<int64_t>() >= 0 ? it->get<int64_t>() : fallback;
}

} // namespace

EncoderCapabilities EncoderCapabilities::ForCodec(bool avc) {
    using namespace valtor::machine::fields;
    EncoderCapabilities caps;
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    const nlohmann::json& gpus = Array(machine, "gpus");
    if (gpus.empty()) return caps;
    const nlohmann::json& record = Member(Member(gpus[0], "encoder"), avc ? "avc" : "hevc");
    if (!record.is_object()) return caps;
    caps.minWidth = Int(record, "minWidth", caps.minWidth);
    caps.maxWidth = Int(record, "maxWidth", caps.maxWidth);
    caps.minHeight = Int(record, "minHeight", caps.minHeight);
    caps.maxHeight = Int(record, "maxHeight", caps.maxHeight);
    caps.maxBitrate = Int64(record, "maxBitrate", caps.maxBitrate);
    const char* presets[3] = {"maxMBPerSecSpeed", "maxMBPerSecBalanced", "maxMBPerSecQuality"};
    for (int i = 0; i < 3; ++i) {
        caps.maxMacroblocksPerSecond[i] = Int64(record, presets[i], caps.maxMacroblocksPerSecond[i]);
    }
    caps.maxProfile = Int64(record, "maxProfile", caps.maxProfile);
    caps.maxLevel = Int64(record, "maxLevel", caps.maxLevel);
    return caps;
}

nqs::NQSPropertyStorage* EncoderCapabilities::MakeObject(bool avc) const {
    auto* object = new (std::nothrow) CapabilityObject();
    if (!object) return nullptr;
    object->SetInt(avc ? u"MaxProfile" : u"HevcMaxProfile", maxProfile);
    object->SetInt(avc ? u"MaxLevel" : u"HevcMaxLevel", maxLevel);
    object->SetInt(avc ? u"MaxBitrate" : u"HevcMaxBitrate", maxBitrate);
    object->SetInt(avc ? u"NumOfStreams" : u"HevcNumOfStreams", streams);
    if (avc) {
        object->SetInt(u"BFrames", 0);
        object->SetInt(u"NumOfHwInstances", instances);
    }
    object->SetRange(u"InputWidthRange", minWidth, maxWidth);
    object->SetRange(u"InputHeightRange", minHeight, maxHeight);
    object->SetRange(u"OutputWidthRange", minWidth, maxWidth);
    object->SetRange(u"OutputHeightRange", minHeight, maxHeight);
    return object;
}

} // namespace mediart
