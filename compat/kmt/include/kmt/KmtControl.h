#pragma once
// What tests ask of the simulated kernel driver beyond the thunks: the logs
// of submissions and escapes, the fence policy of a context, and faults to
// inject. Exported by the same library as the thunks.
#include <cstdint>

extern "C" {

// Fences signalled by a context's GPU work complete at once, after a delay on
// the simulated GPU thread, or only when KmtCompleteContext is called.
enum KmtFencePolicy : uint32_t { KmtFenceImmediate = 0, KmtFenceDelayed = 1, KmtFenceManual = 2 };

// One patch-location entry of a render call as the simulated GPU read it:
// the slot word's command code (bits 10-17) and sub (bits 0-9), and the
// address of the named allocation plus the entry's value.
struct KmtPatch {
    uint32_t allocationIndex;
    uint32_t allocation; // handle of that list entry; 0 for the empty entry
    uint32_t code;
    uint32_t sub;
    uint32_t slotWord;
    uint32_t driverId;
    uint32_t value; // the entry's allocation-offset field
    uint32_t patchOffset;
    uint64_t patchedAddress; // GPU address of the allocation + value; 0 without one
};

// One indirect buffer of a submission, translated to its allocation.
struct KmtIb {
    uint64_t address;
    uint32_t size;
    uint32_t allocation;
    uint64_t offset;
};

inline constexpr uint32_t KmtRecordedEntries = 64;
inline constexpr uint32_t KmtRecordedIbs = 16;

// One submission as the simulated GPU received it. Lists longer than the
// arrays keep their full counts; only the first entries are recorded.
struct KmtSubmission {
    uint32_t context;
    uint32_t kind; // 0 render (older interface), 1 submit command (GPU addresses)
    uint64_t commandAddress; // the first IB's GPU address
    uint32_t commandLength; // bytes of the kernel command buffer (render) or of the first IB
    uint32_t commandAllocation; // allocation that holds commandAddress, 0 when none
    uint64_t commandOffset; // offset of commandAddress within it
    uint32_t flags;
    uint64_t presentToken;
    uint32_t allocationCount;
    uint32_t patchCount;
    uint32_t allocations[KmtRecordedEntries];
    KmtPatch patches[KmtRecordedEntries];
    // Render only: the header's tag and record count, the IB records with the
    // addresses their patch entries gave, and what else the records held.
    uint32_t recordTag;
    uint32_t recordCount;
    uint32_t ibCount;
    KmtIb ibs[KmtRecordedIbs];
    uint32_t endRecords;
    uint32_t pageUpdateRecords;
    uint32_t pageUpdateEntries;
    uint64_t fenceValue; // the value the batch's fence write lands, 0 without one
    uint32_t fenceEvents;
    uint32_t primaryCount; // submit command: the primaries the batch writes
    uint32_t primaries[16];
    uint32_t privateDataSize;
    uint8_t privateData[256];
    uint8_t commands[256]; // first bytes of the command buffer
};

// One allocation as the simulated driver keeps it.
struct KmtAllocation {
    uint32_t device;
    uint64_t size;
    uint64_t gpuVa;
    uint32_t priority;
    uint32_t locks; // CPU locks not yet unlocked
    uint32_t cpuAccesses; // CPU-access notices begun and not yet ended
    uint32_t residency; // MakeResident calls not yet matched by an Evict
    uint32_t privateDataSize;
    uint8_t privateData[512]; // first bytes of the private driver data
};

// A GPU-side wait or signal as a context received it.
struct KmtGpuSync {
    uint32_t signal; // 0 wait, 1 signal
    uint32_t object;
    uint64_t value;
};

struct KmtKeyedMutex {
    uint32_t held; // 1 while acquired
    uint64_t key; // the key it is held by, or was released with
    uint64_t fence; // fence value of the last release
};

struct KmtEscape {
    uint32_t code;
    uint32_t packetSize;
    uint32_t enveloped;
    uint32_t hardwareAccess;
    uint32_t envelopeGpuIndex;
    uint32_t device;
    uint32_t context;
    uint8_t packet[1280]; // first bytes of the packet behind the envelope, as sent
};

// One operation of a GPU virtual-address update as the simulated driver
// applied it.
struct KmtVaUpdate {
    uint32_t context;
    uint32_t type;
    uint64_t address;
    uint64_t size;
    uint64_t destination;
    uint32_t allocation;
    uint64_t allocationOffset;
    uint32_t protection;
    uint64_t driverProtection;
    uint64_t fenceValue;
    uint32_t flags;
};

// One vertical-blank wait as the kernel served it.
struct KmtVerticalBlankWait {
    uint32_t adapter;
    uint32_t device;
    uint32_t source;
    uint32_t refreshHz; // of the display the source shows
};

// One flip as the kernel took it.
struct KmtFlip {
    uint32_t device;
    uint32_t context;
    uint32_t source;
    uint32_t allocation;
    uint32_t interval;
    uint32_t flags;
};

// What an application did with a private display.
struct KmtPrivateDisplay {
    uint32_t enabled;
    uint32_t presents;
    uint32_t format; // the display format of the last present that set one
    uint32_t powerMode;
    uint32_t allocation; // what the display shows, 0 when blank
    uint32_t refreshMicroHz; // the refresh rate asked for at enable, 0 none
    uint64_t token; // handed out at an enable with a refresh rate
    uint64_t presentValue;
    uint64_t eventValue; // the event set after each vertical blank, 0 none
};

// Rereads machine.json and drops every kernel object (tests call it between
// cases).
void KmtReset();
void KmtSetFencePolicy(uint32_t context, uint32_t policy, uint32_t delayMs);
// Completes every GPU signal queued on the context.
void KmtCompleteContext(uint32_t context);
// The device hangs: submissions fail with device removed and its state
// reports a hang.
void KmtInjectHang(uint32_t device);
// The next submission on the context fails with a GPU exception and the
// device's state reports a DMA fault.
void KmtInjectGpuException(uint32_t context);
// Submissions ever made on the context; only the latest 256 can be read.
uint32_t KmtSubmissionCount(uint32_t context);
bool KmtGetSubmission(uint32_t context, uint32_t index, KmtSubmission* out);
// Every IB of a kept submission in full, as the GPU read it at submission:
// the commands of a submit command (one IB), or each IB record of a render
// call in order. KmtGetSubmissionIb copies up to size bytes (none when out is
// null) and answers the IB's full length, 0 when there is no such IB.
uint32_t KmtSubmissionIbCount(uint32_t context, uint32_t index);
uint32_t KmtGetSubmissionIb(uint32_t context, uint32_t index, uint32_t ib, void* out, uint32_t size);
// GPU memory as the context's GPU reaches it now (chains lead into chunks no
// IB names): copies up to size bytes, never past the allocation that holds
// the address, and answers how many; 0 when nothing is mapped there.
uint32_t KmtReadGpuMemory(uint32_t context, uint64_t address, void* out, uint32_t size);
uint32_t KmtEscapeCount();
bool KmtGetEscape(uint32_t index, KmtEscape* out);
// Status word a later escape reply carries in its header (0 = success).
void KmtSetEscapeReplyStatus(uint32_t status);
uint32_t KmtOpenAdapterCount();
uint32_t KmtVaUpdateCount();
bool KmtGetVaUpdate(uint32_t index, KmtVaUpdate* out);
// What the GPU reaches at a kernel GPU address of the device's adapter:
// false when nothing is mapped there.
bool KmtTranslate(uint32_t device, uint64_t address, uint32_t* allocation, uint64_t* offset);
// False when no allocation has the handle.
bool KmtGetAllocation(uint32_t handle, KmtAllocation* out);
// The next call of the named thunk ("D3DKMTCreatePagingQueue") answers the
// status and does nothing; KmtReset forgets pending failures.
void KmtFailNextCall(const char* thunk, uint32_t status);
// Calls of D3DKMTSetDisplayMode since the last reset.
uint32_t KmtDisplayModeCalls();
// The state behind an opened keyed-mutex handle; false for no such handle.
bool KmtGetKeyedMutex(uint32_t handle, KmtKeyedMutex* out);
// GPU-side waits and signals ever ordered on the context, one per object;
// only the first 256 can be read.
uint32_t KmtGpuSyncCount(uint32_t context);
bool KmtGetGpuSync(uint32_t context, uint32_t index, KmtGpuSync* out);
// The present limit last set on the device (0 when none).
uint32_t KmtQueuedLimit(uint32_t device);
// Ties a window of the Windows layer to a window of the X display ":display",
// seen from every process: what is presented into the window from then on is
// drawn into the X window too. A zero X window unties it.
bool KmtLinkWindow(void* hwnd, uint32_t display, uint64_t xWindow);
// The window's picture as presents left it, four bytes B, G, R, A a pixel,
// rows of width pixels: copies up to size bytes and answers the picture's
// full size in bytes, 0 when nothing was presented into the window.
uint32_t KmtReadWindowPicture(void* hwnd, uint32_t* width, uint32_t* height, void* out, uint32_t size);
// Presents that reached windows since the last reset.
uint32_t KmtPresentCount();
// Vertical-blank waits served since the last reset, oldest first.
uint32_t KmtVerticalBlankWaitCount();
bool KmtGetVerticalBlankWait(uint32_t index, KmtVerticalBlankWait* out);
// The device that owns a source of the adapter (an adapter handle) and its
// owner type; 0 when nobody does.
uint32_t KmtSourceOwner(uint32_t adapter, uint32_t source, uint32_t* type);
// The gamma ramp last set on a source of the adapter: copies up to size
// bytes and answers its full size, 0 when none was set.
uint32_t KmtGammaRamp(uint32_t adapter, uint32_t source, void* out, uint32_t size);
// The state of a private display of the adapter (an adapter handle) that
// escapes have touched; false before any did.
bool KmtGetPrivateDisplay(uint32_t adapter, uint32_t id, KmtPrivateDisplay* out);
// Flips taken since the last reset, oldest first.
uint32_t KmtFlipCount();
bool KmtGetFlip(uint32_t index, KmtFlip* out);
// The picture a source of the adapter scans out now (the mode set's primary
// or the last flip's allocation, read as the mode's rows), four bytes B, G,
// R, A a pixel: copies up to size bytes and answers its full size, 0 while
// the source shows the desktop.
uint32_t KmtReadScanOut(uint32_t adapter, uint32_t source, uint32_t* width, uint32_t* height, void* out, uint32_t size);
}
