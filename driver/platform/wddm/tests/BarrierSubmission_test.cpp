// Barriers on a universal queue of a simulated newest GPU: a pipe-point
// barrier and the two halves of a split barrier are recorded, submitted and
// run; the command buffer's IB reaches the GPU well formed, and the event
// the release half sets is set once the GPU ran it.
#include "GpuWorkFixture.h"
#include "core/BarrierInfo.h"
#include "core/GpuEvent.h"
#include "kmt/KmtControl.h"
#include "testsupport/CmdStreamWalker.h"
#include "wddm/Queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wddmtest;

using BarrierSubmissionTest = GpuWorkTest;

uint32_t Word(const uint8_t* p, uint32_t at) {
    uint32_t v = 0;
    std::memcpy(&v, p + at, 4);
    return v;
}

TEST_F(BarrierSubmissionTest, PipePointAndSplitBarriersReachTheGpuWellFormed) {
    ::Platform::Result r = ::Platform::ErrorUnknown;
    const ::Platform::GpuEventCreateInfo eventInfo{0};
    places.push_back(std::aligned_alloc(64, (device->GetGpuEventSize(eventInfo, &r) + 63) / 64 * 64));
    ::Platform::IGpuEvent* event = nullptr;
    ASSERT_EQ(device->CreateGpuEvent(eventInfo, places.back(), &event), ::Platform::Success);

    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    const uint32_t point = 7;
    ::Platform::BarrierInfo pipe{};
    pipe.pipePointWaitCount = 1;
    pipe.pipePoints = &point;
    cb->CmdBarrier(pipe);
    ::Platform::BarrierInfo release = pipe;
    release.flags = 1;
    release.splitEvent = event;
    cb->CmdBarrier(release);
    ::Platform::BarrierInfo acquire{};
    acquire.flags = 2;
    acquire.splitEvent = event;
    cb->CmdBarrier(acquire);
    ASSERT_EQ(cb->End(), ::Platform::Success);

    const uint32_t context = static_cast<Wddm::Queue*>(queue)->ContextHandle();
    const uint32_t before = KmtSubmissionCount(context);
    Run(queue, {cb});
    ASSERT_GT(KmtSubmissionCount(context), before);
    KmtSubmission s{};
    ASSERT_TRUE(KmtGetSubmission(context, before, &s));
    const uint32_t records = Word(s.privateData, 4);
    ASSERT_GE(records, 1u);
    const uint32_t last = 8 + 64 * (records - 1);
    const uint32_t bytes = Word(s.privateData, last + 8);
    uint64_t address = 0;
    std::memcpy(&address, s.privateData + last + 24, 8);
    const uint64_t offset = device->AddressOffset();
    PlatformTest::CmdStreamWalker walker([&](uint64_t a, uint32_t dwords, uint32_t* out) {
        return KmtReadGpuMemory(context, a - offset, out, dwords * 4) == dwords * 4;
    });
    ASSERT_TRUE(walker.Walk(address, bytes / 4)) << walker.Error();
    // Both barriers wait for the end of the pipe (an end-of-pipe release
    // and a wait on what it wrote); the release half first resets the
    // event, its end-of-pipe release sets it, and the acquire half waits
    // for it set.
    const uint64_t at = ::Platform::GpuEvent::Of(event)->GpuVirtAddr() - offset;
    std::vector<std::string> steps;
    for (const PlatformTest::WalkedPacket& p : walker.Packets()) {
        const std::vector<uint32_t>& d = p.dwords;
        const auto addressAt = [&](size_t i) { return d.size() > i + 1 ? (uint64_t{d[i + 1]} << 32 | d[i]) : 0; };
        if (p.Opcode() == 0x37 && addressAt(2) == at) {
            steps.push_back(d.back() == 0xCAFEBABEu ? "reset" : "write");
        } else if (p.Opcode() == 0x49) {
            steps.push_back(addressAt(3) == at && d[5] == 0xDEADBEEFu ? "release sets" : "release");
        } else if (p.Opcode() == 0x3C) {
            steps.push_back(addressAt(2) == at && d[4] == 0xDEADBEEFu ? "wait set" : "wait");
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"release", "wait", "reset", "release sets", "wait set"}))
        << walker.Listing(false);
    EXPECT_EQ(event->GetStatus(), ::Platform::EventSet) << "the release half set it on the GPU";
    event->Destroy();
}

} // namespace
