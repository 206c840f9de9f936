#pragma once
// The display library's calling contract as its callers use it: results, the
// records exchanged, and the simulation calls through which tests raise what
// the driver would signal.
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Results: 0 success; negative failures.
#define OXL_OK 0
#define OXL_ERR (-1)
#define OXL_ERR_INVALID_PARAM (-3)
#define OXL_ERR_INVALID_ADAPTER_INDEX (-5)
#define OXL_ERR_NOT_SUPPORTED (-8)
#define OXL_ERR_NULL_POINTER (-9)

typedef void* (*OXL_MAIN_MALLOC_CALLBACK)(int size);
typedef void* OXL_CONTEXT_HANDLE;

// One adapter as the adapter-information calls return it: 1,572 bytes.
struct OxlAdapterRecord {
    int32_t size;
    int32_t adapterIndex;
    char uniqueId[256];
    int32_t bus;
    int32_t device;
    int32_t function;
    int32_t vendorId;
    char adapterName[256];
    char gdiDisplayName[256];
    int32_t present;
    char driverKey[260];
    char driverPathExtension[256];
    char reserved[260];
};
static_assert(sizeof(OxlAdapterRecord) == 1572, "record layout");
static_assert(offsetof(OxlAdapterRecord, bus) == 264, "record layout");
static_assert(offsetof(OxlAdapterRecord, vendorId) == 276, "record layout");
static_assert(offsetof(OxlAdapterRecord, adapterName) == 280, "record layout");
static_assert(offsetof(OxlAdapterRecord, gdiDisplayName) == 536, "record layout");
static_assert(offsetof(OxlAdapterRecord, present) == 792, "record layout");
static_assert(offsetof(OxlAdapterRecord, driverPathExtension) == 1056, "record layout");

// The extended adapter list: the same fields, then an information mask and
// value. Readers that only look at the first record's common fields may read
// either form; walking the list takes this record's size as its stride.
struct OxlAdapterRecordX4 {
    OxlAdapterRecord base;
    int32_t infoMask;
    int32_t infoValue;
};
static_assert(sizeof(OxlAdapterRecordX4) == 1580, "record layout");
// The information bit of a GPU in an external enclosure.
constexpr int32_t OXL_ADAPTER_INFO_EXTERNAL = 0x1;

// A display as the library numbers it; -1 in a display index means the
// driver has not numbered that display.
struct OxlDisplayIdentity {
    int32_t logicalDisplay;
    int32_t physicalDisplay;
    int32_t logicalAdapter;
    int32_t physicalAdapter;
};
static_assert(sizeof(OxlDisplayIdentity) == 16, "record layout");

// The mode of a desktop: where it lies and how large it is as the driver
// scans it out (before rotation).
struct OxlMode {
    int32_t adapterIndex;
    OxlDisplayIdentity display;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t colourDepth;
    float refreshRate;
    int32_t orientation; // degrees
    int32_t modeFlag;
    int32_t modeMask;
    int32_t modeValue;
};
static_assert(sizeof(OxlMode) == 60, "record layout");

// One desktop of an adapter: 80 bytes.
struct OxlDisplayMap {
    int32_t mapIndex;
    OxlMode mode;
    int32_t targetCount;
    int32_t options;
    int32_t optionsMask;
    int32_t optionsValue;
};
static_assert(sizeof(OxlDisplayMap) == 80, "record layout");
static_assert(offsetof(OxlDisplayMap, mode) == 4 && offsetof(OxlDisplayMap, targetCount) == 64, "record layout");
static_assert(offsetof(OxlDisplayMap, mode.orientation) == 48, "record layout");

// One display showing a desktop: 28 bytes.
struct OxlDisplayTarget {
    OxlDisplayIdentity display;
    int32_t mapIndex;
    int32_t options;
    int32_t overlayIndex;
};
static_assert(sizeof(OxlDisplayTarget) == 28, "record layout");

// A multi-display surround group.
struct OxlYkdMap {
    int32_t adapterIndex;
    int32_t ykdMapIndex;
    int32_t rows;
    int32_t columns;
    int32_t surfaceMapIndex;
    int32_t orientation;
    int32_t targetCount;
    int32_t reserved[6];
};

// One display of a surround group: 112 bytes.
struct OxlYkdTarget {
    int32_t adapterIndex;
    int32_t ykdMapIndex;
    OxlDisplayIdentity display;
    int32_t row;
    int32_t column;
    char reserved[80];
};
static_assert(sizeof(OxlYkdTarget) == 112 && offsetof(OxlYkdTarget, display) == 8, "record layout");

// A native mode of a surround group: 80 bytes, the size at 40 and 44.
struct OxlYkdMode {
    int32_t adapterIndex;
    int32_t ykdMapIndex;
    int32_t modeIndex;
    int32_t reserved[7];
    int32_t width;
    int32_t height;
    int32_t tail[8];
};
static_assert(sizeof(OxlYkdMode) == 80 && offsetof(OxlYkdMode, width) == 40, "record layout");

// A bezel-compensated or transient mode of a surround group: 88 bytes.
struct OxlYkdBezelTransientMode {
    int32_t adapterIndex;
    int32_t ykdMapIndex;
    int32_t modeIndex;
    int32_t reserved[7];
    int32_t width;
    int32_t height;
    int32_t tail[10];
};
static_assert(sizeof(OxlYkdBezelTransientMode) == 88 && offsetof(OxlYkdBezelTransientMode, height) == 44,
              "record layout");

struct OxlYkdOffset {
    int32_t adapterIndex;
    int32_t ykdMapIndex;
    OxlDisplayIdentity display;
    int32_t bezelModeIndex;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The multi-GPU state of an adapter.
struct OxlTandemrixInfo {
    int32_t errorCode;
    int32_t state;
    int32_t supported;
};

// The other GPU of a switchable-graphics pair.
struct OxlPciLocation {
    int32_t bus;
    int32_t device;
    int32_t function;
};

// One multi-GPU combination: how many adapters it links and their indices.
struct OxlTandemrixCombination {
    int32_t linkedCount;
    int32_t adapters[3];
};

// One display as the display-information call lists it.
#define OXL_DISPLAY_CONNECTED 0x1
struct OxlDisplayInfo {
    OxlDisplayIdentity display;
    char displayName[256];
    char manufacturerName[256];
    int32_t displayType;
    int32_t outputType;
    int32_t connectorType;
    int32_t infoMask;
    int32_t infoValue;
};
static_assert(sizeof(OxlDisplayInfo) == 548, "record layout");

// One block of a display's EDID: the caller sets size and block index; the
// library fills edidSize (0 past the last block) and data.
struct OxlEdidData {
    int32_t size;
    int32_t flag;
    int32_t edidSize;
    int32_t blockIndex;
    char data[256];
    int32_t reserved[4];
};
static_assert(sizeof(OxlEdidData) == 288, "record layout");

// The tuning interfaces' records. Clocks come in units of 10 kHz and
// temperatures in thousandths of a degree; power is 8.8 fixed-point watts.
struct OxlClockvane5Parameters { // 56 bytes
    int32_t size;
    int32_t supported;
    int32_t activityReportingSupported;
    int32_t discretePerformanceLevels;
    int32_t reserved[10];
};
static_assert(sizeof(OxlClockvane5Parameters) == 56, "record layout");
struct OxlClockvane5Activity { // 40 bytes
    int32_t size;
    int32_t engineClock;
    int32_t memoryClock;
    int32_t vddc;
    int32_t activityPercent;
    int32_t currentPerformanceLevel;
    int32_t currentBusSpeed;
    int32_t currentBusLanes;
    int32_t maximumBusLanes;
    int32_t reserved;
};
static_assert(sizeof(OxlClockvane5Activity) == 40, "record layout");
struct OxlClockvane5Temperature {
    int32_t size;
    int32_t temperature;
};
#define OXL_FAN_SPEED_PERCENT 1
#define OXL_FAN_SPEED_RPM 2
struct OxlClockvane5FanSpeedInfo {
    int32_t size;
    int32_t flags; // OXL_FAN_SPEED_PERCENT | OXL_FAN_SPEED_RPM: readable
    int32_t minPercent;
    int32_t maxPercent;
    int32_t minRPM;
    int32_t maxRPM;
};
struct OxlClockvane5FanSpeed {
    int32_t size;
    int32_t speedType;
    int32_t speed;
    int32_t flags;
};
#define OXL_CV6_ACTIVITY_READABLE 0x4
#define OXL_CV6_FAN_PERCENT_READABLE 0x100
#define OXL_CV6_FAN_RPM_READABLE 0x400
struct OxlClockvane6Capabilities { // 44 bytes
    int32_t capabilities;
    int32_t reserved[10];
};
static_assert(sizeof(OxlClockvane6Capabilities) == 44, "record layout");
struct OxlClockvane6Status {
    int32_t engineClock;
    int32_t memoryClock;
    int32_t activityPercent;
    int32_t currentPerformanceLevel;
    int32_t currentBusSpeed;
    int32_t currentBusLanes;
    int32_t maximumBusLanes;
    int32_t extension[2];
};
struct OxlClockvane6ThermalCaps { // 28 bytes
    int32_t capabilities;
    int32_t reserved[6];
};
static_assert(sizeof(OxlClockvane6ThermalCaps) == 28, "record layout");
struct OxlClockvane6FanSpeed {
    int32_t speedType;
    int32_t fanSpeedPercent;
    int32_t fanSpeedRPM;
    int32_t reserved;
};
// Version N: the capability record (flags at byte 4, the fan-speed range's
// maximum at byte 136), the performance status and the fan control.
struct OxlClockvaneNCapabilities {
    int32_t size;
    int32_t flags;
    int32_t reserved1[31];
    int32_t fanSpeedMin;
    int32_t fanSpeedMax;
    int32_t reserved2[17];
};
static_assert(sizeof(OxlClockvaneNCapabilities) == 208, "record layout");
static_assert(offsetof(OxlClockvaneNCapabilities, fanSpeedMax) == 136, "record layout");
struct OxlClockvaneNStatus {
    int32_t fields[18]; // 0 core clock, 1 memory clock, 6 activity percent
};
struct OxlClockvaneNFanControl {
    int32_t mode;
    int32_t fanControlMode;
    int32_t currentFanSpeedMode;
    int32_t currentFanSpeed;
    int32_t targetFanSpeed;
    int32_t targetTemperature;
    int32_t minPerformanceClock;
    int32_t minFanLimit;
};
// The sensor snapshot: 256 entries {supported, value}.
#define OXL_SENSOR_ENGINE_CLOCK 1
#define OXL_SENSOR_MEMORY_CLOCK 2
#define OXL_SENSOR_TEMPERATURE 8
#define OXL_SENSOR_FAN_RPM 14
#define OXL_SENSOR_POWER 17
#define OXL_SENSOR_ACTIVITY 19
struct OxlPMLogData {
    int32_t size;
    int32_t sensors[256][2];
};
static_assert(sizeof(OxlPMLogData) == 2052, "record layout");
struct OxlMemoryInfo2 {
    int64_t memorySize; // bytes
    char memoryType[256];
    int64_t memoryBandwidth;
};

// The primary surface of a desktop: 24 bytes.
#define OXL_PIXEL_FORMAT_BGRA8 1
struct OxlPrimaryInfo {
    int32_t width;
    int32_t height;
    int32_t pitch;
    int32_t x;
    int32_t y;
    int32_t pixelFormat;
};
static_assert(sizeof(OxlPrimaryInfo) == 24, "record layout");

extern "C" {
// Signals, in this process, every event handle registered for the library
// event number (any adapter). Returns how many were signalled.
int OXLSim_RaiseEvent(int eventNumber);
// The same for one desktop index: the handles registered for it or for -1.
int OXLSim_RaiseDesktopEvent(int desktopIndex, int eventNumber);
// How desktop capture of an adapter index was last switched on
// (OXL2_Desktop_KZRD_EnableX2): -1 never, else its recording-disabled flag.
int OXLSim_KzrdState(int adapterIndex);
// The pixel format the primary surface reports from now on.
void OXLSim_SetDesktopPixelFormat(int adapterIndex, int format);
// The flags OXL2_Desktop_ExclusiveModeX2_Get answers from now on; those of
// adapter indices 0 to 3 for every process of the machine root.
void OXLSim_SetExclusiveMode(int adapterIndex, int fullScreen, int borderless);
// The desktop clock of an adapter index made frame `number`: adapter indices
// 0 to 3 keep the newest for every process of the machine root, and
// OXLSim_NewestDesktopFrame answers it (-1 before any, or for another index).
void OXLSim_NoteDesktopFrame(int adapterIndex, long long number);
long long OXLSim_NewestDesktopFrame(int adapterIndex);
// The per-frame capture state every desktop of the machine root reports
// (1, ACTIVE, at first), for every process.
void OXLSim_SetWtvmState(int state);
// Frames reported consumed through OXL2_Desktop_WTVMComplete_Set so far, by
// any process of the machine root.
long long OXLSim_FramesConsumed();
// Calls of OXL2_Desktop_WTVMState_Get with a valid context so far: those of
// the calling thread when thisThreadOnly is nonzero, else those of every
// process of the machine root (a 32-bit count).
long long OXLSim_WtvmStateQueries(int thisThreadOnly);
}
