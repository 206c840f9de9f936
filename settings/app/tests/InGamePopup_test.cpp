// The in-game popup in the running application under a real X server (its
// window draws through OpenGL, which the off-screen platform lacks): the
// recording host reports a game on a 2560 x 1440 desktop and asks for the
// popup; the application renders the popup, sized for that desktop, into the
// in-game slot of the block it shares with the host, and stops when the
// popup is hidden.
#include <gtest/gtest.h>
#include <windows.h>

#include <QImage>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AppLogs.h"
#include "RunningWindow.h"
#include "XvfbServer.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::WaitFor;

namespace {

constexpr uint32_t kHide = 0x8002;
constexpr uint32_t kGameInfo = 0x406;
constexpr int kPopupShell = 32;

// The block the recording host creates and shares: the in-game slot's header
// (x, y, reserved, width, height, row pitch, format, opacity) at byte 24, its
// pixels after it.
constexpr char16_t kSharedBlock[] = u"70c6e001-f46b-42a1-a379-4ef61aad863a";
constexpr size_t kInGameSlot = 24;
constexpr size_t kSlotPixels = kInGameSlot + 32;
constexpr size_t kBlockBytes = 33555592;

// The running-game record of 1,072 bytes the host sends in WM_COPYDATA.
std::vector<uint8_t> GameRecord(int32_t width, int32_t height) {
    std::vector<uint8_t> record(1072, 0);
    const int32_t noId = -1;
    std::memcpy(record.data(), &noId, 4);
    std::memcpy(record.data() + 4, &noId, 4);
    const std::u16string name = u"Game";
    std::memcpy(record.data() + 532, name.data(), name.size() * sizeof(char16_t));
    std::memcpy(record.data() + 1052, &width, 4);
    std::memcpy(record.data() + 1056, &height, 4);
    record[1068] = 1; // in game
    return record;
}

struct SlotHeader {
    int32_t x;
    int32_t y;
    uint32_t reserved;
    uint32_t width;
    uint32_t height;
    uint32_t rowPitch;
    uint32_t format;
    float opacity;
};

} // namespace

// Preloaded at start, or built by the first request alone: either way the
// popup is an in-game panel, never a window of its own.
struct StartCase {
    const char* name;
    int32_t preloadDelay;
};

class InGamePopup : public ::testing::TestWithParam<StartCase> {};

TEST_P(InGamePopup, RendersIntoTheHostsSlotAtTheGamesScaleUntilHidden) {
    ASSERT_TRUE(
        valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), R"({"driver": {"version": "26.12.1"},
  "gpus": [{"name": "Valtor 9070", "vendorId": 7861, "bus": 3,
            "pnpId": "PCI\\VEN_1002&DEV_7550&SUBSYS_0E3A1002&REV_C0\\6&1"}],
  "displays": [{"gpu": 0, "current": {"width": 1920, "height": 1080}}]})"));
    gfx::test::XvfbServer x(1280, 1024);
    ASSERT_FALSE(x.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(apptest::WriteWindowTestValues());
    ASSERT_TRUE(apptest::SetUserText(u"SystemTray", u"false"));
    ASSERT_TRUE(apptest::SetUserNumber(u"PreloadDelay", static_cast<DWORD>(GetParam().preloadDelay)));

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR) / "in-game-popup" / GetParam().name;
    fs::create_directories(artefacts);
    ChildProgram app("ValtorSettings", {"atlogon"}, apptest::OnXDisplayWithPictures(x.Name(), artefacts));
    ASSERT_TRUE(app.Started());
    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(60000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));

    // The recording host the application starts creates the block.
    HANDLE mapping = nullptr;
    ASSERT_TRUE(WaitFor(60000, [&] {
        return (mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kSharedBlock)) != nullptr;
    })) << "the recording host made no shared block";
    const auto* block = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kBlockBytes));
    ASSERT_NE(block, nullptr);
    const auto header = [&] {
        SlotHeader h;
        std::memcpy(&h, block + kInGameSlot, sizeof h);
        return h;
    };

    std::vector<uint8_t> record = GameRecord(2560, 1440);
    COPYDATASTRUCT copy{0, static_cast<DWORD>(record.size()), record.data()};
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(events, WM_COPYDATA, kGameInfo, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG,
                                    5000, &result));
    // Shown once its preload is over; a request before that is refused.
    ASSERT_TRUE(WaitFor(60000,
                        [&] {
                            if (header().width != 0) return true;
                            PostMessageW(events, apptest::kShow, kPopupShell, 0);
                            return false;
                        }))
        << "no frame reached the slot; log: " << settingstest::ReadFile(settingstest::NewestLog());

    // The panel for a 1,440-line desktop, as tall as the game's desktop.
    const SlotHeader shown = header();
    EXPECT_EQ(shown.width, 620u);
    EXPECT_EQ(shown.height, 1440u);
    EXPECT_EQ(shown.rowPitch, shown.width * 4);
    EXPECT_EQ(shown.format, 0x200001u);
    EXPECT_EQ(shown.x, -1);
    EXPECT_EQ(shown.y, -1);
    // Its frame holds the popup's drawing, not an empty picture.
    ASSERT_TRUE(WaitFor(30000,
                        [&] {
                            const SlotHeader now = header();
                            QImage frame(block + kSlotPixels, static_cast<int>(now.width), static_cast<int>(now.height),
                                         static_cast<int>(now.rowPitch), QImage::Format_ARGB32_Premultiplied);
                            frame.copy().save(QString::fromStdString((artefacts / "slot.png").string()));
                            int drawn = 0;
                            for (int y = 0; y < frame.height(); y += 4)
                                for (int xx = 0; xx < frame.width(); xx += 4)
                                    if (qAlpha(frame.pixel(xx, y)) != 0) ++drawn;
                            return drawn > 1000;
                        }))
        << "the slot's frame is empty, see " << (artefacts / "slot.png");

    ASSERT_TRUE(PostMessageW(events, kHide, kPopupShell, 0));
    EXPECT_TRUE(WaitFor(30000, [] {
        return settingstest::ReadFile(settingstest::NewestLog()).find("StopInContentRendering: Shell 32") !=
               std::string::npos;
    }));

    UnmapViewOfFile(block);
    CloseHandle(mapping);
    ASSERT_TRUE(PostMessageW(events, apptest::kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(60000), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, InGamePopup, ::testing::Values(StartCase{"Preloaded", 0}, StartCase{"OnDemand", -1}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });
