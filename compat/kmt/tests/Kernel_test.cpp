/*
 * Drives the simulated kernel through its D3DKMT entry points and reads the outcome back through
 * the Kmt inspection calls. The fixtures write a catalogue of two adapters, one of them with the
 * legacy interface; tests of that one fill the context's buffers through RenderLists and render,
 * while the others submit by GPU address. The fence fixture adds a context and a monitored fence,
 * whose value lands at once or later by the context's policy. Many tests follow a good call with a
 * spoilt one and check that the logs and values stay as they were.
 */
#include "KmtFixture.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using kmttest::UseCatalogue;
using kmttest::Wide;

const char* kGpuVaPath = "\\\\?\\PCI#VEN_1EB5&DEV_7000#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
const char* kLegacyPath = "\\\\?\\PCI#VEN_1DD2&DEV_6000#1#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";

using kmttest::Opened;

// Sets up the two adapters the tests choose between by path: kGpuVaPath, where the kernel manages
// GPU addresses, and kLegacyPath, where the caller gives an allocation its address. The helpers
// pass on to kmttest so that derived fixtures can use them by short names.
class KmtKernel : public ::testing::Test {
protected:
    void SetUp() override {
        UseCatalogue(std::string("{\"adapters\": [") + "{\"path\": \"" + Escape(kGpuVaPath) +
                     "\", \"gpus\": [{\"familyId\": 143}]}," + "{\"path\": \"" + Escape(kLegacyPath) +
                     "\", \"interface\": \"legacy\", \"gpus\": [{\"vendorId\": 7634, \"familyId\": 110}]}]}");
    }
    static std::string Escape(const std::string& s) { return kmttest::EscapeJson(s); }
    static Opened Open(const char* path) { return kmttest::OpenDevice(path); }
    static D3DKMT_HANDLE Allocate(D3DKMT_HANDLE device, uint32_t size, uint64_t gpuVa = 0) {
        return kmttest::AllocateBytes(device, size, gpuVa);
    }
};

TEST_F(KmtKernel, UnknownDevicePathIsNotFound) {
    const std::u16string name = u"\\\\?\\nothing";
    D3DKMT_OPENADAPTERFROMDEVICENAME open{name.c_str(), 0, {}};
    // NTSTATUS is signed and this code has its top bit set, so the cast lets it be compared with
    // the unsigned constant, the standard status for an object name that is not found.
    EXPECT_EQ(static_cast<uint32_t>(D3DKMTOpenAdapterFromDeviceName(&open)), 0xC0000034u);
}

TEST_F(KmtKernel, QueriesAnswerOnlyTheSizesOfTheirRecords) {
    const Opened o = Open(kGpuVaPath);
    std::vector<uint8_t> buf(2400 + 14848);
    // Type 0 has three accepted sizes, the base of 2400 and that base with 608 or 14848 added; one
    // byte less or the addition alone is refused. A known type with a wrong size is an invalid
    // parameter, whereas the unknown type 99 is not implemented.
    struct Case {
        UINT type;
        UINT size;
        NTSTATUS status;
    } cases[] = {{0, 2400, 0},
                 {0, 2400 + 608, 0},
                 {0, 2400 + 14848, 0},
                 {0, 2399, KMT_STATUS_INVALID_PARAMETER},
                 {0, 608, KMT_STATUS_INVALID_PARAMETER},
                 {13, 4, 0},
                 {15, 4, 0},
                 {13, 8, KMT_STATUS_INVALID_PARAMETER},
                 {99, 4, KMT_STATUS_NOT_IMPLEMENTED}};
    for (const Case& c : cases) {
        D3DKMT_QUERYADAPTERINFO q{o.adapter, c.type, buf.data(), c.size};
        EXPECT_EQ(D3DKMTQueryAdapterInfo(&q), c.status) << c.type << "/" << c.size;
    }
    D3DKMT_QUERYADAPTERINFO q{o.adapter, 13, buf.data(), 4};
    ASSERT_EQ(D3DKMTQueryAdapterInfo(&q), 0);
    uint32_t version;
    std::memcpy(&version, buf.data(), 4);
    EXPECT_EQ(version, 2000u);
}

TEST_F(KmtKernel, LockedAllocationIsHostMemoryThatKeepsItsContents) {
    const Opened o = Open(kGpuVaPath);
    // 5000 bytes take two pages of 4096, so the memory reaches to byte 8191. Writing that last
    // byte tests the rounding, and the second lock of the still locked allocation has to show the
    // same byte.
    const D3DKMT_HANDLE a = Allocate(o.device, 5000);
    D3DKMT_LOCK lock{o.device, a, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    static_cast<uint8_t*>(lock.pData)[8191] = 0x5A; // rounded up to pages
    D3DKMT_LOCK again{o.device, a, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&again), 0);
    EXPECT_EQ(static_cast<uint8_t*>(again.pData)[8191], 0x5A);
}

TEST_F(KmtKernel, AllocationWithoutSizeIsRefused) {
    const Opened o = Open(kGpuVaPath);
    uint8_t priv[64] = {};
    D3DKMT_ALLOCATIONINFO info{0, nullptr, priv, sizeof priv, 0, 0, 0};
    D3DKMT_CREATEALLOCATION ca{o.device, 0, 0, nullptr, 0, 1, &info, 0};
    EXPECT_EQ(D3DKMTCreateAllocation(&ca), KMT_STATUS_INVALID_PARAMETER);
}

TEST_F(KmtKernel, MapIsPendingUntilThePagingFenceAndFillsReservedRanges) {
    const Opened o = Open(kGpuVaPath);
    D3DKMT_CREATEPAGINGQUEUE pq{o.device, 0, 0, 0, nullptr};
    ASSERT_EQ(D3DKMTCreatePagingQueue(&pq), 0);
    const D3DKMT_HANDLE a = Allocate(o.device, 0x10000);

    D3DKMT_RESERVEGPUVIRTUALADDRESS r{o.adapter, 0, 0, 0, 0x10000, 0};
    ASSERT_EQ(D3DKMTReserveGpuVirtualAddress(&r), 0);
    EXPECT_EQ(r.ReservedAddress % 0x10000, 0u);
    D3DKMT_RESERVEGPUVIRTUALADDRESS clash{o.adapter, r.ReservedAddress, 0, 0, 0x1000, 0};
    EXPECT_EQ(D3DKMTReserveGpuVirtualAddress(&clash), KMT_STATUS_INVALID_PARAMETER);

    // Sixteen pages of 4 KiB are 0x10000 bytes, the whole reserved range. Pending is the good
    // outcome of a map: the work counts as done once the queue's fence reaches PagingFenceValue.
    D3DKMT_MAPGPUVIRTUALADDRESS m{pq.hPagingQueue, r.ReservedAddress, 0, 0, a, 0, 16, 0, 0};
    ASSERT_EQ(D3DKMTMapGpuVirtualAddress(&m), KMT_STATUS_PENDING);
    EXPECT_EQ(m.VirtualAddress, r.ReservedAddress);
    EXPECT_GT(m.PagingFenceValue, 0u);
    // The queue's fence is read straight from memory with no wait in between, so the simulated
    // paging work has to be finished when the call returns. The volatile access makes the compiler
    // load the value the kernel wrote.
    EXPECT_GE(*static_cast<volatile uint64_t*>(pq.FenceValueCPUVirtualAddress), m.PagingFenceValue);
    // A second mapping into the same range is refused.
    EXPECT_EQ(D3DKMTMapGpuVirtualAddress(&m), KMT_STATUS_INVALID_PARAMETER);

    D3DKMT_FREEGPUVIRTUALADDRESS f{o.adapter, r.ReservedAddress, 0x10000};
    EXPECT_EQ(D3DKMTFreeGpuVirtualAddress(&f), 0);
    EXPECT_EQ(D3DKMTFreeGpuVirtualAddress(&f), KMT_STATUS_INVALID_PARAMETER);
}

TEST_F(KmtKernel, ResidencyIsCountedPerAllocation) {
    const Opened o = Open(kGpuVaPath);
    D3DKMT_CREATEPAGINGQUEUE pq{o.device, 0, 0, 0, nullptr};
    ASSERT_EQ(D3DKMTCreatePagingQueue(&pq), 0);
    const D3DKMT_HANDLE a = Allocate(o.device, 0x10000);
    const D3DKMT_HANDLE twice[] = {a, a};
    D3DKMT_MAKERESIDENT mr{pq.hPagingQueue, 2, twice, 0};
    ASSERT_EQ(D3DKMTMakeResident(&mr), KMT_STATUS_PENDING);
    KmtAllocation info{};
    ASSERT_TRUE(KmtGetAllocation(a, &info));
    EXPECT_EQ(info.residency, 2u);
    // Evicting more often than it was made resident stops at none.
    const D3DKMT_EVICT evict{o.device, 1, &a};
    // Counts after three evictions of one: 2 - 1 = 1, then 0, then 0 again, since the count does
    // not wrap below zero.
    for (uint32_t left : {1u, 0u, 0u}) {
        ASSERT_EQ(D3DKMTEvict(&evict), 0);
        ASSERT_TRUE(KmtGetAllocation(a, &info));
        EXPECT_EQ(info.residency, left);
    }
    // A list with an unknown handle changes nothing.
    const D3DKMT_HANDLE bad[] = {a, 0x7FFFFFF0u};
    D3DKMT_MAKERESIDENT refused{pq.hPagingQueue, 2, bad, 0};
    EXPECT_EQ(D3DKMTMakeResident(&refused), KMT_STATUS_INVALID_PARAMETER);
    ASSERT_TRUE(KmtGetAllocation(a, &info));
    EXPECT_EQ(info.residency, 0u);
}

TEST_F(KmtKernel, OlderInterfaceHasNoKernelAddressSpace) {
    const Opened o = Open(kLegacyPath);
    D3DKMT_RESERVEGPUVIRTUALADDRESS r{o.adapter, 0, 0, 0, 0x10000, 0};
    EXPECT_EQ(D3DKMTReserveGpuVirtualAddress(&r), KMT_STATUS_NOT_IMPLEMENTED);
    D3DKMT_CREATECONTEXTVIRTUAL cv{o.device, 0, 1, 0, nullptr, 0, 0};
    EXPECT_EQ(D3DKMTCreateContextVirtual(&cv), KMT_STATUS_INVALID_PARAMETER);
}

// A render call's lists as the older interface's queues fill them.
struct RenderLists {
    // Creating the context fills in the buffer pointers that the accessors below cast, so
    // D3DKMTCreateContext has to succeed before any method is used. The buffers belong to the
    // context; this struct only counts what has been put in them.
    D3DKMT_CREATECONTEXT cc{};
    uint32_t allocs = 0;
    uint32_t patches = 0;
    uint32_t length = 0;

    uint8_t* Cmd() const { return static_cast<uint8_t*>(cc.pCommandBuffer); }
    KMT_ALLOCATIONLIST* Allocs() const { return static_cast<KMT_ALLOCATIONLIST*>(cc.pAllocationList); }
    KMT_PATCHLOCATIONLIST* Patches() const { return static_cast<KMT_PATCHLOCATIONLIST*>(cc.pPatchLocationList); }
    // Empty entry 0 and the two opening entries; records = the header form.
    void Open(bool records) {
        // Starting over only resets the counts; entries beyond them keep their old content and are
        // not sent. With records, length starts at 8 to leave room for the two words that Header
        // writes later.
        Allocs()[0] = {0, 0};
        allocs = 1;
        Patches()[0] = {0, 29u * 1024 + 3, 0, 0x5Au << 24, 0, 0};
        Patches()[1] = {0, (records ? 150u : 143u) * 1024, 0, 0, 0, 0};
        patches = 2;
        length = records ? 8 : 0;
    }
    uint32_t Alloc(D3DKMT_HANDLE h) {
        Allocs()[allocs] = {h, 0};
        return allocs++;
    }
    void Patch(uint32_t index, uint32_t code, uint32_t sub, uint32_t value, uint32_t driverId = 0,
               uint32_t patchOffset = 0) {
        // A slot holds code and sub in one number, code times 1024 plus sub: 143 and 2 make
        // 146434, and the kernel's log splits it again.
        Patches()[patches++] = {index, code * 1024 + sub, driverId, value, patchOffset, 0};
    }
    // Appends a record of size bytes at length: zeros first, so that fields not set here are 0,
    // then type, size and a third word, which is the byte count of the IB in a record of type 0.
    // Size has to be at least 12 for the three words to stay inside the record.
    void Record(uint32_t type, uint32_t size, uint32_t word2) {
        std::memset(Cmd() + length, 0, size);
        std::memcpy(Cmd() + length, &type, 4);
        std::memcpy(Cmd() + length + 4, &size, 4);
        std::memcpy(Cmd() + length + 8, &word2, 4);
        length += size;
    }
    // Writes to the start of the buffer and leaves length alone, so it can come after the records
    // and be called again to change the count.
    void Header(uint32_t count) {
        const uint32_t tag = 0x1234565A;
        std::memcpy(Cmd(), &tag, 4);
        std::memcpy(Cmd() + 4, &count, 4);
    }
    // Only lengths and counts are passed, as the contents already sit in the context's own
    // buffers. What the call hands back in r is dropped, so the next batch is written into the
    // same buffers that creation gave.
    NTSTATUS Render() const {
        D3DKMT_RENDER r{};
        r.hContext = cc.hContext;
        r.CommandLength = length;
        r.AllocationCount = allocs;
        r.PatchLocationCount = patches;
        return D3DKMTRender(&r);
    }
};

TEST_F(KmtKernel, RenderPatchesAddressesAndRecordsTheBatch) {
    const Opened o = Open(kLegacyPath);
    const D3DKMT_HANDLE target = Allocate(o.device, 4096, 0x200000);
    RenderLists l;
    l.cc.hDevice = o.device;
    ASSERT_EQ(D3DKMTCreateContext(&l.cc), 0);
    l.Open(false);
    std::memset(l.Cmd(), 0xAB, 32);
    l.length = 32;
    // The allocation lies at 0x200000 and the patch adds 0x40, so the 8 bytes at command offset 8
    // become 0x200040. The 0xAB filling makes an unpatched spot stand out.
    l.Patch(l.Alloc(target), 143, 0, 0x40, 0, 8);
    ASSERT_EQ(l.Render(), 0);
    ASSERT_EQ(KmtSubmissionCount(l.cc.hContext), 1u);
    KmtSubmission s{};
    ASSERT_TRUE(KmtGetSubmission(l.cc.hContext, 0, &s));
    EXPECT_EQ(s.kind, 0u);
    EXPECT_EQ(s.allocations[0], 0u) << "entry 0 stays empty";
    EXPECT_EQ(s.allocations[1], target);
    EXPECT_EQ(s.patches[0].code, 29u);
    EXPECT_EQ(s.patches[0].sub, 3u);
    EXPECT_EQ(s.patches[2].patchedAddress, 0x200040u);
    uint64_t patched;
    std::memcpy(&patched, s.commands + 8, 8);
    EXPECT_EQ(patched, 0x200040u);

    // A patch that would write past the commands is refused and nothing is logged.
    l.Patches()[2].PatchOffset = 28;
    // The address is 8 bytes wide: from offset 28 it would end at 36, past the 32 bytes of
    // commands.
    EXPECT_EQ(l.Render(), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(KmtSubmissionCount(l.cc.hContext), 1u);
}

TEST_F(KmtKernel, RecordBatchTranslatesIbsAndLandsTheFenceWrite) {
    const Opened o = Open(kLegacyPath);
    const D3DKMT_HANDLE ib = Allocate(o.device, 8192, 0x400000);
    const D3DKMT_HANDLE fence = Allocate(o.device, 4096, 0x500000);
    RenderLists l;
    l.cc.hDevice = o.device;
    ASSERT_EQ(D3DKMTCreateContext(&l.cc), 0);
    // Set before the batch is rendered, since under the manual policy its fence write waits for
    // KmtCompleteContext and the test can look at the memory before and after.
    KmtSetFencePolicy(l.cc.hContext, KmtFenceManual, 0);
    l.Open(true);
    l.Record(0, 64, 256);
    l.Record(0, 64, 128);
    l.Record(1, 64, 0x4000);
    l.Header(3);
    const uint32_t ibIndex = l.Alloc(ib);
    // IB records take their addresses from the 143/2 patches in order: the first becomes 0x400000
    // + 0x100, the second 0x400000 + 0x1000. The sizes 256 and 128 come from the records.
    l.Patch(ibIndex, 143, 2, 0x100);
    l.Patch(ibIndex, 143, 2, 0x1000);
    const uint32_t fenceIndex = l.Alloc(fence);
    // The fence's place is packed above the low byte, in units of 8 bytes: 0x40 / 8 = 8, and 8 *
    // 256 + 1 = 2049. The write therefore lands at byte 0x40 of the allocation, where the test
    // looks.
    const uint32_t driverId = (0x40 / 8) * 256 + 1;
    // A 64-bit fence value goes out as two patches, the low half 7 and, marked with 0x80, the high
    // half 1, which together make 0x100000007. One half alone is refused, as the next test shows.
    l.Patch(fenceIndex, 78, 2, 7, driverId);
    l.Patch(fenceIndex, 78, 3, 1, driverId | 0x80);
    ASSERT_EQ(l.Render(), 0);

    KmtSubmission s{};
    ASSERT_TRUE(KmtGetSubmission(l.cc.hContext, 0, &s));
    EXPECT_EQ(s.recordTag, 0x1234565Au);
    EXPECT_EQ(s.recordCount, 3u);
    ASSERT_EQ(s.ibCount, 2u);
    EXPECT_EQ(s.ibs[0].address, 0x400100u);
    EXPECT_EQ(s.ibs[0].size, 256u);
    EXPECT_EQ(s.ibs[1].address, 0x401000u);
    EXPECT_EQ(s.ibs[1].offset, 0x1000u);
    EXPECT_EQ(s.commandAddress, 0x400100u);
    EXPECT_EQ(s.endRecords, 1u);
    ASSERT_EQ(KmtSubmissionIbCount(l.cc.hContext, 0), 2u);
    EXPECT_EQ(KmtGetSubmissionIb(l.cc.hContext, 0, 0, nullptr, 0), 256u);
    EXPECT_EQ(KmtGetSubmissionIb(l.cc.hContext, 0, 1, nullptr, 0), 128u);
    EXPECT_EQ(s.fenceValue, 0x100000007u);

    D3DKMT_LOCK lock{o.device, fence, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    uint64_t landed = 0;
    std::memcpy(&landed, static_cast<uint8_t*>(lock.pData) + 0x40, 8);
    EXPECT_EQ(landed, 0u) << "the manual context has not completed";
    KmtCompleteContext(l.cc.hContext);
    std::memcpy(&landed, static_cast<uint8_t*>(lock.pData) + 0x40, 8);
    EXPECT_EQ(landed, 0x100000007u);
}

TEST_F(KmtKernel, MalformedRecordBatchesAreRefusedWhole) {
    const Opened o = Open(kLegacyPath);
    const D3DKMT_HANDLE ib = Allocate(o.device, 4096, 0x400000);
    RenderLists l;
    l.cc.hDevice = o.device;
    ASSERT_EQ(D3DKMTCreateContext(&l.cc), 0);
    // Each case changes one thing in a batch that is otherwise valid: record 0 at byte 8, the IB's
    // allocation at index 1 and its patch at index 2, after the two opening ones. The spoilers
    // capture nothing, which is what lets a lambda become a plain function pointer.
    struct Case {
        const char* name;
        void (*spoil)(RenderLists&, D3DKMT_HANDLE);
    } cases[] = {
        {"count in the header differs", [](RenderLists& l, D3DKMT_HANDLE) { l.Header(2); }},
        {"IB record without its patch entry", [](RenderLists& l, D3DKMT_HANDLE) { l.patches -= 1; }},
        {"record size past the end",
         [](RenderLists& l, D3DKMT_HANDLE) {
             // The only record begins at 8, after the header, and has its size at +4. The batch is
             // 8 + 64 = 72 bytes long, so a record of 4096 runs far past it.
             const uint32_t size = 4096;
             std::memcpy(l.Cmd() + 8 + 4, &size, 4);
         }},
        {"unknown record type",
         [](RenderLists& l, D3DKMT_HANDLE) {
             const uint32_t type = 9;
             std::memcpy(l.Cmd() + 8, &type, 4);
         }},
        {"patch entry past the allocation list",
         [](RenderLists& l, D3DKMT_HANDLE) { l.Patches()[2].AllocationIndex = 7; }},
        {"empty entry other than the first", [](RenderLists& l, D3DKMT_HANDLE) { l.Allocs()[1].hAllocation = 0; }},
        {"no opening entries", [](RenderLists& l, D3DKMT_HANDLE) { l.Patches()[0].SlotId = 143 * 1024; }},
        {"fence write with one half", [](RenderLists& l, D3DKMT_HANDLE) { l.Patch(1, 78, 0, 1, 1); }},
        {"fence write past its allocation",
         [](RenderLists& l, D3DKMT_HANDLE) {
             // 4096 / 8 = 512 is the first 8-byte place after the allocation's 4096 bytes, as the
             // last valid one is 511. Both halves are given, so the place alone is wrong.
             l.Patch(1, 78, 0, 1, 4096 / 8 * 256 + 1);
             l.Patch(1, 78, 1, 0, (4096 / 8 * 256 + 1) | 0x80);
         }},
        {"page update with a wrong entry count",
         [](RenderLists& l, D3DKMT_HANDLE) {
             // A page update is a head of 52 bytes with its entry count at 48, followed by entries
             // of 20 bytes. The record has room for one entry but says 2, which would need 52 + 40
             // = 92 bytes. Record has already moved length on, so the head is found by counting
             // back from it.
             l.Record(3, 52 + 20, 64);
             const uint32_t n = 2;
             std::memcpy(l.Cmd() + l.length - 20 - 52 + 48, &n, 4);
             // The header has to count the added record, or the batch would be refused for its
             // count and the case would prove nothing.
             l.Header(2);
         }},
        {"page update naming an unknown allocation",
         [](RenderLists& l, D3DKMT_HANDLE) {
             l.Record(3, 52 + 20, 64);
             const uint32_t n = 1;
             const uint32_t handle = 0x7FFFFFFF;
             std::memcpy(l.Cmd() + l.length - 20 - 52 + 48, &n, 4);
             std::memcpy(l.Cmd() + l.length - 20, &handle, 4);
             l.Header(2);
         }},
    };
    for (const auto& c : cases) {
        l.Open(true);
        l.Record(0, 64, 64);
        l.Header(1);
        l.Patch(l.Alloc(ib), 143, 2, 0);
        // Taking the same batch unspoilt first shows that a later refusal comes from the spoiling
        // and not from the batch. The count is read after it, so that it includes this good
        // submission.
        ASSERT_EQ(l.Render(), 0) << "the unspoilt batch is taken";
        const uint32_t before = KmtSubmissionCount(l.cc.hContext);
        l.Open(true);
        l.Record(0, 64, 64);
        l.Header(1);
        l.Patch(l.Alloc(ib), 143, 2, 0);
        c.spoil(l, ib);
        EXPECT_EQ(l.Render(), KMT_STATUS_INVALID_PARAMETER) << c.name;
        EXPECT_EQ(KmtSubmissionCount(l.cc.hContext), before) << c.name;
    }
}

// The older interface's driver places its page-table blocks itself and
// gives each the first address of the span it backs (descriptor flag bit
// 20); the memory that starts the span is what that address reaches, even
// when the block was created first.
TEST_F(KmtKernel, APageTableBlockDoesNotHideTheMemoryThatStartsItsSpan) {
    const Opened o = Open(kLegacyPath);
    const uint64_t span = 0x600000;
    uint8_t priv[276 + 196] = {};
    const uint32_t blockSize = 4096;
    const uint32_t givenAddress = 1u << 20;
    std::memcpy(priv + 16, &givenAddress, 4);
    std::memcpy(priv + 20, &blockSize, 4);
    // The words at 16 and 20 of the private data hold the flags and the size of the block. The
    // block is created first and at the very address the memory gets next, so a search in order of
    // creation would meet the block before the memory.
    D3DKMT_ALLOCATIONINFO blockInfo{0, nullptr, priv, sizeof priv, 0, 0, span};
    D3DKMT_CREATEALLOCATION ca{o.device, 0, 0, nullptr, 0, 1, &blockInfo, 0};
    ASSERT_EQ(D3DKMTCreateAllocation(&ca), 0);
    const D3DKMT_HANDLE memory = Allocate(o.device, 8192, span);
    D3DKMT_LOCK lock{o.device, memory, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    auto* words = static_cast<uint32_t*>(lock.pData);
    const uint64_t data = span + 4096;
    // Fills 16 bytes with 7 at span + 4096 = 0x601000, which is word 1024 of the same allocation.
    // The high address word can be 0 because the address fits in 32 bits.
    const uint32_t fill[] = {0xC0055000u, 2u << 29, 7, 0, static_cast<uint32_t>(data), 0, 16};
    std::memcpy(words, fill, sizeof fill);

    uint32_t reached = 0;
    uint64_t offset = 0;
    ASSERT_TRUE(KmtTranslate(o.device, span + 16, &reached, &offset));
    EXPECT_EQ(reached, memory);
    EXPECT_EQ(offset, 16u);

    RenderLists l;
    l.cc.hDevice = o.device;
    ASSERT_EQ(D3DKMTCreateContext(&l.cc), 0);
    l.Open(true);
    l.Record(0, 64, sizeof fill);
    l.Header(1);
    l.Patch(l.Alloc(memory), 143, 2, 0);
    ASSERT_EQ(l.Render(), 0);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(words[1024 + i], 7u) << "the IB at the span's start ran " << i;
    }
}

TEST_F(KmtKernel, RenderResizeHandsOutFreshBuffersOfTheAskedSizes) {
    const Opened o = Open(kLegacyPath);
    RenderLists l;
    l.cc.hDevice = o.device;
    ASSERT_EQ(D3DKMTCreateContext(&l.cc), 0);
    D3DKMT_RENDER r{};
    r.hContext = l.cc.hContext;
    r.Flags = KMT_RENDER_RESIZE_ALLOCATIONLIST | KMT_RENDER_RESIZE_PATCHLIST;
    r.NewAllocationListSize = 4096;
    r.NewPatchLocationListSize = 8192;
    ASSERT_EQ(D3DKMTRender(&r), 0);
    EXPECT_EQ(r.NewAllocationListSize, 4096u);
    EXPECT_EQ(r.NewPatchLocationListSize, 8192u);
    EXPECT_EQ(r.NewCommandBufferSize, l.cc.CommandBufferSize) << "the command buffer was not asked for";
    EXPECT_EQ(KmtSubmissionCount(l.cc.hContext), 0u) << "a resize submits nothing";
    r.Flags = KMT_RENDER_RESIZE_COMMANDBUFFER;
    r.NewCommandBufferSize = 0;
    EXPECT_EQ(D3DKMTRender(&r), KMT_STATUS_INVALID_PARAMETER);
}

// Gives each test an open device on the first adapter, one virtual context and one monitored
// fence. Signal queues on the context, so the context's policy decides when the value lands in
// fenceValue; Wait blocks on the CPU until it has.
class KmtFences : public KmtKernel {
protected:
    void SetUp() override {
        KmtKernel::SetUp();
        o = Open(kGpuVaPath);
        D3DKMT_CREATECONTEXTVIRTUAL cv{o.device, 0, 1, 0, nullptr, 0, 0};
        ASSERT_EQ(D3DKMTCreateContextVirtual(&cv), 0);
        context = cv.hContext;
        D3DKMT_CREATESYNCHRONIZATIONOBJECT2 so{o.device, KMT_SYNC_MONITORED_FENCE, 0, 0, 0, 0, nullptr, 0};
        ASSERT_EQ(D3DKMTCreateSynchronizationObject2(&so), 0);
        fence = so.hSyncObject;
        fenceValue = so.FenceValueCPUVirtualAddress;
    }
    NTSTATUS Signal(uint64_t value) {
        D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU s{context, 1, &fence, &value};
        return D3DKMTSignalSynchronizationObjectFromGpu(&s);
    }
    NTSTATUS Wait(uint64_t value) {
        // No event is given, so the call blocks the thread until the fence has reached value. With
        // an event, as in the asynchronous tests, it returns at once and the event is set later.
        D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU w{o.device, 1, &fence, &value, nullptr};
        return D3DKMTWaitForSynchronizationObjectFromCpu(&w);
    }
    // Whether wait, started on a thread and given time to block, returns once
    // release has run. A waiter that starts late finds its object gone and
    // returns at once, which passes too; one that stays asleep is woken by a
    // signal of an object of its own, so the test ends either way.
    bool ReturnsAfter(const std::function<void()>& wait, const std::function<void()>& release) {
        D3DKMT_CREATESYNCHRONIZATIONOBJECT2 waker{o.device, KMT_SYNC_MONITORED_FENCE, 0, 0, 0, 0, nullptr, 0};
        EXPECT_EQ(D3DKMTCreateSynchronizationObject2(&waker), 0);
        std::promise<void> returned;
        std::future<void> waitReturned = returned.get_future();
        std::thread waiter([&] {
            wait();
            returned.set_value();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release();
        const bool woke = waitReturned.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!woke) {
            uint64_t one = 1;
            D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMCPU s{o.device, 1, &waker.hSyncObject, &one};
            D3DKMTSignalSynchronizationObjectFromCpu(&s);
        }
        // Joined on both paths: the thread uses locals of this call by reference, and destroying a
        // std::thread that is still joinable ends the program.
        waiter.join();
        return woke;
    }
    Opened o;
    D3DKMT_HANDLE context = 0;
    D3DKMT_HANDLE fence = 0;
    volatile uint64_t* fenceValue = nullptr;
};

TEST_F(KmtFences, AddressUpdatesSplitRunsAndRefuseBadBatchesWhole) {
    const D3DKMT_HANDLE target = Allocate(o.device, 0x4000);
    using Op = KMT_UPDATEGPUVIRTUALADDRESS_OPERATION;
    const auto update = [&](std::initializer_list<Op> ops, uint64_t value) {
        const std::vector<Op> list(ops);
        D3DKMT_UPDATEGPUVIRTUALADDRESS u{o.device,    context, fence, static_cast<UINT>(list.size()),
                                         list.data(), value,   0};
        return D3DKMTUpdateGpuVirtualAddress(&u);
    };
    Op map{};
    map.OperationType = KMT_UPDATEVA_MAP_PROTECT;
    map.BaseAddress = 0x100000;
    map.SizeInBytes = 0x3000;
    map.hAllocation = target;
    map.AllocationOffsetInBytes = 0x1000;
    ASSERT_EQ(update({map}, 5), 0);
    EXPECT_EQ(*fenceValue, 5u) << "the fence takes the update's value";
    Op unmap{};
    unmap.OperationType = KMT_UPDATEVA_UNMAP;
    unmap.BaseAddress = 0x101000;
    unmap.SizeInBytes = 0x1000;
    ASSERT_EQ(update({unmap}, 6), 0);
    // Taking out the middle page leaves two runs with their offsets unchanged: 0x102010 lies
    // 0x2010 into the map, which starts at offset 0x1000, so it reaches 0x3010. 0x103000 is the
    // first address past the map.
    struct Case {
        uint64_t address;
        bool mapped;
        uint64_t offset;
    } cases[] = {{0x100010, true, 0x1010}, {0x101010, false, 0}, {0x102010, true, 0x3010}, {0x103000, false, 0}};
    for (const auto& c : cases) {
        uint32_t allocation = 0;
        uint64_t offset = 0;
        EXPECT_EQ(KmtTranslate(o.device, c.address, &allocation, &offset), c.mapped) << std::hex << c.address;
        if (c.mapped) {
            EXPECT_EQ(allocation, target);
            EXPECT_EQ(offset, c.offset) << std::hex << c.address;
        }
    }
    Op tooLong = map;
    tooLong.BaseAddress = 0x200000;
    tooLong.SizeInBytes = 0x4000; // past the allocation from offset 0x1000
    const uint32_t logged = KmtVaUpdateCount();
    // The unmap alone would be valid and stands first, so it is the one that must not slip
    // through. The second operation ends at 0x1000 + 0x4000 = 0x5000 in an allocation of 0x4000.
    EXPECT_EQ(update({unmap, tooLong}, 7), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(KmtVaUpdateCount(), logged) << "nothing of a refused batch applies";
    EXPECT_EQ(*fenceValue, 6u);
}

TEST_F(KmtFences, PoliciesDecideWhenTheFenceValueLands) {
    ASSERT_EQ(Signal(1), 0);
    EXPECT_EQ(*fenceValue, 1u);

    KmtSetFencePolicy(context, KmtFenceManual, 0);
    ASSERT_EQ(Signal(2), 0);
    EXPECT_EQ(*fenceValue, 1u);
    KmtCompleteContext(context);
    EXPECT_EQ(*fenceValue, 2u);

    KmtSetFencePolicy(context, KmtFenceDelayed, 5);
    // Under the delayed policy the value may land at any time, so the fence is read only after
    // Wait has returned.
    ASSERT_EQ(Signal(3), 0);
    EXPECT_EQ(Wait(3), 0);
    EXPECT_EQ(*fenceValue, 3u);
}

TEST_F(KmtFences, CompletionWakesAWaitingThread) {
    KmtSetFencePolicy(context, KmtFenceManual, 0);
    ASSERT_EQ(Signal(7), 0);
    NTSTATUS waited = -1;
    // Either thread may go first. If completion comes before the wait, the wait finds 7 already
    // reached; waited is read after the join, so the two threads never touch it together.
    std::thread waiter([&] { waited = Wait(7); });
    KmtCompleteContext(context);
    waiter.join();
    EXPECT_EQ(waited, 0);
}

TEST_F(KmtFences, DestroyingWhatAWaitIsHeldBackByReleasesIt) {
    KmtSetFencePolicy(context, KmtFenceManual, 0);
    ASSERT_EQ(Signal(5), 0);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    uint64_t value = 9;
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU async{o.device, 1, &fence, &value, event};
    ASSERT_EQ(D3DKMTWaitForSynchronizationObjectFromCpu(&async), 0);

    EXPECT_TRUE(ReturnsAfter([&] { Wait(9); },
                             [&] {
                                 D3DKMT_DESTROYSYNCHRONIZATIONOBJECT destroy{fence};
                                 ASSERT_EQ(D3DKMTDestroySynchronizationObject(&destroy), 0);
                             }))
        << "a CPU wait on a destroyed fence";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "an asynchronous wait on a destroyed fence";
    EXPECT_TRUE(ReturnsAfter(
        [&] {
            // The signal of 5 was never completed, so the context still has work pending and the
            // device does not become idle until the context is destroyed.
            D3DKMT_WAITFORIDLE idle{o.device};
            D3DKMTWaitForIdle(&idle);
        },
        [&] {
            D3DKMT_DESTROYCONTEXT destroy{context};
            ASSERT_EQ(D3DKMTDestroyContext(&destroy), 0);
        }))
        << "a wait for idle on a destroyed context's pending work";
    CloseHandle(event);
}

// The first GPU-side wait and signal name semaphores without fence values;
// each is logged on the context as the value-taking forms are, and a fence,
// which needs its value, or a record that does not hold together is refused.
TEST_F(KmtFences, FirstFormWaitsAndSignalsOfSemaphoresAreLogged) {
    D3DKMT_CREATESYNCHRONIZATIONOBJECT2 so{o.device, KMT_SYNC_SEMAPHORE, 2, 1, 0, 0, nullptr, 0};
    ASSERT_EQ(D3DKMTCreateSynchronizationObject2(&so), 0);
    const D3DKMT_HANDLE semaphore = so.hSyncObject;
    const uint32_t before = KmtGpuSyncCount(context);
    const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT wait{context, 1, &semaphore};
    EXPECT_EQ(D3DKMTWaitForSynchronizationObject(&wait), 0);
    const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT signal{context, 1, &semaphore};
    EXPECT_EQ(D3DKMTSignalSynchronizationObject(&signal), 0);
    ASSERT_EQ(KmtGpuSyncCount(context), before + 2);
    KmtGpuSync entry{};
    ASSERT_TRUE(KmtGetGpuSync(context, before, &entry));
    EXPECT_EQ(entry.signal, 0u);
    EXPECT_EQ(entry.object, semaphore);
    ASSERT_TRUE(KmtGetGpuSync(context, before + 1, &entry));
    EXPECT_EQ(entry.signal, 1u);

    const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT fenceSignal{context, 1, &fence};
    EXPECT_EQ(D3DKMTSignalSynchronizationObject(&fenceSignal), KMT_STATUS_INVALID_PARAMETER) << "no value to set";
    const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT none{context, 0, &semaphore};
    EXPECT_EQ(D3DKMTWaitForSynchronizationObject(&none), KMT_STATUS_INVALID_PARAMETER);
    const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT elsewhere{context + 1000, 1, &semaphore};
    EXPECT_EQ(D3DKMTWaitForSynchronizationObject(&elsewhere), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(D3DKMTSignalSynchronizationObject(nullptr), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(KmtGpuSyncCount(context), before + 2) << "refused calls leave no entry";
}

TEST_F(KmtFences, AsyncWaitSignalsTheEvent) {
    // The manual policy holds the signal back, so the event can be seen unset before completion
    // and set after it. A timeout of 0 only looks and does not block.
    KmtSetFencePolicy(context, KmtFenceManual, 0);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    uint64_t value = 4;
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU w{o.device, 1, &fence, &value, event};
    ASSERT_EQ(D3DKMTWaitForSynchronizationObjectFromCpu(&w), 0);
    ASSERT_EQ(Signal(4), 0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    KmtCompleteContext(context);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST_F(KmtFences, SubmitTranslatesTheCommandAddress) {
    D3DKMT_CREATEPAGINGQUEUE pq{o.device, 0, 0, 0, nullptr};
    ASSERT_EQ(D3DKMTCreatePagingQueue(&pq), 0);
    const D3DKMT_HANDLE ib = Allocate(o.device, 4096);
    D3DKMT_LOCK lock{o.device, ib, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    // Only bytes 256 to 319 hold 0xC3, so finding it as the first logged command byte shows that
    // the offset into the allocation was followed.
    std::memset(static_cast<uint8_t*>(lock.pData) + 256, 0xC3, 64);
    D3DKMT_MAPGPUVIRTUALADDRESS m{pq.hPagingQueue, 0, 0, 0, ib, 0, 1, 0, 0};
    ASSERT_EQ(D3DKMTMapGpuVirtualAddress(&m), KMT_STATUS_PENDING);

    D3DKMT_SUBMITCOMMAND sc{};
    sc.Commands = m.VirtualAddress + 256;
    sc.CommandLength = 64;
    sc.BroadcastContextCount = 1;
    sc.BroadcastContext[0] = context;
    uint32_t priv[4] = {7, 1, 2, 3};
    sc.pPrivateDriverData = priv;
    sc.PrivateDriverDataSize = sizeof priv;
    ASSERT_EQ(D3DKMTSubmitCommand(&sc), 0);
    KmtSubmission s{};
    ASSERT_TRUE(KmtGetSubmission(context, 0, &s));
    EXPECT_EQ(s.kind, 1u);
    EXPECT_EQ(s.commandAllocation, ib);
    EXPECT_EQ(s.commandOffset, 256u);
    EXPECT_EQ(s.commands[0], 0xC3);
    EXPECT_EQ(s.privateDataSize, sizeof priv);
    ASSERT_EQ(KmtSubmissionIbCount(context, 0), 1u);
    EXPECT_EQ(KmtGetSubmissionIb(context, 0, 0, nullptr, 0), 64u);
    EXPECT_EQ(KmtGetSubmissionIb(context, 0, 1, nullptr, 0), 0u) << "one IB only";
    EXPECT_EQ(KmtSubmissionIbCount(context, 1), 0u) << "no such submission";
}

// The same dispatch and statistics sample on the universal node and on a
// compute node: the universal engine writes all eleven counters, the
// compute engine its compute invocations alone.
TEST_F(KmtFences, AComputeNodesStatisticsSampleHoldsOnlyItsComputeCount) {
    D3DKMT_CREATEPAGINGQUEUE pq{o.device, 0, 0, 0, nullptr};
    ASSERT_EQ(D3DKMTCreatePagingQueue(&pq), 0);
    D3DKMT_CREATECONTEXTVIRTUAL cv{o.device, 1, 1, 0, nullptr, 0, 0};
    ASSERT_EQ(D3DKMTCreateContextVirtual(&cv), 0);
    const D3DKMT_HANDLE memory = Allocate(o.device, 4096);
    D3DKMT_LOCK lock{o.device, memory, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    auto* words = static_cast<uint32_t*>(lock.pData);
    D3DKMT_MAPGPUVIRTUALADDRESS m{pq.hPagingQueue, 0, 0, 0, memory, 0, 1, 0, 0};
    ASSERT_EQ(D3DKMTMapGpuVirtualAddress(&m), KMT_STATUS_PENDING);
    for (const D3DKMT_HANDLE on : {context, cv.hContext}) {
        std::memset(words + 256, 0xEE, 1024);
        const uint64_t sample = m.VirtualAddress + 1024;
        const uint32_t ib[] = {0xC0037600,
                               0x207,
                               2,
                               2,
                               1, // 4 threads a group
                               0xC0031500,
                               5,
                               1,
                               1,
                               0x45, // 5 groups
                               0xC0024600,
                               0x21E,
                               uint32_t(sample),
                               uint32_t(sample >> 32)};
        std::memcpy(words, ib, sizeof ib);
        D3DKMT_SUBMITCOMMAND sc{};
        sc.Commands = m.VirtualAddress;
        sc.CommandLength = sizeof ib;
        sc.BroadcastContextCount = 1;
        sc.BroadcastContext[0] = on;
        ASSERT_EQ(D3DKMTSubmitCommand(&sc), 0);
        const bool compute = on == cv.hContext;
        // Five groups of 4 threads are 20 invocations. Counters are 8 bytes, so the eleventh
        // starts at word 10 * 2 = 20: the universal engine puts the 20 there and 0 first, while
        // the compute engine writes its one count first and leaves the rest. Word 22 follows all
        // eleven.
        EXPECT_EQ(words[256], compute ? 20u : 0u) << "the first word of the sample";
        EXPECT_EQ(words[256 + 20], compute ? 0xEEEEEEEEu : 20u) << "compute invocations, last of eleven";
        EXPECT_EQ(words[256 + 22], 0xEEEEEEEEu);
    }
    const D3DKMT_DESTROYCONTEXT destroy{cv.hContext};
    EXPECT_EQ(D3DKMTDestroyContext(&destroy), 0);
}

TEST_F(KmtFences, EveryByteOfAnIbIsKeptAsTheGpuReadItAtSubmission) {
    D3DKMT_CREATEPAGINGQUEUE pq{o.device, 0, 0, 0, nullptr};
    ASSERT_EQ(D3DKMTCreatePagingQueue(&pq), 0);
    const D3DKMT_HANDLE ib = Allocate(o.device, 8192);
    D3DKMT_LOCK lock{o.device, ib, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    auto* words = static_cast<uint32_t*>(lock.pData);
    // Each word carries its own index, so that a shifted or missing word would show. The IB starts
    // 16 bytes in, at word 4, which is why kept word i has to be 0xA0000004 + i.
    for (uint32_t i = 0; i < 2048; ++i) {
        words[i] = 0xA0000000u + i;
    }
    D3DKMT_MAPGPUVIRTUALADDRESS m{pq.hPagingQueue, 0, 0, 0, ib, 0, 1, 0, 0};
    ASSERT_EQ(D3DKMTMapGpuVirtualAddress(&m), KMT_STATUS_PENDING);
    D3DKMT_SUBMITCOMMAND sc{};
    sc.Commands = m.VirtualAddress + 16;
    sc.CommandLength = 6000; // far past the log record's 256 bytes
    sc.BroadcastContextCount = 1;
    sc.BroadcastContext[0] = context;
    ASSERT_EQ(D3DKMTSubmitCommand(&sc), 0);
    words[4] = 0; // a later CPU write changes what is kept no more

    std::vector<uint32_t> kept(1500);
    ASSERT_EQ(KmtGetSubmissionIb(context, 0, 0, kept.data(), 6000), 6000u);
    for (uint32_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i], 0xA0000004u + i) << i;
    }
    // Memory read now sees the later write and stops where the allocation ends.
    uint32_t now[4] = {};
    EXPECT_EQ(KmtReadGpuMemory(context, m.VirtualAddress + 16, now, sizeof now), sizeof now);
    EXPECT_EQ(now[0], 0u);
    EXPECT_EQ(now[1], 0xA0000005u);
    EXPECT_EQ(KmtReadGpuMemory(context, m.VirtualAddress + 8192 - 8, now, sizeof now), 8u);
    EXPECT_EQ(now[0], 0xA0000000u + 2046);
    EXPECT_EQ(KmtReadGpuMemory(context, 0x7000000000ull, now, sizeof now), 0u) << "never mapped";
    EXPECT_EQ(KmtReadGpuMemory(0xDEAD, m.VirtualAddress, now, sizeof now), 0u) << "no such context";

    sc.Commands = 0x7000000000ull; // never mapped
    EXPECT_EQ(D3DKMTSubmitCommand(&sc), KMT_STATUS_INVALID_PARAMETER);
}

TEST_F(KmtFences, InjectedFaultsFailSubmissionsAndShowInTheDeviceState) {
    D3DKMT_SUBMITCOMMAND sc{};
    sc.BroadcastContextCount = 1;
    sc.BroadcastContext[0] = context;
    D3DKMT_GETDEVICESTATE st{o.device, KMT_DEVICESTATE_EXECUTION, 0};

    KmtInjectGpuException(context);
    EXPECT_EQ(D3DKMTSubmitCommand(&sc), KMT_STATUS_GPU_EXCEPTION);
    ASSERT_EQ(D3DKMTGetDeviceState(&st), 0);
    EXPECT_EQ(st.ExecutionState, KMT_DEVICEEXECUTION_ERROR_DMAFAULT);

    // The hang is put on the whole device, the exception on one context; the later hang replaces
    // the DMA fault in the device's state.
    KmtInjectHang(o.device);
    EXPECT_EQ(D3DKMTSubmitCommand(&sc), KMT_STATUS_DEVICE_REMOVED);
    ASSERT_EQ(D3DKMTGetDeviceState(&st), 0);
    EXPECT_EQ(st.ExecutionState, KMT_DEVICEEXECUTION_HUNG);
}

TEST_F(KmtKernel, EscapesCheckTheEnvelopeAndHeader) {
    const Opened o = Open(kGpuVaPath);
    struct Case {
        const char* name;
        uint32_t envelopeWord0;
        uint32_t headerSize;
        NTSTATUS status;
    } cases[] = {{"valid", 2, 128, 0},
                 {"bad envelope", 3, 128, KMT_STATUS_INVALID_PARAMETER},
                 {"bad header", 2, 64, KMT_STATUS_INVALID_PARAMETER}};
    for (const Case& c : cases) {
        // An envelope of 76 bytes is followed by a packet of 264. The packet's size stands in the
        // envelope's last word, at 72, and the packet's header starts right after it, at 76.
        std::vector<uint8_t> buf(76 + 264, 0);
        const uint32_t env[] = {c.envelopeWord0, 0x10002};
        std::memcpy(buf.data(), env, 8);
        const uint32_t packetSize = 264;
        std::memcpy(buf.data() + 72, &packetSize, 4);
        const uint32_t header[] = {c.headerSize, 0x10000, 0x3008705};
        std::memcpy(buf.data() + 76, header, 12);
        D3DKMT_ESCAPE e{o.adapter, o.device, 0, 0, buf.data(), static_cast<UINT>(buf.size()), 0};
        EXPECT_EQ(D3DKMTEscape(&e), c.status) << c.name;
    }
    ASSERT_EQ(KmtEscapeCount(), 1u);
    KmtEscape logged{};
    ASSERT_TRUE(KmtGetEscape(0, &logged));
    EXPECT_EQ(logged.code, 0x3008705u);
    EXPECT_EQ(logged.enveloped, 1u);
}

TEST(KmtCatalogue, WithoutAKmtSectionEveryGpuIsOneAdapter) {
    valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), valtor::machine::DefaultMachineJson());
    KmtReset();
    const std::u16string name = u"\\\\?\\PCI#VEN_1EB5&DEV_744F#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
    D3DKMT_OPENADAPTERFROMDEVICENAME open{name.c_str(), 0, {}};
    EXPECT_EQ(D3DKMTOpenAdapterFromDeviceName(&open), 0);
}

} // namespace

namespace {

TEST_F(KmtFences, SubmittedIbsRunOnTheGpuInTheOrderTheDriverListsThem) {
    D3DKMT_CREATEPAGINGQUEUE pq{o.device, 0, 0, 0, nullptr};
    ASSERT_EQ(D3DKMTCreatePagingQueue(&pq), 0);
    const D3DKMT_HANDLE memory = Allocate(o.device, 8192);
    D3DKMT_LOCK lock{o.device, memory, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    auto* words = static_cast<uint32_t*>(lock.pData);
    D3DKMT_MAPGPUVIRTUALADDRESS m{pq.hPagingQueue, 0, 0, 0, memory, 0, 1, 0, 0};
    ASSERT_EQ(D3DKMTMapGpuVirtualAddress(&m), KMT_STATUS_PENDING);
    const uint64_t va = m.VirtualAddress;
    const uint64_t data = va + 4096;
    const auto lo = [](uint64_t v) { return static_cast<uint32_t>(v); };
    const auto hi = [](uint64_t v) { return static_cast<uint32_t>(v >> 32); };
    // IB 1 at 0 fills 16 bytes with 7; IB 2 at 256 copies them 64 bytes on.
    const uint32_t fill[] = {0xC0055000u, 2u << 29, 7, 0, lo(data), hi(data), 16};
    const uint32_t copy[] = {0xC0055000u, 0, lo(data), hi(data), lo(data + 64), hi(data + 64), 16};
    std::memcpy(words, fill, sizeof fill);
    std::memcpy(words + 64, copy, sizeof copy);

    // The driver's list: head {tag, 3 records}, IB 1, a command record, IB 2.
    // Its addresses sit 0x10000 above the kernel's.
    uint8_t priv[8 + 64 + 72 + 64] = {};
    const auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(priv + at, &v, 4); };
    const auto put64 = [&](uint32_t at, uint64_t v) { std::memcpy(priv + at, &v, 8); };
    // The list's records lie end to end: IB 1 at 8 with 64 bytes, the command record at 72 with
    // 72, IB 2 at 144 with 64, ending at 208, the size of priv. Type, size and byte count are the
    // first words of an IB record, and its address is at +24.
    put32(4, 3);
    put32(8 + 4, 64);
    put32(8 + 8, sizeof fill);
    put64(8 + 24, va + 0x10000);
    put32(72, 4);
    put32(72 + 4, 72);
    put32(144 + 4, 64);
    put32(144 + 8, sizeof copy);
    put64(144 + 24, va + 256 + 0x10000);
    D3DKMT_SUBMITCOMMAND sc{};
    // Commands is the kernel's address of IB 1, which the list gives as va + 0x10000. Taking the
    // same 0x10000 off the second address yields va + 256, where the copy lies.
    sc.Commands = va;
    sc.CommandLength = sizeof fill;
    sc.BroadcastContextCount = 1;
    sc.BroadcastContext[0] = context;
    sc.pPrivateDriverData = priv;
    sc.PrivateDriverDataSize = sizeof priv;
    ASSERT_EQ(D3DKMTSubmitCommand(&sc), 0);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(words[1024 + i], 7u) << i;
        // The copy reads what the fill writes, so 7s at word 1024 + 16, which is 64 bytes on, need
        // the fill to have run first.
        EXPECT_EQ(words[1024 + 16 + i], 7u) << "the second IB ran after the first " << i;
    }

    // A list that does not hold together runs the given IB alone.
    std::memset(words + 1024, 0, 128);
    // A record of 4000 bytes at 72 cannot fit in 208. The submission still succeeds, but without
    // the list only the IB at Commands runs, so the fill comes back and the copy does not.
    put32(72 + 4, 4000);
    ASSERT_EQ(D3DKMTSubmitCommand(&sc), 0);
    EXPECT_EQ(words[1024], 7u);
    EXPECT_EQ(words[1024 + 16], 0u);
}

} // namespace
