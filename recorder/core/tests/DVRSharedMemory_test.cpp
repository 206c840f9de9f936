#include "core/DVRSharedMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"

using namespace Core;

namespace {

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

} // namespace
