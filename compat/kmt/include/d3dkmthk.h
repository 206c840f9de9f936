#pragma once
// The kernel-mode graphics thunks as the simulated kernel driver answers them.
// Every thunk takes one argument record and returns a kernel status. The
// records hold what the operating-system layer passes and what it reads back;
// each is laid out by this layer alone.
#include <cstdint>

#include <windows.h>

typedef uint32_t D3DKMT_HANDLE;

// A locally unique adapter identifier.
struct KMT_LUID {
    DWORD LowPart;
    LONG HighPart;
};

// Kernel statuses the thunks answer.
inline constexpr NTSTATUS KMT_STATUS_SUCCESS = 0;
inline constexpr NTSTATUS KMT_STATUS_TIMEOUT = 0x102;
inline constexpr NTSTATUS KMT_STATUS_PENDING = 0x103;
inline constexpr NTSTATUS KMT_STATUS_NOT_IMPLEMENTED = static_cast<NTSTATUS>(0xC0000002);
inline constexpr NTSTATUS KMT_STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
inline constexpr NTSTATUS KMT_STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS KMT_STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
inline constexpr NTSTATUS KMT_STATUS_DEVICE_REMOVED = static_cast<NTSTATUS>(0xC00002B6);
inline constexpr NTSTATUS KMT_STATUS_GPU_EXCEPTION = static_cast<NTSTATUS>(0xC01E0200);
inline constexpr NTSTATUS KMT_STATUS_NO_VIDEO_MEMORY = static_cast<NTSTATUS>(0xC01E0100);

// Query types of D3DKMTQueryAdapterInfo.
inline constexpr UINT KMTQAITYPE_UMDRIVERPRIVATE = 0;
inline constexpr UINT KMTQAITYPE_CURRENTDISPLAYMODE = 9;
inline constexpr UINT KMTQAITYPE_DRIVER_MODEL_VERSION = 13;
inline constexpr UINT KMTQAITYPE_ADAPTERTYPE = 15;
inline constexpr UINT KMTQAITYPE_QUERYREGISTRY = 48;

// The mode a source of the adapter shows now (query type 9, the source id
// given): the source's size as the display configuration has it, format 21 (blue, green, red, alpha), refresh
// rate and orientation (1 none, 2 a quarter turn, 3 half, 4 three quarters).
struct KMT_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct D3DKMT_DISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT Format;
    UINT IntegerRefreshRate;
    KMT_RATIONAL RefreshRate;
    UINT ScanLineOrdering;
    UINT DisplayOrientation;
    UINT DisplayFixedOutput;
    UINT Flags;
};

struct D3DKMT_CURRENTDISPLAYMODE {
    UINT VidPnSourceId;
    D3DKMT_DISPLAYMODE DisplayMode;
};

// A registry value under the adapter's key, asked through query type 48.
// The fixed part is 544 bytes; the output follows it, and the record is
// offered with room for OutputValueSize bytes behind that.
inline constexpr UINT KMT_QUERYREGISTRY_ADAPTERKEY = 1;
inline constexpr UINT KMT_QUERYREGISTRY_STATUS_SUCCESS = 1;
inline constexpr UINT KMT_QUERYREGISTRY_STATUS_BUFFER_OVERFLOW = 2;
inline constexpr UINT KMT_QUERYREGISTRY_STATUS_FAIL = 3;

struct KMT_QUERYREGISTRY_INFO {
    UINT QueryType;
    UINT QueryFlags;
    WCHAR ValueName[260]; // "subkey\\value" below the adapter key
    UINT ValueType;
    UINT PhysicalAdapterIndex;
    UINT OutputValueSize; // in: room for output; out: size of the value
    UINT Status;
    uint8_t Output[1];
};
inline constexpr UINT KMT_QUERYREGISTRY_FIXED_SIZE = 544;

struct D3DKMT_OPENADAPTERFROMDEVICENAME {
    const WCHAR* pDeviceName;
    D3DKMT_HANDLE hAdapter;
    KMT_LUID AdapterLuid;
};

// Opens the adapter that drives a desktop, named by its GDI display name
// ("\\.\DISPLAY1"); the VidPn source is the desktop's number on its GPU.
struct D3DKMT_OPENADAPTERFROMGDIDISPLAYNAME {
    WCHAR DeviceName[32];
    D3DKMT_HANDLE hAdapter;
    KMT_LUID AdapterLuid;
    UINT VidPnSourceId;
};

struct D3DKMT_CLOSEADAPTER {
    D3DKMT_HANDLE hAdapter;
};

// The adapter of the desktop a display context (CreateDCA) was made for,
// and that desktop's source on it.
struct D3DKMT_OPENADAPTERFROMHDC {
    HDC hDc;
    D3DKMT_HANDLE hAdapter;
    KMT_LUID AdapterLuid;
    UINT VidPnSourceId;
};

// Returns at the next vertical blank of one source of the adapter; hDevice
// is 0 or a device of that adapter.
struct D3DKMT_WAITFORVERTICALBLANKEVENT {
    D3DKMT_HANDLE hAdapter;
    D3DKMT_HANDLE hDevice;
    UINT VidPnSourceId;
};

// Where the scan-out of a source is now.
struct D3DKMT_GETSCANLINE {
    D3DKMT_HANDLE hAdapter;
    UINT VidPnSourceId;
    BOOLEAN InVerticalBlank;
    UINT ScanLine;
};

struct D3DKMT_QUERYADAPTERINFO {
    D3DKMT_HANDLE hAdapter;
    UINT Type;
    void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
};

// Flags of D3DKMT_CREATEDEVICE: value 4 asks for a device without GPU time-out.
struct D3DKMT_CREATEDEVICE {
    D3DKMT_HANDLE hAdapter;
    UINT Flags;
    D3DKMT_HANDLE hDevice;
};

struct D3DKMT_DESTROYDEVICE {
    D3DKMT_HANDLE hDevice;
};

inline constexpr UINT KMT_ESCAPE_DRIVERPRIVATE = 0;
inline constexpr UINT KMT_ESCAPE_FLAG_HARDWARE_ACCESS = 1;

struct D3DKMT_ESCAPE {
    D3DKMT_HANDLE hAdapter;
    D3DKMT_HANDLE hDevice;
    UINT Type;
    UINT Flags;
    void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
    D3DKMT_HANDLE hContext;
};

// A context of the older interface hands back its kernel command buffer and
// the allocation and patch lists that go with it.
struct D3DKMT_CREATECONTEXT {
    D3DKMT_HANDLE hDevice;
    UINT NodeOrdinal;
    UINT EngineAffinity;
    UINT Flags;
    void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
    D3DKMT_HANDLE hContext;
    void* pCommandBuffer;
    UINT CommandBufferSize;
    void* pAllocationList;
    UINT AllocationListSize;
    void* pPatchLocationList;
    UINT PatchLocationListSize;
};

struct D3DKMT_CREATECONTEXTVIRTUAL {
    D3DKMT_HANDLE hDevice;
    UINT NodeOrdinal;
    UINT EngineAffinity;
    UINT Flags;
    void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
    D3DKMT_HANDLE hContext;
};

struct D3DKMT_DESTROYCONTEXT {
    D3DKMT_HANDLE hContext;
};

// One allocation of a creation request. The size is read from the private
// data (descriptor offset 12, the allocation size) when no system memory is
// given.
struct D3DKMT_ALLOCATIONINFO {
    D3DKMT_HANDLE hAllocation;
    const void* pSystemMem;
    void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
    UINT VidPnSourceId;
    UINT Flags;
    uint64_t GpuVirtualAddress;
};

struct D3DKMT_CREATEALLOCATION {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hResource;
    D3DKMT_HANDLE hGlobalShare;
    void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
    UINT NumAllocations;
    D3DKMT_ALLOCATIONINFO* pAllocationInfo;
    UINT Flags;
};

struct D3DKMT_DESTROYALLOCATION {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hResource;
    const D3DKMT_HANDLE* phAllocationList;
    UINT AllocationCount;
};

struct D3DKMT_LOCK {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hAllocation;
    UINT Flags;
    void* pData;
};

struct D3DKMT_UNLOCK {
    D3DKMT_HANDLE hDevice;
    UINT NumAllocations;
    const D3DKMT_HANDLE* phAllocations;
};

struct D3DKMT_LOCK2 {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hAllocation;
    UINT Flags;
    void* pData;
};

struct D3DKMT_UNLOCK2 {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hAllocation;
};

struct D3DKMT_SETALLOCATIONPRIORITY {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hResource;
    const D3DKMT_HANDLE* phAllocationList;
    UINT AllocationCount;
    const UINT* pPriorities;
};

struct D3DKMT_RESERVEGPUVIRTUALADDRESS {
    D3DKMT_HANDLE hAdapter;
    uint64_t BaseAddress;
    uint64_t MinimumAddress;
    uint64_t MaximumAddress;
    uint64_t Size;
    uint64_t ReservedAddress;
};

struct D3DKMT_MAPGPUVIRTUALADDRESS {
    D3DKMT_HANDLE hPagingQueue;
    uint64_t BaseAddress;
    uint64_t MinimumAddress;
    uint64_t MaximumAddress;
    D3DKMT_HANDLE hAllocation;
    uint64_t OffsetInPages;
    uint64_t SizeInPages;
    uint64_t VirtualAddress;
    uint64_t PagingFenceValue;
};

struct D3DKMT_FREEGPUVIRTUALADDRESS {
    D3DKMT_HANDLE hAdapter;
    uint64_t BaseAddress;
    uint64_t Size;
};

struct D3DKMT_CREATEPAGINGQUEUE {
    D3DKMT_HANDLE hDevice;
    UINT Priority;
    D3DKMT_HANDLE hPagingQueue;
    D3DKMT_HANDLE hSyncObject;
    void* FenceValueCPUVirtualAddress;
};

struct D3DKMT_DESTROYPAGINGQUEUE {
    D3DKMT_HANDLE hPagingQueue;
};

inline constexpr UINT KMT_SYNC_MUTEX = 1;
inline constexpr UINT KMT_SYNC_SEMAPHORE = 2;
inline constexpr UINT KMT_SYNC_FENCE = 3;
inline constexpr UINT KMT_SYNC_MONITORED_FENCE = 5;

// A monitored fence reports the CPU address of its 64-bit value.
struct D3DKMT_CREATESYNCHRONIZATIONOBJECT2 {
    D3DKMT_HANDLE hDevice;
    UINT Type;
    UINT MaxCount;
    UINT InitialCount;
    uint64_t InitialFenceValue;
    D3DKMT_HANDLE hSyncObject;
    volatile uint64_t* FenceValueCPUVirtualAddress;
    uint64_t FenceValueGPUVirtualAddress;
};

struct D3DKMT_DESTROYSYNCHRONIZATIONOBJECT {
    D3DKMT_HANDLE hSyncObject;
};

// Waits and signals carry up to 32 objects and one 64-bit value.
struct D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU {
    D3DKMT_HANDLE hDevice;
    UINT ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    const uint64_t* FenceValueArray;
    HANDLE hAsyncEvent;
};

struct D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMCPU {
    D3DKMT_HANDLE hDevice;
    UINT ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    const uint64_t* FenceValueArray;
};

// Ordered on a context: the GPU waits for or signals the objects when it
// reaches this point of the context's work.
// The first GPU-side wait and signal: semaphores and mutexes only, so
// without fence values.
struct D3DKMT_WAITFORSYNCHRONIZATIONOBJECT {
    D3DKMT_HANDLE hContext;
    UINT ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
};

struct D3DKMT_SIGNALSYNCHRONIZATIONOBJECT {
    D3DKMT_HANDLE hContext;
    UINT ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
};

struct D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU {
    D3DKMT_HANDLE hContext;
    UINT ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    const uint64_t* MonitoredFenceValueArray;
};

struct D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU {
    D3DKMT_HANDLE hContext;
    UINT ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    const uint64_t* MonitoredFenceValueArray;
};

// The older interface's render: the kernel command buffer of the context
// holds CommandLength bytes of private records; the allocation and patch
// lists hold their counts of entries. The kernel answers with the next
// buffers to fill. With any of the resize flags the call submits nothing:
// it hands out new buffers of the sizes asked for in the New*Size fields of
// the flagged ones (their contents are not kept).
inline constexpr UINT KMT_RENDER_RESIZE_COMMANDBUFFER = 1u << 0;
inline constexpr UINT KMT_RENDER_RESIZE_ALLOCATIONLIST = 1u << 1;
inline constexpr UINT KMT_RENDER_RESIZE_PATCHLIST = 1u << 2;
inline constexpr UINT KMT_RENDER_PRESENT_REDIRECTED = 1u << 4;
struct D3DKMT_RENDER {
    D3DKMT_HANDLE hContext;
    UINT CommandOffset;
    UINT CommandLength;
    UINT AllocationCount;
    UINT PatchLocationCount;
    void* pNewCommandBuffer;
    UINT NewCommandBufferSize;
    void* pNewAllocationList;
    UINT NewAllocationListSize;
    void* pNewPatchLocationList;
    UINT NewPatchLocationListSize;
    UINT Flags;
    uint64_t PresentHistoryToken;
};

// One entry of the older interface's allocation list.
struct KMT_ALLOCATIONLIST {
    D3DKMT_HANDLE hAllocation;
    UINT Flags;
};

// One entry of the older interface's patch list: the kernel writes the
// allocation's GPU address plus AllocationOffset at PatchOffset of the
// command buffer.
struct KMT_PATCHLOCATIONLIST {
    UINT AllocationIndex;
    UINT SlotId;
    UINT DriverId;
    UINT AllocationOffset;
    UINT PatchOffset;
    UINT SplitOffset;
};

// One operation of a GPU virtual-address update on a context (64 bytes):
// map a range to an allocation's pages, unmap it, or copy the mappings of
// a source range onto a destination range.
inline constexpr UINT KMT_UPDATEVA_UNMAP = 1;
inline constexpr UINT KMT_UPDATEVA_COPY = 2;
inline constexpr UINT KMT_UPDATEVA_MAP_PROTECT = 3;
inline constexpr UINT KMT_UPDATEVA_FLAG_DO_NOT_WAIT = 1;

struct KMT_UPDATEGPUVIRTUALADDRESS_OPERATION {
    UINT OperationType;
    UINT Protection; // map: bit 0 writable; unmap: bit 2 reads zero, bit 3 no access
    uint64_t BaseAddress; // the range mapped or unmapped; the source of a copy
    uint64_t SizeInBytes;
    uint64_t DestAddress; // copy only
    D3DKMT_HANDLE hAllocation;
    UINT Reserved0;
    uint64_t AllocationOffsetInBytes;
    uint64_t DriverProtection;
    uint64_t Reserved1;
};
static_assert(sizeof(KMT_UPDATEGPUVIRTUALADDRESS_OPERATION) == 64);

// The update runs in the context's order; the fence object takes FenceValue
// once it is done.
struct D3DKMT_UPDATEGPUVIRTUALADDRESS {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hContext;
    D3DKMT_HANDLE hFenceObject;
    UINT NumOperations;
    const KMT_UPDATEGPUVIRTUALADDRESS_OPERATION* Operations;
    uint64_t FenceValue;
    UINT Flags;
};

struct D3DKMT_SUBMITCOMMAND {
    uint64_t Commands;
    UINT CommandLength;
    UINT Flags;
    uint64_t PresentHistoryToken;
    UINT BroadcastContextCount;
    D3DKMT_HANDLE BroadcastContext[64];
    void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
    UINT NumPrimaries; // at most 16
    UINT NumHistoryBuffers;
    D3DKMT_HANDLE WrittenPrimaries[16];
};

struct D3DKMT_WAITFORIDLE {
    D3DKMT_HANDLE hDevice;
};

inline constexpr UINT KMT_DEVICESTATE_EXECUTION = 1;
// The present state: bit 0 of the reply (in ExecutionState) is set while the
// desktop is being switched.
inline constexpr UINT KMT_DEVICESTATE_PRESENT = 3;
inline constexpr UINT KMT_DEVICEEXECUTION_ACTIVE = 1;
inline constexpr UINT KMT_DEVICEEXECUTION_HUNG = 4;
inline constexpr UINT KMT_DEVICEEXECUTION_ERROR_DMAFAULT = 6;

struct D3DKMT_GETDEVICESTATE {
    D3DKMT_HANDLE hDevice;
    UINT StateType;
    UINT ExecutionState;
};

inline constexpr UINT KMT_QUEUEDLIMIT_PRESENT = 1;

// Who owns the scan-out of sources of the device's adapter. With no
// sources, every source the device owns is given up; otherwise each source
// takes its type (0 unowned, 1 shared, 2 exclusive), all or none: a source
// another device owns exclusively answers KMT_STATUS_VIDPN_SOURCE_IN_USE.
inline constexpr UINT KMT_VIDPNSOURCEOWNER_UNOWNED = 0;
inline constexpr UINT KMT_VIDPNSOURCEOWNER_SHARED = 1;
inline constexpr UINT KMT_VIDPNSOURCEOWNER_EXCLUSIVE = 2;
inline constexpr NTSTATUS KMT_STATUS_VIDPN_SOURCE_IN_USE = static_cast<NTSTATUS>(0xC01E0325);

// A source's gamma ramp. Type 3 is the floating-point control: scale and
// offset (three floats each), then 1,025 points of red, green and blue.
inline constexpr UINT KMT_GAMMARAMP_FLOAT = 3;
inline constexpr UINT KMT_GAMMARAMP_FLOAT_SIZE = 12324;

struct D3DKMT_SETGAMMARAMP {
    D3DKMT_HANDLE hDevice;
    UINT VidPnSourceId;
    UINT Type;
    const void* pGammaRamp;
    UINT Size;
};

struct D3DKMT_SETVIDPNSOURCEOWNER {
    D3DKMT_HANDLE hDevice;
    const UINT* pType;
    const UINT* pVidPnSourceId;
    UINT VidPnSourceCount;
};

struct D3DKMT_SETQUEUEDLIMIT {
    D3DKMT_HANDLE hDevice;
    UINT Type;
    UINT QueuedPresentLimit;
};

struct D3DKMT_MAKERESIDENT {
    D3DKMT_HANDLE hPagingQueue;
    UINT NumAllocations;
    const D3DKMT_HANDLE* AllocationList;
    uint64_t PagingFenceValue;
};

struct D3DKMT_EVICT {
    D3DKMT_HANDLE hDevice;
    UINT NumAllocations;
    const D3DKMT_HANDLE* AllocationList;
};

// A present of a picture in an allocation into a window. The picture is
// rows of four-byte pixels from SourceOffset on, SourcePitch bytes apart, in
// the order SourceFormat names; each sub-rectangle of it lands at the same
// place of the window's client area. A redirected present (a destination
// allocation or a window surface) needs a window surface, which this kernel
// hands out to no window.
inline constexpr UINT KMT_PRESENT_FORMAT_B8G8R8A8 = 0;
inline constexpr UINT KMT_PRESENT_FORMAT_R8G8B8A8 = 1;
inline constexpr UINT KMT_PRESENT_MAX_SUBRECTS = 16;

struct D3DKMT_PRESENT {
    D3DKMT_HANDLE hContext;
    HWND hWindow;
    D3DKMT_HANDLE hSource;
    D3DKMT_HANDLE hDestination;
    UINT Flags;
    UINT SubRectCnt;
    const RECT* pSrcSubRects;
    uint64_t hWindowSurface;
    UINT PresentValue;
    BYTE PresentByte;
    uint64_t SourceOffset;
    UINT SourcePitch;
    UINT SourceFormat;
    // Flips only: the source whose scan-out the allocation becomes, and the
    // vertical blanks (0 to 4) the flip waits for.
    UINT VidPnSourceId;
    UINT FlipInterval;
};

// A flip makes the source allocation what a source the context's device owns
// exclusively scans out (rows of four-byte pixels from SourceOffset,
// SourcePitch bytes apart, or the mode's width when 0); with a flip interval
// the call returns after that many blanks of the source unless it must not
// wait. A device that does not own the source is occluded.
inline constexpr UINT KMT_PRESENT_FLAG_FLIP = 1u << 2;
inline constexpr UINT KMT_PRESENT_FLAG_DO_NOT_WAIT = 1u << 4;
inline constexpr UINT KMT_PRESENT_MAX_FLIP_INTERVAL = 4;
inline constexpr NTSTATUS KMT_STATUS_PRESENT_OCCLUDED = static_cast<NTSTATUS>(0xC01E0006);

// Display modes: a mode the display's current private format does not suit
// fails with KMT_STATUS_PRIVATE_FORMAT_NEEDED and reports the attribute it
// needs in PrivateDriverFormatAttribute; an interlaced-only display refuses
// progressive scan-out with KMT_STATUS_MODE_NOT_PROGRESSIVE.
inline constexpr NTSTATUS KMT_STATUS_PRIVATE_FORMAT_NEEDED = static_cast<NTSTATUS>(0xC01E0355);
inline constexpr NTSTATUS KMT_STATUS_MODE_NOT_PROGRESSIVE = static_cast<NTSTATUS>(0xC01E0306);
inline constexpr UINT KMT_SCANLINE_INTERLACED_UPPERFIRST = 2;

struct D3DKMT_SETDISPLAYMODE {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hPrimaryAllocation;
    UINT ScanLineOrdering;
    UINT DisplayOrientation;
    UINT PrivateDriverFormatAttribute;
    UINT Flags;
};

// The modes a source may be set to. Without a list the count is reported;
// a list of fewer entries than there are modes gets the count and
// KMT_STATUS_BUFFER_TOO_SMALL. Modes the monitor's description does not
// vouch for carry KMT_DISPLAYMODE_FLAG_UNVALIDATED.
inline constexpr NTSTATUS KMT_STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
inline constexpr UINT KMT_DISPLAYMODE_FLAG_UNVALIDATED = 1u << 4;

struct D3DKMT_GETDISPLAYMODELIST {
    D3DKMT_HANDLE hAdapter;
    UINT VidPnSourceId;
    D3DKMT_DISPLAYMODE* pModeList;
    UINT ModeCount;
};

struct D3DKMT_SETDISPLAYPRIVATEDRIVERFORMAT {
    D3DKMT_HANDLE hDevice;
    UINT VidPnSourceId;
    UINT PrivateDriverFormatAttribute;
};

// Resources shared between devices: created by D3DKMTCreateAllocation with
// the create-resource and create-shared flags, found by their global share
// handle. Each comes with a keyed mutex and the monitored fence that orders
// GPU work around it; the share handles of both are dwords 8 and 9 of the
// resource's runtime data.
inline constexpr UINT KMT_CREATEALLOCATION_RESOURCE = 1;
inline constexpr UINT KMT_CREATEALLOCATION_SHARED = 2;
inline constexpr UINT KMT_SHARED_RUNTIME_DATA_SIZE = 104;

struct D3DKMT_OPENALLOCATIONINFO {
    D3DKMT_HANDLE hAllocation;
    const void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
};

struct D3DKMT_QUERYRESOURCEINFO {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hGlobalShare;
    void* pPrivateRuntimeData;
    UINT PrivateRuntimeDataSize;
    UINT TotalPrivateDriverDataSize;
    UINT ResourcePrivateDriverDataSize;
    UINT NumAllocations;
};

struct D3DKMT_OPENRESOURCE {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hGlobalShare;
    UINT NumAllocations;
    D3DKMT_OPENALLOCATIONINFO* pOpenAllocationInfo;
    void* pPrivateRuntimeData;
    UINT PrivateRuntimeDataSize;
    void* pResourcePrivateDriverData;
    UINT ResourcePrivateDriverDataSize;
    void* pTotalPrivateDriverDataBuffer;
    UINT TotalPrivateDriverDataBufferSize;
    D3DKMT_HANDLE hResource;
};

struct D3DKMT_OPENKEYEDMUTEX {
    D3DKMT_HANDLE hSharedHandle;
    D3DKMT_HANDLE hKeyedMutex;
};

// The time-out counts in 100 ns units, negative for a relative time; null
// waits without one.
struct D3DKMT_ACQUIREKEYEDMUTEX {
    D3DKMT_HANDLE hKeyedMutex;
    uint64_t Key;
    const int64_t* pTimeout;
    uint64_t FenceValue;
};

struct D3DKMT_RELEASEKEYEDMUTEX {
    D3DKMT_HANDLE hKeyedMutex;
    uint64_t Key;
    uint64_t FenceValue;
};

struct D3DKMT_DESTROYKEYEDMUTEX {
    D3DKMT_HANDLE hKeyedMutex;
};

struct D3DKMT_OPENSYNCHRONIZATIONOBJECT {
    D3DKMT_HANDLE hSharedHandle;
    D3DKMT_HANDLE hSyncObject;
};

// GPU-side waits and signals of the older interface: every object with the
// same fence value.
struct D3DKMT_WAITFORSYNCHRONIZATIONOBJECT2 {
    D3DKMT_HANDLE hContext;
    UINT ObjectCount;
    D3DKMT_HANDLE ObjectHandleArray[32];
    uint64_t FenceValue;
};

struct D3DKMT_SIGNALSYNCHRONIZATIONOBJECT2 {
    D3DKMT_HANDLE hContext;
    UINT ObjectCount;
    D3DKMT_HANDLE ObjectHandleArray[32];
    UINT Flags;
    uint64_t FenceValue;
};

// A GPU-side signal of monitored fences after the work of the broadcast
// contexts.
struct D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2 {
    UINT ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    UINT Flags;
    UINT BroadcastContextCount;
    const D3DKMT_HANDLE* BroadcastContextArray;
    uint64_t FenceValue;
};

extern "C" {
NTSTATUS APIENTRY D3DKMTOpenAdapterFromDeviceName(D3DKMT_OPENADAPTERFROMDEVICENAME* args);
NTSTATUS APIENTRY D3DKMTOpenAdapterFromGdiDisplayName(D3DKMT_OPENADAPTERFROMGDIDISPLAYNAME* args);
NTSTATUS APIENTRY D3DKMTOpenAdapterFromHdc(D3DKMT_OPENADAPTERFROMHDC* args);
NTSTATUS APIENTRY D3DKMTCloseAdapter(const D3DKMT_CLOSEADAPTER* args);
NTSTATUS APIENTRY D3DKMTWaitForVerticalBlankEvent(const D3DKMT_WAITFORVERTICALBLANKEVENT* args);
NTSTATUS APIENTRY D3DKMTGetScanLine(D3DKMT_GETSCANLINE* args);
NTSTATUS APIENTRY D3DKMTSetVidPnSourceOwner(const D3DKMT_SETVIDPNSOURCEOWNER* args);
NTSTATUS APIENTRY D3DKMTSetGammaRamp(const D3DKMT_SETGAMMARAMP* args);
NTSTATUS APIENTRY D3DKMTQueryAdapterInfo(const D3DKMT_QUERYADAPTERINFO* args);
NTSTATUS APIENTRY D3DKMTCreateDevice(D3DKMT_CREATEDEVICE* args);
NTSTATUS APIENTRY D3DKMTDestroyDevice(const D3DKMT_DESTROYDEVICE* args);
NTSTATUS APIENTRY D3DKMTEscape(const D3DKMT_ESCAPE* args);
NTSTATUS APIENTRY D3DKMTCreateContext(D3DKMT_CREATECONTEXT* args);
NTSTATUS APIENTRY D3DKMTCreateContextVirtual(D3DKMT_CREATECONTEXTVIRTUAL* args);
NTSTATUS APIENTRY D3DKMTDestroyContext(const D3DKMT_DESTROYCONTEXT* args);
NTSTATUS APIENTRY D3DKMTCreateAllocation(D3DKMT_CREATEALLOCATION* args);
NTSTATUS APIENTRY D3DKMTDestroyAllocation(const D3DKMT_DESTROYALLOCATION* args);
NTSTATUS APIENTRY D3DKMTLock(D3DKMT_LOCK* args);
NTSTATUS APIENTRY D3DKMTUnlock(const D3DKMT_UNLOCK* args);
NTSTATUS APIENTRY D3DKMTReserveGpuVirtualAddress(D3DKMT_RESERVEGPUVIRTUALADDRESS* args);
NTSTATUS APIENTRY D3DKMTMapGpuVirtualAddress(D3DKMT_MAPGPUVIRTUALADDRESS* args);
NTSTATUS APIENTRY D3DKMTFreeGpuVirtualAddress(const D3DKMT_FREEGPUVIRTUALADDRESS* args);
NTSTATUS APIENTRY D3DKMTCreatePagingQueue(D3DKMT_CREATEPAGINGQUEUE* args);
NTSTATUS APIENTRY D3DKMTDestroyPagingQueue(const D3DKMT_DESTROYPAGINGQUEUE* args);
NTSTATUS APIENTRY D3DKMTCreateSynchronizationObject2(D3DKMT_CREATESYNCHRONIZATIONOBJECT2* args);
NTSTATUS APIENTRY D3DKMTDestroySynchronizationObject(const D3DKMT_DESTROYSYNCHRONIZATIONOBJECT* args);
NTSTATUS APIENTRY D3DKMTWaitForSynchronizationObjectFromCpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU* args);
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObjectFromCpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMCPU* args);
NTSTATUS APIENTRY D3DKMTWaitForSynchronizationObjectFromGpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU* args);
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObjectFromGpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU* args);
NTSTATUS APIENTRY D3DKMTRender(D3DKMT_RENDER* args);
NTSTATUS APIENTRY D3DKMTSubmitCommand(const D3DKMT_SUBMITCOMMAND* args);
NTSTATUS APIENTRY D3DKMTWaitForIdle(const D3DKMT_WAITFORIDLE* args);
NTSTATUS APIENTRY D3DKMTGetDeviceState(D3DKMT_GETDEVICESTATE* args);
NTSTATUS APIENTRY D3DKMTSetQueuedLimit(const D3DKMT_SETQUEUEDLIMIT* args);
NTSTATUS APIENTRY D3DKMTMakeResident(D3DKMT_MAKERESIDENT* args);
NTSTATUS APIENTRY D3DKMTEvict(const D3DKMT_EVICT* args);
NTSTATUS APIENTRY D3DKMTPresent(const D3DKMT_PRESENT* args);
NTSTATUS APIENTRY D3DKMTUpdateGpuVirtualAddress(const D3DKMT_UPDATEGPUVIRTUALADDRESS* args);
NTSTATUS APIENTRY D3DKMTSetDisplayMode(D3DKMT_SETDISPLAYMODE* args);
NTSTATUS APIENTRY D3DKMTGetDisplayModeList(D3DKMT_GETDISPLAYMODELIST* args);
NTSTATUS APIENTRY D3DKMTSetDisplayPrivateDriverFormat(const D3DKMT_SETDISPLAYPRIVATEDRIVERFORMAT* args);
NTSTATUS APIENTRY D3DKMTQueryResourceInfo(D3DKMT_QUERYRESOURCEINFO* args);
NTSTATUS APIENTRY D3DKMTOpenResource(D3DKMT_OPENRESOURCE* args);
NTSTATUS APIENTRY D3DKMTOpenKeyedMutex(D3DKMT_OPENKEYEDMUTEX* args);
NTSTATUS APIENTRY D3DKMTAcquireKeyedMutex(D3DKMT_ACQUIREKEYEDMUTEX* args);
NTSTATUS APIENTRY D3DKMTReleaseKeyedMutex(const D3DKMT_RELEASEKEYEDMUTEX* args);
NTSTATUS APIENTRY D3DKMTDestroyKeyedMutex(const D3DKMT_DESTROYKEYEDMUTEX* args);
NTSTATUS APIENTRY D3DKMTOpenSynchronizationObject(D3DKMT_OPENSYNCHRONIZATIONOBJECT* args);
NTSTATUS APIENTRY D3DKMTWaitForSynchronizationObject(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT* args);
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObject(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT* args);
NTSTATUS APIENTRY D3DKMTWaitForSynchronizationObject2(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT2* args);
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObject2(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT2* args);
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObjectFromGpu2(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2* args);
}
