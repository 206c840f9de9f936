// Running instant replay after a display change: which change restarts it,
// with which reason, in the order the reasons are checked.
#include "control/DisplayChangeReplay.h"

#include <gtest/gtest.h>

namespace {

using Core::DisplayChangeFacts;
using Core::InstantReplayRestartReason;

TEST(DisplayChangeReplay, EachReasonRestartsInItsOrderAndNothingElseDoes) {
    struct Case {
        const char* name;
        bool sizeChanged;
        int32_t state;
        bool recordingEnabled, fullScreen, switched, composition;
        const char* reason;
    };
    const Case cases[] = {
        {"nothing changed", false, 1, true, false, false, true, ""},
        {"size", true, 1, true, false, false, true, "Instant replay restarted. Desktop size changed"},
        {"size before protection", true, 3, false, false, true, false,
         "Instant replay restarted. Desktop size changed"},
        {"protected playback", false, 3, true, false, false, true, "Instant replay restarted. Protection playback"},
        {"desktop off, windowed", false, 1, false, false, false, true, "Instant replay restarted. Desktop protection"},
        {"desktop off, full screen keeps", false, 1, false, true, false, true, ""},
        {"switch to a full-screen display", false, 1, true, true, true, true,
         "Instant replay restarted. Switching display from A to B"},
        {"no switch in state 0", false, 0, true, true, true, true, ""},
        {"no switch in state 4", false, 4, true, true, true, true, ""},
        {"composition off in state 0", false, 0, true, false, false, false,
         "Instant replay restarted. DwmIsCompositionEnabled 0"},
        {"composition off in state 4", false, 4, true, false, false, false,
         "Instant replay restarted. DwmIsCompositionEnabled 0"},
        {"composition off in state 1 keeps", false, 1, true, false, false, false, ""},
        {"state 2 keeps", false, 2, true, false, false, true, ""},
    };
    for (const Case& c : cases) {
        DisplayChangeFacts f;
        f.sizeChanged = c.sizeChanged;
        f.captureState = c.state;
        f.desktopRecordingEnabled = c.recordingEnabled;
        f.fullScreen = c.fullScreen;
        f.switchedToFullScreenDisplay = c.switched;
        f.compositionEnabled = c.composition;
        f.oldName = "A";
        f.newName = "B";
        EXPECT_EQ(InstantReplayRestartReason(f), c.reason) << c.name;
    }
}

} // namespace
