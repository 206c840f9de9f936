/*
 * Turns a numeric capture state into a constant string by indexing a fixed table.
 */
#include "capture/WtvmStateName.h"

namespace Pipelines {

const char* WtvmStateName(int32_t state) {
    // A name's position is its state number, so ACTIVE is 1 and AVAILABLE is 2. Inserting or
    // reordering names would relabel the states after them.
    static const char* const kNames[] = {"UNINITIALIZED",
                                         "ACTIVE",
                                         "AVAILABLE",
                                         "UNAVAILABLE_PROTECTED_CONTENT",
                                         "UNAVAILABLE_DWM_OFF",
                                         "UNAVAILABLE_HYBRID_GRAPHICS",
                                         "UNAVAILABLE_APP_TIMEOUT",
                                         "UNAVAILABLE_UNSUPPORTED_3D_APP",
                                         "KZRD_WTVM_STATE_UNAVAILABLE_JUXTRAL",
                                         "KZRD_WTVM_STATE_UNAVAILABLE_VIRTUAL_SYSTEM",
                                         "KZRD_WTVM_STATE_NO_FRAME_METADATA_SUPPORT",
                                         "KZRD_WTVM_STATE_UNAVAILABLE_INVALID_SOURCE_ID",
                                         "KZRD_WTVM_STATE_UNAVAILABLE_KZRD_IN_USE",
                                         "KZRD_WTVM_STATE_UNAVAILABLE_KZRD_NOT_SUPPORTED",
                                         "KZRD_WTVM_STATE_UNAVAILABLE_MPO_ACTIVE"};
    // The bound follows the table's size: with 15 names, 14 is the last valid state, while -1 and
    // 15 give "UNKNOWN". Callers therefore never get null.
    if (state < 0 || state >= int32_t(sizeof kNames / sizeof kNames[0])) return "UNKNOWN";
    return kNames[state];
}

} // namespace Pipelines
