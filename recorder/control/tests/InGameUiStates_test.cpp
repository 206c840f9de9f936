#include "control/InGameUiStates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlTestSupport.h"

namespace {

using Core::InGameUiStates;

// Records each step the states ask of the host, in order, and answers as
// the case says.
class RecordingActions : public Core::InGameUiActions {
public:
    bool renderAllowed = true;
    bool preloads = true;
    bool desktopFound = true;
    bool describes = true;
    int32_t openMode = 1;
    bool settingsWindow = true;
    bool pipelineStarts = true;
    bool hasDesktop = false;
    std::vector<std::string> steps;

    bool IsRenderAllowed() override { return renderAllowed; }
    bool Preload() override { return Note("preload"), preloads; }
    bool AcquireDesktop() override {
        Note("acquire");
        hasDesktop = desktopFound;
        return desktopFound;
    }
    bool HasDesktop() override { return hasDesktop; }
    void ReleaseDesktop() override {
        Note("release");
        hasDesktop = false;
    }
    bool DescribeGame(int32_t* mode) override {
        *mode = openMode;
        return describes;
    }
    bool SendGameInfo(bool inGame) override { return Note(inGame ? "game in" : "game out"), settingsWindow; }
    bool PostShow(int32_t mode) override { return Note("show " + std::to_string(mode)), settingsWindow; }
    bool PostHide() override { return Note("hide"), settingsWindow; }
    void SetDesktopRegion(bool show, bool overDesktop) override {
        Note(std::string("region ") + (show ? "1" : "0") + (overDesktop ? "1" : "0"));
    }
    void HideToolbarKeepingDesktop() override { Note("toolbar off"); }
    void EndToast() override { Note("toast off"); }
    bool StartDesktopPipeline() override { return Note("pipeline"), pipelineStarts; }
    void StopDesktopPipelineIfIdle() override { Note("pipeline idle"); }
    void BlockGameInput() override { Note("block"); }
    void UnblockGameInput() override { Note("unblock"); }
    void Trim() override { Note("trim"); }

private:
    void Note(const std::string& step) { steps.push_back(step); }
};

std::string Join(const std::vector<std::string>& steps) {
    std::string text;
    for (const std::string& s : steps) text += (text.empty() ? "" : ", ") + s;
    return text;
}

// Each case starts hidden, toggles once to reach its starting state (the
// steps of that are dropped), then toggles again and checks the steps and
// the state the second toggle leaves.
TEST(InGameUiStates, TogglesFollowTheirTable) {
    struct Case {
        const char* name;
        int32_t openMode;
        bool describes, desktopFound, pipelineStarts, settingsWindow, preloads;
        bool toggleTwice;
        const char* steps;
        int32_t state;
    };
    const Case cases[] = {
        {"over the desktop", 1, true, true, true, true, true, false,
         "preload, release, acquire, game out, hide, show 52, region 11, trim", InGameUiStates::kOverDesktop},
        {"into a full-screen game through the desktop texture", 4, true, true, true, true, true, false,
         "preload, release, acquire, game in, toolbar off, toast off, pipeline, block, region 10, hide, show 52, trim",
         InGameUiStates::kThroughTexture},
        {"over the desktop, toggled off", 1, true, true, true, true, true, true, "hide, region 00, release",
         InGameUiStates::kHidden},
        {"through the texture, toggled off", 4, true, true, true, true, true, true,
         "unblock, region 00, pipeline idle, release, hide, trim", InGameUiStates::kHidden},
        {"a game that may not be captured opens nothing", 4, false, true, true, true, true, false,
         "preload, release, acquire, trim", InGameUiStates::kHidden},
        {"no desktop", 1, true, false, true, true, true, false, "preload, release, acquire, trim",
         InGameUiStates::kHidden},
        {"nothing preloaded", 1, true, true, true, true, false, false, "preload", InGameUiStates::kHidden},
        {"the desktop pipeline does not start", 4, true, true, false, true, true, false,
         "preload, release, acquire, game in, toolbar off, toast off, pipeline, trim", InGameUiStates::kHidden},
        // Nobody takes the show request: the texture path gives the game its
        // input back; over the desktop the state is kept (the request may be
        // answered once the settings application starts).
        {"no settings window, through the texture", 4, true, true, true, false, true, false,
         "preload, release, acquire, game in, toolbar off, toast off, pipeline, block, region 10, hide, show 0, "
         "unblock, region 00, pipeline idle, release, hide, trim, trim",
         InGameUiStates::kHidden},
        {"no settings window, over the desktop", 1, true, true, true, false, true, false,
         "preload, release, acquire, game out, hide, show 0, region 11, trim", InGameUiStates::kOverDesktop},
    };
    for (const Case& c : cases) {
        RecordingActions actions;
        actions.openMode = c.openMode;
        actions.describes = c.describes;
        actions.desktopFound = c.desktopFound;
        actions.pipelineStarts = c.pipelineStarts;
        actions.settingsWindow = c.settingsWindow;
        actions.preloads = c.preloads;
        InGameUiStates states(&actions);
        const int32_t mode = c.settingsWindow ? InGameUiStates::kRegionSelection : InGameUiStates::kPlain;
        states.Toggle(mode);
        if (c.toggleTwice) {
            actions.steps.clear();
            states.Toggle(mode);
        }
        EXPECT_EQ(Join(actions.steps), c.steps) << c.name;
        EXPECT_EQ(states.State(), c.state) << c.name;
    }
}

TEST(InGameUiStates, RenderingNotAllowedRefusesWithItsLine) {
    controltest::LogCapture log;
    RecordingActions actions;
    actions.renderAllowed = false;
    InGameUiStates states(&actions);
    states.Toggle(InGameUiStates::kPlain);
    EXPECT_TRUE(actions.steps.empty()) << Join(actions.steps);
    EXPECT_EQ(states.State(), InGameUiStates::kHidden);
    EXPECT_EQ(log.Count("Can't toggle UI. DVR rendering is not allowed."), 1u);
}

// The hides that the toolbar, display changes and exit call act only in
// their own state; the texture hide tells the settings application even
// when nothing was shown.
TEST(InGameUiStates, HidesActOnlyInTheirOwnState) {
    RecordingActions actions;
    InGameUiStates states(&actions);
    states.HideOverDesktop(false);
    EXPECT_EQ(Join(actions.steps), "");
    states.HideWithKzrd(true);
    EXPECT_EQ(Join(actions.steps), "hide, trim");

    actions.openMode = 1;
    states.Show(InGameUiStates::kPlain);
    ASSERT_EQ(states.State(), InGameUiStates::kOverDesktop);
    actions.steps.clear();
    states.HideWithKzrd(true);
    EXPECT_EQ(states.State(), InGameUiStates::kOverDesktop) << "the texture hide leaves the desktop interface";
    states.HideOverDesktop(true);
    EXPECT_EQ(Join(actions.steps), "hide, trim, hide, region 00");
    EXPECT_EQ(states.State(), InGameUiStates::kHidden);
}

TEST(InGameUiStates, FailedRequestsAreLogged) {
    controltest::LogCapture log;
    RecordingActions actions;
    actions.settingsWindow = false;
    actions.openMode = 4;
    InGameUiStates states(&actions);
    states.Toggle(InGameUiStates::kPlain);
    EXPECT_EQ(log.Count("Failed to send hosting app identity to Qk"), 1u);
    EXPECT_EQ(log.Count("Failed to send in-content UI request to Qk"), 1u);
    EXPECT_EQ(log.Count("Failed to send in-content UI hide request to Qk"), 2u);
    EXPECT_EQ(log.Count("ShowUI with KZRD: 0"), 1u);
    EXPECT_EQ(log.Count("Hide the KZRD UI"), 1u);
}

} // namespace
