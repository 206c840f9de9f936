#pragma once
// The graphics API as a program sees it: scalar types, handles, result codes,
// the records passed across the driver boundary, and the entry points. The
// driver includes it too, so both sides agree on every value and layout.
#include "gr/GrSlots.h"

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint32_t GR_RESULT;
typedef uint32_t GR_UINT32;
typedef uint64_t GR_UINT64;
typedef size_t GR_SIZE;
typedef int32_t GR_INT32;
typedef uint32_t GR_ENUM;
typedef uint32_t GR_FLAGS;
typedef uint32_t GR_BOOL;
typedef char GR_CHAR;

// A handle is the address of the 16-byte header at the start of an object's
// allocation; physical GPU handles carry no header.
struct GrObjectHeader;
typedef GrObjectHeader* GR_OBJECT;
typedef GR_OBJECT GR_BASE_OBJECT;
typedef GR_OBJECT GR_DEVICE;
typedef GR_OBJECT GR_QUEUE;
typedef GR_OBJECT GR_GPU_MEMORY;
typedef GR_OBJECT GR_FENCE;
typedef GR_OBJECT GR_QUEUE_SEMAPHORE;
typedef GR_OBJECT GR_EVENT;
typedef GR_OBJECT GR_CMD_BUFFER;
typedef GR_OBJECT GR_IMAGE;
typedef GR_OBJECT GR_COLOR_TARGET_VIEW;
typedef GR_OBJECT GR_DEPTH_STENCIL_VIEW;
typedef GR_OBJECT GR_QUERY_POOL;
typedef GR_OBJECT GR_SHADER;
typedef GR_OBJECT GR_PIPELINE;
struct GrPhysicalGpuRecord;
typedef GrPhysicalGpuRecord* GR_PHYSICAL_GPU;

// Result codes: statuses from 0x10000, errors from 0x11000, results of the
// Windows presentation extension from 0x210000 and of the private-display
// extension from 0x310000.
enum : GR_RESULT {
    GR_RESULT_SUCCESS = 0x10000,
    GR_RESULT_UNSUPPORTED = 0x10001,
    GR_RESULT_NOT_READY = 0x10002,
    GR_RESULT_TIMEOUT = 0x10003,
    GR_RESULT_EVENT_SET = 0x10004,
    GR_RESULT_EVENT_RESET = 0x10005,
    GR_RESULT_ERROR_UNKNOWN = 0x11000,
    GR_RESULT_ERROR_UNAVAILABLE = 0x11001,
    GR_RESULT_ERROR_ALREADY_INITIALIZED = 0x11002,
    GR_RESULT_ERROR_OUT_OF_MEMORY = 0x11003,
    GR_RESULT_ERROR_OUT_OF_GPU_MEMORY = 0x11004,
    GR_RESULT_ERROR_DEVICE_ALREADY_CREATED = 0x11005,
    GR_RESULT_ERROR_DEVICE_LOST = 0x11006,
    GR_RESULT_ERROR_INVALID_POINTER = 0x11007,
    GR_RESULT_ERROR_INVALID_VALUE = 0x11008,
    GR_RESULT_ERROR_INVALID_HANDLE = 0x11009,
    GR_RESULT_ERROR_INVALID_ORDINAL = 0x1100A,
    GR_RESULT_ERROR_INVALID_MEMORY_SIZE = 0x1100B,
    GR_RESULT_ERROR_INVALID_EXTENSION = 0x1100C,
    GR_RESULT_ERROR_INVALID_FLAGS = 0x1100D,
    GR_RESULT_ERROR_INVALID_ALIGNMENT = 0x1100E,
    GR_RESULT_ERROR_INVALID_FORMAT = 0x1100F,
    GR_RESULT_ERROR_INVALID_IMAGE = 0x11010,
    GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA = 0x11011,
    GR_RESULT_ERROR_INVALID_QUEUE_TYPE = 0x11012,
    GR_RESULT_ERROR_INVALID_OBJECT_TYPE = 0x11013,
    GR_RESULT_ERROR_UNSUPPORTED_SHADER_IL_VERSION = 0x11014,
    GR_RESULT_ERROR_BAD_SHADER_CODE = 0x11015,
    GR_RESULT_ERROR_BAD_PIPELINE_DATA = 0x11016,
    GR_RESULT_ERROR_TOO_MANY_MEMORY_REFERENCES = 0x11017,
    GR_RESULT_ERROR_NOT_MAPPABLE = 0x11018,
    GR_RESULT_ERROR_MEMORY_MAP_FAILED = 0x11019,
    GR_RESULT_ERROR_MEMORY_UNMAP_FAILED = 0x1101A,
    GR_RESULT_ERROR_INCOMPATIBLE_DEVICE = 0x1101B,
    GR_RESULT_ERROR_INCOMPATIBLE_DRIVER = 0x1101C,
    GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER = 0x1101D,
    GR_RESULT_ERROR_BUILDING_COMMAND_BUFFER = 0x1101E,
    GR_RESULT_ERROR_MEMORY_NOT_BOUND = 0x1101F,
    GR_RESULT_ERROR_INCOMPATIBLE_QUEUE = 0x11020,
    GR_RESULT_ERROR_NOT_SHAREABLE = 0x11021,
    GR_RESULT_ERROR_PLATFORM_PASSED = 0x11022,
    GR_RESULT_WSI_STATUS = 0x210000,
    GR_RESULT_WSI_FULLSCREEN_UNAVAILABLE = 0x210001,
    GR_RESULT_WSI_RESULT_2 = 0x210002,
    GR_RESULT_WSI_RESULT_3 = 0x210003,
    GR_RESULT_WSI_RESULT_4 = 0x210004,
    GR_RESULT_WSI_WINDOWED_UNAVAILABLE = 0x210005,
    GR_RESULT_WSI_RESULT_6 = 0x210006,
    GR_RESULT_PRIVATE_DISPLAY_REMOVED = 0x310000,
    GR_RESULT_PRIVATE_DISPLAY_ALREADY_ENABLED = 0x310001,
    GR_RESULT_PRIVATE_DISPLAY_TOO_MANY_IMAGES = 0x310003,
    GR_RESULT_PRIVATE_DISPLAY_RESULT_4 = 0x310004,
    GR_RESULT_PRIVATE_DISPLAY_RESULT_5 = 0x310005,
    GR_RESULT_PRIVATE_DISPLAY_RESULT_6 = 0x310006,
};

// Debug-callback severities and validation levels.
enum : GR_ENUM {
    GR_DBG_MSG_ERROR = 0x20001,
    GR_DBG_MSG_WARNING = 0x20002,
    GR_DBG_MSG_PERF_WARNING = 0x20003,
    GR_VALIDATION_LEVEL_0 = 0x8000,
    GR_VALIDATION_LEVEL_1 = 0x8001,
    GR_VALIDATION_LEVEL_2 = 0x8002,
    GR_VALIDATION_LEVEL_3 = 0x8003,
    GR_VALIDATION_LEVEL_4 = 0x8004,
};

// Queue types.
enum : GR_ENUM {
    GR_QUEUE_UNIVERSAL = 0x1000,
    GR_QUEUE_COMPUTE = 0x1001,
    GR_EXT_QUEUE_DMA = 0x300200,
    GR_EXT_QUEUE_TIMER = 0x300201,
    GR_EXT_QUEUE_DEDICATED_COMPUTE = 0x300202,
};

// Information types of grGetGpuInfo and grGetObjectInfo.
enum : GR_ENUM {
    GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES = 0x6100,
    GR_INFO_TYPE_PHYSICAL_GPU_PERFORMANCE = 0x6101,
    GR_INFO_TYPE_PHYSICAL_GPU_QUEUE_PROPERTIES = 0x6102,
    GR_INFO_TYPE_PHYSICAL_GPU_MEMORY_PROPERTIES = 0x6103,
    GR_INFO_TYPE_PHYSICAL_GPU_IMAGE_PROPERTIES = 0x6104,
    GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES = 0x6200,
    GR_INFO_TYPE_FORMAT_PROPERTIES = 0x6300,
    GR_INFO_TYPE_SUBRESOURCE_LAYOUT = 0x6400,
    GR_INFO_TYPE_MEMORY_REQUIREMENTS = 0x6800,
    GR_INFO_TYPE_PARENT_DEVICE = 0x6801,
    GR_INFO_TYPE_PARENT_PHYSICAL_GPU = 0x6802,
    GR_INFO_TYPE_BOUND_GPU_MEMORY = 0x6803,
    GR_EXT_INFO_TYPE_PHYSICAL_GPU_SUPPORTED_ZOD_VERSION = 0x306100,
    GR_EXT_INFO_TYPE_PHYSICAL_GPU_DISPLAY_CONNECTORS = 0x306200,
    GR_EXT_INFO_TYPE_PERF_EXPERIMENT_PROPERTIES = 0x406A00,
    GR_EXT_INFO_TYPE_GPU_CLOCK_PROPERTIES = 0x207100,
};

// Object type codes that objects report.
enum : GR_ENUM {
    GR_OBJECT_TYPE_PHYSICAL_GPU = 0x20900,
    GR_OBJECT_TYPE_DEVICE = 0x20901,
    GR_OBJECT_TYPE_QUEUE = 0x20902,
    GR_OBJECT_TYPE_GPU_MEMORY = 0x20903,
    GR_OBJECT_TYPE_IMAGE = 0x20904,
    GR_OBJECT_TYPE_COLOR_TARGET_VIEW = 0x20906,
    GR_OBJECT_TYPE_DEPTH_STENCIL_VIEW = 0x20907,
    GR_OBJECT_TYPE_CMD_BUFFER = 0x20912,
    GR_OBJECT_TYPE_FENCE = 0x20913,
    GR_OBJECT_TYPE_QUEUE_SEMAPHORE = 0x20914,
    GR_OBJECT_TYPE_EVENT = 0x20915,
};

// The interface version that IcdInit reports and the driver's properties carry.
enum : GR_UINT32 { GR_API_VERSION = 0x19000 };

// Table sizes: the instance table, the dispatch block (presentation table
// pointer, then the core slots), the extension and presentation tables.
enum : GR_UINT32 {
    GR_INSTANCE_SLOT_COUNT = 4,
    GR_CORE_SLOT_COUNT = 104,
    GR_EXTENSION_SLOT_COUNT = 55,
    GR_PRESENT_SLOT_COUNT = 14,
    GR_MAX_PHYSICAL_GPUS = 16,
};

// The application information record (32 bytes). Versions pack major in
// bits 22-31, minor in bits 12-21 and patch in bits 0-11.
struct GR_APPLICATION_INFO {
    const GR_CHAR* pAppName;
    GR_UINT32 appVersion;
    const GR_CHAR* pEngineName;
    GR_UINT32 engineVersion;
    GR_UINT32 apiVersion;
};
static_assert(sizeof(GR_APPLICATION_INFO) == 32, "the loader's layout");

constexpr GR_UINT32 GrMakeVersion(GR_UINT32 major, GR_UINT32 minor, GR_UINT32 patch) {
    return (major << 22) | ((minor & 0x3FF) << 12) | (patch & 0xFFF);
}

typedef void (*GR_DBG_MSG_CALLBACK)(GR_ENUM severity, GR_ENUM validationLevel, GR_BASE_OBJECT srcObject,
                                    GR_UINT64 location, GR_ENUM msgCode, const GR_CHAR* pMsg);
typedef void* (*GR_ALLOC_FUNCTION)(GR_SIZE size, GR_SIZE alignment, GR_ENUM allocType);
typedef void (*GR_FREE_FUNCTION)(void* pMem);

// The host callbacks handed to IcdInit; a null entry keeps the driver's own.
struct GR_HOST_CALLBACKS {
    GR_DBG_MSG_CALLBACK pfnMessage;
    GR_ALLOC_FUNCTION pfnAlloc;
    GR_FREE_FUNCTION pfnFree;
};

// Allocation types the driver asks the host for.
enum : GR_ENUM {
    GR_ALLOC_TYPE_API_OBJECT = 0x2E00,
    GR_ALLOC_TYPE_INTERNAL = 0x2E01,
    GR_ALLOC_TYPE_TEMP = 0x2E02,
    GR_ALLOC_TYPE_INTERNAL_SHADER = 0x2E03,
    GR_ALLOC_TYPE_DEBUG = 0x2E04,
};

// One queue-properties entry of GR_INFO_TYPE_PHYSICAL_GPU_QUEUE_PROPERTIES.
struct GR_PHYSICAL_GPU_QUEUE_PROPERTIES {
    GR_ENUM queueType;
    GR_UINT32 queueCount;
    GR_UINT32 maxAtomicCounters;
    GR_BOOL supportsTimestamps;
};
static_assert(sizeof(GR_PHYSICAL_GPU_QUEUE_PROPERTIES) == 16, "16 bytes per entry");

// Device creation: queue requests, extensions and the validation choice.
struct GR_DEVICE_QUEUE_CREATE_INFO {
    GR_ENUM queueType;
    GR_UINT32 queueCount;
};
struct GR_DEVICE_CREATE_INFO {
    GR_UINT32 queueRecordCount;
    const GR_DEVICE_QUEUE_CREATE_INFO* pRequestedQueues;
    GR_UINT32 extensionCount;
    const GR_CHAR* const* ppEnabledExtensionNames;
    GR_ENUM maxValidationLevel;
    GR_FLAGS flags;
};
static_assert(sizeof(GR_DEVICE_CREATE_INFO) == 40, "the driver's layout");

// GPU memory allocation: heaps are the device's heap indices; priorities
// 0x1100-0x1105 apply to real allocations, flag bit 0 asks for a virtual one.
struct GR_MEMORY_ALLOC_INFO {
    GR_UINT64 size;
    GR_UINT64 alignment;
    GR_FLAGS flags;
    GR_UINT32 heapCount;
    GR_UINT32 heaps[8];
    GR_ENUM memPriority;
};
static_assert(sizeof(GR_MEMORY_ALLOC_INFO) == 64, "the driver's layout");

// Command buffer creation: the queue type it is recorded for.
struct GR_CMD_BUFFER_CREATE_INFO {
    GR_ENUM queueType;
    GR_FLAGS flags;
};

// GPU memory states a barrier moves memory between.
enum : GR_ENUM {
    GR_MEMORY_STATE_DATA_TRANSFER = 0x1200,
    GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY = 0x1201,
    GR_MEMORY_STATE_GRAPHICS_SHADER_WRITE_ONLY = 0x1202,
    GR_MEMORY_STATE_GRAPHICS_SHADER_READ_WRITE = 0x1203,
    GR_MEMORY_STATE_COMPUTE_SHADER_READ_ONLY = 0x1204,
    GR_MEMORY_STATE_COMPUTE_SHADER_WRITE_ONLY = 0x1205,
    GR_MEMORY_STATE_COMPUTE_SHADER_READ_WRITE = 0x1206,
    GR_MEMORY_STATE_MULTI_USE_READ_ONLY = 0x1207,
    GR_MEMORY_STATE_INDEX_DATA = 0x1208,
    GR_MEMORY_STATE_INDIRECT_ARG = 0x1209,
    GR_MEMORY_STATE_WRITE_TIMESTAMP = 0x120A,
    GR_MEMORY_STATE_QUEUE_ATOMIC = 0x120B,
    GR_MEMORY_STATE_DISCARD = 0x120C,
    GR_MEMORY_STATE_DATA_TRANSFER_SOURCE = 0x120D,
    GR_MEMORY_STATE_DATA_TRANSFER_DESTINATION = 0x120E,
    GR_EXT_MEMORY_STATE_COPY_OCCLUSION_DATA = 0x300000,
    GR_EXT_MEMORY_STATE_CMD_CONTROL = 0x300001,
};

enum : GR_ENUM {
    GR_PIPELINE_BIND_POINT_COMPUTE = 0x1E00,
    GR_PIPELINE_BIND_POINT_GRAPHICS = 0x1E01,
};

struct GR_MEMORY_STATE_TRANSITION {
    GR_GPU_MEMORY mem;
    GR_ENUM oldState;
    GR_ENUM newState;
    GR_UINT64 offset;
    GR_UINT64 regionSize;
};
static_assert(sizeof(GR_MEMORY_STATE_TRANSITION) == 32, "the driver's layout");

struct GR_IMAGE_SUBRESOURCE_RANGE {
    GR_ENUM aspect;
    GR_UINT32 baseMipLevel;
    GR_UINT32 mipLevels;
    GR_UINT32 baseArraySlice;
    GR_UINT32 arraySize;
};
struct GR_IMAGE_STATE_TRANSITION {
    GR_OBJECT image;
    GR_ENUM oldState;
    GR_ENUM newState;
    GR_IMAGE_SUBRESOURCE_RANGE subresourceRange;
};
static_assert(sizeof(GR_IMAGE_STATE_TRANSITION) == 40, "the driver's layout");

// A memory object a submission uses; flag bit 0 says it is only read.
struct GR_MEMORY_REF {
    GR_GPU_MEMORY mem;
    GR_FLAGS flags;
};
static_assert(sizeof(GR_MEMORY_REF) == 16, "the driver's layout");

// One range of grRemapVirtualMemoryPages: the virtual memory's pages from
// virtualStartPage on take the real memory's from realStartPage on; a null
// real memory unmaps them.
struct GR_VIRTUAL_MEMORY_REMAP_RANGE {
    GR_GPU_MEMORY virtualMem;
    GR_UINT64 virtualStartPage;
    GR_GPU_MEMORY realMem;
    GR_UINT64 realStartPage;
    GR_UINT64 pageCount;
};
static_assert(sizeof(GR_VIRTUAL_MEMORY_REMAP_RANGE) == 40, "the driver's layout");
enum : GR_FLAGS { GR_MEMORY_REF_READ_ONLY = 0x1 };

// Targets of the draws that follow, each with the state its image is in.
struct GR_COLOR_TARGET_BIND_INFO {
    GR_OBJECT view;
    GR_ENUM colorTargetState;
};
struct GR_DEPTH_STENCIL_BIND_INFO {
    GR_OBJECT view;
    GR_ENUM depthState;
    GR_ENUM stencilState;
};
enum : GR_UINT32 { GR_MAX_COLOR_TARGETS = 8 };

struct GR_MEMORY_COPY {
    GR_UINT64 srcOffset;
    GR_UINT64 destOffset;
    GR_UINT64 copySize;
};

// Index data, timestamps, atomics and the compare functions of the
// conditional and waiting commands.
enum : GR_ENUM {
    GR_INDEX_16 = 0x2100,
    GR_INDEX_32 = 0x2101,
};
enum : GR_ENUM {
    GR_TIMESTAMP_TOP = 0x1B00,
    GR_TIMESTAMP_BOTTOM = 0x1B01,
};
enum : GR_ENUM {
    GR_ATOMIC_ADD_INT32 = 0x2D00,
    GR_ATOMIC_DEC_UINT64 = 0x2D15,
};
enum : GR_ENUM {
    GR_COMPARE_NEVER = 0x2500,
    GR_COMPARE_LESS = 0x2501,
    GR_COMPARE_EQUAL = 0x2502,
    GR_COMPARE_LESS_EQUAL = 0x2503,
    GR_COMPARE_GREATER = 0x2504,
    GR_COMPARE_NOT_EQUAL = 0x2505,
    GR_COMPARE_GREATER_EQUAL = 0x2506,
    GR_COMPARE_ALWAYS = 0x2507,
};
enum : GR_ENUM {
    GR_EXT_OCCLUSION_CONDITION_VISIBLE = 0x300300,
    GR_EXT_OCCLUSION_CONDITION_INVISIBLE = 0x300301,
};
enum : GR_ENUM { GR_EXT_MARKER_TYPE_FIRST = 0x400800 };

// A buffer view bound without a descriptor set: the memory range, its element
// stride, the format (channel format in bits 0-15, numeric format in bits
// 16-31) and the state the memory is in.
struct GR_MEMORY_VIEW_ATTACH_INFO {
    GR_GPU_MEMORY mem;
    GR_UINT64 offset;
    GR_UINT64 range;
    GR_UINT64 stride;
    GR_UINT32 format;
    GR_ENUM state;
};
static_assert(sizeof(GR_MEMORY_VIEW_ATTACH_INFO) == 40, "the driver's layout");

// A trace of a performance experiment: its kind (0x400700 thread trace,
// 0x400701 streaming trace), the shader engine it samples and its options,
// each a type (0x400500 on) with one value.
struct GR_PERF_EXPERIMENT_TRACE_OPTION {
    GR_ENUM optionType;
    GR_UINT32 optionValue;
};
struct GR_PERF_EXPERIMENT_TRACE_INFO {
    GR_ENUM traceType;
    GR_UINT32 instance;
    GR_SIZE optionCount;
    const GR_PERF_EXPERIMENT_TRACE_OPTION* pOption;
};
static_assert(sizeof(GR_PERF_EXPERIMENT_TRACE_INFO) == 24, "the driver's layout");

// Copies between images and between memory and an image.
struct GR_IMAGE_SUBRESOURCE {
    GR_ENUM aspect;
    GR_UINT32 mipLevel;
    GR_UINT32 arraySlice;
};
struct GR_OFFSET3D {
    GR_INT32 x;
    GR_INT32 y;
    GR_INT32 z;
};
struct GR_EXTENT3D {
    GR_INT32 width;
    GR_INT32 height;
    GR_INT32 depth;
};
struct GR_IMAGE_COPY {
    GR_IMAGE_SUBRESOURCE srcSubresource;
    GR_OFFSET3D srcOffset;
    GR_IMAGE_SUBRESOURCE destSubresource;
    GR_OFFSET3D destOffset;
    GR_EXTENT3D extent;
};
struct GR_OFFSET2D {
    GR_INT32 x;
    GR_INT32 y;
};
struct GR_EXTENT2D {
    GR_INT32 width;
    GR_INT32 height;
};
struct GR_IMAGE_RESOLVE {
    GR_IMAGE_SUBRESOURCE srcSubresource;
    GR_OFFSET2D srcOffset;
    GR_IMAGE_SUBRESOURCE destSubresource;
    GR_OFFSET2D destOffset;
    GR_EXTENT2D extent;
};
static_assert(sizeof(GR_IMAGE_RESOLVE) == 48, "the driver's layout");
struct GR_MEMORY_IMAGE_COPY {
    GR_UINT64 memOffset;
    GR_IMAGE_SUBRESOURCE imageSubresource;
    GR_OFFSET3D imageOffset;
    GR_EXTENT3D imageExtent;
};
static_assert(sizeof(GR_MEMORY_IMAGE_COPY) == 48, "the driver's layout");

// A format: channel format in bits 0-15, numeric format in bits 16-31.
struct GR_FORMAT {
    GR_UINT32 channelFormat : 16;
    GR_UINT32 numericFormat : 16;
};
static_assert(sizeof(GR_FORMAT) == 4, "passed as one word");

// Images: type 0x1400-0x1402 (1D, 2D, 3D); tiling 0x1500 linear, 0x1501
// optimal; samples in bits 0-15 and fragments in bits 16-31 (0: one).
struct GR_IMAGE_CREATE_INFO {
    GR_ENUM imageType;
    GR_FORMAT format;
    GR_UINT32 width;
    GR_UINT32 height;
    GR_UINT32 depth;
    GR_UINT32 mipLevels;
    GR_UINT32 arraySize;
    GR_UINT32 samples;
    GR_ENUM tiling;
    GR_FLAGS usage;
    GR_FLAGS flags;
};
static_assert(sizeof(GR_IMAGE_CREATE_INFO) == 44, "the driver's layout");
// The targets draws render into. A colour-target view's format 0 takes the
// image's own.
struct GR_COLOR_TARGET_VIEW_CREATE_INFO {
    GR_IMAGE image;
    GR_FORMAT format;
    GR_UINT32 mipLevel;
    GR_UINT32 baseArraySlice;
    GR_UINT32 arraySize;
};
static_assert(sizeof(GR_COLOR_TARGET_VIEW_CREATE_INFO) == 24, "the driver's layout");
enum : GR_FLAGS {
    GR_DEPTH_STENCIL_VIEW_CREATE_READ_ONLY_DEPTH = 1u << 0,
    GR_DEPTH_STENCIL_VIEW_CREATE_READ_ONLY_STENCIL = 1u << 1,
};
struct GR_DEPTH_STENCIL_VIEW_CREATE_INFO {
    GR_IMAGE image;
    GR_UINT32 mipLevel;
    GR_UINT32 baseArraySlice;
    GR_UINT32 arraySize;
    GR_FLAGS flags;
};
static_assert(sizeof(GR_DEPTH_STENCIL_VIEW_CREATE_INFO) == 24, "the driver's layout");
// Where one subresource lives in the image's memory.
struct GR_SUBRESOURCE_LAYOUT {
    GR_UINT64 offset;
    GR_UINT64 size;
    GR_UINT64 rowPitch;
    GR_UINT64 depthPitch;
};
static_assert(sizeof(GR_SUBRESOURCE_LAYOUT) == 32, "the driver's layout");

// What an object needs of GPU memory, and an object moved to new memory.
struct GR_MEMORY_REQUIREMENTS {
    GR_UINT64 size;
    GR_UINT64 alignment;
    GR_UINT32 heapCount;
    GR_UINT32 heaps[8];
};
static_assert(sizeof(GR_MEMORY_REQUIREMENTS) == 56, "the driver's layout");
struct GR_OBJECT_MIGRATION {
    GR_OBJECT object;
    GR_GPU_MEMORY newMem;
    GR_UINT64 newOffset;
};
static_assert(sizeof(GR_OBJECT_MIGRATION) == 24, "the driver's layout");

// Private displays: the display-change event and what registers for it.
enum : GR_ENUM {
    GR_PRIVATE_DISPLAY_EVENT_CHANGED = 0x300400,
    // Power modes (the platform numbers them 2 and 1).
    GR_PRIVATE_DISPLAY_POWER_MODE_0 = 0x300900,
    GR_PRIVATE_DISPLAY_POWER_MODE_1 = 0x300901,
    // Kinds of grSetPrivateDisplaySettings: the 88-byte display record, the
    // 12,300-byte gamma table, the 48-byte colour matrix (3 x 4 floats).
    GR_PRIVATE_DISPLAY_SETTINGS_RECORD = 0x300600,
    GR_PRIVATE_DISPLAY_SETTINGS_GAMMA_TABLE = 0x300601,
    GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX = 0x300602,
};
typedef void (*GR_PRIVATE_DISPLAY_EVENT_CALLBACK)(GR_DEVICE device, GR_UINT32 changedCount,
                                                  const GR_OBJECT* pChangedDisplays, GR_UINT64 userData);
struct GR_PRIVATE_DISPLAY_EVENT_INFO {
    GR_ENUM eventType;
    GR_PRIVATE_DISPLAY_EVENT_CALLBACK callback;
    GR_UINT64 userData;
};
static_assert(sizeof(GR_PRIVATE_DISPLAY_EVENT_INFO) == 24, "the driver's layout");

// An image a private display scans out, of the display's size, with memory
// of its own (grCreatePrivateDisplayImage); flags bit 0 invariant data, bit
// 3 view-format change.
struct GR_PRIVATE_DISPLAY_IMAGE_CREATE_INFO {
    GR_OBJECT display;
    GR_FORMAT format;
    GR_FLAGS usage;
    GR_FLAGS flags;
    GR_UINT32 reserved;
};
static_assert(sizeof(GR_PRIVATE_DISPLAY_IMAGE_CREATE_INFO) == 24, "the driver's layout");

// A present of such an image: mode 0x300500, or 0x300501 which also signals
// the fence when the display is done with the image; no flags.
enum : GR_ENUM {
    GR_PRIVATE_DISPLAY_PRESENT_MODE = 0x300500,
    GR_PRIVATE_DISPLAY_PRESENT_MODE_FENCE = 0x300501,
};
struct GR_PRIVATE_DISPLAY_PRESENT_INFO {
    GR_IMAGE srcImage;
    GR_FENCE presentDoneFence;
    GR_ENUM mode;
    GR_FLAGS flags;
};
static_assert(sizeof(GR_PRIVATE_DISPLAY_PRESENT_INFO) == 24, "the driver's layout");

// Power: the profiles of grSetPowerProfile, and one frame's power regions on
// a private display (grSetPowerRegions): from the begin to the end time
// (microseconds into the frame) the performance asked for, 0.0 to 1.0.
enum : GR_ENUM {
    GR_POWER_PROFILE_0 = 0x301000,
    GR_POWER_PROFILE_1 = 0x301001,
    GR_POWER_PROFILE_2 = 0x301002,
};
struct GR_POWER_REGION {
    GR_UINT64 beginTime;
    GR_UINT64 endTime;
    float performance;
};
static_assert(sizeof(GR_POWER_REGION) == 24, "the driver's layout");
struct GR_POWER_FRAME {
    GR_OBJECT display;
    GR_UINT32 regionCount;
    const GR_POWER_REGION* pRegions;
    GR_FLAGS flags;
};
static_assert(sizeof(GR_POWER_FRAME) == 32, "the driver's layout");

// Virtual displays: 0x300C00 and 0x300C01 of the given size, 0x300C02 over
// a private display.
enum : GR_ENUM {
    GR_VIRTUAL_DISPLAY_KIND_0 = 0x300C00,
    GR_VIRTUAL_DISPLAY_KIND_1 = 0x300C01,
    GR_VIRTUAL_DISPLAY_KIND_PRIVATE_DISPLAY = 0x300C02,
    GR_EMULATED_PRIVATE_DISPLAY_KIND = 0x300C01,
};
struct GR_VIRTUAL_DISPLAY_CREATE_INFO {
    GR_UINT32 words[2];
    GR_UINT32 width;
    GR_UINT32 height;
    GR_ENUM kind;
    GR_UINT32 word5;
    GR_OBJECT display;
};
static_assert(sizeof(GR_VIRTUAL_DISPLAY_CREATE_INFO) == 32, "the driver's layout");

// An emulated private display: its identification bytes (kind 0x300C01).
struct GR_EMULATED_PRIVATE_DISPLAY_INFO {
    GR_UINT32 words[4];
    GR_ENUM kind;
    GR_UINT64 displayIdSize;
    const void* pDisplayId;
};
static_assert(sizeof(GR_EMULATED_PRIVATE_DISPLAY_INFO) == 40, "the driver's layout");

// Query pools: occlusion or pipeline statistics, with their slot count.
enum : GR_ENUM {
    GR_QUERY_OCCLUSION = 0x1A00,
    GR_QUERY_PIPELINE_STATISTICS = 0x1A01,
};
struct GR_QUERY_POOL_CREATE_INFO {
    GR_ENUM queryType;
    GR_UINT32 slots;
};

// Shaders and compute pipelines.
struct GR_SHADER_CREATE_INFO {
    GR_SIZE codeSize;
    const void* pCode;
    GR_FLAGS flags;
};
enum GR_DESCRIPTOR_SET_SLOT_TYPE : GR_ENUM {
    GR_SLOT_UNUSED = 0x1900,
    GR_SLOT_SHADER_RESOURCE = 0x1901,
    GR_SLOT_SHADER_UAV = 0x1902,
    GR_SLOT_SHADER_SAMPLER = 0x1903,
    GR_SLOT_NEXT_DESCRIPTOR_SET = 0x1904,
};
struct GR_DESCRIPTOR_SLOT_INFO;
struct GR_DESCRIPTOR_SET_MAPPING {
    GR_UINT32 descriptorCount;
    const GR_DESCRIPTOR_SLOT_INFO* pDescriptorInfo;
};
struct GR_DESCRIPTOR_SLOT_INFO {
    GR_ENUM slotObjectType;
    union {
        GR_UINT32 shaderEntityIndex;
        const GR_DESCRIPTOR_SET_MAPPING* pNextLevelSet;
    };
};
struct GR_LINK_CONST_BUFFER {
    GR_UINT32 bufferId;
    GR_SIZE bufferSize;
    const void* pBufferData;
};
struct GR_DYNAMIC_MEMORY_VIEW_SLOT_INFO {
    GR_ENUM slotObjectType;
    GR_UINT32 shaderEntityIndex;
};
struct GR_PIPELINE_SHADER {
    GR_SHADER shader;
    GR_DESCRIPTOR_SET_MAPPING descriptorSetMapping[2];
    GR_UINT32 linkConstBufferCount;
    const GR_LINK_CONST_BUFFER* pLinkConstBufferInfo;
    GR_DYNAMIC_MEMORY_VIEW_SLOT_INFO dynamicMemoryViewMapping;
};
struct GR_COMPUTE_PIPELINE_CREATE_INFO {
    GR_PIPELINE_SHADER cs;
    GR_FLAGS flags;
};
// Colour targets of a graphics pipeline: format 0 leaves the target unused;
// the write mask uses its low 8 bits.
struct GR_PIPELINE_CB_TARGET_STATE {
    GR_BOOL blendEnable;
    GR_FORMAT format;
    GR_UINT32 channelWriteMask;
};
// Topology 0x2000-0x200C; logic operation 0x2C00 (none) to 0x2C0F.
struct GR_GRAPHICS_PIPELINE_CREATE_INFO {
    GR_PIPELINE_SHADER vs;
    GR_PIPELINE_SHADER hs;
    GR_PIPELINE_SHADER ds;
    GR_PIPELINE_SHADER gs;
    GR_PIPELINE_SHADER ps;
    GR_ENUM topology;
    GR_BOOL disableVertexReuse;
    GR_UINT32 patchControlPoints;
    GR_UINT32 optimalTessFactor;
    GR_BOOL depthClipEnable;
    GR_BOOL alphaExportEnable;
    GR_BOOL dualSourceBlendEnable;
    GR_ENUM logicOp;
    GR_PIPELINE_CB_TARGET_STATE target[8];
    GR_FORMAT depthStencilFormat;
    GR_FLAGS flags;
};

// The driver's exports.
typedef GR_RESULT (*PFN_IcdInit)(const GR_APPLICATION_INFO* pAppInfo, const GR_HOST_CALLBACKS* pCallbacks,
                                 GR_UINT32* pInterfaceVersion, const void* const** ppInstanceTable,
                                 GR_UINT32* pGpuCount, GR_PHYSICAL_GPU* pGpus);
typedef GR_RESULT (*PFN_IcdSetCallbackProcs)(void* pHandleWord, void* pReserved, const void* pProcs);
typedef GR_RESULT (*PFN_IcdPresentBuffers)(const void* pPresentRecord);

// The instance table's entries, in slot order. grCreateDevice's first word
// is the loader's context, which the device keeps.
typedef GR_RESULT (*PFN_grGetGpuInfo)(GR_PHYSICAL_GPU gpu, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData);
typedef GR_RESULT (*PFN_grGetExtensionSupport)(GR_PHYSICAL_GPU gpu, const GR_CHAR* pExtName);
typedef GR_RESULT (*PFN_grCreateDeviceEntry)(void* loaderContext, GR_PHYSICAL_GPU gpu, GR_UINT64 ignored,
                                             const GR_DEVICE_CREATE_INFO* pCreateInfo, GR_DEVICE* pDevice);
typedef GR_RESULT (*PFN_grGetGpuPairCompatibility)(GR_PHYSICAL_GPU gpu0, GR_PHYSICAL_GPU gpu1, void* pInfo);

// The API a program calls (the loader's exports).
GR_RESULT grGetGpuInfo(GR_PHYSICAL_GPU gpu, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData);
GR_RESULT grGetExtensionSupport(GR_PHYSICAL_GPU gpu, const GR_CHAR* pExtName);
GR_RESULT grCreateDevice(GR_PHYSICAL_GPU gpu, const GR_DEVICE_CREATE_INFO* pCreateInfo, GR_DEVICE* pDevice);
GR_RESULT grDestroyDevice(GR_DEVICE device);
GR_RESULT grGetMemoryHeapCount(GR_DEVICE device, GR_UINT32* pCount);
GR_RESULT grAllocMemory(GR_DEVICE device, const GR_MEMORY_ALLOC_INFO* pAllocInfo, GR_GPU_MEMORY* pMem);
GR_RESULT grUnmapMemory(GR_GPU_MEMORY mem);
GR_RESULT grCreateFence(GR_DEVICE device, const GR_FLAGS* pCreateInfo, GR_FENCE* pFence);
GR_RESULT grGetFenceStatus(GR_FENCE fence);
GR_RESULT grGetGpuPairCompatibility(GR_PHYSICAL_GPU gpu0, GR_PHYSICAL_GPU gpu1, void* pInfo);
GR_RESULT grDestroyObject(GR_OBJECT object);
GR_RESULT grFreeMemory(GR_GPU_MEMORY mem);
GR_RESULT grGetObjectInfo(GR_BASE_OBJECT object, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData);
GR_RESULT grGetFormatInfo(GR_DEVICE device, GR_FORMAT format, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData);
GR_RESULT grBindObjectMemory(GR_OBJECT object, GR_GPU_MEMORY mem, GR_UINT64 offset);
GR_RESULT grCreateImage(GR_DEVICE device, const GR_IMAGE_CREATE_INFO* pCreateInfo, GR_IMAGE* pImage);
GR_RESULT grCreateColorTargetView(GR_DEVICE device, const GR_COLOR_TARGET_VIEW_CREATE_INFO* pCreateInfo,
                                  GR_COLOR_TARGET_VIEW* pView);
GR_RESULT grCreateDepthStencilView(GR_DEVICE device, const GR_DEPTH_STENCIL_VIEW_CREATE_INFO* pCreateInfo,
                                   GR_DEPTH_STENCIL_VIEW* pView);
GR_RESULT grGetImageSubresourceInfo(GR_IMAGE image, const GR_IMAGE_SUBRESOURCE* pSubresource, GR_ENUM infoType,
                                    GR_SIZE* pDataSize, void* pData);
GR_RESULT grDbgSetObjectTag(GR_BASE_OBJECT object, GR_SIZE tagSize, const void* pTag);
GR_RESULT grQueueSubmit(GR_QUEUE queue, GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers,
                        GR_UINT32 memRefCount, const void* pMemRefs, GR_FENCE fence);
GR_RESULT grQueueWaitIdle(GR_QUEUE queue);
GR_RESULT grGetDeviceQueue(GR_DEVICE device, GR_ENUM queueType, GR_UINT32 queueIndex, GR_QUEUE* pQueue);
GR_RESULT grWaitForFences(GR_DEVICE device, GR_UINT32 fenceCount, const GR_FENCE* pFences, GR_BOOL waitAll,
                          float timeout);
GR_RESULT grCreateCommandBuffer(GR_DEVICE device, const GR_CMD_BUFFER_CREATE_INFO* pCreateInfo,
                                GR_CMD_BUFFER* pCmdBuffer);
GR_RESULT grBeginCommandBuffer(GR_CMD_BUFFER cmdBuffer, GR_FLAGS flags);
GR_RESULT grEndCommandBuffer(GR_CMD_BUFFER cmdBuffer);
GR_RESULT grQueueDelay(GR_QUEUE queue, float delay);
GR_RESULT grSetMemoryPriority(GR_GPU_MEMORY mem, GR_ENUM priority);
GR_RESULT grMapMemory(GR_GPU_MEMORY mem, GR_FLAGS flags, void** ppData);
GR_RESULT grRemapVirtualMemoryPages(GR_DEVICE device, GR_UINT32 rangeCount,
                                    const GR_VIRTUAL_MEMORY_REMAP_RANGE* pRanges, GR_UINT32 preWaitSemaphoreCount,
                                    const GR_QUEUE_SEMAPHORE* pPreWaitSemaphores, GR_UINT32 postSignalSemaphoreCount,
                                    const GR_QUEUE_SEMAPHORE* pPostSignalSemaphores);
// Two 64-bit clock values read at one moment, in the driver's order.
GR_RESULT grCalibrateGpuTimestamp(GR_DEVICE device, GR_UINT64* pCalibrationData);
GR_RESULT grPinSystemMemory(GR_DEVICE device, const void* pSysMem, GR_SIZE memSize, GR_GPU_MEMORY* pMem);
GR_RESULT grStorePipeline(GR_OBJECT pipeline, GR_SIZE* pDataSize, void* pData);
// The event is the operating system's, set after vertical blanks.
GR_RESULT grSetEventAfterVsync(GR_OBJECT display, GR_UINT64 event, GR_UINT32 count, GR_FLAGS flags);
GR_RESULT grQueueDelayAfterVsync(GR_QUEUE queue, GR_OBJECT display, GR_UINT32 delay);
GR_RESULT grGetPrivateDisplays(GR_DEVICE device, GR_UINT32* pDisplayCount, GR_OBJECT* pDisplays);
GR_RESULT grRegisterPrivateDisplayEvent(GR_DEVICE device, const GR_PRIVATE_DISPLAY_EVENT_INFO* pEventInfo);
GR_RESULT grCreatePrivateDisplayImage(GR_DEVICE device, const GR_PRIVATE_DISPLAY_IMAGE_CREATE_INFO* pCreateInfo,
                                      GR_IMAGE* pImage, GR_GPU_MEMORY* pMem);
GR_RESULT grPrivateDisplayPresent(GR_OBJECT display, const GR_PRIVATE_DISPLAY_PRESENT_INFO* pPresentInfo);
GR_RESULT grSetPowerProfile(GR_DEVICE device, GR_ENUM profile);
GR_RESULT grSetPowerDefaultPerformance(GR_DEVICE device, const float* pPerformance, float* pResult);
// The performance each region gets, one float a region, into pPerformances.
GR_RESULT grSetPowerRegions(GR_DEVICE device, const GR_POWER_FRAME* pFrame, float* pPerformances);
void grCmdDbgMarkerBegin(GR_CMD_BUFFER cmdBuffer, const GR_CHAR* pMarker);
void grCmdDbgMarkerEnd(GR_CMD_BUFFER cmdBuffer);
void grCmdDraw(GR_CMD_BUFFER cmdBuffer, GR_UINT32 firstVertex, GR_UINT32 vertexCount, GR_UINT32 firstInstance,
               GR_UINT32 instanceCount);
void grCmdBindTargets(GR_CMD_BUFFER cmdBuffer, GR_UINT32 colorTargetCount, const void* pColorTargets,
                      const void* pDepthTarget);
void grCmdCopyMemory(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY srcMem, GR_GPU_MEMORY destMem, GR_UINT32 regionCount,
                     const void* pRegions);
GR_RESULT grResetCommandBuffer(GR_CMD_BUFFER cmdBuffer);
GR_RESULT grQueueSetGlobalMemReferences(GR_QUEUE queue, GR_UINT32 memRefCount, const GR_MEMORY_REF* pMemRefs);
void grCmdPrepareMemoryRegions(GR_CMD_BUFFER cmdBuffer, GR_UINT32 transitionCount,
                               const GR_MEMORY_STATE_TRANSITION* pStateTransitions);
void grCmdPrepareImages(GR_CMD_BUFFER cmdBuffer, GR_UINT32 transitionCount,
                        const GR_IMAGE_STATE_TRANSITION* pStateTransitions);
void grCmdDrawIndexed(GR_CMD_BUFFER cmdBuffer, GR_UINT32 firstIndex, GR_UINT32 indexCount, GR_INT32 vertexOffset,
                      GR_UINT32 firstInstance, GR_UINT32 instanceCount);
void grCmdUpdateMemory(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY destMem, GR_UINT64 destOffset, GR_UINT64 dataSize,
                       const GR_UINT32* pData);
void grCmdFillMemory(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY destMem, GR_UINT64 destOffset, GR_UINT64 fillSize,
                     GR_UINT32 data);
void grCmdDispatch(GR_CMD_BUFFER cmdBuffer, GR_UINT32 x, GR_UINT32 y, GR_UINT32 z);
void grCmdSetEvent(GR_CMD_BUFFER cmdBuffer, GR_EVENT event);
void grCmdResetEvent(GR_CMD_BUFFER cmdBuffer, GR_EVENT event);
GR_RESULT grCreateEvent(GR_DEVICE device, const GR_FLAGS* pCreateInfo, GR_EVENT* pEvent);
GR_RESULT grGetEventStatus(GR_EVENT event);
void grCmdWriteTimestamp(GR_CMD_BUFFER cmdBuffer, GR_ENUM timestampType, GR_GPU_MEMORY destMem, GR_UINT64 destOffset);
GR_RESULT grWsiWinQueuePresent(GR_QUEUE queue, const void* pPresentInfo);
void grCmdCopyImage(GR_CMD_BUFFER cmdBuffer, GR_IMAGE srcImage, GR_IMAGE destImage, GR_UINT32 regionCount,
                    const GR_IMAGE_COPY* pRegions);
void grCmdCopyMemoryToImage(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY srcMem, GR_IMAGE destImage, GR_UINT32 regionCount,
                            const GR_MEMORY_IMAGE_COPY* pRegions);
void grCmdCopyImageToMemory(GR_CMD_BUFFER cmdBuffer, GR_IMAGE srcImage, GR_GPU_MEMORY destMem, GR_UINT32 regionCount,
                            const GR_MEMORY_IMAGE_COPY* pRegions);
void grCmdCloneImageData(GR_CMD_BUFFER cmdBuffer, GR_IMAGE srcImage, GR_ENUM srcImageState, GR_IMAGE destImage,
                         GR_ENUM destImageState);
void grCmdClearColorImageRaw(GR_CMD_BUFFER cmdBuffer, GR_IMAGE image, const GR_UINT32 color[4], GR_UINT32 rangeCount,
                             const GR_IMAGE_SUBRESOURCE_RANGE* pRanges);
void grCmdResolveImage(GR_CMD_BUFFER cmdBuffer, GR_IMAGE srcImage, GR_IMAGE destImage, GR_UINT32 regionCount,
                       const GR_IMAGE_RESOLVE* pRegions);
GR_RESULT grCreateQueryPool(GR_DEVICE device, const GR_QUERY_POOL_CREATE_INFO* pCreateInfo, GR_QUERY_POOL* pQueryPool);
GR_RESULT grCreateShader(GR_DEVICE device, const GR_SHADER_CREATE_INFO* pCreateInfo, GR_SHADER* pShader);
GR_RESULT grCreateComputePipeline(GR_DEVICE device, const GR_COMPUTE_PIPELINE_CREATE_INFO* pCreateInfo,
                                  GR_PIPELINE* pPipeline);
GR_RESULT grCreateGraphicsPipeline(GR_DEVICE device, const GR_GRAPHICS_PIPELINE_CREATE_INFO* pCreateInfo,
                                   GR_PIPELINE* pPipeline);
void grCmdBindPipeline(GR_CMD_BUFFER cmdBuffer, GR_ENUM pipelineBindPoint, GR_PIPELINE pipeline);
GR_RESULT grGetQueryPoolResults(GR_QUERY_POOL queryPool, GR_UINT32 startQuery, GR_UINT32 queryCount, GR_SIZE* pDataSize,
                                void* pData);
void grCmdBeginQuery(GR_CMD_BUFFER cmdBuffer, GR_QUERY_POOL queryPool, GR_UINT32 slot, GR_FLAGS flags);
void grCmdEndQuery(GR_CMD_BUFFER cmdBuffer, GR_QUERY_POOL queryPool, GR_UINT32 slot);
void grCmdResetQueryPool(GR_CMD_BUFFER cmdBuffer, GR_QUERY_POOL queryPool, GR_UINT32 startQuery, GR_UINT32 queryCount);
// Extension: the occlusion counts copied into memory, and predication on
// one of them.
void grCmdCopyOcclusionData(GR_CMD_BUFFER cmdBuffer, GR_QUERY_POOL queryPool, GR_UINT32 startQuery,
                            GR_UINT32 queryCount, GR_GPU_MEMORY destMem, GR_UINT64 destOffset, GR_BOOL accumulateData);
void grCmdSetOcclusionPredication(GR_CMD_BUFFER cmdBuffer, GR_QUERY_POOL queryPool, GR_UINT32 slot, GR_ENUM condition,
                                  GR_BOOL waitResults, GR_BOOL accumulateData);
void grCmdResetOcclusionPredication(GR_CMD_BUFFER cmdBuffer);

} // extern "C"

#include "gr/GrStates.h"
