#pragma once
// What the capture tests check of the frames the harness read back, and the
// picture they leave for a person to look at.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Nv12Harness.h"

namespace capturetest {

// Gaps between time stamps follow the frame grid: a whole number of periods,
// or an output asked for up to a millisecond early, which takes the time it
// was made.
void ExpectTimestampsOnTheGrid(const std::vector<ReceivedFrame>& frames, int64_t period);
// The frame's luma plane as a grey PNG, for a person to look at.
void WriteLumaPng(const ReceivedFrame& frame, const std::filesystem::path& path);

} // namespace capturetest
