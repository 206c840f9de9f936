/*
 * Formats a count of seconds as clock text, either one passed in or the one held by the pipeline
 * statistics.
 */
#include "overlays/RecordTimeText.h"

#include <cstdio>

#include "control/base/PipelineStatistics.h"
#include "core/ServiceLocator.h"

namespace Pipelines {

std::u16string RecordTimeText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // Minutes are what is left after whole hours: 3725 gives 1 hour, 62 - 60 = 2 minutes and 5
    // seconds, "1:02:05", while 3599 gives "59:59".
    const long long hours = seconds / 3600, minutes = seconds / 60 - hours * 60, secs = seconds % 60;
    char text[64];
    if (hours < 1)
        std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, secs);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, secs);
    // At most 16 characters, as the buttons' and the badge's buffers hold.
    return std::u16string(text, text + std::char_traits<char>::length(text)).substr(0, 16);
}

std::u16string CurrentRecordTimeText() {
    PipelineStatistics* statistics = Core::ServiceLocator::GetPipelineStatistics();
    // Without statistics the text is "00:00".
    return RecordTimeText(statistics ? statistics->GetValue(PipelineStatistics::kRecordSeconds) : 0);
}

} // namespace Pipelines
