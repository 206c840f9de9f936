/*
 * Tests how the layer's settings come about: defaults first, then values derived from the chip,
 * values from the registry, validation against device facts, and a hash over the result. Some
 * cases run the whole loader on a fake device through LoadedSettings and read HwSettings. Others
 * skip device and registry, take a struct from Defaults, invent facts with FourEngineChip and call
 * ApplyChipOverrides or ValidateSettings directly. The steps change the struct in place, so cases
 * that need a clean start fetch the defaults again between runs. Settings are named by number, and
 * the same number after a '#' is the registry key.
 */
#include "TestDoubles.h"

#include "newest/SettingsLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace Ardo4;
using TestDoubles::ChipSetup;
using TestDoubles::DeviceFixture;
using TestDoubles::TestRegistry;

// Phase one has to run before phase two, and callers look at the settings only after both. The
// loader owns the settings, so a reference from HwSettings is good only as long as the returned
// pointer is held.
std::unique_ptr<SettingsLoaderArdo4> LoadedSettings(Platform::Device* device) {
    auto loader = std::make_unique<SettingsLoaderArdo4>(device);
    loader->RunPhaseOne();
    loader->RunPhaseTwo();
    return loader;
}

// A chip with four shader engines and every device flag, so the fix-ups
// change only what each case sets up.
SettingsChipFacts FourEngineChip(uint32_t family = 141, uint32_t revision = 25) {
    SettingsChipFacts facts = {};
    facts.hwLevel = 5;
    facts.familyId = family;
    facts.revisionId = revision;
    facts.shaderEngines = 4;
    facts.deviceSize = 4096;
    facts.deviceFlags = 0xFFFFFFFFu;
    // Above the 35 at which DeviceFactsSwitchSettingsOff sees a core setting cut down.
    facts.microcodeVersion = 40;
    // Nonzero because a zero size can force a setting to 0, as memorySizes[1] does to h3564556450.
    facts.memorySizes[0] = facts.memorySizes[1] = facts.memorySizes[2] = 1;
    return facts;
}

// The values before any chip, registry or validation step has touched them, so that a case can run
// a single step on its own.
Settings Defaults() {
    Settings s;
    SetSettingDefaults(&s);
    return s;
}

TEST(NewestSettings, DefaultsOfEachTypeWithoutRegistryValues) {
    // With no registry, whatever differs from the plain defaults can come only from the chip, here
    // a later revision of family 141.
    DeviceFixture f(nullptr, ChipSetup{141, 25});
    ASSERT_NE(f.device, nullptr);
    const auto loader = LoadedSettings(f.device);
    const Settings& s = loader->HwSettings();
    EXPECT_FALSE(s.h4032484395);
    EXPECT_TRUE(s.h648332656);
    EXPECT_EQ(s.h2912214255, 7u);
    EXPECT_EQ(s.h562025936, 511u);
    EXPECT_FLOAT_EQ(s.h3454740625, 64.0f);
    EXPECT_EQ(s.h1209868797, 0xFFFFFFFFu);
    EXPECT_EQ(s.h2849727856, 0x800080u);
    EXPECT_EQ(s.h3892861530, 32u);
    EXPECT_EQ(s.h1463768592, 1u);
    EXPECT_EQ(s.h3629124844, 0u);
    EXPECT_EQ(s.h4075672123, 40u);
    EXPECT_EQ(s.h338431624, 6u);
    EXPECT_TRUE(s.h307687750);
    // True because revision 25 lies outside the early range that ChipDependentDefaults pins down.
    EXPECT_TRUE(s.h3182155668);
}

TEST(NewestSettings, ChipDependentDefaults) {
    struct Case {
        uint32_t level, family, revision;
        bool levelFive, early;
    };
    // The rows stand on both sides of each edge. For family 141, revisions 1 and 19 count as early
    // while 0 and 20 do not; for family 142, 128 does and 129 does not. The last row has a lower
    // level, which turns off the level switches as well.
    const Case cases[] = {
        {5, 141, 1, true, true},   {5, 141, 19, true, true},   {5, 141, 20, true, false}, {5, 141, 0, true, false},
        {5, 142, 128, true, true}, {5, 142, 129, true, false}, {4, 130, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " rev " << c.revision);
        Settings s = Defaults();
        SettingsChipFacts facts = FourEngineChip(c.family, c.revision);
        facts.hwLevel = c.level;
        ApplyChipOverrides(&s, facts);
        EXPECT_EQ(s.h814916412, c.levelFive);
        EXPECT_EQ(s.h2330368444, c.levelFive);
        EXPECT_EQ(s.h677348793, c.levelFive);
        EXPECT_EQ(s.h2042380720, c.early);
        EXPECT_EQ(s.h1925370123, c.early);
        // This one runs opposite to the other two: on for later revisions, off for early ones.
        EXPECT_EQ(s.h3182155668, !c.early);
    }
}

TEST(NewestSettings, DerivedSizesFollowTheDeviceSizeUntilSet) {
    Settings s = Defaults();
    SettingsChipFacts facts = FourEngineChip();
    facts.deviceSize = 2048; // 2048 / 16 = 128, the cap
    ApplyChipOverrides(&s, facts);
    EXPECT_EQ(s.h3595245251, 128u);
    EXPECT_EQ(s.h3074921727, 341u);

    // Back to the defaults before each run, because a size that is already set is kept. Without
    // this the 128 from the previous run would stay and the new device size would not be tested.
    s = Defaults();
    facts.deviceSize = 2063; // 128.9: still the cap
    ApplyChipOverrides(&s, facts);
    EXPECT_EQ(s.h3595245251, 128u);
    s = Defaults();
    // 2047 / 16 is 127.9, which is cut to 127, the first result below the cap.
    facts.deviceSize = 2047;
    ApplyChipOverrides(&s, facts);
    EXPECT_EQ(s.h3595245251, 127u);

    // Sizes set beforehand win over the derived ones: the same 2047 that gave 127 above must leave
    // the 9 alone.
    s = Defaults();
    s.h3595245251 = 9;
    s.h3074921727 = 10;
    ApplyChipOverrides(&s, facts);
    EXPECT_EQ(s.h3595245251, 9u);
    EXPECT_EQ(s.h3074921727, 10u);
}

TEST(NewestSettings, RegistryValuesAreReadByHashedKeyInTheLayersScope) {
    TestRegistry registry;
    registry.SetU32(SettingScopeHardware, "#2912214255", 0x10);
    registry.SetBool(SettingScopeHardware, "#4032484395", true);
    // Needs more than 32 bits, so a read through a 32-bit path would lose the upper part and fail
    // the check below.
    registry.SetU64(SettingScopeHardware, "#3629124844", 0x123456789ull);
    registry.SetU32(Platform::SettingScopeCore, "#562025936", 3); // another layer's scope
    DeviceFixture f(&registry, ChipSetup{141, 25});
    ASSERT_NE(f.device, nullptr);
    const auto loader = LoadedSettings(f.device);
    const Settings& s = loader->HwSettings();
    EXPECT_EQ(s.h2912214255, 16u);
    EXPECT_TRUE(s.h4032484395);
    EXPECT_EQ(s.h3629124844, 0x123456789ull);
    // The 3 stored under the core scope must not leak in, so the default of 511 stands.
    EXPECT_EQ(s.h562025936, 511u);
}

TEST(NewestSettings, RingSlotCountsOutsideTheirRangeKeepTheDefault) {
    // Both ends of the range, 4 and 4096, are accepted. A value outside is not moved to the
    // nearest end but dropped for the default: 3 gives 32, not 4.
    const struct { uint32_t value, expected; } cases[] = {{0, 32}, {3, 32}, {4, 4}, {4096, 4096}, {4097, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TestRegistry registry;
        registry.SetU32(SettingScopeHardware, "#3892861530", c.value);
        DeviceFixture f(&registry, ChipSetup{141, 25});
        ASSERT_NE(f.device, nullptr);
        // The loader is a temporary that lives until the comparison has finished, so the reference
        // into it is still good here.
        EXPECT_EQ(LoadedSettings(f.device)->HwSettings().h3892861530, c.expected);
    }
}

// The limit is 64 for each shader engine, twice that with bit 0 of the device flags, and no more
// than 508 on an early revision. Without the replace switch an offer is only ever lowered to the
// limit; with it a nonzero offer becomes the limit even if that raises it, as 100 becomes 256.
TEST(NewestSettings, RingSizeOfferMeetsTheChipLimit) {
    const struct {
        uint32_t family, revision, engines, flags;
        bool replace;
        uint32_t value, expected;
    } cases[] = {
        {141, 5, 8, 0, true, 508, 508}, // early revision: 508 below 8 x 64
        {141, 5, 8, 0, false, 600, 508}, // lowered to the limit
        {141, 5, 8, 0, false, 507, 507}, // below it: kept
        {141, 25, 8, 0, false, 600, 512}, // later revision: 512
        {141, 25, 4, 0, false, 600, 256}, // four engines: 4 x 64
        {141, 25, 4, 1, false, 600, 512}, // doubled by device flag bit 0
        {141, 25, 4, 0, true, 100, 256}, // replaced by the limit
        {141, 25, 4, 0, true, 0, 0}, // 0 stays 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << c.revision << " value " << c.value);
        Settings s = Defaults();
        Platform::CoreSettings core = {};
        SettingsChipFacts facts = FourEngineChip(c.family, c.revision);
        facts.shaderEngines = c.engines;
        // Replaces the all-ones flags of FourEngineChip, whose bit 0 would double the limit in the
        // rows that expect it plain.
        facts.deviceFlags = c.flags;
        s.h1604056243 = c.replace;
        s.h2896241920 = c.value;
        ValidateSettings(&s, &core, facts);
        EXPECT_EQ(s.h2896241920, c.expected);
    }
}

TEST(NewestSettings, DepthSwitchesFollowTheHtileSwitch) {
    Settings s = Defaults();
    Platform::CoreSettings core = {};
    s.h3501215503 = true; // as the registry might set it
    s.h307687750 = false;
    ValidateSettings(&s, &core, FourEngineChip());
    EXPECT_FALSE(s.h3595964543);
    EXPECT_FALSE(s.h1980889386);
    EXPECT_FALSE(s.h3211778437);
    EXPECT_FALSE(s.h1522517871);
    EXPECT_FALSE(s.h3501215503);
    EXPECT_FALSE(s.h849586198);
    EXPECT_FALSE(s.h1805524835);

    // With the main switch at its default the dependent ones stay on, which shows that the falses
    // above came from the switch.
    s = Defaults();
    ValidateSettings(&s, &core, FourEngineChip());
    EXPECT_TRUE(s.h3595964543);
    EXPECT_TRUE(s.h1805524835);

    // The client's demand is stronger than the switch: this one setting comes on although
    // h307687750 is off.
    SettingsChipFacts forced = FourEngineChip();
    forced.clientForcesDepthBit = true;
    s = Defaults();
    s.h307687750 = false;
    ValidateSettings(&s, &core, forced);
    EXPECT_TRUE(s.h3501215503);
}

// Three upper limits, 253, 255 and 4, are met from both sides. The first run has 254 one above its
// limit and the other two exactly on theirs; the second swaps that round.
TEST(NewestSettings, LimitsAtTheirEdges) {
    Settings s = Defaults();
    Platform::CoreSettings core = {};
    s.h3662550551 = 254;
    s.h3876424429 = 255;
    s.h588781428 = 4;
    ValidateSettings(&s, &core, FourEngineChip());
    EXPECT_EQ(s.h3662550551, 253u);
    EXPECT_EQ(s.h3876424429, 255u);
    EXPECT_EQ(s.h588781428, 4u);

    s = Defaults();
    s.h3662550551 = 253;
    s.h3876424429 = 256;
    s.h588781428 = 5;
    ValidateSettings(&s, &core, FourEngineChip());
    EXPECT_EQ(s.h3662550551, 253u);
    EXPECT_EQ(s.h3876424429, 255u);
    EXPECT_EQ(s.h588781428, 4u);

    s = Defaults();
    s.h3279973116 = 0; // no limit then
    s.h3662550551 = 1000;
    ValidateSettings(&s, &core, FourEngineChip());
    EXPECT_EQ(s.h3662550551, 1000u);
}

TEST(NewestSettings, DeviceFactsSwitchSettingsOff) {
    Settings s = Defaults();
    Platform::CoreSettings core = {};
    core.h3169089006 = 3;
    SettingsChipFacts facts = FourEngineChip();
    // Clears bit 4 alone, which turns h639180784 off; the zero memory size below takes h3564556450
    // from 5 to 0.
    facts.deviceFlags &= ~(1u << 4);
    facts.memorySizes[1] = 0;
    s.h3564556450 = 5;
    ValidateSettings(&s, &core, facts);
    EXPECT_FALSE(s.h639180784);
    EXPECT_EQ(s.h3564556450, 0u);
    EXPECT_EQ(core.h3169089006, 3u);

    // The core value is untouched at microcode version 40 but falls from 3 to 2 at 35, and the
    // client's request then takes it to 0. The structs carry over from call to call.
    facts.microcodeVersion = 35;
    ValidateSettings(&s, &core, facts);
    EXPECT_EQ(core.h3169089006, 2u);
    facts.clientClearsCoreFlags = true;
    ValidateSettings(&s, &core, facts);
    EXPECT_EQ(core.h3169089006, 0u);

    // The counter-check: with the flag and the memory size present, the same 5 survives.
    s = Defaults();
    s.h3564556450 = 5;
    ValidateSettings(&s, &core, FourEngineChip());
    EXPECT_EQ(s.h3564556450, 5u);
    EXPECT_TRUE(s.h639180784);
}

// The fix-ups read the newest chip's capability word: export formats stay
// on only where its bit 4 is set (the last band of family 142 sets bit 16
// as well).
TEST(NewestSettings, TheDeviceFlagsAreTheChipsCapabilityWord) {
    for (uint32_t caps : {0u, 0x10u, 0x10010u | (1u << 14)}) {
        DeviceFixture f(nullptr, ChipSetup{141, 25});
        ASSERT_NE(f.device, nullptr);
        // Has to be written before the loader runs, since the fix-ups take their facts from the
        // chip properties while it loads.
        f.device->ChipProps().newest.capabilityFlags = caps;
        EXPECT_EQ(ChipFactsOf(f.device).deviceFlags, caps);
        const auto loader = LoadedSettings(f.device);
        EXPECT_EQ(loader->HwSettings().h639180784, (caps & 0x10u) != 0) << std::hex << caps;
    }
}

TEST(NewestSettings, PrefetchClampRoundsUpToPages) {
    // Zero stays zero instead of becoming one page, an exact page is not rounded further, and one
    // byte more takes a second page.
    const struct { uint32_t value, expected; } cases[] = {{0, 0}, {1, 4096}, {4096, 4096}, {4097, 8192}};
    for (const auto& c : cases) {
        Settings s = Defaults();
        Platform::CoreSettings core = {};
        core.shaderPrefetchClampSize = c.value;
        ValidateSettings(&s, &core, FourEngineChip());
        EXPECT_EQ(core.shaderPrefetchClampSize, c.expected) << c.value;
    }
}

TEST(NewestSettings, HashIgnoresTheFirstEightBytesAndSeesEverySetting) {
    DeviceFixture f(nullptr, ChipSetup{141, 25});
    ASSERT_NE(f.device, nullptr);
    auto a = LoadedSettings(f.device);
    auto b = LoadedSettings(f.device);
    // Junk in the first eight bytes of one loader only; the two hashes must still agree once this
    // one is made again.
    std::memset(&b->Settings(), 0x5A, 8);
    b->GenerateSettingsHash();
    EXPECT_EQ(std::memcmp(a->SettingsHash(), b->SettingsHash(), SettingsLoaderArdo4::HashBytes), 0);

    // A change of one in a single setting is enough to make the hashes differ, which also shows
    // that the equality above is not due to a constant hash.
    b->HwSettings().h2052449 += 1;
    b->GenerateSettingsHash();
    EXPECT_NE(std::memcmp(a->SettingsHash(), b->SettingsHash(), SettingsLoaderArdo4::HashBytes), 0);
}

TEST(NewestSettings, EveryKeyIsReadOnceInRecordOrder) {
    uint32_t previousOffset = 0;
    for (uint32_t i = 0; i < SettingCount; ++i) {
        const SettingDesc& d = kSettingDescs[i];
        ASSERT_EQ(d.key[0], '#') << i;
        // The first entry has nothing before it, and its offset may be 0, which the strict
        // comparison would refuse. From the second on, strictly rising offsets also rule out two
        // entries for the same member.
        if (i > 0) {
            EXPECT_GT(d.offset, previousOffset) << d.key;
        }
        previousOffset = static_cast<uint32_t>(d.offset);
        // Compares the key text with that of each earlier entry, so a repeated key fails even when
        // the two offsets differ.
        for (uint32_t j = 0; j < i; ++j) {
            EXPECT_STRNE(d.key, kSettingDescs[j].key);
        }
    }
}

} // namespace
