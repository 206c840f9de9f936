#pragma once
// The elapsed recording time as the toolbar and the indicator show it:
// minutes and seconds below an hour, hours, minutes and seconds from then on.
#include <cstdint>
#include <string>

namespace Pipelines {

std::u16string RecordTimeText(int64_t seconds);
// Of the seconds the controller's record timer last stored.
std::u16string CurrentRecordTimeText();

} // namespace Pipelines
