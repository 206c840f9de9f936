/*
 * Replaces the operating system, kernel and hardware side of the driver core with host memory,
 * counters and logs, so core code can run in a plain test process. RegisterTestLayers installs the
 * factories; DeviceFixture then fills the TestPlatform statics, builds the platform, enumerates
 * its devices and takes the first through settings and finalization. The statics must be set
 * before enumeration, because ReQueryDevices reads them when it creates each TestDevice. Command
 * buffers write real packets, but submitting them just advances a counter, and a test decides
 * through Retire when that work counts as finished.
 */
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/Pm4Packet.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace TestDoubles {

using namespace Platform;

// ---- CountingAllocator ----

CountingAllocator::CountingAllocator() : callbacks_{this, &Alloc, &Free} {}

// failAfter_ is a budget of successful calls: negative means unlimited, zero refuses. A value of 2
// lets two calls through, reaches zero and makes the third return null, which lets a test fail a
// chosen allocation.
void* CountingAllocator::Alloc(void* user, uint64_t size, uint64_t alignment, uint32_t kind) {
    auto* self = static_cast<CountingAllocator*>(user);
    int64_t budget = self->failAfter_.load();
    if (budget == 0) {
        return nullptr;
    }
    if (budget > 0) {
        self->failAfter_.fetch_sub(1);
    }
    uint64_t align = alignment < 16 ? 16 : alignment;
    // std::aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20
    // bytes at alignment 16 become 32.
    void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (p != nullptr) {
        self->outstanding_.fetch_add(1);
        self->allocations_.fetch_add(1);
        std::lock_guard g(self->lock_);
        self->kinds_.push_back(kind);
        self->live_.insert(p);
    }
    return p;
}

void CountingAllocator::Free(void* user, void* memory) {
    auto* self = static_cast<CountingAllocator*>(user);
    if (memory != nullptr) {
        {
            // The address leaves live_ before the memory is freed. After std::free another thread
            // could receive the same address from Alloc and insert it, and a late erase would drop
            // that new entry.
            std::lock_guard g(self->lock_);
            // Freeing what was never handed out would corrupt the heap:
            // counted for the test to see instead.
            if (self->live_.erase(memory) == 0) {
                self->strayFrees_.fetch_add(1);
                return;
            }
        }
        self->outstanding_.fetch_sub(1);
        std::free(memory);
    }
}

// ---- TestRegistry ----

void TestRegistry::Set(uint32_t scope, const std::string& name, SettingType type, const void* data, size_t size) {
    RegistryValue v{type, std::vector<uint8_t>(size)};
    std::memcpy(v.bytes.data(), data, size);
    // Setting the same scope and name again replaces both the value and its type.
    values_[{scope, name}] = std::move(v);
}

bool TestRegistry::Read(const char* name, SettingType type, void* value, uint32_t scope, uint32_t bufferSize) const {
    auto it = values_.find({scope, name});
    // A value stored under another type reads as absent, so it is not reinterpreted.
    if (it == values_.end() || it->second.type != type) {
        return false;
    }
    const auto& bytes = it->second.bytes;
    if (type == SettingString) {
        if (bufferSize == 0) {
            return false;
        }
        // A string is cut to the buffer and its last byte forced to zero: ten stored bytes read
        // into a buffer of four give three characters and a terminator. A shorter string relies on
        // a terminator among its stored bytes, since the bytes between it and the buffer's end
        // stay as they were.
        const size_t n = bytes.size() < bufferSize ? bytes.size() : bufferSize;
        std::memcpy(value, bytes.data(), n);
        static_cast<char*>(value)[bufferSize - 1] = '\0';
        return true;
    }
    // Here the stored size decides how much is copied, so the variable behind value must be as
    // large as what Set was given; bufferSize applies to strings.
    std::memcpy(value, bytes.data(), bytes.size());
    return true;
}

// ---- TestGpuMemory ----

bool TestGpuMemory::lowAddresses = false;

TestGpuMemory::~TestGpuMemory() { std::free(host_); }

Result TestGpuMemory::OsAllocate(uint64_t gpuVirtAddr, uint64_t, uint32_t) {
    ++osCalls;
    // A virtual object without heaps is an address range and nothing more. It gets no host memory,
    // and OsMap answers ErrorUnavailable for it.
    if (HeapCount() == 0 && IsVirtual()) {
        SetGpuVirtAddr(gpuVirtAddr != 0 ? gpuVirtAddr : 0x100000000ull);
        return Success;
    }
    const uint64_t align = Alignment() < 16 ? 16 : Alignment();
    host_ = std::aligned_alloc(align, (Size() + align - 1) / align * align);
    if (host_ == nullptr) {
        return ErrorOutOfGpuMemory;
    }
    std::memset(host_, 0, Size());
    // The simulated GPU sees host memory at the same address, or in a low
    // window when asked to.
    static std::atomic<uint64_t> nextLow{0x100000000ull};
    // The low window starts at 4 GiB and advances in 64 KiB steps, so a size of 0x12345 moves it
    // by 0x20000. The atomic add gives concurrent allocations separate ranges. Zero can mean "not
    // asked for" because the window itself starts above it.
    const uint64_t low = lowAddresses ? nextLow.fetch_add((Size() + 0xFFFF) & ~uint64_t{0xFFFF}) : 0;
    // A requested address wins over the low window, and the host pointer is the last choice. With
    // either of the first two, the GPU address differs from the CPU address, so code that confuses
    // them shows up.
    SetGpuVirtAddr(gpuVirtAddr != 0 ? gpuVirtAddr : (low != 0 ? low : reinterpret_cast<uint64_t>(host_)));
    return Success;
}

Result TestGpuMemory::OsOpenShared() {
    ++osCalls;
    // An opened object shares the address of its source, but no host memory is attached to it
    // here.
    if (Source() != nullptr) {
        SetGpuVirtAddr(Source()->GpuVirtAddr());
    }
    return Success;
}

Result TestGpuMemory::OsMap(void** cpuAddress) {
    ++osCalls;
    if (host_ == nullptr) {
        *cpuAddress = nullptr;
        return ErrorUnavailable;
    }
    // Counted after the failure exit, so failed maps leave it alone and balanced map and unmap
    // calls bring it back to its start.
    ++mapCount;
    *cpuAddress = host_;
    return Success;
}

Result TestGpuMemory::OsUnmap() {
    ++osCalls;
    --mapCount;
    return Success;
}

// ---- TestQueue ----

TestQueue::TestQueue(Device* device, const QueueCreateInfo& info) : Queue(device, info) {}

Result TestQueue::Init(void* contextPlacement) {
    auto* context =
        New<TestSubmissionContext>(GetDevice()->GetAllocCallbacks(), AllocInternal, GetDevice()->GetAllocCallbacks());
    if (context == nullptr) {
        return ErrorOutOfMemory;
    }
    // The submission context is attached before the base Init runs, so the base can already use
    // it. It comes from the device's callbacks and therefore counts in the test allocator's
    // figures.
    SetSubmissionContext(context);
    return Queue::Init(contextPlacement);
}

Result TestQueue::OsSubmit(const SubmitInfo& info, const InternalSubmitInfo& internal) {
    // Timestamps are the running number of the submission: the third one gets 3. It becomes the
    // context's last timestamp and stays pending until a test retires it.
    const uint64_t timestamp = ++submissions;
    if (log != nullptr) {
        log->Add(name, internal.usesGsVertexPipelines ? "submit-gs-vertex" : "submit", info.cmdBufferCount);
    }
    GetSubmissionContext()->SetLastTimestamp(timestamp);
    return Success;
}

// Does not block: while the newest submission is not retired it returns NotReady, so a test that
// forgets to retire fails instead of hanging.
Result TestQueue::OsWaitIdle() { return Context()->IsTimestampRetired(submissions.load()) ? Success : NotReady; }

// Works with or without an output array. The count covers filled slots, but the array is copied
// slot by slot, gaps included: screens in slots 0 and 2 give a count of 2 and a null at index 1,
// so callers must walk all MaxPrivateScreens slots.
Result TestDevice::EnumeratePrivateScreens(uint32_t* count, IPrivateScreen* screens[MaxPrivateScreens]) {
    *count = 0;
    for (uint32_t i = 0; i < MaxPrivateScreens; ++i) {
        *count += privateScreens[i] != nullptr ? 1 : 0;
        if (screens != nullptr) {
            screens[i] = privateScreens[i];
        }
    }
    return Success;
}

Result TestQueue::OsDelay(float delay, const Platform::PrivateScreen* screen) {
    // A delay without a screen keeps the previously recorded one.
    if (screen != nullptr) {
        lastDelayScreen = screen;
    }
    if (log != nullptr) {
        // The logged number depends on the kind of delay: the screen's id after a vsync, otherwise
        // the delay times 1000 with the fraction cut off, so 0.5 is logged as 500.
        log->Add(name, screen != nullptr ? "delay-after-vsync" : "delay",
                 screen != nullptr ? screen->ScreenId() : static_cast<uint64_t>(delay * 1000));
    }
    return Success;
}

Result TestQueue::OsPresentDirect(const PresentDirectInfo& info) {
    if (log != nullptr) {
        log->Add(name, "present", info.presentMode);
    }
    return Success;
}

Result TestQueue::OsSignalQueueSemaphore(uint32_t handle) {
    if (log != nullptr) {
        log->Add(name, "signal", handle);
    }
    return Success;
}

Result TestQueue::OsWaitQueueSemaphore(uint32_t handle) {
    if (log != nullptr) {
        log->Add(name, "wait", handle);
    }
    return Success;
}

// Stores the mark that OsWaitIdle tests against. It is set, not added, so the argument is an
// absolute timestamp as numbered by OsSubmit.
void TestQueue::Retire(uint64_t timestamp) { Context()->retired.store(timestamp); }

void TestQueue::RetireAll() { Retire(submissions.load()); }

// ---- TestCmdBuffer ----

TestCmdBuffer::TestCmdBuffer(Device* device, const CmdBufferCreateInfo& info)
    : CmdBuffer(device, info, &stream_),
      stream_(device, CmdAllocator::Of(info.cmdAllocator), info.engineType, 0, 0, 1, false, false) {}

TestCmdBuffer::~TestCmdBuffer() = default;

Result TestCmdBuffer::AddPreamble() {
    WritePacket(OpcodeNop, 1);
    return Success;
}

Result TestCmdBuffer::AddPostamble() {
    const Result result = stream_.End();
    return result;
}

Result TestCmdBuffer::BeginCommandStreams(uint32_t flags, bool resetFirst) {
    CmdBuffer::BeginCommandStreams(flags, resetFirst);
    // The stream is reset whatever resetFirst says; that flag goes to the base class alone. Reset,
    // Init and Begin must follow in this order, and Begin is skipped when Init fails so that its
    // error reaches the caller.
    stream_.Reset(Allocator(), true);
    Result result = stream_.Init();
    if (result == Success) {
        result = stream_.Begin(flags, LinearAllocator());
    }
    return result;
}

// The body dwords hold their own index, so a body of three is 0, 1, 2 and can be recognized in a
// dump. The commands become part of the stream when CommitCommands receives the end pointer, which
// also tells it how much was written.
void TestCmdBuffer::WritePacket(uint32_t opcode, uint32_t bodyDwords) {
    uint32_t* p = stream_.ReserveCommands();
    *p++ = Type3Header(opcode, bodyDwords);
    for (uint32_t i = 0; i < bodyDwords; ++i) {
        *p++ = i;
    }
    stream_.CommitCommands(p);
}

void TestCmdBuffer::CmdLoadRegisterFromMemory(uint64_t gpuAddr, uint32_t registerOffset) {
    uint32_t* p = stream_.ReserveCommands();
    *p++ = Type3Header(OpcodeLoadRegister, 3);
    *p++ = static_cast<uint32_t>(gpuAddr);
    *p++ = static_cast<uint32_t>(gpuAddr >> 32);
    *p++ = registerOffset;
    stream_.CommitCommands(p);
    // The arguments are kept beside the packet, so tests can check the latest load without parsing
    // the stream; loads tells how many there were.
    loadedFrom = gpuAddr;
    loadedRegister = registerOffset;
    ++loads;
}

void TestCmdBuffer::CmdCopyMemory(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                                  const MemoryCopyRegion* regions) {
    // Each region becomes its own packet and its own entry in copies, in order. Addresses are
    // split low half first: 0x100000040 is written as 0x40, then 1. The packet carries the low 32
    // bits of the size, while copies keeps all 64.
    for (uint32_t i = 0; i < regionCount; ++i) {
        const Copy c{src.GpuVirtAddr() + regions[i].srcOffset, dst.GpuVirtAddr() + regions[i].dstOffset,
                     regions[i].size};
        uint32_t* p = stream_.ReserveCommands();
        *p++ = Type3Header(OpcodeCopy, 5);
        *p++ = static_cast<uint32_t>(c.src);
        *p++ = static_cast<uint32_t>(c.src >> 32);
        *p++ = static_cast<uint32_t>(c.dst);
        *p++ = static_cast<uint32_t>(c.dst >> 32);
        *p++ = static_cast<uint32_t>(c.size);
        stream_.CommitCommands(p);
        copies.push_back(c);
    }
}

void TestCmdBuffer::WriteEventCmd(GpuMemory* memory, uint64_t offset, uint32_t, uint32_t value) {
    uint32_t* p = stream_.ReserveCommands();
    // The offset is added before the address is split, so a carry out of the low half reaches the
    // high dword.
    const uint64_t address = memory->GpuVirtAddr() + offset;
    *p++ = Type3Header(OpcodeWriteData, 4);
    *p++ = 0;
    *p++ = static_cast<uint32_t>(address);
    *p++ = static_cast<uint32_t>(address >> 32);
    *p++ = value;
    stream_.CommitCommands(p);
}

// Writes straight to the given pointer without reserving or committing, so the caller must own
// room for that many dwords and continue from the returned position.
uint32_t* TestCmdBuffer::WriteNops(uint32_t* writePtr, uint32_t dwords) const {
    for (uint32_t i = 0; i < dwords; ++i) {
        *writePtr++ = 0xFFFF1000;
    }
    return writePtr;
}

// ---- TestGfxDevice ----

Result TestGfxDevice::CreateEngine(uint32_t type, uint32_t index, Engine** engine) {
    *engine = New<Engine>(device_->GetAllocCallbacks(), AllocInternal, device_, type, index);
    // An engine whose Init fails stays in the output pointer, so the caller still has it to clean
    // up.
    return *engine == nullptr ? ErrorOutOfMemory : (*engine)->Init();
}

// Cuts regions where the destination crosses a multiple of peerWindow, and gives each piece its
// window number in values. Callers can pass null pieces to learn the count, then call again with
// arrays of that length; values is written whenever pieces is given. With a window of 0x1000, a
// copy of 0x300 bytes to offset 0xF00 becomes 0x100 bytes in window 0 and 0x200 bytes in window 1.
Result TestGfxDevice::SplitPeerCopyRegions(const GpuMemory&, uint32_t regionCount, const MemoryCopyRegion* regions,
                                           uint32_t* count, MemoryCopyRegion* pieces, uint64_t* values) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < regionCount; ++i) {
        MemoryCopyRegion r = regions[i];
        while (r.size != 0) {
            // Distance to the next window boundary. It is at least 1 even on a boundary, where it
            // is the full window, so the loop always advances; peerWindow must not be zero.
            const uint64_t room = peerWindow - r.dstOffset % peerWindow;
            const uint64_t size = r.size < room ? r.size : room;
            if (pieces != nullptr) {
                pieces[n] = {r.srcOffset, r.dstOffset, size};
                values[n] = r.dstOffset / peerWindow;
            }
            ++n;
            r = {r.srcOffset + size, r.dstOffset + size, r.size - size};
        }
    }
    *count = n;
    return Success;
}

// Splits into single rows with the same count-then-fill use as SplitPeerCopyRegions. The value is
// the absolute destination row: height 3 at row 8 gives 8, 9, 10.
Result TestGfxDevice::SplitPeerImageCopyRegions(const Image&, uint32_t regionCount, const ImageCopyRegion* regions,
                                                uint32_t* count, ImageCopyRegion* pieces, uint64_t* values) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < regionCount; ++i) {
        for (uint32_t y = 0; y < regions[i].extent.height; ++y, ++n) {
            if (pieces != nullptr) {
                pieces[n] = regions[i];
                pieces[n].srcOffset.y += y;
                pieces[n].dstOffset.y += y;
                pieces[n].extent.height = 1;
                values[n] = pieces[n].dstOffset.y;
            }
        }
    }
    *count = n;
    return Success;
}

Result TestGfxDevice::SplitPeerMemoryToImageRegions(const Image&, uint32_t regionCount,
                                                    const MemoryImageCopyRegion* regions, uint32_t* count,
                                                    MemoryImageCopyRegion* pieces, uint64_t* values) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < regionCount; ++i) {
        for (uint32_t y = 0; y < regions[i].imageExtent.height; ++y, ++n) {
            if (pieces != nullptr) {
                pieces[n] = regions[i];
                pieces[n].imageOffset.y += y;
                pieces[n].imageExtent.height = 1;
                // The memory side moves by one row pitch per image row: with a pitch of 256, the
                // third row starts 512 bytes in.
                pieces[n].gpuMemoryOffset += y * regions[i].gpuMemoryRowPitch;
                values[n] = pieces[n].imageOffset.y;
            }
        }
    }
    *count = n;
    return Success;
}

Result TestGfxDevice::CreateQueueContext(Queue*, Engine*, void* placement, QueueContext** context) {
    *context = new (placement) QueueContext();
    return Success;
}

size_t TestGfxDevice::GetCmdBufferSize(const CmdBufferCreateInfo&, Result* result) const {
    if (result != nullptr) {
        *result = Success;
    }
    // Must stay the size of the type that CreateCmdBuffer places, since callers allocate the
    // placement from this answer. The DMA layer builds the same type and follows the same rule.
    return sizeof(TestCmdBuffer);
}

Result TestGfxDevice::CreateCmdBuffer(const CmdBufferCreateInfo& info, void* placement, CmdBuffer** cmdBuffer) {
    *cmdBuffer = new (placement) TestCmdBuffer(device_, info);
    return Success;
}

// ---- TestDmaIp ----

Result TestDmaIp::CreateEngine(uint32_t type, uint32_t index, Engine** engine) {
    *engine = New<Engine>(device_->GetAllocCallbacks(), AllocInternal, device_, type, index);
    return *engine == nullptr ? ErrorOutOfMemory : (*engine)->Init();
}

Result TestDmaIp::CreateQueueContext(Queue*, void* placement, QueueContext** context) {
    *context = new (placement) QueueContext();
    return Success;
}

size_t TestDmaIp::GetCmdBufferSize(const CmdBufferCreateInfo&, Result* result) const {
    if (result != nullptr) {
        *result = Success;
    }
    return sizeof(TestCmdBuffer);
}

Result TestDmaIp::CreateCmdBuffer(const CmdBufferCreateInfo& info, void* placement, CmdBuffer** cmdBuffer) {
    *cmdBuffer = new (placement) TestCmdBuffer(device_, info);
    return Success;
}

// ---- TestKernel ----

TestKernel::TestKernel() : thunks_{&Create, &Open, &Open, &Share, &Destroy, this} {}

// Accepts semaphores and returns a non-zero status for other types, before any handle is used up
// or counted. The shared value is derived from the handle, so handle 5 gives 0x40000005, and zero
// if sharing was not requested.
uint32_t TestKernel::Create(void* ctx, const KernelSyncObjectDesc* desc, uint32_t* handle, uint64_t* shared) {
    auto* self = static_cast<TestKernel*>(ctx);
    if (desc->type != KernelSyncObjectSemaphore) {
        return 0xC000000D;
    }
    *handle = self->next_++;
    *shared = desc->shared ? 0x40000000u + *handle : 0;
    ++self->created;
    return 0;
}

// Opening yields a fresh handle from the counter Create uses, so the two cannot clash. It does not
// raise created, which matters when comparing that with destroyed.
uint32_t TestKernel::Open(void* ctx, uint64_t, uint32_t* handle) {
    *handle = static_cast<TestKernel*>(ctx)->next_++;
    return 0;
}

uint32_t TestKernel::Share(void*, uint32_t handle, uint32_t, uint32_t, uint64_t* nt) {
    *nt = 0x80000000u + handle;
    return 0;
}

uint32_t TestKernel::Destroy(void* ctx, uint32_t) {
    ++static_cast<TestKernel*>(ctx)->destroyed;
    return 0;
}

// ---- TestDevice ----

::Platform::SubObjectSizes TestDevice::SubSizes(const ChipSetup& chip) {
    // Takes the larger of the test layer and whatever factory is registered for the chip's level,
    // so the room also suits a test that registers a different layer. A level without a factory
    // counts as zero.
    const GfxIpFactory* gfx = GfxIpFactoryForLevel(chip.gfxIpLevel);
    const DmaIpFactory* dma = DmaIpFactoryForLevel(chip.dmaIpLevel);
    return {std::max<uint64_t>(sizeof(TestGfxDevice), gfx != nullptr ? gfx->gfxDeviceSize : 0),
            std::max<uint64_t>(sizeof(TestDmaIp), dma != nullptr ? dma->objectSize : 0)};
}

TestDevice::TestDevice(::Platform::Platform* platform, uint32_t index, const TestRegistry* registry,
                       const ChipSetup& chip, TestKernel* kernel)
    : Device(platform, index, 0, sizeof(TestDevice), SubSizes(chip), 31), registry_(registry), chipSetup_(chip),
      kernel_(kernel) {}

Result TestDevice::EarlyInit(const IpLevels& ipLevels) {
    ChipProperties& c = ChipProps();
    c.vendorId = 0x1DD2;
    c.familyId = chipSetup_.familyId;
    c.revisionId = chipSetup_.revisionId;
    c.gpuType = chipSetup_.gpuType;
    // The IP levels come from the argument, while the other chip-specific values come from the
    // setup given at construction.
    c.gfxIpLevel = ipLevels.gfxIpLevel;
    c.dmaIpLevel = ipLevels.dmaIpLevel;
    c.addressWidth = chipSetup_.addressWidth;
    c.descriptorSizes[0] = 16;
    c.descriptorSizes[1] = 32;
    c.descriptorSizes[2] = 32;
    c.descriptorSizes[3] = 16;
    c.gdsSizes[0] = 64 * 1024;
    c.gdsSizes[1] = 64 * 1024;
    c.patchSpaceDwordsOther = 2;
    c.patchSpaceDwordsDma = 1;
    EngineProps(EngineTypeUniversal).engineCount = chipSetup_.universalEngines;
    EngineProps(EngineTypeCompute).engineCount = chipSetup_.computeEngines;
    EngineProps(EngineTypeTimer).engineCount = chipSetup_.timerEngines;
    EngineProps(EngineTypeDma).engineCount = chipSetup_.dmaEngines;
    // Covers engine types with a count of zero too. The flag is ORed in to keep bits that are
    // already set.
    for (uint32_t t = 0; t < EngineTypeCount; ++t) {
        EngineProps(t).sizeAlignDwords = 8;
        EngineProps(t).flags |= 1u << 13;
    }
    SetPresentModes(QueueTypeUniversal, 0x3);
    InitMemoryDefaults();
    InitHeaps();
    // Runs after the chip, engine, memory and heap values are filled in; a failure here returns
    // before the base EarlyInit.
    Result result = InitSettingsPhaseOne();
    if (result != Success) {
        return result;
    }
    return Device::EarlyInit(ipLevels);
}

Result TestDevice::AddGpuMemoryReferences(uint32_t count, const GpuMemoryRef* references, IQueue*,
                                          uint32_t residencyFlags) {
    // A test sets residencyResult to simulate failure; the call then returns before recording
    // flags or memory.
    if (residencyResult != Success) {
        return residencyResult;
    }
    residencyRequestFlags.push_back(residencyFlags);
    for (uint32_t i = 0; i < count; ++i) {
        resident.push_back(references[i].memory);
    }
    return Success;
}

Result TestDevice::RemoveGpuMemoryReferences(uint32_t count, IGpuMemory* const* memories, IQueue*) {
    // Each entry removes one occurrence, so memory added twice must be removed twice. An unknown
    // entry stops the loop, and those before it stay removed.
    for (uint32_t i = 0; i < count; ++i) {
        const auto it = std::find(resident.begin(), resident.end(), memories[i]);
        if (it == resident.end()) {
            return ErrorInvalidValue;
        }
        resident.erase(it);
    }
    return Success;
}

bool TestDevice::ReadSettingInternal(const char* name, SettingType type, void* value, uint32_t scope,
                                     uint32_t bufferSize) {
    // Noted before the lookup, so tests also see names that were asked for and not found. Without
    // a registry, all reads report absent.
    reads.emplace_back(name);
    return registry_ != nullptr && registry_->Read(name, type, value, scope, bufferSize);
}

Queue* TestDevice::ConstructQueueObject(const QueueCreateInfo& info, void* placement) {
    // CreateQueue in the fixture casts its result to TestQueue and depends on this being the type
    // built.
    return new (placement) TestQueue(this, info);
}

// ---- TestPlatform ----

uint32_t TestPlatform::s_gpuCount = 1;
// The factory's construct signature has no room for test data, so it travels through statics. They
// describe one setup at a time, and a new fixture overwrites them.
const TestRegistry* TestPlatform::s_registry = nullptr;
ChipSetup TestPlatform::s_chip = {};
TestKernel* TestPlatform::s_kernel = nullptr;

const ::Platform::PlatformFactory TestPlatform::kFactory = {
    sizeof(TestPlatform),
    [](void* placement, const AllocCallbacks& callbacks, const PlatformCreateInfo& info,
       bool defaults) -> ::Platform::Platform* { return new (placement) TestPlatform(callbacks, info, defaults); }};

TestPlatform::TestPlatform(const AllocCallbacks& callbacks, const PlatformCreateInfo& info, bool defaultCallbacks)
    : Platform(callbacks, info, defaultCallbacks) {}

void TestPlatform::Destroy() {
    // Devices go first, while the platform is still whole. The destructor then runs in place and
    // leaves the memory to whoever supplied it.
    DestroyDevices();
    this->~TestPlatform();
}

Result TestPlatform::ReQueryDevices() {
    for (uint32_t i = 0; i < s_gpuCount; ++i) {
        // BlockSize depends on the chip, so the block is sized from the same setup the constructor
        // gets.
        void* block = Allocate(GetAllocCallbacks(), TestDevice::BlockSize(s_chip), 8, AllocInternal);
        if (block == nullptr) {
            return ErrorOutOfMemory;
        }
        auto* device = new (block) TestDevice(this, i, s_registry, s_chip, s_kernel);
        Result result = AddDevice(device);
        if (result == Success) {
            result = device->EarlyInit(IpLevels{s_chip.gfxIpLevel, s_chip.dmaIpLevel, 0, 0, 0});
        }
        if (result != Success) {
            // Decides who owns the device after a failure. If AddDevice refused it, it is not last
            // in the platform's list and must be destroyed here. If EarlyInit failed later, the
            // platform already holds it, and freeing it here would leave a dangling entry for
            // DestroyDevices. Devices from earlier rounds stay.
            if (GetDevice(GetDeviceCount() - 1) != device) {
                device->~TestDevice();
                Release(GetAllocCallbacks(), block);
            }
            return result;
        }
    }
    return Success;
}

// ---- Registration and fixture ----

namespace {

const GfxIpFactory kTestGfxIp = {
    sizeof(TestGfxDevice),
    [](void* placement, Device* device) -> GfxDevice* { return new (placement) TestGfxDevice(device); },
    0,
    nullptr,
    {}};

const DmaIpFactory kTestDmaIp = {sizeof(TestDmaIp), [](void* placement, Device* device) -> DmaIpObject* {
                                     return new (placement) TestDmaIp(device);
                                 }};

} // namespace

// Registers pointers to objects with static storage, so they remain valid for the whole process.
// Both graphics families share one test layer.
void RegisterTestLayers() {
    RegisterDmaIpFactory(1, &kTestDmaIp);
    RegisterPlatformFactory(false, &TestPlatform::kFactory);
    RegisterGfxIpFactory(GfxIpFamilyNewest, &kTestGfxIp);
    RegisterGfxIpFactory(GfxIpFamilyOlder, &kTestGfxIp);
}

DeviceFixture::DeviceFixture(const TestRegistry* registry, ChipSetup chip) {
    RegisterTestLayers();
    TestPlatform::s_gpuCount = 1;
    TestPlatform::s_registry = registry;
    TestPlatform::s_chip = chip;
    TestPlatform::s_kernel = &kernel;
    AllocCallbacks callbacks = allocator.Callbacks();
    PlatformCreateInfo info = {};
    info.allocCallbacks = &callbacks;
    info.clientApiName = "BRV";
    // The platform proper alone: the debug layers over it are not the core's.
    const PlatformFactory* factory = FindPlatformFactory(info);
    block = std::aligned_alloc(16, (factory->objectSize + 15) / 16 * 16);
    ::Platform::Platform* proper = factory->construct(block, callbacks, info, false);
    // Stored before Init, so the destructor can tear the platform down when a later step returns
    // early. The device member is assigned at the very end, which lets tests take it as the sign
    // that setup succeeded.
    platform = proper;
    if (proper->Init() != Success) {
        return;
    }
    uint32_t count = 0;
    IDevice* devices[MaxDevices] = {};
    if (platform->EnumerateDevices(&count, devices) != Success || count == 0) {
        return;
    }
    // The cast holds because TestPlatform adds TestDevice objects.
    auto* d = static_cast<TestDevice*>(devices[0]);
    if (d->CommitSettingsAndInit() != Success) {
        return;
    }
    DeviceFinalizeInfo finalize = {};
    // One engine each of three types; the zeroed structure leaves DMA unrequested.
    finalize.requestedEngines[EngineTypeUniversal] = 1;
    finalize.requestedEngines[EngineTypeCompute] = 1;
    finalize.requestedEngines[EngineTypeTimer] = 1;
    finalize.budget = 1;
    if (d->Finalize(finalize) != Success) {
        return;
    }
    device = d;
}

DeviceFixture::~DeviceFixture() {
    if (platform != nullptr) {
        platform->Destroy();
    }
    // Destroy does not release the block, so it is freed here, after the platform's destructor has
    // run. The allocator and kernel members outlive this body, which the teardown above needs.
    std::free(block);
}

Queue* DeviceFixture::CreateQueue(uint32_t queueType, uint32_t engineType, const std::string& name, OsLog* log) {
    QueueCreateInfo info = {};
    info.queueType = queueType;
    info.engineType = engineType;
    Result result = Success;
    const size_t size = device->GetQueueSize(info, &result);
    if (result != Success) {
        return nullptr;
    }
    void* memory = std::aligned_alloc(16, (size + 15) / 16 * 16);
    IQueue* queue = nullptr;
    if (device->CreateQueue(info, memory, &queue) != Success) {
        // The queue did not take the memory, so it goes back here; on success DestroyQueue frees
        // it.
        std::free(memory);
        return nullptr;
    }
    auto* q = static_cast<TestQueue*>(queue);
    q->name = name;
    q->log = log;
    return Queue::Of(queue);
}

void DeviceFixture::DestroyQueue(Queue* queue) {
    queue->Destroy();
    // The pointer doubles as the start of the allocation, so the Queue part must sit at the
    // beginning of the placed object. The other Destroy helpers rest on the same layout.
    std::free(queue);
}

CmdAllocator* DeviceFixture::CreateCmdAllocator(uint32_t flags, uint64_t chunkSize, uint64_t allocSize) {
    CmdAllocatorCreateInfo info = {};
    info.flags = flags;
    // All kinds get the same heap and sizes, so a test picks one chunk size for the whole
    // allocator.
    for (auto& kind : info.kinds) {
        kind.heap = GpuHeapSysUswc;
        kind.chunkSize = chunkSize;
        kind.allocSize = allocSize;
    }
    Result result = Success;
    const size_t size = device->GetCmdAllocatorSize(info, &result);
    if (result != Success) {
        return nullptr;
    }
    void* memory = std::aligned_alloc(16, (size + 15) / 16 * 16);
    ICmdAllocator* allocator = nullptr;
    device->CreateCmdAllocator(info, memory, &allocator);
    return CmdAllocator::Of(allocator);
}

void DeviceFixture::DestroyCmdAllocator(CmdAllocator* allocator) {
    allocator->Destroy();
    std::free(allocator);
}

TestCmdBuffer* DeviceFixture::CreateCmdBuffer(CmdAllocator* cmdAllocator, uint32_t queueType) {
    // DMA queues map to the DMA engine and queue type 1 to engine type 1; other queue types fall
    // back to engine type 0.
    const uint32_t engineType = queueType == QueueTypeDma ? uint32_t{EngineTypeDma} : (queueType == 1 ? 1u : 0u);
    CmdBufferCreateInfo info = {cmdAllocator, queueType, engineType, 0};
    Result result = Success;
    const size_t size = device->GetCmdBufferSize(info, &result);
    void* memory = std::aligned_alloc(16, (size + 15) / 16 * 16);
    CmdBuffer* cb = nullptr;
    if (device->CreateCmdBuffer(info, memory, &cb) != Success) {
        std::free(memory);
        return nullptr;
    }
    // Valid while the test layers are registered, since both place a TestCmdBuffer.
    return static_cast<TestCmdBuffer*>(cb);
}

void DeviceFixture::DestroyCmdBuffer(CmdBuffer* cmdBuffer) {
    cmdBuffer->Destroy();
    std::free(cmdBuffer);
}

} // namespace TestDoubles
