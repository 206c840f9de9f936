/*
 * Fills one settings record in two phases and leaves it ready for the rest of the driver. The
 * first phase writes built-in defaults, reads a few plain-named settings and picks parameters for
 * the chip; the second reads a table of keys over those values and then repairs combinations that
 * must not stand. Later steps overwrite earlier ones, so the order of calls decides which value
 * wins. Phase one must run before phase two, because it begins by clearing the whole record.
 * Hardware hooks are called in both phases and do nothing here.
 */
#include "core/SettingsLoader.h"

#include "core/Device.h"

#include <cstddef>
#include <cstring>

namespace Platform {

namespace {

// Ties one key to one field of CoreSettings, so a single loop can read them all. A new setting
// needs a field, a default in SettingsDefaultsCore and a row in the table; without the default it
// starts at the zero left by the memset.
struct SettingDesc {
    const char* key;
    // Must agree with the field's real type, because the reader only gets an untyped address. A
    // 64-bit type on a 32-bit field would write over the field that follows.
    SettingType type;
    // Byte offset from the start of CoreSettings, added to the record's address when the table is
    // read.
    size_t offset;
    // Bytes available at the field. Numeric and bool rows take it from sizeof, but string rows
    // write the number out, so it has to be changed by hand along with the length of the array and
    // must never exceed it.
    uint32_t size;
    // Passed on unchanged to the device's reader. The two rows with plain names use 5 and the
    // hashed rows use 2.
    uint32_t scope;
};

// Read in this order; a hashed name read here overrides the plain-named value.
const SettingDesc kCoreSettings[] = {
    {"TFQ", SettingUint32, offsetof(CoreSettings, texFilterOptLevel), sizeof(CoreSettings::texFilterOptLevel), 5},
    {"CorvaskAI", SettingUint32, offsetof(CoreSettings, corvaskAi), sizeof(CoreSettings::corvaskAi), 5},
    {"#2987947496", SettingBool, offsetof(CoreSettings, stateObjectFeature), sizeof(CoreSettings::stateObjectFeature),
     2},
    {"#2467045849", SettingUint32, offsetof(CoreSettings, capabilityCountLimit),
     sizeof(CoreSettings::capabilityCountLimit), 2},
    {"#1580739202", SettingBool, offsetof(CoreSettings, submitFlagA), sizeof(CoreSettings::submitFlagA), 2},
    {"#359792145", SettingBool, offsetof(CoreSettings, submitFlagB), sizeof(CoreSettings::submitFlagB), 2},
    {"#501901000", SettingInt32, offsetof(CoreSettings, forcedIndex), sizeof(CoreSettings::forcedIndex), 2},
    {"#3299864138", SettingInt32, offsetof(CoreSettings, deviceMaskedValue), sizeof(CoreSettings::deviceMaskedValue),
     2},
    {"#2665794079", SettingUint32, offsetof(CoreSettings, submitEngineMask), sizeof(CoreSettings::submitEngineMask), 2},
    {"#440136999", SettingUint32, offsetof(CoreSettings, universalStateBits), sizeof(CoreSettings::universalStateBits),
     2},
    {"#4239167273", SettingBool, offsetof(CoreSettings, h4239167273), sizeof(CoreSettings::h4239167273), 2},
    {"#2972919517", SettingUint64, offsetof(CoreSettings, h2972919517), sizeof(CoreSettings::h2972919517), 2},
    {"#2657420565", SettingBool, offsetof(CoreSettings, h2657420565), sizeof(CoreSettings::h2657420565), 2},
    {"#2252676842", SettingUint32, offsetof(CoreSettings, imageCompressionSwitches),
     sizeof(CoreSettings::imageCompressionSwitches), 2},
    {"#2354711641", SettingBool, offsetof(CoreSettings, h2354711641), sizeof(CoreSettings::h2354711641), 2},
    {"#956042398", SettingUint32, offsetof(CoreSettings, perEngineUpperBound),
     sizeof(CoreSettings::perEngineUpperBound), 2},
    {"#2263765076", SettingUint32, offsetof(CoreSettings, h2263765076), sizeof(CoreSettings::h2263765076), 2},
    {"#2415703124", SettingBool, offsetof(CoreSettings, fixedChipParameters), sizeof(CoreSettings::fixedChipParameters),
     2},
    {"#1727036994", SettingBool, offsetof(CoreSettings, h1727036994), sizeof(CoreSettings::h1727036994), 2},
    {"#970172817", SettingUint32, offsetof(CoreSettings, h970172817), sizeof(CoreSettings::h970172817), 2},
    {"#4178383571", SettingBool, offsetof(CoreSettings, h4178383571), sizeof(CoreSettings::h4178383571), 2},
    {"#198913068", SettingBool, offsetof(CoreSettings, markAllGpuMemory), sizeof(CoreSettings::markAllGpuMemory), 2},
    {"#1718264096", SettingUint32, offsetof(CoreSettings, h1718264096), sizeof(CoreSettings::h1718264096), 2},
    {"#830933859", SettingBool, offsetof(CoreSettings, h830933859), sizeof(CoreSettings::h830933859), 2},
    {"#1287715858", SettingBool, offsetof(CoreSettings, h1287715858), sizeof(CoreSettings::h1287715858), 2},
    {"#3607991033", SettingInt32, offsetof(CoreSettings, h3607991033), sizeof(CoreSettings::h3607991033), 2},
    {"#1905164977", SettingInt32, offsetof(CoreSettings, h1905164977), sizeof(CoreSettings::h1905164977), 2},
    {"#3293295025", SettingString, offsetof(CoreSettings, cmdBufferDumpDirectory), 512, 2},
    {"#1639305458", SettingInt32, offsetof(CoreSettings, h1639305458), sizeof(CoreSettings::h1639305458), 2},
    {"#4221961293", SettingInt32, offsetof(CoreSettings, h4221961293), sizeof(CoreSettings::h4221961293), 2},
    {"#2222002517", SettingBool, offsetof(CoreSettings, h2222002517), sizeof(CoreSettings::h2222002517), 2},
    {"#835791563", SettingUint32, offsetof(CoreSettings, featureFlags), sizeof(CoreSettings::featureFlags), 2},
    {"#3309548659", SettingUint32, offsetof(CoreSettings, h3309548659), sizeof(CoreSettings::h3309548659), 2},
    {"#1626813327", SettingUint64, offsetof(CoreSettings, h1626813327), sizeof(CoreSettings::h1626813327), 2},
    {"#3046934127", SettingBool, offsetof(CoreSettings, h3046934127), sizeof(CoreSettings::h3046934127), 2},
    {"#3439913997", SettingBool, offsetof(CoreSettings, h3439913997), sizeof(CoreSettings::h3439913997), 2},
    {"#465486434", SettingString, offsetof(CoreSettings, pipelineDumpDirectory), 512, 2},
    {"#2652059704", SettingBool, offsetof(CoreSettings, h2652059704), sizeof(CoreSettings::h2652059704), 2},
    {"#3843913604", SettingUint32, offsetof(CoreSettings, h3843913604), sizeof(CoreSettings::h3843913604), 2},
    {"#3927521274", SettingBool, offsetof(CoreSettings, h3927521274), sizeof(CoreSettings::h3927521274), 2},
    {"#3661455441", SettingUint32, offsetof(CoreSettings, h3661455441), sizeof(CoreSettings::h3661455441), 2},
    {"#169161685", SettingBool, offsetof(CoreSettings, cmdAllocatorShadow), sizeof(CoreSettings::cmdAllocatorShadow),
     2},
    {"#1461164706", SettingBool, offsetof(CoreSettings, cmdAllocatorFreeOnReset),
     sizeof(CoreSettings::cmdAllocatorFreeOnReset), 2},
    {"#1018895288", SettingUint32, offsetof(CoreSettings, cmdStreamRegisterWriteOpt),
     sizeof(CoreSettings::cmdStreamRegisterWriteOpt), 2},
    {"#2490816619", SettingUint32, offsetof(CoreSettings, cmdStreamRegisterFilter),
     sizeof(CoreSettings::cmdStreamRegisterFilter), 2},
    {"#909934676", SettingUint32, offsetof(CoreSettings, cmdBufferBuildFlagOverride),
     sizeof(CoreSettings::cmdBufferBuildFlagOverride), 2},
    {"#3169089006", SettingUint32, offsetof(CoreSettings, h3169089006), sizeof(CoreSettings::h3169089006), 2},
    {"#3413911781", SettingBool, offsetof(CoreSettings, h3413911781), sizeof(CoreSettings::h3413911781), 2},
    {"#3890704045", SettingBool, offsetof(CoreSettings, h3890704045), sizeof(CoreSettings::h3890704045), 2},
    {"#3054810609", SettingUint32, offsetof(CoreSettings, queueOverrideValue), sizeof(CoreSettings::queueOverrideValue),
     2},
    {"#1146877010", SettingUint32, offsetof(CoreSettings, imageFeatureUsageMask),
     sizeof(CoreSettings::imageFeatureUsageMask), 2},
    {"#2751785051", SettingBool, offsetof(CoreSettings, h2751785051), sizeof(CoreSettings::h2751785051), 2},
    {"#1836557167", SettingUint32, offsetof(CoreSettings, surfaceLayoutSwitches),
     sizeof(CoreSettings::surfaceLayoutSwitches), 2},
    {"#4025766232", SettingUint32, offsetof(CoreSettings, shaderPrefetchMinSize),
     sizeof(CoreSettings::shaderPrefetchMinSize), 2},
    {"#2406290039", SettingUint32, offsetof(CoreSettings, shaderPrefetchClampSize),
     sizeof(CoreSettings::shaderPrefetchClampSize), 2},
    {"#1008439776", SettingUint32, offsetof(CoreSettings, h1008439776), sizeof(CoreSettings::h1008439776), 2},
    {"#2116546305", SettingUint32, offsetof(CoreSettings, h2116546305), sizeof(CoreSettings::h2116546305), 2},
    {"#1284517999", SettingUint32, offsetof(CoreSettings, h1284517999), sizeof(CoreSettings::h1284517999), 2},
    {"#3517626664", SettingUint32, offsetof(CoreSettings, deviceMaskedValueDevices),
     sizeof(CoreSettings::deviceMaskedValueDevices), 2},
    {"#1872169717", SettingBool, offsetof(CoreSettings, hwCompositingEnabled),
     sizeof(CoreSettings::hwCompositingEnabled), 2},
    {"#1177937299", SettingBool, offsetof(CoreSettings, peerCompatibilityEnabled),
     sizeof(CoreSettings::peerCompatibilityEnabled), 2},
    {"#259362511", SettingBool, offsetof(CoreSettings, h259362511), sizeof(CoreSettings::h259362511), 2},
    {"#2607871653", SettingBool, offsetof(CoreSettings, h2607871653), sizeof(CoreSettings::h2607871653), 2},
    {"#2466363770", SettingBool, offsetof(CoreSettings, windowedPresentPath), sizeof(CoreSettings::windowedPresentPath),
     2},
    {"#3362163801", SettingBool, offsetof(CoreSettings, debugOverlayEnabled), sizeof(CoreSettings::debugOverlayEnabled),
     2},
    {"#992222976", SettingBool, offsetof(CoreSettings, h992222976), sizeof(CoreSettings::h992222976), 2},
    {"#1298708521", SettingBool, offsetof(CoreSettings, h1298708521), sizeof(CoreSettings::h1298708521), 2},
    {"#2819484351", SettingUint32, offsetof(CoreSettings, h2819484351), sizeof(CoreSettings::h2819484351), 2},
    {"#1434093493", SettingUint32, offsetof(CoreSettings, h1434093493), sizeof(CoreSettings::h1434093493), 2},
    {"#2648094951", SettingUint32, offsetof(CoreSettings, h2648094951), sizeof(CoreSettings::h2648094951), 2},
    {"#1735393667", SettingUint32, offsetof(CoreSettings, h1735393667), sizeof(CoreSettings::h1735393667), 2},
    {"#711146025", SettingUint32, offsetof(CoreSettings, h711146025), sizeof(CoreSettings::h711146025), 2},
    {"#4130971273", SettingBool, offsetof(CoreSettings, h4130971273), sizeof(CoreSettings::h4130971273), 2},
    {"#1158124281", SettingString, offsetof(CoreSettings, logDirectory), 512, 2},
    {"#3402253111", SettingString, offsetof(CoreSettings, usageLogFileName), 512, 2},
    {"#108678897", SettingBool, offsetof(CoreSettings, h108678897), sizeof(CoreSettings::h108678897), 2},
    {"#836255284", SettingString, offsetof(CoreSettings, logDirectory2), 512, 2},
    {"#3935065997", SettingUint32, offsetof(CoreSettings, h3935065997), sizeof(CoreSettings::h3935065997), 2},
    {"#994885254", SettingBool, offsetof(CoreSettings, h994885254), sizeof(CoreSettings::h994885254), 2},
    {"#56171164", SettingBool, offsetof(CoreSettings, h56171164), sizeof(CoreSettings::h56171164), 2},
    {"#2790249778", SettingBool, offsetof(CoreSettings, h2790249778), sizeof(CoreSettings::h2790249778), 2},
    {"#1496719512", SettingBool, offsetof(CoreSettings, h1496719512), sizeof(CoreSettings::h1496719512), 2},
    {"#980561148", SettingString, offsetof(CoreSettings, h980561148), 61, 2},
    {"#4023873719", SettingString, offsetof(CoreSettings, h4023873719), 61, 2},
    {"#954971216", SettingBool, offsetof(CoreSettings, h954971216), sizeof(CoreSettings::h954971216), 2},
    {"#3490085415", SettingUint32, offsetof(CoreSettings, gpuProfilerMode), sizeof(CoreSettings::gpuProfilerMode), 2},
    {"#2271979050", SettingUint32, offsetof(CoreSettings, gpuProfilerFlags), sizeof(CoreSettings::gpuProfilerFlags), 2},
    {"#2398691325", SettingString, offsetof(CoreSettings, gpuProfilerDirectory), 512, 2},
    {"#67505173", SettingUint32, offsetof(CoreSettings, h67505173), sizeof(CoreSettings::h67505173), 2},
    {"#1057983384", SettingUint32, offsetof(CoreSettings, h1057983384), sizeof(CoreSettings::h1057983384), 2},
    {"#227092562", SettingBool, offsetof(CoreSettings, h227092562), sizeof(CoreSettings::h227092562), 2},
    {"#2394313408", SettingString, offsetof(CoreSettings, h2394313408), 256, 2},
    {"#3789667260", SettingBool, offsetof(CoreSettings, h3789667260), sizeof(CoreSettings::h3789667260), 2},
    {"#73055401", SettingBool, offsetof(CoreSettings, h73055401), sizeof(CoreSettings::h73055401), 2},
    {"#1108935575", SettingBool, offsetof(CoreSettings, h1108935575), sizeof(CoreSettings::h1108935575), 2},
    {"#488491816", SettingUint32, offsetof(CoreSettings, h488491816), sizeof(CoreSettings::h488491816), 2},
    {"#1470127834", SettingUint32, offsetof(CoreSettings, h1470127834), sizeof(CoreSettings::h1470127834), 2},
    {"#4079831619", SettingUint64, offsetof(CoreSettings, h4079831619), sizeof(CoreSettings::h4079831619), 2},
    {"#3452947205", SettingUint64, offsetof(CoreSettings, h3452947205), sizeof(CoreSettings::h3452947205), 2},
    {"#3889856847", SettingUint64, offsetof(CoreSettings, h3889856847), sizeof(CoreSettings::h3889856847), 2},
    {"#370224511", SettingUint64, offsetof(CoreSettings, h370224511), sizeof(CoreSettings::h370224511), 2},
    {"#335977725", SettingUint64, offsetof(CoreSettings, h335977725), sizeof(CoreSettings::h335977725), 2},
    {"#3300751059", SettingUint64, offsetof(CoreSettings, h3300751059), sizeof(CoreSettings::h3300751059), 2},
    {"#3938888961", SettingUint64, offsetof(CoreSettings, h3938888961), sizeof(CoreSettings::h3938888961), 2},
    {"#2802864628", SettingUint64, offsetof(CoreSettings, h2802864628), sizeof(CoreSettings::h2802864628), 2},
    {"#2231837202", SettingUint64, offsetof(CoreSettings, h2231837202), sizeof(CoreSettings::h2231837202), 2},
    {"#3602601607", SettingUint64, offsetof(CoreSettings, h3602601607), sizeof(CoreSettings::h3602601607), 2},
    {"#3031574181", SettingUint64, offsetof(CoreSettings, h3031574181), sizeof(CoreSettings::h3031574181), 2},
    {"#2859343864", SettingUint64, offsetof(CoreSettings, h2859343864), sizeof(CoreSettings::h2859343864), 2},
    {"#2960701126", SettingUint64, offsetof(CoreSettings, h2960701126), sizeof(CoreSettings::h2960701126), 2},
    {"#2376630876", SettingUint32, offsetof(CoreSettings, h2376630876), sizeof(CoreSettings::h2376630876), 2},
    {"#1929772047", SettingUint32, offsetof(CoreSettings, h1929772047), sizeof(CoreSettings::h1929772047), 2},
    {"#1397779569", SettingUint32, offsetof(CoreSettings, h1397779569), sizeof(CoreSettings::h1397779569), 2},
    {"#3435305474", SettingUint32, offsetof(CoreSettings, h3435305474), sizeof(CoreSettings::h3435305474), 2},
    {"#4239435699", SettingString, offsetof(CoreSettings, h4239435699), 256, 2},
    {"#1206982834", SettingBool, offsetof(CoreSettings, h1206982834), sizeof(CoreSettings::h1206982834), 2},
    {"#2297477296", SettingUint32, offsetof(CoreSettings, h2297477296), sizeof(CoreSettings::h2297477296), 2},
    {"#2678054117", SettingBool, offsetof(CoreSettings, h2678054117), sizeof(CoreSettings::h2678054117), 2},
    {"#1242063119", SettingString, offsetof(CoreSettings, logDirectory3), 512, 2},
    {"#3296449564", SettingBool, offsetof(CoreSettings, h3296449564), sizeof(CoreSettings::h3296449564), 2},
    {"#202615826", SettingUint32, offsetof(CoreSettings, h202615826), sizeof(CoreSettings::h202615826), 2},
};

// Taking the array by reference lets the compiler work out its length, so a plain pointer cannot
// be passed by mistake. Text that is too long is cut: an array of 512 keeps at most 511
// characters.
template <size_t N> void CopyString(char (&dst)[N], const char* src) {
    std::strncpy(dst, src, N - 1);
    // strncpy writes no terminator when the source fills the space it is given, so the last byte
    // is set here in every case.
    dst[N - 1] = '\0';
}

// One set of chip parameters for a range of revisions within a family. Both ends of the range
// belong to it.
struct ChipRow {
    uint32_t family;
    uint32_t revisionFirst;
    uint32_t revisionLast;
    // Copied as a block over chipParameters, so the order of the numbers must match the order in
    // which that array is read.
    float p[14];
};

// No two ranges of a family overlap, so the order of rows does not affect the result. There are
// gaps: family 110 has no row for revision 20 or 40, and such chips keep the default of 1.0 for
// every parameter. Some rows carry the same numbers under two families, for example 130 from
// revision 60 and 141 from revision 1, and a change to one does not reach the other.
const ChipRow kChipRows[] = {
    {110, 5, 19, {0.021f, 4.6f, 240, 120, 240, 120, 3.1f, 0.07f, 9.5f, 1.6f, 5.6f, 5.7f, 9.6f, 1.6f}},
    {110, 21, 39, {0.02f, 6.6f, 130, 85, 130, 84, 6.6f, 0.063f, 9.4f, 4, 6.6f, 6.6f, 9.4f, 3.9f}},
    {110, 41, 59, {0.021f, 6.6f, 63, 37, 63, 37, 3.4f, 0.068f, 9.4f, 3.8f, 5.3f, 5.4f, 9.4f, 2.6f}},
    {110, 60, 254, {0.02f, 4.9f, 28, 25, 28, 25, 3.1f, 0.071f, 4.8f, 3.8f, 5.3f, 5.4f, 4.8f, 3.8f}},
    {120, 20, 39, {0.0092f, 6.6f, 86, 57, 85, 57, 6.2f, 0.07f, 9.4f, 2.8f, 6.1f, 6.2f, 9.4f, 2.8f}},
    {120, 40, 59, {0.0092f, 6.6f, 280, 230, 280, 240, 3.1f, 0.07f, 9.9f, 2.5f, 6.1f, 6.2f, 9.8f, 2.5f}},
    {125, 1, 128, {0.02f, 3.9f, 21, 17, 21, 16, 4.1f, 0.065f, 21, 16, 4.3f, 4.2f, 15, 7.8f}},
    {125, 129, 254, {0.0083f, 1.8f, 7.4f, 7.6f, 7.4f, 7.3f, 1.8f, 0.03f, 7.2f, 6.1f, 1.8f, 1.8f, 6.6f, 3.6f}},
    {130, 1, 19, {0.022f, 3.8f, 5.6f, 4.5f, 5.6f, 4.4f, 4.2f, 0.065f, 5.6f, 4.4f, 4.2f, 4.2f, 3.9f, 2.1f}},
    {130, 20, 39, {0.015f, 6.6f, 200, 170, 210, 170, 3.1f, 0.07f, 9.5f, 2.1f, 6.6f, 6.6f, 9.5f, 2}},
    {130, 60, 79, {0.019f, 6.6f, 490, 430, 490, 450, 6.1f, 0.07f, 9.7f, 6.7f, 7.8f, 7.8f, 9.7f, 5.9f}},
    {130, 80, 89, {0.016f, 5.7f, 210, 190, 210, 190, 4.5f, 0.066f, 7.9f, 8.1f, 7.5f, 7.5f, 7.9f, 8}},
    {130, 90, 109, {0.015f, 4.9f, 96, 90, 96, 90, 10, 0.066f, 4.8f, 5.2f, 4.4f, 4.5f, 4.8f, 5.2f}},
    {135, 1, 32, {0.017f, 4.2f, 11, 10, 11, 10, 4, 0.05f, 11, 10, 3.9f, 3.9f, 11, 10}},
    {135, 97, 254, {0.011f, 3.8f, 11, 8.9f, 11, 8.9f, 3.8f, 0.055f, 11, 8.9f, 3.7f, 3.9f, 10, 8.9f}},
    {141, 1, 19, {0.019f, 6.6f, 490, 430, 490, 450, 6.1f, 0.07f, 9.7f, 6.7f, 7.8f, 7.8f, 9.7f, 5.9f}},
    {141, 20, 39, {0.015f, 4.9f, 96, 90, 96, 90, 10, 0.066f, 4.8f, 5.2f, 4.4f, 4.5f, 4.8f, 5.2f}},
    {142, 1, 128, {0.017f, 4.2f, 11, 10, 11, 10, 4, 0.05f, 11, 10, 3.9f, 3.9f, 11, 10}},
};

// These two sets replace the chip's own parameters when fixedChipParameters is on. Both need as
// many entries as chipParameters, because the copy takes its size from the destination.
const float kFixedChipParamsKind1[14] = {0.015f, 3.4f, 8.6f, 18, 8.5f, 17, 2.9f, 0.045f, 7.5f, 15, 2, 2.9f, 3.3f, 6.5f};
const float kFixedChipParamsOther[14] = {0.0058f, 2.8f, 130,  170,  130,  180,  3.3f,
                                         0.1f,    2.6f, 2.6f, 3.2f, 2.9f, 2.6f, 2.6f};

} // namespace

// The graphics level is taken once, here, so the device's chip properties have to be filled in
// before a loader is built.
SettingsLoader::SettingsLoader(Device* device) : device_(device), gfxLevel_(device->GetChipProperties().gfxIpLevel) {
    // The pointer leads into this same object, so a memberwise copy of a loader would still refer
    // to the record of its source.
    settings_ = &record_;
}

SettingsLoader::~SettingsLoader() = default;

// The hooks from here to FinishSettings are empty, so a loader that does not replace them gets the
// core settings alone. The two phases fix when each one runs: the defaults hooks in phase one, and
// the reading, validating and finishing hooks in phase two.
void SettingsLoader::SetHardwareDefaults() {}
void SettingsLoader::ReadHardwareSettings() {}
void SettingsLoader::ValidateHardwareSettings() {}
void SettingsLoader::FinishDefaults() {}
void SettingsLoader::FinishSettings() {}

// Writes the value each setting has before anything is read. It must come first, as it wipes
// whatever the record held before.
void SettingsLoader::SettingsDefaultsCore() {
    CoreSettings* s = &record_;
    // Clears padding and any field without a line of its own below. This works only while
    // CoreSettings holds plain data; a member with a constructor, such as a std::string, would be
    // corrupted. The lines below that assign zero or false repeat what the memset has left.
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    s->texFilterOptLevel = 1;
    s->corvaskAi = 1;
    s->stateObjectFeature = true;
    s->capabilityCountLimit = 0;
    s->submitFlagA = false;
    s->submitFlagB = false;
    s->forcedIndex = 0;
    s->deviceMaskedValue = 0;
    s->submitEngineMask = 0;
    s->universalStateBits = 0;
    s->h4239167273 = false;
    s->h2972919517 = 0xDEADBEEFDEADBEEFull;
    s->h2657420565 = false;
    s->imageCompressionSwitches = 0;
    s->h2354711641 = true;
    // ValidateCoreSettings puts the same 0xFFFF back when the client's word is zero, so the two
    // places have to change together.
    s->perEngineUpperBound = 0xFFFF;
    s->h2263765076 = 1;
    // Off by default, so the parameters chosen by chip family and revision stay in force.
    s->fixedChipParameters = false;
    // Neutral starting values. ApplyChipCoreDefaults replaces them later in this phase if the chip
    // has a row, and otherwise they remain. No table row covers this array, so it cannot be set by
    // key.
    for (float& p : s->chipParameters) {
        p = 1.0f;
    }
    s->h1727036994 = true;
    s->h970172817 = 0;
    s->h4178383571 = false;
    s->markAllGpuMemory = false;
    s->h1718264096 = 1;
    s->h830933859 = false;
    s->h1287715858 = true;
    s->h3607991033 = 0;
    s->h1905164977 = 0;
    CopyString(s->cmdBufferDumpDirectory, "C:\\OmbrixCmdBuffers\\");
    s->h1639305458 = 0;
    s->h4221961293 = 0;
    s->h2222002517 = false;
    // Zero is left alone by validation, while a non-zero value may gain a bit there.
    s->featureFlags = 0;
    s->h3309548659 = 0;
    s->h1626813327 = 0;
    s->h3046934127 = false;
    s->h3439913997 = true;
    CopyString(s->pipelineDumpDirectory, "C:\\OmbrixPipelines\\");
    s->h2652059704 = false;
    s->h3843913604 = 0x100;
    s->h3927521274 = false;
    s->h3661455441 = 0xFFFFFFFF;
    s->cmdAllocatorShadow = false;
    s->cmdAllocatorFreeOnReset = false;
    s->cmdStreamRegisterWriteOpt = 0;
    s->cmdStreamRegisterFilter = 0;
    s->cmdBufferBuildFlagOverride = 0;
    s->h3169089006 = 3;
    s->h3413911781 = false;
    s->h3890704045 = true;
    s->queueOverrideValue = 0;
    s->imageFeatureUsageMask = 7;
    s->h2751785051 = false;
    s->surfaceLayoutSwitches = 0;
    s->shaderPrefetchMinSize = 0;
    s->shaderPrefetchClampSize = 0;
    s->h1008439776 = 0;
    s->h2116546305 = 0;
    s->h1284517999 = 0;
    s->deviceMaskedValueDevices = 0xF;
    // Read again by plain name in this phase and by hashed key in the next, so this value is the
    // weakest of three sources. The same holds for debugOverlayEnabled and gpuProfilerMode.
    s->hwCompositingEnabled = true;
    s->peerCompatibilityEnabled = true;
    s->h259362511 = true;
    s->h2607871653 = false;
    s->windowedPresentPath = true;
    s->debugOverlayEnabled = false;
    s->h992222976 = true;
    s->h1298708521 = false;
    s->h2819484351 = 3;
    s->h1434093493 = 1;
    s->h2648094951 = 4;
    s->h1735393667 = 2;
    s->h711146025 = 0;
    s->h4130971273 = false;
    // Four fields start with this same path: the three log directories and the profiler directory.
    // They are separate arrays with separate keys, so redirecting one leaves the others where they
    // were.
    CopyString(s->logDirectory, "C:\\OmbrixLog\\");
    CopyString(s->usageLogFileName, "OmbrixUsageLog.txt");
    s->h108678897 = false;
    CopyString(s->logDirectory2, "C:\\OmbrixLog\\");
    s->h3935065997 = 0x10000;
    s->h994885254 = true;
    s->h56171164 = true;
    s->h2790249778 = true;
    s->h1496719512 = true;
    CopyString(s->h980561148, "");
    CopyString(s->h4023873719, "");
    s->h954971216 = false;
    s->gpuProfilerMode = 0;
    s->gpuProfilerFlags = 0;
    CopyString(s->gpuProfilerDirectory, "C:\\OmbrixLog\\");
    s->h67505173 = 1;
    s->h1057983384 = 0;
    s->h227092562 = false;
    CopyString(s->h2394313408, "");
    s->h3789667260 = false;
    s->h73055401 = false;
    s->h1108935575 = false;
    s->h488491816 = 0;
    s->h1470127834 = 0xFFFF;
    s->h4079831619 = 0;
    s->h3452947205 = 0;
    s->h3889856847 = 0;
    s->h370224511 = 0;
    s->h335977725 = 0;
    s->h3300751059 = 0;
    s->h3938888961 = 0;
    s->h2802864628 = 0;
    s->h2231837202 = 0;
    s->h3602601607 = 0;
    s->h3031574181 = 0;
    s->h2859343864 = 0;
    s->h2960701126 = 0;
    s->h2376630876 = 0;
    s->h1929772047 = 0x100000;
    s->h1397779569 = 0x100000;
    s->h3435305474 = 0x1000;
    CopyString(s->h4239435699, "");
    s->h1206982834 = false;
    s->h2297477296 = 0x1FF;
    s->h2678054117 = false;
    CopyString(s->logDirectory3, "C:\\OmbrixLog\\");
    s->h3296449564 = false;
    s->h202615826 = 7;
    // The table has no row for this field, so reading the core settings never changes it.
    s->lastValue = 31;
}

// Reads three settings under plain names. It must follow the defaults, whose memset would erase
// the results, and come before the table, which holds hashed rows for the same three fields and so
// has the last word.
void SettingsLoader::ReadNamedCoreSettings() {
    device_->ReadSettingInternal("HwCompositingEnabled", SettingBool, &record_.hwCompositingEnabled, SettingScopeCore,
                                 0);
    device_->ReadSettingInternal("DebugOverlayEnabled", SettingBool, &record_.debugOverlayEnabled, SettingScopeCore, 0);
    device_->ReadSettingInternal("GpuProfilerMode", SettingUint32, &record_.gpuProfilerMode, SettingScopeCore, 0);
}

// Looks for the row that holds this chip's family and revision. Family 125 with revision 128 takes
// the first of its two rows, and revision 129 takes the second. If no row fits, nothing is written
// and the parameters stay at 1.0.
void SettingsLoader::ApplyChipCoreDefaults() {
    const ChipProperties& chip = device_->GetChipProperties();
    for (const ChipRow& row : kChipRows) {
        if (row.family == chip.familyId && chip.revisionId >= row.revisionFirst &&
            chip.revisionId <= row.revisionLast) {
            // The size comes from the row, so chipParameters must have room for at least 14
            // floats.
            std::memcpy(record_.chipParameters, row.p, sizeof(row.p));
            return;
        }
    }
}

// Reads the table's keys in order into the record. If two rows named the same field, the later one
// would win.
void SettingsLoader::SettingsLoaderCore() {
    // The offsets are in bytes, so the base has to be a char pointer; adding them to a
    // CoreSettings pointer would step by whole records.
    auto* base = reinterpret_cast<char*>(&record_);
    for (const SettingDesc& d : kCoreSettings) {
        // The reader takes the scope before the size, the reverse of their order in SettingDesc.
        device_->ReadSettingInternal(d.key, d.type, base + d.offset, d.scope, d.size);
    }
}

// Repairs values that depend on each other. It has to run after the core and hardware reads, since
// a later read could bring back a combination corrected here.
void SettingsLoader::ValidateCoreSettings() {
    // The hardware check goes first, so the core rules below also apply to whatever it changes in
    // the record.
    ValidateHardwareSettings();
    // The switch is read from the table in phase two, after the chip's row was copied in phase
    // one, so the replacement can only be made here.
    if (record_.fixedChipParameters) {
        const float* fixed = device_->GetChipProperties().gpuType == 1 ? kFixedChipParamsKind1 : kFixedChipParamsOther;
        std::memcpy(record_.chipParameters, fixed, sizeof(record_.chipParameters));
    }
    // A reference, not a copy: the rounding below changes the word in the device's own client
    // settings.
    uint32_t& clientWord = device_->GetClientSettingsWords()[ClientSettings::RoundedWord];
    if (clientWord != 0) {
        // Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8. Running it again changes
        // nothing.
        clientWord = (clientWord + 3) & ~3u;
    } else {
        // With no client value, any bound read from the table is dropped in favour of the default.
        record_.perEngineUpperBound = 0xFFFF;
    }
    // A non-zero value must have bit 2 or bit 3 set, and bit 2 is added when both are missing: 0x1
    // becomes 0x5, while 0x8 stays as it is. Zero is left at zero.
    if (record_.featureFlags != 0 && (record_.featureFlags & 0xC) == 0) {
        record_.featureFlags |= 0x4;
    }
}

// Leaves a complete record built from defaults, named settings and chip parameters. Running it
// again discards everything phase two read or repaired.
void SettingsLoader::RunPhaseOne() {
    SettingsDefaultsCore();
    ReadNamedCoreSettings();
    // Must follow the defaults, which set the parameters to 1.0, and comes before the hardware
    // hook so that the hook can still adjust the chip's numbers.
    ApplyChipCoreDefaults();
    SetHardwareDefaults();
    FinishDefaults();
}

// Reads over the record that phase one left, so it must not run on its own. The core table is read
// first, which lets the hardware step see the core values and override them.
void SettingsLoader::RunPhaseTwo() {
    SettingsLoaderCore();
    ReadHardwareSettings();
    ValidateCoreSettings();
    // Comes last, so that it works from values that have been read and validated. Nothing checks
    // the record again after it.
    FinishSettings();
}

} // namespace Platform
