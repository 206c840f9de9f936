/*
 * Drives a GPU event whose storage the caller supplies: ask the device for the size, create in
 * place, then destroy the event and release the storage separately. Its state is one 32-bit word
 * in bound GPU memory, which the CPU calls and the GPU share. Events created as GPU-only keep a
 * GPU address but refuse the CPU calls.
 */
#include "TestDoubles.h"

#include "core/CmdBuffer.h"
#include "core/GpuEvent.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform;
using namespace TestDoubles;

TEST(GpuEvent, CpuSetResetAndQuery) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    Result check = Success;
    const size_t size = f.device->GetGpuEventSize(GpuEventCreateInfo{}, &check);
    EXPECT_EQ(check, Success);
    void* place = f.allocator.Callbacks().alloc(f.allocator.Callbacks().userData, size, 8, AllocObject);
    GpuEvent* event = nullptr;
    ASSERT_EQ(f.device->CreateGpuEvent(GpuEventCreateInfo{}, place, &event), Success);
    EXPECT_EQ(event, place);
    EXPECT_EQ(event->GetStatus(), EventReset);
    EXPECT_EQ(event->Set(), Success);
    EXPECT_EQ(event->GetStatus(), EventSet);
    EXPECT_EQ(event->Reset(), Success);
    EXPECT_EQ(event->GetStatus(), EventReset);
    // The GPU writes the word; any value but the set marker reads as reset.
    void* cpu = nullptr;
    ASSERT_EQ(event->BoundMemory()->Map(&cpu), Success);
    // The event's word sits BoundOffset bytes into the mapped memory, so the offset is added
    // before writing as the GPU would.
    auto* word = reinterpret_cast<uint32_t*>(static_cast<char*>(cpu) + event->BoundOffset());
    *word = GpuEventSetValue;
    EXPECT_EQ(event->GetStatus(), EventSet);
    *word = 12345;
    EXPECT_EQ(event->GetStatus(), EventReset);
    event->BoundMemory()->Unmap();
    event->Destroy();
    f.allocator.Callbacks().free(f.allocator.Callbacks().userData, place);
}

TEST(GpuEvent, GpuOnlyEventsRefuseCpuAccess) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    // Stack storage needs no free, but Destroy must still run before it goes out of scope.
    alignas(16) char place[sizeof(GpuEvent)];
    GpuEvent* event = nullptr;
    ASSERT_EQ(f.device->CreateGpuEvent(GpuEventCreateInfo{GpuEventGpuOnly}, place, &event), Success);
    EXPECT_EQ(event->GetStatus(), ErrorInvalidPointer);
    EXPECT_EQ(event->Set(), ErrorInvalidPointer);
    EXPECT_EQ(event->Reset(), ErrorInvalidPointer);
    EXPECT_NE(event->GpuVirtAddr(), 0u);
    event->Destroy();
}

} // namespace
