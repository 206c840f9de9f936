// The device's power profile and default performance as an application
// sets them.
#include "DriverFixture.h"

#include <cstdio>
#include <limits>

namespace {

using namespace apitest;

class DevicePowerTest : public WithDevice {
protected:
    void WithPowerProfile() {
        ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
        device = nullptr;
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}, {"GR_POWER_PROFILE"}), GR_RESULT_SUCCESS);
    }
    GR_RESULT Profile(GR_ENUM profile) { return Extension(device, 45, profile); }
    GR_RESULT Performance(const float* performance, float* result) {
        return Extension(device, 46, performance, result);
    }
};

TEST_F(DevicePowerTest, WithoutTheExtensionBothExplainIt) {
    const float half = 0.5f;
    EXPECT_EQ(Profile(0x301000), GR_RESULT_ERROR_INVALID_EXTENSION);
    EXPECT_EQ(Performance(&half, nullptr), GR_RESULT_ERROR_INVALID_EXTENSION);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].code, 205u);
    EXPECT_EQ(Messages()[0].text,
              "grSetPowerProfile is unavailable when extension \"GR_POWER_PROFILE\" isn't enabled at device creation.");
    EXPECT_EQ(Messages()[1].text, "grSetPowerDefaultPerformance is unavailable when extension \"GR_POWER_PROFILE\" "
                                  "isn't enabled at device creation.");
}

// The profiles at their edges; a change of profile is kept. Without a power
// display profile 1 has no schedule to hand on; profiles 0 and 2 go to the
// platform, whose kernel interface takes no power schedules.
TEST_F(DevicePowerTest, ProfilesOutsideTheirRangeAreExplained) {
    WithPowerProfile();
    for (GR_ENUM profile : {0x300FFFu, 0x301003u}) {
        Messages().clear();
        EXPECT_EQ(Profile(profile), GR_RESULT_ERROR_INVALID_VALUE) << profile;
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].code, 526u);
        char expected[80];
        std::snprintf(expected, sizeof expected, "Invalid power profile (0x%x) is specified in grSetPowerProfile",
                      profile);
        EXPECT_EQ(Messages()[0].text, expected);
    }
    Messages().clear();
    EXPECT_EQ(Profile(0x301000), GR_RESULT_SUCCESS) << "the profile the device starts with";
    EXPECT_EQ(Profile(0x301001), GR_RESULT_SUCCESS);
    EXPECT_EQ(Profile(0x301002), GR_RESULT_UNSUPPORTED);
    EXPECT_EQ(Profile(0x301002), GR_RESULT_SUCCESS) << "the change was kept";
    EXPECT_EQ(Profile(0x301000), GR_RESULT_UNSUPPORTED);
    EXPECT_TRUE(Messages().empty());
}

// Performances in percent: clamped above 1.0, none below 0.0 (read back as
// 0.0), rounded between; what is no number counts as none.
TEST_F(DevicePowerTest, TheDefaultPerformanceIsKeptInPercent) {
    WithPowerProfile();
    const struct {
        float given;
        float result;
    } cases[] = {{1.7f, 1.0f},
                 {1.0f, 1.0f},
                 {0.555f, 0.56f},
                 {0.126f, 0.13f},
                 {0.0f, 0.0f},
                 {-0.2f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        float result = -5.0f;
        EXPECT_EQ(Performance(&c.given, &result), GR_RESULT_SUCCESS) << c.given;
        EXPECT_FLOAT_EQ(result, c.result) << c.given;
    }
    const float half = 0.5f;
    EXPECT_EQ(Performance(&half, nullptr), GR_RESULT_SUCCESS) << "the result is optional";
    EXPECT_TRUE(Messages().empty());
    float result = -5.0f;
    EXPECT_EQ(Performance(nullptr, &result), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(result, -5.0f);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 10u);
    EXPECT_EQ(Messages()[0].text, "The pPerformance pointer is NULL in grSetPowerDefaultPerformance.");
}

} // namespace
