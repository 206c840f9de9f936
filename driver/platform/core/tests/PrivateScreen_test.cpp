#include "core/PrivateScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Platform;

// Every operating-system call answers `answer` and is counted.
class TestScreen final : public PrivateScreen {
public:
    using PrivateScreen::PrivateScreen;
    Result answer = Success;
    int calls = 0;

protected:
    Result Os() {
        ++calls;
        return answer;
    }
    Result OsQueryState(void*) override { return Os(); }
    Result OsEnable(const void*) override { return Os(); }
    Result OsDisable() override { return Os(); }
    Result OsBlank() override { return Os(); }
    Result OsPresent(const void*) override { return Os(); }
    Result OsGetScanLine(uint32_t*) override { return Os(); }
    Result OsQueryExtendedInfo(void*, const void*) override { return Os(); }
    Result OsSetGammaRamp(const void*) override { return Os(); }
    Result OsSetPowerMode(uint32_t) override { return Os(); }
    Result OsSetSettings(const PrivateScreenSettings&) override { return Os(); }
    Result OsSetColorParameters(const void*) override { return Os(); }
    Result OsSetEventAfterVsync(uint64_t, uint32_t, uint32_t) override { return Os(); }
    Result OsSetScreenOption(const void*) override { return Os(); }
    Result OsEnableAudio(uint32_t) override { return Os(); }
};

uint64_t Packed(uint32_t format, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const SwizzledFormat f{format, {a, b, c, d}};
    uint64_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

struct ScreenFixture {
    explicit ScreenFixture(uint32_t capacity = 8) : formats(capacity) {
        PrivateScreenCreateInfo info{};
        info.screenId = 3;
        info.properties.modeCount = 2;
        info.properties.formatCapacity = capacity;
        info.properties.formats = formats.data();
        screen = std::make_unique<TestScreen>(nullptr, info);
    }
    std::vector<SwizzledFormat> formats;
    std::unique_ptr<TestScreen> screen;
};

TEST(PrivateScreen, OperationsAreGuardedByEnabledAndRemoved) {
    ScreenFixture f;
    TestScreen& s = *f.screen;
    uint32_t line = 0;
    EXPECT_EQ(s.GetScanLine(&line), ErrorScreenNotEnabled);
    EXPECT_EQ(s.Disable(), ErrorScreenNotEnabled);
    EXPECT_EQ(s.EnableAudio(1), Success) << "needs no enabling";
    EXPECT_EQ(s.Enable(nullptr), Success);
    EXPECT_EQ(s.Enable(nullptr), ErrorScreenAlreadyEnabled);
    const int before = s.calls;
    EXPECT_EQ(s.Enable(nullptr), ErrorScreenAlreadyEnabled);
    EXPECT_EQ(s.calls, before) << "refused without the operating system";
    // A scan-line query that hears "removed" passes it on, marks nothing.
    s.answer = ErrorScreenRemoved;
    EXPECT_EQ(s.GetScanLine(&line), ErrorScreenRemoved);
    EXPECT_FALSE(s.IsRemoved());
    // A blank that hears it removes the screen for good.
    EXPECT_EQ(s.Blank(), ErrorScreenRemoved);
    EXPECT_TRUE(s.IsRemoved());
    s.answer = Success;
    const int after = s.calls;
    uint64_t formats = 8;
    uint64_t modes = 8;
    PrivateScreenClientProperties props{};
    EXPECT_EQ(s.Enable(nullptr), ErrorScreenRemoved);
    EXPECT_EQ(s.Disable(), ErrorScreenRemoved);
    EXPECT_EQ(s.GetProperties(&formats, &modes, &props), ErrorScreenRemoved);
    EXPECT_EQ(s.SetPowerMode(1), ErrorScreenRemoved);
    EXPECT_EQ(s.EnableAudio(1), ErrorScreenRemoved);
    EXPECT_EQ(s.calls, after);
}

TEST(PrivateScreen, PresentsOnlyImagesMadeForIt) {
    ScreenFixture f;
    TestScreen& s = *f.screen;
    int mine = 0;
    int other = 0;
    ASSERT_TRUE(s.AddImage(&mine));
    ASSERT_EQ(s.Enable(nullptr), Success);
    void* info[2] = {nullptr, nullptr};
    EXPECT_EQ(s.Present(info), ErrorInvalidPointer);
    info[0] = &other;
    EXPECT_EQ(s.Present(info), ErrorIncompatibleImage);
    info[0] = &mine;
    EXPECT_EQ(s.Present(info), Success);
    // Settings are kept only once the operating system took them.
    PrivateScreenSettings settings{};
    settings.flags = 7;
    s.answer = ErrorUnknown;
    EXPECT_EQ(s.SetSettings(settings), ErrorUnknown);
    PrivateScreenSettings read{};
    EXPECT_EQ(s.GetSettings(&read), Success);
    EXPECT_EQ(read.flags, 0u);
    s.answer = Success;
    EXPECT_EQ(s.SetSettings(settings), Success);
    EXPECT_EQ(s.GetSettings(&read), Success);
    EXPECT_EQ(read.flags, 7u);
}

TEST(PrivateScreen, FormatsComeFromTheTableOnceAndNeverPastTheList) {
    ScreenFixture f;
    TestScreen& s = *f.screen;
    s.AddSupportedFormat(Packed(32, 2, 3, 4, 5)); // brings format 38 along
    EXPECT_EQ(s.FormatCount(), 2u);
    s.AddSupportedFormat(Packed(32, 2, 3, 4, 5));
    s.AddSupportedFormat(Packed(38, 2, 3, 4, 5));
    s.AddSupportedFormat(Packed(99, 2, 3, 4, 5)); // not in the table
    EXPECT_EQ(s.FormatCount(), 2u);
    EXPECT_EQ(f.formats[1].format, 38u);
    s.AddSupportedFormat(Packed(8, 4, 3, 2, 1));
    EXPECT_EQ(s.FormatCount(), 3u);
    // A client array too small for the formats is refused.
    uint64_t formats = 0;
    uint64_t modes = 8;
    PrivateScreenClientProperties props{};
    EXPECT_EQ(s.GetProperties(&formats, &modes, &props), ErrorInvalidMemorySize);
    std::vector<SwizzledFormat> mine(3);
    props.formats = mine.data();
    formats = 3;
    EXPECT_EQ(s.GetProperties(&formats, &modes, &props), Success);
    EXPECT_EQ(props.formatCount, 3u);
    EXPECT_EQ(mine[2].format, 8u);
    // Without a record, only the counts.
    formats = modes = 0;
    EXPECT_EQ(s.GetProperties(&formats, &modes, nullptr), Success);
    EXPECT_EQ(formats, 3u);
    EXPECT_EQ(modes, 2u);
    EXPECT_EQ(s.GetProperties(&formats, nullptr, nullptr), ErrorInvalidPointer);

    // A list of capacity 1 takes one format: its pair stops at the edge.
    ScreenFixture small(1);
    small.screen->AddSupportedFormat(Packed(32, 2, 3, 4, 5));
    EXPECT_EQ(small.screen->FormatCount(), 1u);
    EXPECT_EQ(small.formats[0].format, 32u);
}

} // namespace
