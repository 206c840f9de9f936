#include "control/EncoderConfigChoice.h"

#include <gtest/gtest.h>

#include "ControlTestSupport.h"

namespace {

EncoderCaps Caps(int32_t maxWidth, int32_t maxHeight, int32_t speed, int32_t balanced, int32_t quality) {
    EncoderCaps caps;
    caps.supported = true;
    caps.maxWidth = maxWidth;
    caps.maxHeight = maxHeight;
    caps.maxMacroblocksSpeed = speed;
    caps.maxMacroblocksBalanced = balanced;
    caps.maxMacroblocksQuality = quality;
    return caps;
}

struct ChoiceCase {
    const char* name;
    int32_t desktopWidth, desktopHeight;
    int32_t resolution, rateIndex, bitRateKbps;
    EncoderCaps caps;
    int32_t width, height, frameRate, preset, bitRate;
    bool warned;
};

const EncoderCaps kDefault{};

const ChoiceCase kCases[] = {
    {"wide desktop over the encoder's width", 2560, 1440, 0, 0, 20000, Caps(1920, 1088, 244800, 244800, 244800), 1920,
     1080, 30, 2, 20000000, true},
    {"portrait desktop: the width is the longer side", 1080, 1920, 0, 0, 20000, kDefault, 1920, 1080, 30, 2, 20000000,
     false},
    {"1080p60 on the default record falls back to 30", 0, 0, 4, 1, 20000, kDefault, 1920, 1080, 30, 2, 20000000, true},
    {"bit rate clamped to the encoder's maximum", 0, 0, 3, 0, 150000, kDefault, 1280, 720, 30, 2, 100000000, false},
    {"4K on a 1080p encoder ends at the 1080p row", 0, 0, 6, 0, 20000, kDefault, 1920, 1080, 30, 2, 20000000, true},
    {"quality wins where its own rate allows it", 0, 0, 3, 1, 10000, Caps(1920, 1088, 500000, 500000, 500000), 1280,
     720, 60, 2, 10000000, false},
    {"balanced where quality's rate is too low", 0, 0, 3, 1, 10000, Caps(1920, 1088, 500000, 500000, 1000), 1280, 720,
     60, 0, 10000000, false},
    {"speed where only its rate suffices", 0, 0, 4, 0, 10000, Caps(1920, 1088, 244800, 100000, 50000), 1920, 1080, 30,
     1, 10000000, false},
    // 60 x 720 x 1280 / 256 = 216,000 macroblocks a second: the last rate
    // that holds 720p60, and the first that does not.
    {"720p60 at exactly its macroblock rate", 0, 0, 3, 1, 10000, Caps(1920, 1088, 0, 216000, 0), 1280, 720, 60, 0,
     10000000, false},
    {"720p60 one macroblock short falls to 30", 0, 0, 3, 1, 10000, Caps(1920, 1088, 0, 215999, 0), 1280, 720, 30, 0,
     10000000, true},
    // 50,000 x 256 / 560 / 748 = 30.5 frames a second; 576 lines give 28.9.
    {"desktop steps down by 16 lines to fit the rate", 1600, 1200, 0, 0, 10000, Caps(4096, 2304, 0, 50000, 0), 748, 560,
     30, 0, 10000000, true},
};

class EncoderConfigChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(EncoderConfigChoice, FitsTheProfileToTheEncoder) {
    const ChoiceCase& c = GetParam();
    controltest::LogCapture log;
    Core::EncoderChoiceInput in;
    in.profile = {c.rateIndex, c.resolution, 0, 1, 1, c.bitRateKbps};
    in.desktopWidth = c.desktopWidth;
    in.desktopHeight = c.desktopHeight;
    in.caps = &c.caps;
    in.audioBitRateKbps = 160;
    in.audioSampleRate = 48000;
    const EncoderConfig config = Core::ChooseEncoderConfig(in);
    EXPECT_EQ(config.width, c.width);
    EXPECT_EQ(config.height, c.height);
    EXPECT_EQ(config.frameRate, c.frameRate);
    EXPECT_EQ(config.preset, c.preset);
    EXPECT_EQ(config.bitRate, c.bitRate);
    EXPECT_EQ(config.rateControl, 1);
    EXPECT_EQ(config.codec, 1);
    EXPECT_EQ(config.audioBitRate, 160000);
    EXPECT_EQ(config.audioSampleRate, 48000);
    EXPECT_EQ(log.Count("Throttling down the encoder configs"), c.warned ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderConfigChoice, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChoiceCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// Without capabilities, or with none that fit, the size stays 0 and the
// capture start reports its own failure; the audio fields are filled.
TEST(EncoderConfigChoiceFailures, NothingChosenLeavesAZeroSize) {
    controltest::LogCapture log;
    Core::EncoderChoiceInput in;
    in.profile = {0, 4, 0, 2, 2, 8000};
    in.audioBitRateKbps = 128;
    in.audioSampleRate = 44100;
    EncoderConfig config = Core::ChooseEncoderConfig(in);
    EXPECT_EQ(config.width, 0);
    EXPECT_EQ(config.frameRate, 0);
    EXPECT_EQ(config.rateControl, -1);
    EXPECT_EQ(config.audioBitRate, 128000);
    EXPECT_EQ(log.Count("Failed to find encoding config"), 0u);

    const EncoderCaps tiny = Caps(320, 240, 244800, 244800, 244800);
    in.caps = &tiny;
    config = Core::ChooseEncoderConfig(in);
    EXPECT_EQ(config.width, 0);
    EXPECT_EQ(config.height, 0);
    EXPECT_EQ(log.Count("Failed to find encoding config for current capturing preferences"), 1u);
}

} // namespace
