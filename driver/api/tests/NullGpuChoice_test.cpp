#include "DriverFixture.h"
#include "api/NullGpuChoice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace apitest;

TEST(NullGpuChoice, OnlyPlainNumbersOfTheSelectorRangeAreTaken) {
    struct Case {
        const char* text;
        bool set;
        bool valid;
        uint32_t selector;
    } cases[] = {
        {nullptr, false, false, 0}, {"0", true, true, 0},   {"15", true, true, 15},  {"16", true, false, 0},
        {"17", true, true, 17},     {"18", true, false, 0}, {"", true, false, 0},    {"-1", true, false, 0},
        {"3x", true, false, 0},     {" 3", true, false, 0}, {"017", true, false, 0}, {"07", true, true, 7},
    };
    for (const Case& c : cases) {
        const Gr::NullGpuChoice choice = Gr::ParseNullGpuChoice(c.text);
        const std::string label = c.text != nullptr ? c.text : "(unset)";
        EXPECT_EQ(choice.set, c.set) << label;
        EXPECT_EQ(choice.valid, c.valid) << label;
        EXPECT_EQ(choice.selector, c.selector) << label;
    }
}

class NullGpuInitTest : public DriverTest {
protected:
    void TearDown() override {
        unsetenv(Gr::NullGpuVariable);
        DriverTest::TearDown();
    }
};

TEST_F(NullGpuInitTest, ABadChoiceStopsInitialisationWithAMessageNamingTheVariable) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    setenv(Gr::NullGpuVariable, "16", 1);
    EXPECT_EQ(Init(), GR_RESULT_ERROR_ALREADY_INITIALIZED) << "the initialisation failure's code";
    EXPECT_EQ(Gr::Driver::Instance(), nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().text, "QVX_NULL_GPU holds \"16\"; a null GPU selector is 0 to 15 or 17.");
    // Nothing stays of the refusal: with the variable gone the hardware is
    // used.
    unsetenv(Gr::NullGpuVariable);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    EXPECT_EQ(count, 1u);
}

uint32_t DeviceIdOf(const void* const* table, GR_PHYSICAL_GPU gpu) {
    unsigned char props[320] = {};
    GR_SIZE size = sizeof props;
    if (reinterpret_cast<PFN_grGetGpuInfo>(const_cast<void*>(table[0]))(gpu, GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES,
                                                                        &size, props) != GR_RESULT_SUCCESS) {
        return 0;
    }
    uint32_t id = 0;
    std::memcpy(&id, props + 0x0C, 4);
    return id;
}

TEST_F(NullGpuInitTest, AGoodChoiceRunsOnNullGpusNeverOnTheHardware) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    // The newest generation is above the default highest offered level, and
    // a null GPU reads no settings: only the driver's own engine is offered
    // it, as with real GPUs.
    const GR_APPLICATION_INFO internal{"Tool", 1, "QvxInternal", 1, GrMakeVersion(1, 0, 0)};
    struct Case {
        const char* selector;
        const GR_APPLICATION_INFO* app;
        std::vector<uint32_t> deviceIds;
    };
    const Case cases[] = {
        // Every newest-generation entry; the older ones have no hardware
        // layer yet and are not offered.
        {"17", &internal, {0x7300, 0x7400, 0x7301}},
        {"12", &internal, {0x7400}},
        {"6", &internal, {}},
        {"11", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        setenv(Gr::NullGpuVariable, c.selector, 1);
        ASSERT_EQ(Init(c.app), GR_RESULT_SUCCESS);
        std::vector<uint32_t> ids;
        for (GR_UINT32 i = 0; i < count; ++i) {
            ids.push_back(DeviceIdOf(table, gpus[i]));
        }
        std::sort(ids.begin(), ids.end());
        std::vector<uint32_t> expected = c.deviceIds;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
        Gr::DllMain(nullptr, 0, nullptr);
    }
}

// An entry that is no chip is refused when named, not ignored.
TEST_F(NullGpuInitTest, AnEntryThatIsNoChipFailsInitialisation) {
    UseAdapters({Gpu(141)});
    setenv(Gr::NullGpuVariable, "14", 1);
    EXPECT_NE(Init(), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::Driver::Instance(), nullptr);
}

} // namespace
