// A private display's power regions: the parts of each frame the application
// wants run at a performance of its own, turned into the screen's power
// schedule of at most five entries.
#include "api/Device.h"
#include "api/Messages.h"
#include "api/PhysicalGpu.h"
#include "api/PrivateDisplay.h"
#include "api/ResultCodes.h"
#include "core/Device.h"

#include <algorithm>

namespace Gr {

namespace {

constexpr uint32_t NoSlot = MaxPowerRegions;
constexpr uint32_t PowerProfileWithSchedule = 1;

// Times from the application may sit near the top of the range: sums stop
// there, and a start the platform's 32-bit word cannot hold is its largest.
uint64_t Later(uint64_t time, uint64_t by) { return time > UINT64_MAX - by ? UINT64_MAX : time + by; }
uint32_t StartWord(uint64_t time) { return time > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(time); }

// The API's success codes; the platform's "unsupported" is one of them.
bool Succeeded(GR_RESULT result) { return result >= GR_RESULT_SUCCESS && result <= GR_RESULT_EVENT_RESET; }

// One interval of the tree in begin order.
struct RegionInterval {
    uint64_t begin;
    uint64_t end;
    uint32_t index;
};

// One entry of the schedule being built; default entries have no index.
struct ScheduleStep {
    uint64_t start;
    int32_t percent;
    uint32_t index;
};

// The default entries, at most one per gap and one in front, and one entry
// per interval.
constexpr uint32_t MaxBuiltEntries = 2 * MaxPowerRegions + 1;

// Drops default entries, first in order, until the schedule fits the
// platform's five; a dropped entry's time goes to the next entry when that
// one runs lower than the entry before (a missing neighbour counts as 200).
void DropDefaults(ScheduleStep* entries, uint32_t* count, int32_t missing) {
    while (*count > Platform::MaxPowerScheduleEntries) {
        // Five regions make at most five entries of their own, so a default
        // is always there to drop.
        uint32_t p = 0;
        while (p < *count && entries[p].index != NoSlot) {
            ++p;
        }
        if (p == *count) {
            return;
        }
        const int32_t before = p > 0 ? entries[p - 1].percent : missing;
        const int32_t after = p + 1 < *count ? entries[p + 1].percent : missing;
        if (after < before && p + 1 < *count) {
            entries[p + 1].start = entries[p].start;
        }
        std::copy(entries + p + 1, entries + *count, entries + p);
        --*count;
    }
}

} // namespace

GR_RESULT PrivateDisplay::CollectPowerRegions(const GR_POWER_FRAME& frame) {
    regionTree_.Clear();
    regionCount_ = frame.regionCount;
    GR_RESULT result = GR_RESULT_SUCCESS;
    for (uint32_t i = 0; i < frame.regionCount; ++i) {
        const GR_POWER_REGION& region = frame.pRegions[i];
        const uint64_t begin = region.beginTime;
        const uint64_t end = region.endTime;
        regionSlot_[i] = NoSlot;
        if (begin >= end) {
            GR_REPORT_FOR_DEVICE(device_, handle_, 528,
                                 "Invalid region time (%llu-%llu) is " GR_TEXT_GIVEN
                                 " in grSetPowerRegions. The end time has to be greater than the begin time and "
                                 "within the frame time (%llu).",
                                 static_cast<unsigned long long>(begin), static_cast<unsigned long long>(end),
                                 static_cast<unsigned long long>(frameTime_.load()));
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
        regionPercent_[i] = PerformancePercent(region.performance);
        regionSlot_[i] = i;
        // Intervals are kept as given, [begin, end); the query runs from
        // just inside the new region's begin to just inside its end.
        const uint64_t first = std::min(end - 1, begin + 1);
        const Platform::TreeMap::Node* covering = nullptr;
        const Platform::TreeMap::Node* overlapping = nullptr;
        regionTree_.ForEachOverlap(first, end - 1, [&](const Platform::TreeMap::Node& node) {
            if (covering == nullptr && node.end >= end - 1 && node.start <= first) {
                covering = &node;
            }
            if (overlapping == nullptr) {
                overlapping = &node;
            }
        });
        if (covering != nullptr) {
            const auto slot = static_cast<uint32_t>(covering->value);
            regionPercent_[slot] = std::max(regionPercent_[slot], regionPercent_[i]);
            regionSlot_[i] = slot;
        } else if (overlapping != nullptr) {
            GR_REPORT_FOR_DEVICE(
                device_, handle_, 529,
                "Overlapped ranges (%llu-%llu) and (%llu-%llu) are " GR_TEXT_GIVEN " in grSetPowerRegions",
                static_cast<unsigned long long>(overlapping->start), static_cast<unsigned long long>(overlapping->end),
                static_cast<unsigned long long>(begin), static_cast<unsigned long long>(end));
            regionSlot_[i] = NoSlot;
            result = GR_RESULT_ERROR_INVALID_VALUE;
        } else if (regionTree_.Insert(begin, end, i) == nullptr) {
            // A region the tree cannot hold would be lost from the schedule.
            regionTree_.Clear();
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        }
    }
    return result;
}

void PrivateDisplay::BuildPowerSchedule(int32_t defaultPercent) {
    RegionInterval intervals[MaxPowerRegions] = {};
    uint32_t n = 0;
    regionTree_.ForEachOverlap(0, UINT64_MAX, [&](const Platform::TreeMap::Node& node) {
        intervals[n++] = {node.start, node.end, static_cast<uint32_t>(node.value)};
    });
    const uint64_t frame = frameTime_.load();
    const uint64_t shortest = minRegionLength_.load();
    const auto moveSlot = [&](uint32_t from, uint32_t to) {
        for (uint32_t r = 0; r < regionCount_; ++r) {
            regionSlot_[r] = regionSlot_[r] == from ? to : regionSlot_[r];
        }
    };
    ScheduleStep entries[MaxBuiltEntries] = {};
    uint32_t count = 0;
    if (n > 0 && intervals[0].begin < shortest) {
        intervals[0].begin = 0;
    } else {
        entries[count++] = {0, defaultPercent, NoSlot};
    }
    uint32_t i = 0;
    while (i < n) {
        const RegionInterval& current = intervals[i];
        if (current.begin > frame) {
            for (uint32_t j = i; j < n; ++j) {
                moveSlot(intervals[j].index, NoSlot);
            }
            break;
        }
        int32_t percent = regionPercent_[current.index];
        uint64_t end = current.end;
        uint32_t next = i + 1;
        // Intervals too close behind this one join it while the joined
        // interval is still shorter than the screen takes.
        while (next < n && intervals[next].begin < Later(current.begin, shortest) &&
               std::max(end, intervals[next].end) < Later(current.begin, shortest)) {
            end = std::max(end, intervals[next].end);
            percent = std::max(percent, regionPercent_[intervals[next].index]);
            moveSlot(intervals[next].index, current.index);
            ++next;
        }
        regionPercent_[current.index] = percent;
        if (end < Later(current.begin, shortest)) {
            end = std::min(frame, Later(current.begin, shortest));
        }
        entries[count++] = {current.begin, percent, current.index};
        if (next < n) {
            if (intervals[next].begin >= Later(end, shortest)) {
                entries[count++] = {end, defaultPercent, NoSlot};
            }
        } else if (end < frame && Later(end, shortest) <= frame) {
            entries[count++] = {end, defaultPercent, NoSlot};
        }
        i = next;
    }
    DropDefaults(entries, &count, NoOverride);
    count = std::min(count, Platform::MaxPowerScheduleEntries);
    schedule_.screen = screen_;
    schedule_.entryCount = count;
    defaultMask_ = 0;
    for (uint32_t e = 0; e < count; ++e) {
        schedule_.entries[e] = {StartWord(entries[e].start), static_cast<uint32_t>(entries[e].percent)};
        if (entries[e].index == NoSlot) {
            defaultMask_ |= 1u << e;
        } else {
            schedulePosition_[entries[e].index] = e;
        }
    }
    std::fill(std::begin(overrides_), std::end(overrides_), NoOverride);
}

GR_RESULT PrivateDisplay::SetPowerRegions(const GR_POWER_FRAME& frame, int32_t defaultPercent, bool apply,
                                          float* pPerformances) {
    const GR_RESULT collected = CollectPowerRegions(frame);
    if (collected != GR_RESULT_SUCCESS) {
        return collected;
    }
    std::lock_guard guard(lock_);
    if (removed_ != 0 || screen_ == nullptr) {
        return ReportRemoved("grSetPowerRegions");
    }
    BuildPowerSchedule(defaultPercent);
    GR_RESULT result = GR_RESULT_SUCCESS;
    if (apply) {
        result = Answer(device_->Gpu()->platformDevice->SetPowerSchedule(PowerProfileWithSchedule, &schedule_),
                        "grSetPowerRegions", true);
        if (!Succeeded(result)) {
            return result;
        }
    }
    if (pPerformances != nullptr) {
        for (uint32_t r = 0; r < regionCount_; ++r) {
            const uint32_t slot = regionSlot_[r];
            if (slot == NoSlot) {
                pPerformances[r] = 0.0f;
                continue;
            }
            const int32_t override = overrides_[schedulePosition_[slot]];
            pPerformances[r] = PercentPerformance(override != NoOverride ? override : regionPercent_[slot]);
        }
    }
    return result;
}

GR_RESULT PrivateDisplay::SetDefaultPerformance(int32_t percent, bool apply) {
    std::lock_guard guard(lock_);
    for (uint32_t e = 0; e < schedule_.entryCount; ++e) {
        if ((defaultMask_ & (1u << e)) != 0) {
            schedule_.entries[e].percentage = static_cast<uint32_t>(percent);
        }
    }
    if (defaultMask_ == 0 || !apply) {
        return GR_RESULT_SUCCESS;
    }
    if (removed_ != 0 || screen_ == nullptr) {
        return ReportRemoved("grSetPowerDefaultPerformance");
    }
    return Answer(device_->Gpu()->platformDevice->SetPowerSchedule(PowerProfileWithSchedule, &schedule_),
                  "grSetPowerDefaultPerformance", true);
}

GR_RESULT PrivateDisplay::ApplyPowerSchedule(const char* function) {
    return Operate(function, [&](Platform::IPrivateScreen*) {
        return Answer(device_->Gpu()->platformDevice->SetPowerSchedule(PowerProfileWithSchedule, &schedule_), function,
                      true);
    });
}

Platform::PowerSchedule PrivateDisplay::PowerSchedule() {
    std::lock_guard guard(lock_);
    return schedule_;
}

GR_RESULT Device::SetPowerRegions(const GR_POWER_FRAME& frame, float* pPerformances) {
    const GR_RESULT enabled = RequireExtension(Extension::PowerProfile, "grSetPowerRegions", "GR_POWER_PROFILE");
    if (enabled != GR_RESULT_SUCCESS) {
        return enabled;
    }
    if (frame.display == nullptr) {
        GR_REPORT_FOR_DEVICE(this, handle_, 9, "The %s object handle is GR_NULL_HANDLE in %s.", "pFrame->display",
                             "grSetPowerRegions");
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    if (frame.regionCount == 0 || frame.regionCount > MaxPowerRegions) {
        GR_REPORT_FOR_DEVICE(this, handle_, 527,
                             "Invalid region count (%u) is " GR_TEXT_GIVEN
                             " in grSetPowerRegions. The number of power regions has to be greater than zero and "
                             "less than or equal to %u.",
                             frame.regionCount, MaxPowerRegions);
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (frame.pRegions == nullptr) {
        GR_REPORT_FOR_DEVICE(this, handle_, 10, "The %s pointer is NULL in %s.", "pFrame->pRegions",
                             "grSetPowerRegions");
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (frame.flags != 0) {
        GR_REPORT_FOR_DEVICE(this, handle_, 41, "Invalid flags (0x%x) are " GR_TEXT_GIVEN " in %s.", frame.flags,
                             "grSetPowerRegions");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    // Only a display of this device can take its regions.
    PrivateDisplay* display = PrivateDisplay::FromHandle(frame.display);
    if (display == nullptr || display->OwningDevice() != this) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    std::lock_guard guard(powerLock_);
    const GR_RESULT result =
        display->SetPowerRegions(frame, defaultPerformance_, powerProfile_ == PowerProfileWithSchedule, pPerformances);
    if (!!Succeeded(result)) {
        powerDisplay_ = display;
    }
    return result;
}

GR_RESULT SetPowerRegionsEntry(GR_DEVICE device, const GR_POWER_FRAME* pFrame, float* pPerformances) {
    if (pFrame == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<Device>(device)->SetPowerRegions(*pFrame, pPerformances);
}

} // namespace Gr
