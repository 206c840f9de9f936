/*
 * Pins the size, order and required flags of the kernel thunk name table, so that an entry added,
 * dropped or moved shows up here.
 */
#include "wddm/KernelThunks.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(KernelThunks, NinetyEntriesOfWhichFiftyThreeAreRequired) {
    ASSERT_EQ(Wddm::KernelThunkCount, 90u);
    uint32_t required = 0;
    for (uint32_t i = 0; i < Wddm::KernelThunkCount; ++i) {
        ASSERT_NE(Wddm::KernelThunkName(i), nullptr);
        EXPECT_EQ(std::strncmp(Wddm::KernelThunkName(i), "D3DKMT", 6), 0);
        required += Wddm::IsKernelThunkRequired(i) ? 1 : 0;
    }
    EXPECT_EQ(required, 53u);
    // The first, a middle and the last name catch a shifted table even when the count still adds
    // up; index 90, one past the end, must give null.
    EXPECT_STREQ(Wddm::KernelThunkName(0), "D3DKMTCreateAllocation");
    EXPECT_STREQ(Wddm::KernelThunkName(74), "D3DKMTSubmitCommand");
    EXPECT_STREQ(Wddm::KernelThunkName(89), "D3DKMTDestroyKeyedMutex");
    EXPECT_EQ(Wddm::KernelThunkName(90), nullptr);
    EXPECT_FALSE(Wddm::IsKernelThunkRequired(static_cast<uint32_t>(Wddm::Thunk::OpenResourceFromNtHandle)));
    EXPECT_TRUE(Wddm::IsKernelThunkRequired(static_cast<uint32_t>(Wddm::Thunk::WaitForIdle)));
    EXPECT_FALSE(Wddm::IsKernelThunkRequired(static_cast<uint32_t>(Wddm::Thunk::MakeResident)));
}

} // namespace
