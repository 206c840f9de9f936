/*
 * Builds the settings in effect for one device in four steps: defaults adjusted to the chip,
 * registry values, fix-ups, then a hash. The steps share one record and each relies on the one
 * before, so their order matters. Chip data is first copied into SettingsChipFacts, which lets the
 * override and fix-up functions work without a device. The fix-ups also change the platform core's
 * record, and the hash covers both records. Other code gets the result through SettingsOf or
 * EffectiveSettings.
 */
#include "newest/SettingsLoader.h"

#include "core/Device.h"
#include "newest/DeviceFlags.h"
#include "core/MetroHash128.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace Ardo4 {

namespace {

// Both bounds are inclusive, and revision 0 does not count as early: family 141 matches at
// revision 19 but not at 20. ValidateSettings repeats the family 141 range for its limit, so
// change the two together.
bool EarlyRevision(uint32_t family, uint32_t revision) {
    return (family == 141 && revision >= 1 && revision <= 19) || (family == 142 && revision >= 1 && revision <= 128);
}

// Registry values that become counts of slots: outside this range a ring
// cannot be tracked (its wrap checks work in quarters), so the default stays.
struct CountRange {
    const char* key;
    size_t offset;
    uint32_t minimum;
    uint32_t maximum;
};

// A row must name a uint32_t field, because the check copies exactly four bytes at the offset.
constexpr CountRange kCountRanges[] = {
    {"#3892861530", offsetof(Settings, h3892861530), 4, 4096},
};

// Puts back the table's default, not the nearest bound: a registry value of 2 becomes 32, not 4.
void KeepMeaningfulCounts(Settings* settings) {
    Settings defaults;
    SetSettingDefaults(&defaults);
    for (const CountRange& range : kCountRanges) {
        uint32_t value;
        std::memcpy(&value, reinterpret_cast<const char*>(settings) + range.offset, sizeof value);
        if (value < range.minimum || value > range.maximum) {
            uint32_t fallback;
            std::memcpy(&fallback, reinterpret_cast<const char*>(&defaults) + range.offset, sizeof fallback);
            std::fprintf(stderr, "driver: setting %s = %u is outside %u-%u; keeping %u\n", range.key, value,
                         range.minimum, range.maximum, fallback);
            std::memcpy(reinterpret_cast<char*>(settings) + range.offset, &fallback, sizeof fallback);
        }
    }
}

} // namespace

SettingsChipFacts ChipFactsOf(::Platform::Device* device) {
    const ::Platform::ChipProperties& chip = device->GetChipProperties();
    SettingsChipFacts facts = {};
    facts.hwLevel = chip.gfxIpLevel;
    facts.familyId = chip.familyId;
    facts.revisionId = chip.revisionId;
    facts.shaderEngines = chip.newest.numShaderEngines;
    facts.deviceSize = chip.l2CacheSize;
    facts.deviceFlags = DeviceFlagsOf(chip);
    facts.microcodeVersion = device->GetEngineInfo(::Platform::EngineTypeUniversal).firmwareVersion;
    const ::Platform::ClientSettings* client = device->GetClientSettings();
    facts.clientClearsCoreFlags = client->tail[0] != 0;
    facts.clientForcesDepthBit = client->tail[1] != 0;
    facts.memorySizes[0] = chip.sizeLimitA;
    facts.memorySizes[1] = chip.l2CacheSize;
    facts.memorySizes[2] = chip.l1CacheSize;
    return facts;
}

void ApplyChipOverrides(Settings* s, const SettingsChipFacts& facts) {
    if (facts.hwLevel == 5) {
        s->h2330368444 = true;
        s->h1670732044 = true;
        s->h4011209522 = true;
        s->h677348793 = true;
        s->h2643144139 = true;
        s->h814916412 = true;
    }
    if (EarlyRevision(facts.familyId, facts.revisionId)) {
        s->h2042380720 = true;
        s->h2170713611 = true;
        s->h3580876344 = true;
        s->h264312760 = true;
        s->h3435751213 = true;
        s->h1925370123 = true;
        s->h3182155668 = false;
    }
    // Zero means derive from the chip. With 4 engines and a size of 1024 the result is 1024 / 16 =
    // 64; a size of 4096 gives 256, capped to 128. This runs before the registry read, so a 0 read
    // from there stays 0.
    if (s->h3595245251 == 0) {
        // A chip without shader engines reported has nothing to divide by.
        const uint32_t divisor = 4 * std::max(facts.shaderEngines, 1u);
        s->h3595245251 = std::min(facts.deviceSize / divisor, 128u);
    }
    if (s->h3074921727 == 0) {
        s->h3074921727 = facts.deviceSize / 6;
    }
}

void ValidateSettings(Settings* s, ::Platform::CoreSettings* core, const SettingsChipFacts& facts) {
    uint32_t limit = facts.familyId == 141 && facts.revisionId >= 1 && facts.revisionId <= 19 ? 508 : 512;
    // With 2 engines and the flag clear this allows 1 * 2 * 64 = 128. The masked flag is added as
    // a number, so it doubles the limit only as bit 0.
    limit = std::min(limit, (1 + (facts.deviceFlags & DeviceFlagDoubleRingLimit)) * facts.shaderEngines * 64);
    if ((facts.deviceFlags & DeviceFlagCoreFeature) == 0 || (facts.hwLevel == 5 && facts.microcodeVersion < 36)) {
        core->h3169089006 &= ~1u;
    }
    if (facts.clientClearsCoreFlags) {
        core->h3169089006 = 0;
    }
    if (s->h2896241920 != 0) {
        s->h2896241920 = s->h1604056243 ? limit : std::min(s->h2896241920, limit);
    }
    if (!s->h307687750) {
        s->h3595964543 = false;
        s->h1980889386 = false;
        s->h3211778437 = false;
        s->h1522517871 = false;
        s->h3501215503 = false;
        s->h849586198 = false;
        s->h1805524835 = false;
    }
    // Has to follow the block above, which may just have cleared this switch; the client's wish
    // wins.
    if (facts.clientForcesDepthBit) {
        s->h3501215503 = true;
    }
    // Rounds up to whole 4096-byte steps: 0 stays 0, 1 becomes 4096 and 5000 becomes 8192.
    core->shaderPrefetchClampSize =
        static_cast<uint32_t>((uint64_t{core->shaderPrefetchClampSize} + 4095) / 4096 * 4096);
    if ((facts.deviceFlags & DeviceFlagExportFormats) == 0) {
        s->h639180784 = false;
    }
    if (s->h3279973116 != 0) {
        s->h3662550551 = std::min(s->h3662550551, 253u);
    }
    s->h3876424429 = std::min(s->h3876424429, 255u);
    s->h588781428 = std::min(s->h588781428, 4u);
    if (facts.hwLevel == 5 && (facts.memorySizes[0] == 0 || facts.memorySizes[1] == 0 || facts.memorySizes[2] == 0)) {
        s->h3564556450 = 0;
    }
}

SettingsLoaderArdo4::SettingsLoaderArdo4(::Platform::Device* device)
    : SettingsLoader(device), hwLevel_(device->GetChipProperties().gfxIpLevel) {
    // Until the default phase runs, HwSettings() shows all zeros, not the defaults.
    std::memset(static_cast<void*>(&settings_), 0, sizeof settings_);
}

void SettingsLoaderArdo4::SetHardwareDefaults() {
    // Clears the record, so the chip's overrides can only come after it.
    SetSettingDefaults(&settings_);
    ApplyChipOverrides(&settings_, ChipFactsOf(GetDevice()));
}

void SettingsLoaderArdo4::ReadHardwareSettings() {
    ReadSettings(GetDevice(), &settings_);
    KeepMeaningfulCounts(&settings_);
}

void SettingsLoaderArdo4::ValidateHardwareSettings() {
    // Settings() is the inherited accessor to the core's record, which hides the type of the same
    // name inside this class.
    ValidateSettings(&settings_, &Settings(), ChipFactsOf(GetDevice()));
}

// Runs last because the fix-ups change both hashed records. A later change through HwSettings()
// leaves the hash stale until GenerateSettingsHash is called again.
void SettingsLoaderArdo4::FinishSettings() { GenerateSettingsHash(); }

void SettingsLoaderArdo4::GenerateSettingsHash() {
    // The block's first 8 bytes are left out, so the hash names the
    // configuration rather than the copy it was read into.
    const auto* core = reinterpret_cast<const uint8_t*>(&Settings());
    const uint8_t zeros[8] = {};
    Platform::MetroHash128 hash;
    // Zeros take the place of the skipped bytes, so the hashed length still matches the full
    // record.
    hash.Update(zeros, sizeof zeros);
    hash.Update(core + sizeof zeros, sizeof(::Platform::CoreSettings) - sizeof zeros);
    hash.Update(&settings_, sizeof settings_);
    hash.Finalize(settingsHash_);
}

const Settings* SettingsOf(const ::Platform::Device* device) {
    // The cast gives null for another loader type and for a null loader alike. A non-null result
    // points into the loader and lives only as long as it does.
    const auto* loader = dynamic_cast<const SettingsLoaderArdo4*>(device->GetSettingsLoader());
    return loader == nullptr ? nullptr : &loader->HwSettings();
}

const Settings& EffectiveSettings(const ::Platform::Device* device) {
    if (const Settings* settings = SettingsOf(device)) {
        return *settings;
    }
    // Built once, on first use, and shared by all such devices. It holds the table's defaults
    // without chip overrides, so h3595245251 and h3074921727 are 0 here.
    static const Settings defaults = [] {
        Settings s;
        SetSettingDefaults(&s);
        return s;
    }();
    return defaults;
}

} // namespace Ardo4
