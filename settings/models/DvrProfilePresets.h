#pragma once
// What a recording or streaming settings model keeps behind its profiles:
// the preset rows of each preset profile (recording: Low, Medium, High;
// streaming: also SuperHigh), and the flag the page raises while it applies
// a preset or resets stored values, during which the pages' echoes of
// resolution, frame-rate and bit-rate changes are ignored.
#include "DvrPresetRows.h"

namespace UI_Dvr {

template <int Profiles> class DvrProfilePresets {
public:
    // Empty rows for a position that is no preset.
    DvrPresetRows Presets(int profile) const {
        return profile >= 0 && profile < Profiles ? presets_[profile] : DvrPresetRows();
    }
    void SetPresets(int profile, const DvrPresetRows& rows) {
        if (profile >= 0 && profile < Profiles) presets_[profile] = rows;
    }
    bool applyingPreset() const { return applyingPreset_; }
    void SetApplyingPreset(bool applying) { applyingPreset_ = applying; }

private:
    DvrPresetRows presets_[Profiles];
    bool applyingPreset_ = false;
};

} // namespace UI_Dvr
