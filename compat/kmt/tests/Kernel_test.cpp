#include "KmtFixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

using kmttest::UseCatalogue;
using kmttest::Wide;

const char* kGpuVaPath = "\\\\?\\PCI#VEN_1EB5&DEV_7000#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
const char* kLegacyPath = "\\\\?\\PCI#VEN_1DD2&DEV_6000#1#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";

struct Opened {
    D3DKMT_HANDLE adapter = 0;
    D3DKMT_HANDLE device = 0;
};

class KmtKernel : public ::testing::Test {
protected:
    void SetUp() override {
        UseCatalogue(std::string("{\"adapters\": [") + "{\"path\": \"" + Escape(kGpuVaPath) +
                     "\", \"gpus\": [{\"familyId\": 143}]}," + "{\"path\": \"" + Escape(kLegacyPath) +
                     "\", \"interface\": \"legacy\", \"gpus\": [{\"vendorId\": 7634, \"familyId\": 110}]}]}");
    }
    static std::string Escape(const std::string& s) {
        std::string out;
        for (char c : s) {
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        return out;
    }
    static Opened Open(const char* path) {
        Opened o;
        const std::u16string name = Wide(path);
        D3DKMT_OPENADAPTERFROMDEVICENAME open{name.c_str(), 0, {}};
        EXPECT_EQ(D3DKMTOpenAdapterFromDeviceName(&open), 0);
        D3DKMT_CREATEDEVICE cd{open.hAdapter, 0, 0};
        EXPECT_EQ(D3DKMTCreateDevice(&cd), 0);
        o.adapter = open.hAdapter;
        o.device = cd.hDevice;
        return o;
    }
    static D3DKMT_HANDLE Allocate(D3DKMT_HANDLE device, uint32_t size, uint64_t gpuVa = 0) {
        uint8_t priv[276 + 196] = {};
        std::memcpy(priv + 20, &size, 4);
        D3DKMT_ALLOCATIONINFO info{0, nullptr, priv, sizeof priv, 0, 0, gpuVa};
        D3DKMT_CREATEALLOCATION ca{device, 0, 0, nullptr, 0, 1, &info, 0};
        EXPECT_EQ(D3DKMTCreateAllocation(&ca), 0);
        return info.hAllocation;
    }
};

TEST_F(KmtKernel, UnknownDevicePathIsNotFound) {
    const std::u16string name = u"\\\\?\\nothing";
    D3DKMT_OPENADAPTERFROMDEVICENAME open{name.c_str(), 0, {}};
    EXPECT_EQ(static_cast<uint32_t>(D3DKMTOpenAdapterFromDeviceName(&open)), 0xC0000034u);
}

TEST_F(KmtKernel, QueriesAnswerOnlyTheSizesOfTheirRecords) {
    const Opened o = Open(kGpuVaPath);
    std::vector<uint8_t> buf(2400 + 14848);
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
    const D3DKMT_HANDLE a = Allocate(o.device, 5000);
    D3DKMT_LOCK lock{o.device, a, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    static_cast<uint8_t*>(lock.pData)[8191] = 0x5A;  // rounded up to pages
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

    D3DKMT_MAPGPUVIRTUALADDRESS m{pq.hPagingQueue, r.ReservedAddress, 0, 0, a, 0, 16, 0, 0};
    ASSERT_EQ(D3DKMTMapGpuVirtualAddress(&m), KMT_STATUS_PENDING);
    EXPECT_EQ(m.VirtualAddress, r.ReservedAddress);
    EXPECT_GT(m.PagingFenceValue, 0u);
    EXPECT_GE(*static_cast<volatile uint64_t*>(pq.FenceValueCPUVirtualAddress), m.PagingFenceValue);
    // A second mapping into the same range is refused.
    EXPECT_EQ(D3DKMTMapGpuVirtualAddress(&m), KMT_STATUS_INVALID_PARAMETER);

    D3DKMT_FREEGPUVIRTUALADDRESS f{o.adapter, r.ReservedAddress, 0x10000};
    EXPECT_EQ(D3DKMTFreeGpuVirtualAddress(&f), 0);
    EXPECT_EQ(D3DKMTFreeGpuVirtualAddress(&f), KMT_STATUS_INVALID_PARAMETER);
}

TEST_F(KmtKernel, OlderInterfaceHasNoKernelAddressSpace) {
    const Opened o = Open(kLegacyPath);
    D3DKMT_RESERVEGPUVIRTUALADDRESS r{o.adapter, 0, 0, 0, 0x10000, 0};
    EXPECT_EQ(D3DKMTReserveGpuVirtualAddress(&r), KMT_STATUS_NOT_IMPLEMENTED);
    D3DKMT_CREATECONTEXTVIRTUAL cv{o.device, 0, 1, 0, nullptr, 0, 0};
    EXPECT_EQ(D3DKMTCreateContextVirtual(&cv), KMT_STATUS_INVALID_PARAMETER);
}

TEST_F(KmtKernel, RenderPatchesAddressesAndRecordsTheBatch) {
    const Opened o = Open(kLegacyPath);
    const D3DKMT_HANDLE target = Allocate(o.device, 4096, 0x200000);
    D3DKMT_CREATECONTEXT cc{};
    cc.hDevice = o.device;
    ASSERT_EQ(D3DKMTCreateContext(&cc), 0);
    auto* cmd = static_cast<uint8_t*>(cc.pCommandBuffer);
    std::memset(cmd, 0xAB, 32);
    static_cast<KMT_ALLOCATIONLIST*>(cc.pAllocationList)[0] = {target, 0};
    static_cast<KMT_PATCHLOCATIONLIST*>(cc.pPatchLocationList)[0] = {0, 0, 0, 0x40, 8, 0};
    D3DKMT_RENDER r{};
    r.hContext = cc.hContext;
    r.CommandLength = 32;
    r.AllocationCount = 1;
    r.PatchLocationCount = 1;
    ASSERT_EQ(D3DKMTRender(&r), 0);
    ASSERT_EQ(KmtSubmissionCount(cc.hContext), 1u);
    KmtSubmission s{};
    ASSERT_TRUE(KmtGetSubmission(cc.hContext, 0, &s));
    EXPECT_EQ(s.kind, 0u);
    EXPECT_EQ(s.allocations[0], target);
    EXPECT_EQ(s.patches[0].patchedAddress, 0x200040u);
    uint64_t patched;
    std::memcpy(&patched, s.commands + 8, 8);
    EXPECT_EQ(patched, 0x200040u);
    EXPECT_EQ(r.pNewCommandBuffer, cc.pCommandBuffer);

    // A patch that would write past the commands is refused and nothing is logged.
    static_cast<KMT_PATCHLOCATIONLIST*>(cc.pPatchLocationList)[0].PatchOffset = 28;
    EXPECT_EQ(D3DKMTRender(&r), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(KmtSubmissionCount(cc.hContext), 1u);
}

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
        D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU w{o.device, 1, &fence, &value, nullptr};
        return D3DKMTWaitForSynchronizationObjectFromCpu(&w);
    }
    Opened o;
    D3DKMT_HANDLE context = 0;
    D3DKMT_HANDLE fence = 0;
    volatile uint64_t* fenceValue = nullptr;
};

TEST_F(KmtFences, PoliciesDecideWhenTheFenceValueLands) {
    ASSERT_EQ(Signal(1), 0);
    EXPECT_EQ(*fenceValue, 1u);

    KmtSetFencePolicy(context, KmtFenceManual, 0);
    ASSERT_EQ(Signal(2), 0);
    EXPECT_EQ(*fenceValue, 1u);
    KmtCompleteContext(context);
    EXPECT_EQ(*fenceValue, 2u);

    KmtSetFencePolicy(context, KmtFenceDelayed, 5);
    ASSERT_EQ(Signal(3), 0);
    EXPECT_EQ(Wait(3), 0);
    EXPECT_EQ(*fenceValue, 3u);
}

TEST_F(KmtFences, CompletionWakesAWaitingThread) {
    KmtSetFencePolicy(context, KmtFenceManual, 0);
    ASSERT_EQ(Signal(7), 0);
    NTSTATUS waited = -1;
    std::thread waiter([&] { waited = Wait(7); });
    KmtCompleteContext(context);
    waiter.join();
    EXPECT_EQ(waited, 0);
}

TEST_F(KmtFences, AsyncWaitSignalsTheEvent) {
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

    sc.Commands = 0x7000000000ull;  // never mapped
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
