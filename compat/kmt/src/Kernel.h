#pragma once
// The simulated kernel-mode driver: adapters from the catalogue, devices,
// contexts, allocations in host memory, GPU virtual-address spaces, paging
// queues and synchronisation objects, with a log of every submission and
// escape. One instance per process; each kind of object has a file of its
// own, and all keep the lock rules of KernelState.h.
#include "Catalogue.h"
#include "KernelState.h"
#include "LegacyBatch.h"
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kmt {

class Kernel {
public:
    static Kernel& Instance();
    ~Kernel();

    void Reset();

    // Adapters (Adapters.cpp).
    NTSTATUS OpenAdapter(D3DKMT_OPENADAPTERFROMDEVICENAME* a);
    NTSTATUS CloseAdapter(D3DKMT_HANDLE h);
    NTSTATUS QueryAdapterInfo(const D3DKMT_QUERYADAPTERINFO* a);
    uint32_t OpenAdapterCount();
    // Devices (Devices.cpp).
    NTSTATUS CreateDevice(D3DKMT_CREATEDEVICE* a);
    NTSTATUS DestroyDevice(D3DKMT_HANDLE h);
    NTSTATUS WaitForIdle(D3DKMT_HANDLE device);
    NTSTATUS GetDeviceState(D3DKMT_GETDEVICESTATE* a);
    NTSTATUS SetQueuedLimit(const D3DKMT_SETQUEUEDLIMIT* a);
    uint32_t QueuedLimit(uint32_t device);
    void InjectHang(uint32_t device);
    // Escapes (Escapes.cpp; GPU memory's in MemoryEscapes.cpp).
    NTSTATUS Escape(const D3DKMT_ESCAPE* a);
    uint32_t EscapeCount();
    bool GetEscape(uint32_t index, KmtEscape* out);
    void SetEscapeReplyStatus(uint32_t status);
    // Contexts (Contexts.cpp).
    NTSTATUS CreateContext(D3DKMT_CREATECONTEXT* a);
    NTSTATUS CreateContextVirtual(D3DKMT_CREATECONTEXTVIRTUAL* a);
    NTSTATUS DestroyContext(D3DKMT_HANDLE h);
    void InjectGpuException(uint32_t context);
    uint32_t GpuSyncCount(uint32_t context);
    bool GetGpuSync(uint32_t context, uint32_t index, KmtGpuSync* out);
    // Allocations (Allocations.cpp).
    NTSTATUS CreateAllocation(D3DKMT_CREATEALLOCATION* a);
    NTSTATUS DestroyAllocation(const D3DKMT_DESTROYALLOCATION* a);
    NTSTATUS Lock(D3DKMT_LOCK* a);
    NTSTATUS Unlock(const D3DKMT_UNLOCK* a);
    NTSTATUS Lock2(D3DKMT_LOCK2* a);
    NTSTATUS Unlock2(const D3DKMT_UNLOCK2* a);
    NTSTATUS SetAllocationPriority(const D3DKMT_SETALLOCATIONPRIORITY* a);
    bool GetAllocation(uint32_t handle, KmtAllocation* out);
    // GPU virtual addresses (GpuVirtualAddresses.cpp; updates on a context in
    // VaUpdate.cpp).
    NTSTATUS ReserveVa(D3DKMT_RESERVEGPUVIRTUALADDRESS* a);
    NTSTATUS MapVa(D3DKMT_MAPGPUVIRTUALADDRESS* a);
    NTSTATUS FreeVa(const D3DKMT_FREEGPUVIRTUALADDRESS* a);
    NTSTATUS UpdateVa(const D3DKMT_UPDATEGPUVIRTUALADDRESS* a);
    uint32_t VaUpdateCount();
    bool GetVaUpdate(uint32_t index, KmtVaUpdate* out);
    bool TranslateForDevice(uint32_t device, uint64_t address, uint32_t* allocation, uint64_t* offset);
    // Paging queues (PagingQueues.cpp).
    NTSTATUS CreatePagingQueue(D3DKMT_CREATEPAGINGQUEUE* a);
    NTSTATUS DestroyPagingQueue(D3DKMT_HANDLE h);
    NTSTATUS MakeResident(D3DKMT_MAKERESIDENT* a);
    NTSTATUS Evict(const D3DKMT_EVICT* a);
    // Presents into windows (WindowPresents.cpp).
    NTSTATUS Present(const D3DKMT_PRESENT* a);
    bool LinkWindow(HWND hwnd, uint32_t display, uint64_t xWindow);
    uint32_t ReadWindowPicture(HWND hwnd, uint32_t* width, uint32_t* height, void* out, uint32_t size);
    // What GDI draws into a window (the Windows layer's window painter):
    // width x height blue-first pixels at (x, y) of the client area, kept in
    // the window's picture and drawn into its X window as presents are.
    bool PaintWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bgra,
                     int32_t pitch);
    // The window manager's redirection surfaces (RedirectionSurfaces.cpp):
    // handed out per window at its client size, shown when updated.
    HRESULT GetRedirectionSurface(HWND hwnd, DWORD* word, ULONGLONG* updateValue);
    HRESULT UpdateRedirectionSurface(HWND hwnd, ULONGLONG updateValue, const RECT* rect);
    uint32_t PresentCount();
    // Synchronisation objects (SyncObjects.cpp).
    NTSTATUS CreateSyncObject(D3DKMT_CREATESYNCHRONIZATIONOBJECT2* a);
    NTSTATUS DestroySyncObject(D3DKMT_HANDLE h);
    NTSTATUS WaitFromCpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU* a);
    NTSTATUS SignalFromCpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMCPU* a);
    NTSTATUS WaitFromGpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU* a);
    NTSTATUS SignalFromGpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU* a);
    // Completion of queued GPU work (Completion.cpp).
    void SetFencePolicy(uint32_t context, uint32_t policy, uint32_t delayMs);
    void CompleteContext(uint32_t context);
    // Submissions (Submissions.cpp).
    NTSTATUS Render(D3DKMT_RENDER* a);
    NTSTATUS SubmitCommand(const D3DKMT_SUBMITCOMMAND* a);
    uint32_t SubmissionCount(uint32_t context);
    bool GetSubmission(uint32_t context, uint32_t index, KmtSubmission* out);
    uint32_t SubmissionIbCount(uint32_t context, uint32_t index);
    uint32_t GetSubmissionIb(uint32_t context, uint32_t index, uint32_t ib, void* out, uint32_t size);
    uint32_t ReadGpuMemory(uint32_t context, uint64_t address, void* out, uint32_t size);
    // Display modes (DisplayModes.cpp).
    NTSTATUS GetDisplayModeList(D3DKMT_GETDISPLAYMODELIST* a);
    NTSTATUS SetDisplayMode(D3DKMT_SETDISPLAYMODE* a);
    NTSTATUS SetDisplayPrivateDriverFormat(const D3DKMT_SETDISPLAYPRIVATEDRIVERFORMAT* a);
    uint32_t DisplayModeCalls();
    // Vertical blanks of the desktops an adapter's GPU drives, each at its
    // display's refresh rate (VerticalBlank.cpp).
    NTSTATUS WaitForVerticalBlank(const D3DKMT_WAITFORVERTICALBLANKEVENT* a);
    NTSTATUS GetScanLine(D3DKMT_GETSCANLINE* a);
    uint32_t VerticalBlankWaitCount();
    // Owners of the sources' scan-out and their gamma ramps (Sources.cpp).
    NTSTATUS SetSourceOwner(const D3DKMT_SETVIDPNSOURCEOWNER* a);
    uint32_t SourceOwner(uint32_t adapter, uint32_t source, uint32_t* type);
    NTSTATUS SetGammaRamp(const D3DKMT_SETGAMMARAMP* a);
    uint32_t GammaRamp(uint32_t adapter, uint32_t source, void* out, uint32_t size);
    bool GetVerticalBlankWait(uint32_t index, KmtVerticalBlankWait* out);
    // What the sources scan out (ScanOut.cpp): a mode set's primary or the
    // allocation of the last flip, while the device owns the source.
    NTSTATUS Flip(const D3DKMT_PRESENT* a);
    uint32_t FlipCount();
    bool GetFlip(uint32_t index, KmtFlip* out);
    bool GetPrivateDisplay(uint32_t adapter, uint32_t id, KmtPrivateDisplay* out);
    uint32_t ReadScanOut(uint32_t adapter, uint32_t source, uint32_t* width, uint32_t* height, void* out,
                         uint32_t size);
    // Shared resources, their keyed mutexes and fences (SharedResources.cpp).
    NTSTATUS QueryResourceInfo(D3DKMT_QUERYRESOURCEINFO* a);
    NTSTATUS OpenResource(D3DKMT_OPENRESOURCE* a);
    NTSTATUS OpenKeyedMutex(D3DKMT_OPENKEYEDMUTEX* a);
    NTSTATUS AcquireKeyedMutex(D3DKMT_ACQUIREKEYEDMUTEX* a);
    NTSTATUS ReleaseKeyedMutex(const D3DKMT_RELEASEKEYEDMUTEX* a);
    NTSTATUS DestroyKeyedMutex(D3DKMT_HANDLE h);
    NTSTATUS OpenSyncObject(D3DKMT_OPENSYNCHRONIZATIONOBJECT* a);
    NTSTATUS WaitFromGpu2(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT2* a);
    NTSTATUS SignalFromGpu2(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT2* a);
    NTSTATUS SignalFromGpuBroadcast(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2* a);
    bool GetKeyedMutex(uint32_t handle, KmtKeyedMutex* out);

private:
    Kernel();
    // Every helper below runs under lock_.
    D3DKMT_HANDLE NewHandle() { return nextHandle_++; }
    const AdapterDesc* DescOf(D3DKMT_HANDLE adapter) const;
    Adapter* AdapterOfDevice(D3DKMT_HANDLE device);
    static NTSTATUS QueryRegistry(const AdapterDesc& desc, void* record, UINT size);
    // The escapes of GPU memory (CPU-access notices, shared surfaces, kernel
    // addresses): the reply status, or kNotAMemoryEscape.
    static constexpr uint32_t kNotAMemoryEscape = 0xFFFFFFFF;
    // Objects one GPU-side wait or signal of the older interface names at most.
    static constexpr uint32_t kMaxGpuSyncObjects = 32;
    // The refresh rate and visible lines of a source of an open adapter
    // (VerticalBlank.cpp); takes the lock itself.
    NTSTATUS SourceTiming(D3DKMT_HANDLE adapter, D3DKMT_HANDLE device, UINT source, uint32_t* refreshHz,
                          uint32_t* height);
    // Returns after count blanks of the source; takes the lock itself.
    void WaitBlanks(D3DKMT_HANDLE adapter, UINT source, uint32_t count);
    // Under lock_: the sources a device owns exclusively show the
    // allocation; a source that changes hands shows the desktop again.
    void ScanOutOwnedSources(D3DKMT_HANDLE device, D3DKMT_HANDLE allocation);
    void EndScanOut(size_t gpu, uint32_t source);
    // The escapes of display modes (DisplayEscapes.cpp): the reply status,
    // or kNotADisplayEscape.
    static constexpr uint32_t kNotADisplayEscape = 0xFFFFFFFF;
    // The private-display escapes of a device (PrivateDisplays.cpp), under
    // lock_: 0 with the reply's own status written, or kNotADisplayEscape.
    uint32_t AnswerPrivateDisplayEscape(uint32_t code, uint8_t* packet, uint32_t size, D3DKMT_HANDLE device);
    static uint32_t AnswerDisplayEscape(uint32_t code, uint8_t* packet, uint32_t size, const Catalogue& catalogue,
                                        size_t gpu);
    uint32_t AnswerMemoryEscape(uint32_t code, uint8_t* packet, uint32_t size, size_t gpuCount);
    // The power-information escapes (PowerEscapes.cpp): the reply status, or
    // kNotADisplayEscape.
    static uint32_t AnswerPowerEscape(uint32_t code, uint8_t* packet, uint32_t size, const PowerDesc& power);
    // The kernel driver's registry values (KmdRegistry.cpp), under lock_:
    // the reply status, or kNotADisplayEscape.
    uint32_t AnswerKmdRegistryEscape(uint32_t code, uint8_t* packet, uint32_t size, const AdapterDesc& adapter);
    void LogGpuSync(Context& c, const KmtGpuSync& entry);
    bool Translate(uint64_t address, D3DKMT_HANDLE adapter, D3DKMT_HANDLE* allocation, uint64_t* offset);
    static void UnmapPages(Adapter& adapter, uint64_t base, uint64_t size);
    NTSTATUS CheckVaOperation(const KMT_UPDATEGPUVIRTUALADDRESS_OPERATION& op) const;
    bool Reached(D3DKMT_HANDLE object, uint64_t value) const;
    void ApplySignal(const Signal& s);
    void ReleaseAsyncWaits();
    // After objects that waits may be held back by (synchronisation objects,
    // contexts with pending work) are destroyed: waits look again.
    void WakeWaiters();
    void QueueSignal(Context& c, Signal s);
    void GpuThread();
    // Called with lock_ held; releases it while the thread is joined.
    void StopGpuThread(std::unique_lock<std::mutex>& lock);
    NTSTATUS CheckSubmit(Context& c);
    // Submitted work on the simulated GPU (CommandExecution.cpp): host memory
    // of bytes bytes at a GPU address (null unless within one allocation),
    // the IBs a GPU-address submission lists, and running IBs on a
    // context's engine.
    uint8_t* Reach(D3DKMT_HANDLE adapter, uint64_t address, uint64_t bytes);
    static std::vector<KmtIb> SubmittedIbs(const D3DKMT_SUBMITCOMMAND& a);
    void RunIbs(D3DKMT_HANDLE adapter, const std::vector<KmtIb>& ibs, Context& c);
    // The render back ends of the chip of the device's adapter.
    uint32_t RenderBackendsOf(D3DKMT_HANDLE device);
    // Whether a context on the node of the device's adapter runs copy
    // packets.
    bool IsCopyEngineNode(D3DKMT_HANDLE device, UINT nodeOrdinal);
    // Whether the node is a compute engine (kinds 5 and 6).
    static bool IsComputeNode(UINT nodeOrdinal);
    NTSTATUS ResizeRenderBuffers(Context& c, D3DKMT_RENDER* a);
    static void HandOutRenderBuffers(Context& c, D3DKMT_RENDER* a);
    static void AppendLog(Context& c, const KmtSubmission& rec, std::vector<std::vector<uint8_t>> ibs);
    // The bytes of one IB, cut short where its allocation ends.
    std::vector<uint8_t> CopyIb(D3DKMT_HANDLE allocation, uint64_t offset, uint64_t length) const;
    // The log slot of a submission, or null when it is no longer kept.
    const Context* LoggedContext(uint32_t context, uint32_t index, size_t* slot) const;
    // Makes the resource of allocations created with the create-resource and
    // create-shared flags; destroys a resource (its allocations too unless it
    // was opened from another).
    void CreateSharedResource(D3DKMT_CREATEALLOCATION& a);
    NTSTATUS DestroyResource(D3DKMT_HANDLE device, D3DKMT_HANDLE resource);
    const SharedResource* ResourceByShare(D3DKMT_HANDLE globalShare) const;
    // The device made the allocation or opened a resource that holds it.
    bool DeviceReaches(D3DKMT_HANDLE device, D3DKMT_HANDLE allocation) const;
    // A window manager's surface (an allocation of no device) lives while a
    // resource names it: the window's own while the window keeps its size,
    // a device's opening until the device closes it.
    void ReleaseUnnamedSurface(D3DKMT_HANDLE allocation);
    // Puts the rectangle r of a B, G, R, A (or R first) picture into the
    // window's picture, moved by (dx, dy), and adds the block to draw;
    // called with lock_ held.
    void ComposeLocked(HWND hwnd, const uint8_t* base, uint32_t pitch, UINT format, const RECT& r, LONG dx, LONG dy,
                       std::vector<PresentBlock>* blocks);
    // Draws the blocks into the X window the window is tied to, if any;
    // called without lock_.
    static void DrawBlocks(HWND hwnd, const std::vector<PresentBlock>& blocks);
    // The surface a redirected present or an update names, or null.
    RedirectionSurface* SurfaceOfWindow(HWND hwnd, uint64_t updateValue);

    std::mutex lock_;
    std::condition_variable changed_;
    Catalogue catalogue_;
    D3DKMT_HANDLE nextHandle_ = 0x40000001;
    std::map<D3DKMT_HANDLE, Adapter> adapters_;
    std::map<D3DKMT_HANDLE, Device> devices_;
    std::map<D3DKMT_HANDLE, Context> contexts_;
    std::map<D3DKMT_HANDLE, Allocation> allocations_;
    std::map<D3DKMT_HANDLE, SyncObject> syncObjects_;
    std::map<D3DKMT_HANDLE, PagingQueue> pagingQueues_;
    std::vector<AsyncWait> asyncWaits_;
    std::vector<KmtEscape> escapes_;
    std::vector<KmtVaUpdate> vaUpdates_;
    // Built anew for each submission under the lock, then logged.
    KmtSubmission scratch_;
    std::vector<SharedSurface> surfaces_;
    uint32_t displayModeCalls_ = 0;
    std::vector<KmtVerticalBlankWait> vblankWaits_;
    struct SourceOwnership {
        D3DKMT_HANDLE device;
        uint32_t type;
    };
    // By catalogue adapter and source: every opening of an adapter shares
    // its sources.
    std::map<std::pair<size_t, uint32_t>, SourceOwnership> sourceOwners_;
    std::map<std::pair<size_t, uint32_t>, std::vector<uint8_t>> gammaRamps_;
    struct ScanOut {
        D3DKMT_HANDLE device;
        D3DKMT_HANDLE allocation;
        uint64_t offset;
        uint32_t pitch; // 0: the mode's width of four-byte pixels
        UINT format;
    };
    std::map<std::pair<size_t, uint32_t>, ScanOut> scanOuts_;
    std::vector<KmtFlip> flips_;
    // By catalogue adapter and display id.
    std::map<std::pair<size_t, uint32_t>, KmtPrivateDisplay> privateDisplays_;
    // The catalogue adapter and source count of a device's adapter; false
    // for no such device or a closed adapter handle (Sources.cpp).
    bool SourcesOfDevice(D3DKMT_HANDLE device, size_t* gpu, size_t* sources) const;
    std::map<HWND, WindowPicture> pictures_;
    std::map<HWND, RedirectionSurface> redirections_;
    uint64_t nextUpdateValue_ = 1;
    uint32_t presentCount_ = 0;
    std::map<D3DKMT_HANDLE, SharedResource> resources_;
    // Share handles of keyed mutexes and of fences, and the opened handles.
    std::map<D3DKMT_HANDLE, std::shared_ptr<KeyedMutexState>> keyedMutexShares_;
    std::map<D3DKMT_HANDLE, std::shared_ptr<KeyedMutexState>> keyedMutexes_;
    std::map<D3DKMT_HANDLE, D3DKMT_HANDLE> syncShares_;
    // Shared surfaces are placed from here up, apart from every allocation.
    static constexpr uint64_t kFirstSurfaceVa = 0x7F0000000000ull;
    uint64_t nextSurfaceVa_ = kFirstSurfaceVa;
    uint32_t escapeReplyStatus_ = 0;
    // Registry values whose size was asked, by the token handed out for
    // the read that follows.
    struct KmdRegistryRead {
        std::u16string key;
        std::u16string value;
        uint32_t kind = 0;
    };
    std::map<uint64_t, KmdRegistryRead> kmdRegistryReads_;
    uint64_t nextKmdRegistryToken_ = 1;
    std::thread gpuThread_;
    bool stopGpu_ = false;
};

} // namespace kmt
