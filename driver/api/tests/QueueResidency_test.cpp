#include "DriverFixture.h"
#include "api/GpuMemory.h"
#include "api/Queue.h"
#include "wddm/GpuMemory.h"
#include "wddm/Queue.h"

#include <vector>

namespace {

using namespace apitest;

// A universal queue on the GPU-address kernel interface, whose memories are
// made resident around the submissions that name them; the simulated kernel
// counts each allocation's residency and signals fences only when the test
// completes the context.
class QueueResidencyTest : public WithDevice {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        UseAdapters({Gpu(141)});
        OfferNewest(0);
        SetSetting(0, "#1196501327", "1");
        ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
        core = Gr::ObjectAs<Gr::Queue>(queue);
        os = static_cast<Wddm::Queue*>(core->PlatformQueue());
        ASSERT_NE(os, nullptr);
        ASSERT_FALSE(core->ReferencesTravel()) << "this GPU has its memories made resident explicitly";
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        ASSERT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        const GR_FLAGS none = 0;
        ASSERT_EQ(Core(device, 22, &none, &fence), GR_RESULT_SUCCESS);
        a = NewMemory();
        b = NewMemory();
        KmtSetFencePolicy(os->ContextHandle(), KmtFenceManual, 0);
    }
    void TearDown() override {
        if (os != nullptr) {
            KmtCompleteContext(os->ContextHandle());
        }
        for (GR_OBJECT object : {GR_OBJECT(cb), GR_OBJECT(fence)}) {
            if (object != nullptr) {
                EXPECT_EQ(Core(object, 19), GR_RESULT_SUCCESS);
            }
        }
        for (GR_GPU_MEMORY memory : {a, b}) {
            if (memory != nullptr) {
                EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
            }
        }
        WithDevice::TearDown();
    }
    GR_RESULT Submit(const std::vector<GR_MEMORY_REF>& refs, GR_FENCE withFence = nullptr) {
        return Core(queue, 2, GR_UINT32{1}, static_cast<const GR_CMD_BUFFER*>(&cb), static_cast<GR_UINT32>(refs.size()),
                    refs.empty() ? nullptr : refs.data(), withFence);
    }
    // Lets the GPU finish everything submitted so far.
    void Complete() {
        KmtCompleteContext(os->ContextHandle());
        ASSERT_EQ(Core(device, 24, GR_UINT32{1}, static_cast<const GR_FENCE*>(&fence), GR_BOOL{1}, 2.0f),
                  GR_RESULT_SUCCESS);
    }
    // How often the kernel holds the memory resident.
    static uint32_t Residency(GR_GPU_MEMORY memory) {
        const auto* platform =
            static_cast<const Wddm::GpuMemory*>(Gr::ObjectAs<Gr::GpuMemory>(memory)->PlatformMemory().Get());
        KmtAllocation allocation{};
        EXPECT_TRUE(KmtGetAllocation(platform->FirstAllocation(), &allocation));
        return allocation.residency;
    }
    uint32_t Resident() const { return (a != nullptr ? Residency(a) : 0) + Residency(b); }

    GR_QUEUE queue = nullptr;
    Gr::Queue* core = nullptr;
    Wddm::Queue* os = nullptr;
    GR_CMD_BUFFER cb = nullptr;
    GR_FENCE fence = nullptr;
    GR_GPU_MEMORY a = nullptr;
    GR_GPU_MEMORY b = nullptr;
};

TEST_F(QueueResidencyTest, ASubmissionsMemoriesStayResidentUntilItsFenceSignals) {
    ASSERT_EQ(Submit({{a, 0}, {b, GR_MEMORY_REF_READ_ONLY}}, fence), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 2u);
    EXPECT_EQ(core->PendingReferenceBatches(), 1u);
    // Still running: a later submission retires nothing.
    ASSERT_EQ(Submit({}, fence), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 2u);
    Complete();
    // The next submission finds the batch's fence signalled.
    ASSERT_EQ(Submit({}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 0u);
    EXPECT_EQ(core->PendingReferenceBatches(), 0u);
}

TEST_F(QueueResidencyTest, OneFenceReleasesAtMostSixtyFourReferences) {
    // 64 references fill one batch; the 65th needs a second.
    for (uint32_t n : {64u, 65u, 128u, 129u}) {
        ASSERT_EQ(Submit(std::vector<GR_MEMORY_REF>(n, GR_MEMORY_REF{a, 0}), fence), GR_RESULT_SUCCESS) << n;
        EXPECT_EQ(core->PendingReferenceBatches(), (n + 63) / 64) << n;
        EXPECT_EQ(Resident(), n) << "one memory, named " << n << " times";
        Complete();
        ASSERT_EQ(Submit({}), GR_RESULT_SUCCESS);
        EXPECT_EQ(core->PendingReferenceBatches(), 0u);
        EXPECT_EQ(Resident(), 0u) << n;
    }
}

// A memory freed after its submission completed, before anything retired
// its batch: the batch no longer names it, and the other memories of the
// batch still leave (a stale entry made the kernel refuse the whole list).
TEST_F(QueueResidencyTest, AFreedMemoryLeavesItsBatch) {
    ASSERT_EQ(Submit({{a, 0}, {b, 0}}, fence), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 2u);
    Complete();
    ASSERT_EQ(Core(a, 9), GR_RESULT_SUCCESS);
    a = nullptr;
    EXPECT_EQ(Residency(b), 1u);
    ASSERT_EQ(Submit({}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Residency(b), 0u);
    EXPECT_EQ(core->PendingReferenceBatches(), 0u);
}

TEST_F(QueueResidencyTest, ReplacedGlobalMemoriesLeaveOnceTheGpuIsDoneWithThem) {
    // Before any submission nothing can still use them: they leave at once.
    const GR_MEMORY_REF onlyA{a, 0};
    const GR_MEMORY_REF onlyB{b, 0};
    ASSERT_EQ(Core(queue, 3, GR_UINT32{1}, &onlyA), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 1u);
    ASSERT_EQ(Core(queue, 3, GR_UINT32{1}, &onlyB), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 1u);
    EXPECT_EQ(core->PendingReferenceBatches(), 0u);

    // With a submission running, the old set stays until it completes.
    ASSERT_EQ(Submit({}, fence), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(queue, 3, GR_UINT32{1}, &onlyA), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 2u);
    EXPECT_EQ(core->PendingReferenceBatches(), 1u);
    // A refused set changes nothing.
    const GR_MEMORY_REF bad[] = {{b, 0}, {nullptr, 0}};
    EXPECT_EQ(Core(queue, 3, GR_UINT32{2}, bad), GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(core->GlobalReferenceCount(), 1u);
    EXPECT_EQ(Resident(), 2u);
    Complete();
    ASSERT_EQ(Submit({}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 1u) << "only the set in force";
    EXPECT_EQ(Core(queue, 3, GR_UINT32{0}, static_cast<const GR_MEMORY_REF*>(nullptr)), GR_RESULT_SUCCESS);
    Complete();
    ASSERT_EQ(Submit({}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 0u);
}

TEST_F(QueueResidencyTest, PresentableMemoriesAreListedAndARefusedSubmissionKeepsNothingResident) {
    Gr::ObjectAs<Gr::GpuMemory>(a)->MarkPresentable();
    // This platform takes no presentable list: the submission is refused,
    // and the memories it named leave again.
    EXPECT_EQ(Submit({{a, 0}, {b, 0}}), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Resident(), 0u);
    EXPECT_EQ(core->PendingReferenceBatches(), 0u);
    // More than 16 is refused by the queue itself, never written past the
    // list; plain memories alone still go.
    EXPECT_EQ(Submit(std::vector<GR_MEMORY_REF>(17, GR_MEMORY_REF{a, 0})), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Resident(), 0u);
    EXPECT_EQ(Submit({{b, 0}}, fence), GR_RESULT_SUCCESS);
    EXPECT_EQ(Resident(), 1u);
}

} // namespace
