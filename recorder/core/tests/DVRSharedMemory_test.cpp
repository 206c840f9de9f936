#include "DVRSharedMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "Configurations.h"
#include "ServiceLocator.h"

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

class SharedMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { ServiceLocator::Teardown(); }
};

TEST_F(SharedMemoryTest, ViewsShareTheNamedBlock) {
  Configurations* store = ServiceLocator::GetConfigurations();
  std::shared_ptr<DVRSharedMemory> first = store->GetSharedMemory();
  ASSERT_NE(first->Block(), nullptr);
  EXPECT_EQ(first->Block()->recordingActive, 0);
  EXPECT_FALSE(store->IsAnyCaptureActiveInSharedMemory());
  first->Block()->instantReplayActive = 1;
  EXPECT_TRUE(store->IsAnyCaptureActiveInSharedMemory());

  HANDLE opened = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kSharedMemoryName);
  ASSERT_NE(opened, nullptr);
  auto* peer = static_cast<SharedBlockLayout*>(MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, kSharedMemorySize));
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->instantReplayActive, 1);
  peer->runningGame.steamId = 4242;
  EXPECT_EQ(store->GetSharedMemory()->Block()->runningGame.steamId, 4242);
  UnmapViewOfFile(peer);
  CloseHandle(opened);
}

}  // namespace
