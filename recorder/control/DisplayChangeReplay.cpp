/*
 * Turns the facts of a display change into one restart reason; the rules are tried in order and
 * the first that holds wins.
 */
#include "control/DisplayChangeReplay.h"

namespace Core {

std::string InstantReplayRestartReason(const DisplayChangeFacts& f) {
    if (f.sizeChanged) return "Instant replay restarted. Desktop size changed";
    if (f.captureState == 3) return "Instant replay restarted. Protection playback";
    if (!f.desktopRecordingEnabled && !f.fullScreen) return "Instant replay restarted. Desktop protection";
    // States 0 and 4 rule out the switch reason and are the ones in which disabled composition
    // counts.
    const bool idleState = f.captureState == 0 || f.captureState == 4;
    if (!idleState && f.switchedToFullScreenDisplay) {
        return "Instant replay restarted. Switching display from " + f.oldName + " to " + f.newName;
    }
    if (idleState && !f.compositionEnabled) return "Instant replay restarted. DwmIsCompositionEnabled 0";
    return "";
}

} // namespace Core
