#pragma once
// The wait after a burst of capture-device changes: the lists are rebuilt
// once the last change is a full quiet period old. A change that comes while
// the timer runs does not restart it (the event timer cannot be moved);
// when the timer expires too early for that change, it is armed again for
// the rest of the period, so the last change of a burst is never lost.
#include <cstdint>

namespace UI_Dvr {

class DvrQuietPeriod {
public:
    explicit DvrQuietPeriod(uint32_t periodMs) : periodMs_(periodMs) {}

    // A change at `now`: the period to arm the timer for, or 0 while it is
    // armed already.
    uint32_t OnChange(uint64_t now) {
        lastChange_ = now;
        if (armed_) return 0;
        armed_ = true;
        return periodMs_;
    }

    // The timer expired at `now`: 0 when the lists are to be rebuilt now,
    // else the period to arm it again for.
    uint32_t OnExpiry(uint64_t now) {
        const uint64_t quiet = now >= lastChange_ ? now - lastChange_ : 0;
        if (quiet >= periodMs_) {
            armed_ = false;
            return 0;
        }
        return static_cast<uint32_t>(periodMs_ - quiet);
    }

    // The timer could not be armed: the next change tries again.
    void Disarmed() { armed_ = false; }

private:
    const uint32_t periodMs_;
    uint64_t lastChange_ = 0;
    bool armed_ = false;
};

} // namespace UI_Dvr
