/*
 * Looks up printable names for object types and info types, and maps info types to a compact
 * internal index. All lookups are linear searches over constant tables, so they share no mutable
 * state and the returned strings are static. For messages the path runs in two steps:
 * InfoTypeIndex turns an API value into an index, and InfoTypeNameAt turns that index into text.
 * IsValidInfoType works from a separate range table that has to be kept in step with the index
 * table.
 */
#include "api/TypeNames.h"

#include <cstddef>

namespace Gr {

namespace {

// Several values may carry the same name, so a name does not identify the type it came from.
struct Named {
    uint32_t value;
    const char* name;
};

// The search compares every row until one matches, so the rows need no sorting, but each value
// should appear once because the first match wins.
constexpr Named kObjectTypes[] = {
    {0x20900, "GR_PHYSICAL_GPU"},
    {0x20901, "GR_DEVICE"},
    {0x20902, "GR_QUEUE"},
    {0x20903, "GR_GPU_MEMORY"},
    {0x20904, "GR_IMAGE"},
    {0x20905, "GR_IMAGE_VIEW"},
    {0x20906, "GR_COLOR_TARGET_VIEW"},
    {0x20907, "GR_DEPTH_STENCIL_VIEW"},
    {0x20908, "GR_SHADER"},
    {0x20909, "GR_PIPELINE"},
    {0x2090A, "GR_PIPELINE"},
    {0x2090B, "GR_SAMPLER"},
    {0x2090C, "GR_DESCRIPTOR_SET"},
    {0x2090D, "GR_VIEWPORT_STATE_OBJECT"},
    {0x2090E, "GR_RASTER_STATE_OBJECT"},
    {0x2090F, "GR_MSAA_STATE_OBJECT"},
    {0x20910, "GR_COLOR_BLEND_STATE_OBJECT"},
    {0x20911, "GR_DEPTH_STENCIL_STATE_OBJECT"},
    {0x20912, "GR_CMD_BUFFER"},
    {0x20913, "GR_FENCE"},
    {0x20914, "GR_QUEUE_SEMAPHORE"},
    {0x20915, "GR_EVENT"},
    {0x20916, "GR_QUERY_POOL"},
    {0x20917, "GR_GPU_MEMORY"},
    {0x20918, "GR_QUEUE_SEMAPHORE"},
    {0x20919, "GR_GPU_MEMORY"},
    {0x2091A, "GR_IMAGE"},
    {0x2091B, "GR_GPU_MEMORY"},
    {0x2091C, "GR_GPU_MEMORY"},
    {0x210700, "GR_GPU_MEMORY"},
    {0x210701, "GR_IMAGE"},
    {0x210900, "GR_WSI_WIN_DISPLAY"},
    {0x210901, "GR_IMAGE"},
    {0x310900, "GR_PRIVATE_DISPLAY"},
    {0x310901, "GR_IMAGE"},
    {0x310902, "GR_IMAGE"},
    {0x320900, "GR_BORDER_COLOR_PALETTE"},
    {0x320901, "GR_MSAA_STATE_OBJECT"},
    {0x320902, "GR_IMAGE_VIEW,"},
    {0x420900, "GR_PERF_EXPERIMENT"},
};

// The internal index of each info type, which the objects' GetInfo and the
// messages' name list share; types without a name print "UNKNOWN".
struct Indexed {
    uint32_t value;
    // Written out instead of taken from the row's position, since the two differ: index 34 has no
    // row, and 0x306804 holds 15 ahead of 0x306802 with 16. Each index must be unique, or
    // InfoTypeNameAt would find only the first row.
    uint32_t index;
    // Null for a type that has an index but no printable name.
    const char* name;
};

// A new row must use a free index other than 34, and its value must also be covered by
// kValidInfoTypes.
constexpr Indexed kInfoTypes[] = {
    {0x6100, 0, "GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES"},
    {0x6101, 1, "GR_INFO_TYPE_PHYSICAL_GPU_PERFORMANCE"},
    {0x6102, 2, "GR_INFO_TYPE_PHYSICAL_GPU_QUEUE_PROPERTIES"},
    {0x6103, 3, "GR_INFO_TYPE_PHYSICAL_GPU_MEMORY_PROPERTIES"},
    {0x6104, 4, "GR_INFO_TYPE_PHYSICAL_GPU_IMAGE_PROPERTIES"},
    {0x306100, 5, "GR_EXT_INFO_TYPE_PHYSICAL_GPU_SUPPORTED_ZOD_VERSION"},
    {0x6200, 6, "GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES"},
    {0x6300, 7, "GR_INFO_TYPE_FORMAT_PROPERTIES"},
    {0x6400, 8, "GR_INFO_TYPE_SUBRESOURCE_LAYOUT"},
    {0x6800, 9, "GR_INFO_TYPE_MEMORY_REQUIREMENTS"},
    {0x6801, 10, "GR_INFO_TYPE_PARENT_DEVICE"},
    {0x6802, 11, "GR_INFO_TYPE_PARENT_PHYSICAL_GPU"},
    {0x6803, 12, "GR_INFO_TYPE_BOUND_GPU_MEMORY"},
    {0x306800, 13, nullptr},
    {0x306801, 14, nullptr},
    {0x306804, 15, nullptr},
    {0x306802, 16, nullptr},
    {0x306803, 17, nullptr},
    {0x406A00, 18, "GR_EXT_INFO_TYPE_PERF_EXPERIMENT_PROPERTIES"},
    {0x406A01, 19, "GR_EXT_INFO_TYPE_GLOBAL_COUNTER_LAYOUT"},
    {0x406A02, 20, "GR_EXT_INFO_TYPE_THREAD_TRACE_LAYOUT"},
    {0x406A03, 21, "GR_EXT_INFO_TYPE_SPM_TRACE_LAYOUT"},
    {0x206800, 22, "GR_WSI_WIN_INFO_TYPE_QUEUE_PROPERTIES"},
    {0x206801, 23, "GR_WSI_WIN_INFO_TYPE_DISPLAY_PROPERTIES"},
    {0x206802, 24, "GR_WSI_WIN_INFO_TYPE_GAMMA_RAMP_CAPABILITIES"},
    {0x206804, 25, "GR_WSI_WIN_INFO_TYPE_PRESENTABLE_IMAGE_PROPERTIES"},
    {0x206805, 26, "GR_WSI_WIN_INFO_TYPE_EXTENDED_DISPLAY_PROPERTIES"},
    {0x20A00, 27, nullptr},
    {0x20A01, 28, "GR_DBG_DATA_OBJECT_CREATE_INFO"},
    {0x20A02, 29, nullptr},
    {0x20B00, 30, nullptr},
    {0x20C00, 31, nullptr},
    {0x20C01, 32, nullptr},
    {0x20D00, 33, nullptr},
    {0x306900, 35, "GR_EXT_INFO_TYPE_PRIVATE_DISPLAY_PROPERTIES"},
    {0x306901, 36, "GR_EXT_INFO_TYPE_PRIVATE_DISPLAY_PRESENT_STATS"},
    {0x306902, 37, "GR_EXT_INFO_TYPE_PRIVATE_DISPLAY_CONNECTOR_PROPERTIES"},
    {0x306903, 38, "GR_EXT_INFO_TYPE_PRIVATE_DISPLAY_MODE"},
    {0x306805, 39, nullptr},
    {0x306A00, 40, "GR_EXT_INFO_TYPE_GPU_MEMORY_VIRTUAL_ADDRESS"},
    {0x306A01, 41, "GR_EXT_INFO_TYPE_DESCRIPTOR_SET_SLOT_STRIDE"},
    {0x306200, 42, "GR_EXT_INFO_TYPE_PHYSICAL_GPU_DISPLAY_CONNECTORS"},
    {0x306904, 43, "GR_EXT_INFO_TYPE_PRIVATE_DISPLAY_HDCP_STATUS"},
    {0x306B00, 44, nullptr},
};

// Only the validation layer asks for the image's mip levels and slices; no
// API info type reaches it.
constexpr uint32_t kImageMipSlicesIndex = 34;

// Both ends belong to the range, so a single value has first equal to last.
struct Range {
    uint32_t first;
    uint32_t last;
};

// Together the ranges cover exactly the values listed in kInfoTypes, so a type is valid just when
// it has an index. Holes are deliberate boundaries: 0x206803 lies between two ranges and is in
// neither table.
constexpr Range kValidInfoTypes[] = {
    {0x6100, 0x6104},     {0x306100, 0x306100}, {0x306200, 0x306200}, {0x406A00, 0x406A03}, {0x6200, 0x6200},
    {0x6300, 0x6300},     {0x6400, 0x6400},     {0x6800, 0x6803},     {0x20A00, 0x20A02},   {0x20B00, 0x20B00},
    {0x20C00, 0x20C01},   {0x20D00, 0x20D00},   {0x206800, 0x206802}, {0x206804, 0x206805}, {0x306800, 0x306805},
    {0x306900, 0x306904}, {0x306A00, 0x306A01}, {0x306B00, 0x306B00},
};

} // namespace

// Never returns null, so the result can go straight into a format string.
const char* ObjectTypeName(uint32_t objectType) {
    for (const Named& n : kObjectTypes) {
        if (n.value == objectType) {
            return n.name;
        }
    }
    return "UNKNOWN";
}

// For example, 0x6803 gives 12. A value with no row gives UnlistedInfoIndex, which callers must
// tell apart from a real index.
uint32_t InfoTypeIndex(uint32_t infoType) {
    for (const Indexed& t : kInfoTypes) {
        if (t.value == infoType) {
            return t.index;
        }
    }
    return UnlistedInfoIndex;
}

const char* InfoTypeNameAt(uint32_t index) {
    // Answered before the search because this index has no row and would otherwise come out as
    // unknown.
    if (index == kImageMipSlicesIndex) {
        return "INTERNAL: IMAGE_MIP_SLICES";
    }
    for (const Indexed& t : kInfoTypes) {
        if (t.index == index) {
            // A row without a name and an index without a row both print the same text, so the
            // text alone does not show whether the type is listed.
            return t.name != nullptr ? t.name : "UNKNOWN";
        }
    }
    return "UNKNOWN";
}

// Tells only whether the type exists; whether a given object can answer it is not decided here.
bool IsValidInfoType(uint32_t infoType) {
    for (const Range& r : kValidInfoTypes) {
        if (infoType >= r.first && infoType <= r.last) {
            return true;
        }
    }
    return false;
}

} // namespace Gr
