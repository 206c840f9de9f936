#include "DriverFixture.h"
#include "api/NullGpuChoice.h"

#include <cstdlib>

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

TEST_F(NullGpuInitTest, AGoodChoiceNeverFallsBackToTheHardware) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    setenv(Gr::NullGpuVariable, "17", 1);
    // The null platform is a layer of its own; until it registers, asking
    // for it fails initialisation instead of offering the simulated GPU.
    EXPECT_NE(Init(), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::Driver::Instance(), nullptr);
}

} // namespace
