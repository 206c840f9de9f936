/*
 * Starts desktop textures over a generated test picture and checks what they report through frame
 * events, polling and reading. The tests poll from their own thread while the event callback
 * counts frames in atomics. The picture carries its frame number in its pixels, so a read can be
 * matched to the frame it claims to be.
 */
#include "gfx/DesktopTexture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "gfx/TestPicture.h"

namespace {

TEST(DesktopTexture, EachFrameIsKeptAndAnnouncedByTheFrameEvent) {
    std::atomic<int> raised{0};
    std::atomic<int> otherEvents{0};
    std::atomic<int> misnumbered{0};
    // Each frame's event carries that frame's number, the count before it.
    auto texture =
        gfx::DesktopTexture::Start(gfx::VirtualDesktop::OpenTestPicture(64, 36), 200, [&](int id, int64_t frameNumber) {
            if (id != gfx::DesktopTexture::kFrameEvent) {
                ++otherEvents;
                return;
            }
            if (frameNumber != raised++) ++misnumbered;
        });
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 64);
    EXPECT_EQ(texture->Height(), 36);
    // Waits at most about five seconds for ten frames, which at 200 a second should take about 50
    // ms.
    for (int waited = 0; waited < 5000 && texture->Frames() < 10; waited += 5) Sleep(5);
    ASSERT_GE(texture->Frames(), 10);
    std::vector<uint8_t> bgra;
    const int64_t number = texture->Read(bgra);
    // Ten frames are numbered 0 to 9, so the newest is at least 9.
    ASSERT_GE(number, 9);
    ASSERT_EQ(bgra.size(), size_t(64 * 36 * 4));
    std::vector<uint8_t> luma(64 * 36);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = bgra[i * 4];
    EXPECT_EQ(gfx::ReadTestPictureNumber(luma.data(), 64, 64, 36, {0, 0, 64, 36}), number);
    texture.reset();
    EXPECT_GE(raised.load(), 10);
    EXPECT_EQ(otherEvents.load(), 0);
    EXPECT_EQ(misnumbered.load(), 0);
}

TEST(DesktopTexture, FrameRateEdges) {
    auto open = [](double rate) {
        return gfx::DesktopTexture::Start(gfx::VirtualDesktop::OpenTestPicture(16, 16), rate, [](int, int64_t) {});
    };
    EXPECT_FALSE(open(0));
    EXPECT_TRUE(open(0.001));
    EXPECT_TRUE(open(1000));
    EXPECT_FALSE(open(1000.001));
    EXPECT_FALSE(gfx::DesktopTexture::Start(nullptr, 60, [](int, int64_t) {}));
}

TEST(DesktopTexture, StopsPromptlyAtALowFrameRate) {
    auto texture = gfx::DesktopTexture::Start(gfx::VirtualDesktop::OpenTestPicture(16, 16), 0.01, [](int, int64_t) {});
    ASSERT_TRUE(texture);
    const DWORD before = GetTickCount();
    // At 0.01 frames a second the next frame is 100 seconds off; destruction must not wait for it.
    texture.reset();
    EXPECT_LT(GetTickCount() - before, 1000u);
}

} // namespace
