// Built in the 64-bit tree and in the 32-bit tree: the settings application
// and the host map the block from processes of either bitness, so every
// offset must hold in both.
#include "core/DVRSharedMemory.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace Core;

namespace {

TEST(DVRSharedMemoryLayout, EveryFieldAtItsOffset) {
    struct Case {
        size_t actual, expected;
        const char* field;
    } cases[] = {
        {offsetof(SharedBlockLayout, recordingActive), 0, "recording"},
        {offsetof(SharedBlockLayout, streamingActive), 1, "streaming"},
        {offsetof(SharedBlockLayout, instantReplayActive), 2, "instant replay"},
        {offsetof(SharedBlockLayout, exclusiveFullScreen), 3, "exclusive full screen"},
        {offsetof(SharedBlockLayout, streamingService), 4, "service"},
        {offsetof(SharedBlockLayout, captureSeconds), 8, "seconds"},
        {offsetof(SharedBlockLayout, streamBitRateKbps), 12, "bit rate"},
        {offsetof(SharedBlockLayout, reserved), 16, "reserved"},
        {offsetof(SharedBlockLayout, regionCaptureRequest), 20, "region request"},
        {offsetof(SharedBlockLayout, inGameUi), 24, "in-game slot"},
        {offsetof(SharedBlockLayout, inGameUi) + offsetof(SharedSlot, pixels), 56, "in-game pixels"},
        {offsetof(SharedBlockLayout, performanceUi), 16777272, "performance slot"},
        {offsetof(SharedBlockLayout, performanceUi) + offsetof(SharedSlot, pixels), 16777304, "performance pixels"},
        {offsetof(SharedBlockLayout, runningGame), 33554520, "running game"},
        {sizeof(SharedBlockLayout), 33555592, "block size"},
        {offsetof(SharedSlotHeader, x), 0, "slot x"},
        {offsetof(SharedSlotHeader, y), 4, "slot y"},
        {offsetof(SharedSlotHeader, reserved), 8, "slot reserved"},
        {offsetof(SharedSlotHeader, width), 12, "slot width"},
        {offsetof(SharedSlotHeader, height), 16, "slot height"},
        {offsetof(SharedSlotHeader, pitch), 20, "slot pitch"},
        {offsetof(SharedSlotHeader, format), 24, "slot format"},
        {offsetof(SharedSlotHeader, opacity), 28, "slot opacity"},
        {sizeof(SharedSlotHeader), 32, "slot header size"},
        {offsetof(RunningGameRecord, steamId), 0, "SteamId"},
        {offsetof(RunningGameRecord, uPlayId), 4, "uPlayID"},
        {offsetof(RunningGameRecord, appId), 8, "AppId"},
        {offsetof(RunningGameRecord, fullPath), 12, "FullPath"},
        {offsetof(RunningGameRecord, appName), 532, "AppName"},
        {offsetof(RunningGameRecord, desktopRect), 1052, "desktop rectangle"},
        {offsetof(RunningGameRecord, inGame), 1068, "InGame"},
        {offsetof(RunningGameRecord, isBorderlessFullScreen), 1069, "IsBorderlessFullScreen"},
        {sizeof(RunningGameRecord), 1072, "record size"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.field;
}

} // namespace
