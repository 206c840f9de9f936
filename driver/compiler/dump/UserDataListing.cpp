/*
 * Prints user-data elements, which describe what a shader's user registers hold, in two text
 * forms. DumpUserElement writes a readable listing line, while DumpUserDataLine writes plain
 * numbers in fixed positions behind a prefix. Both unpack the same packed words through the small
 * helpers below. DumpShaderConstants walks a stage's direct and then its extended elements, notes
 * how many descriptors they cover, and at the end prints the static descriptors for which it found
 * a count.
 */
#include "UserDataListing.h"

#include <vector>

namespace sc {

namespace {

// Indexed by element type, so the order is part of the format: the type numbers in the code below
// are positions here, for example 5 for IMM_ALU_FLOAT_CONST and 25 for PTR_EXTENDED_USER_DATA. A
// new name needs the array size and the checks against 40 and 39 changed with it.
const char* const kTypeNames[40] = {"IMM_RESOURCE",
                                    "IMM_SAMPLER",
                                    "IMM_CONST_BUFFER",
                                    "IMM_VERTEX_BUFFER",
                                    "IMM_UAV",
                                    "IMM_ALU_FLOAT_CONST",
                                    "IMM_ALU_BOOL32_CONST",
                                    "IMM_GDS_COUNTER_RANGE",
                                    "IMM_GDS_MEMORY_RANGE",
                                    "IMM_GWS_BASE",
                                    "IMM_WORK_ITEM_RANGE",
                                    "IMM_WORK_GROUP_RANGE",
                                    "IMM_DISPATCH_ID",
                                    "IMM_SCRATCH_BUFFER",
                                    "IMM_HEAP_BUFFER",
                                    "IMM_KERNEL_ARG",
                                    "SUB_PTR_FETCH_SHADER",
                                    "PTR_RESOURCE_TABLE",
                                    "PTR_INTERNAL_RESOURCE_TABLE",
                                    "PTR_SAMPLER_TABLE",
                                    "PTR_CONST_BUFFER_TABLE",
                                    "PTR_VERTEX_BUFFER_TABLE",
                                    "PTR_SO_BUFFER_TABLE",
                                    "PTR_UAV_TABLE",
                                    "PTR_INTERNAL_GLOBAL_TABLE",
                                    "PTR_EXTENDED_USER_DATA",
                                    "PTR_INDIRECT_RESOURCE",
                                    "PTR_INDIRECT_INTERNAL_RESOURCE",
                                    "PTR_INDIRECT_UAV",
                                    "IMM_CONTEXT_BASE",
                                    "IMM_LDS_ESGS_SIZE",
                                    "IMM_GLOBAL_OFFSET",
                                    "IMM_GENERIC_USER_DATA",
                                    "PTR_PSO_INTERNAL_RESOURCE_TABLE",
                                    "IMM_INPUT_CONTROL_POINT_NUM",
                                    "IMM_CONSTANT_SRV",
                                    "IMM_INDEX_BUFFER_BASE_ADDR",
                                    "IMM_INDEX_BUFFER_FIRST_INDEX",
                                    "IMM_INDEX_BUFFER_LOG2_INDEX_SIZE",
                                    "PTR_PERFORMANCE_DATA"};

uint32_t Value24(const UserDataElement& e) { return e.value & 0xFFFFFF; }
// Stored as size minus one, so the result runs from 1 to 128 and can serve as a divisor. The mask
// keeps out bit 31, which is a separate flag: 0x87000010 gives 8.
uint32_t ElementSize(const UserDataElement& e) { return ((e.value >> 24) & 0x7F) + 1; }
// Zero marks an element held directly in user registers; a nonzero id switches the printers to
// their extended form.
uint32_t ExtId(const UserDataElement& e) { return e.regCount >> 24; }
uint32_t RegCount(const UserDataElement& e) { return e.regCount & 0xFFFFFF; }
char Channel(uint32_t v) { return "xyzw"[v & 3]; }

} // namespace

const char* UserElementTypeName(uint32_t type) { return type < 40 ? kTypeNames[type] : "???"; }

// Builds one line from several callback calls: the name, then details chosen by type, then the
// register range, which brings the newline.
void DumpUserElement(void* handle, PrintCallbackFn* callback, const UserDataElement& e, uint32_t index,
                     uint32_t firstUserReg, bool logicalBinding) {
    const uint32_t ext = ExtId(e);
    if (ext == 0) {
        InvokePrintCallback(handle, callback, "", ";  userElements[%u]      = %s", index, UserElementTypeName(e.type));
    } else {
        InvokePrintCallback(handle, callback, "", ";  extUserElements %u[%u] = %s", ext, index,
                            UserElementTypeName(e.type));
    }
    switch (e.type) {
    case 0:
    case 1:
    case 2:
    case 4:
        if (logicalBinding) {
            InvokePrintCallback(handle, callback, "", ", rangeId=%d, %s=%d, elementSize=%d",
                                static_cast<int>(e.rangeId), ext ? "startDescriptorId" : "descriptorId",
                                static_cast<int>(Value24(e)), static_cast<int>(ElementSize(e)));
        } else {
            InvokePrintCallback(handle, callback, "", " %u", Value24(e));
        }
        break;
    case 3:
    case 6:
    case 32: InvokePrintCallback(handle, callback, "", " %u", Value24(e)); break;
    case 5:
    case 35:
        if (logicalBinding) {
            InvokePrintCallback(handle, callback, "", ", rangeId=%d, descriptorId=%d", static_cast<int>(e.rangeId),
                                static_cast<int>(e.value >> 20));
        } else {
            // These types split the word into 12, 18 and 2 bits instead of the usual value and
            // size: 0x00300016 prints as ", 3:5 in z".
            InvokePrintCallback(handle, callback, "", ", %u:%u in %c", e.value >> 20, (e.value >> 2) & 0x3FFFF,
                                Channel(e.value));
        }
        break;
    case 15: InvokePrintCallback(handle, callback, "", ", DirectiveOffset=%u", e.value); break;
    case 25: InvokePrintCallback(handle, callback, "", ", ReferencedExtUserElements=%u", Value24(e)); break;
    case 26:
    case 27:
    case 28:
        InvokePrintCallback(handle, callback, "", ", Pointer=%s, Element=%u dwords",
                            (e.value >> 31) ? "4 dword descriptor" : "2 dword address", ElementSize(e));
        break;
    default:
        // Types 17 to 24 add their element size; the others that reach this point show only name
        // and registers.
        if (e.type >= 17 && e.type <= 24)
            InvokePrintCallback(handle, callback, "", ", Element=%u dwords", ElementSize(e));
        break;
    }
    const uint32_t count = RegCount(e);
    // An extended element's offset is printed as it stands, while a direct one counts from the
    // first user register. With firstUserReg 2, regOffset 4 and two registers the line ends in
    // "s[6:7]"; the same element with an extended id ends in "offset 4:5 dwords".
    const uint32_t first = ext ? e.regOffset : firstUserReg + e.regOffset;
    if (count == 1) {
        InvokePrintCallback(handle, callback, "", ", %s%u%s\n", ext ? "offset " : "s", first, ext ? " dwords" : "");
    } else {
        InvokePrintCallback(handle, callback, "", ", %s%u:%u%s\n", ext ? "offset " : "s[", first, first + count - 1,
                            ext ? " dwords" : "]");
    }
}

void DumpUserDataLine(void* handle, PrintCallbackFn* callback, const UserDataElement& e, bool logicalId) {
    const uint32_t ext = ExtId(e);
    if (logicalId) {
        if (ext)
            InvokePrintCallback(handle, callback, "", "//! extended_user_data_logical_id %d = ", static_cast<int>(ext));
        else
            InvokePrintCallback(handle, callback, "", "//! user_data_logical_id = ");
    } else {
        if (ext)
            InvokePrintCallback(handle, callback, "", "//! extended_user_data %d = ", static_cast<int>(ext));
        else
            InvokePrintCallback(handle, callback, "", "//! user_data = ");
    }
    int a, b, c;
    if (e.type == 5) {
        a = static_cast<int>(e.value >> 20), b = static_cast<int>((e.value >> 2) & 0x3FFFF),
        c = static_cast<int>(e.value & 3);
    } else {
        // These four types write 0 in place of the decoded size, so the line keeps the same number
        // of fields.
        const bool sizeless = e.type == 22 || e.type == 24 || e.type == 25 || e.type == 33;
        a = static_cast<int>(Value24(e)), b = sizeless ? 0 : static_cast<int>(ElementSize(e)),
        c = static_cast<int>(e.value >> 31);
    }
    InvokePrintCallback(handle, callback, "", "%s, %d, %d, %d, %d, %d", UserElementTypeName(e.type), a, b, c,
                        static_cast<int>(e.regOffset), static_cast<int>(RegCount(e)));
    if (logicalId)
        InvokePrintCallback(handle, callback, "", ", %d\n", static_cast<int>(e.rangeId));
    else
        InvokePrintCallback(handle, callback, "", "\n");
}

void DumpStaticDescriptor(void* handle, PrintCallbackFn* callback, uint32_t type, uint32_t rangeId,
                          const uint32_t* words, uint32_t count) {
    InvokePrintCallback(handle, callback, "", "//! static_descriptor = ");
    InvokePrintCallback(handle, callback, "", "%s, ", UserElementTypeName(type));
    InvokePrintCallback(handle, callback, "", "%d, ", static_cast<int>(rangeId));
    // Words per descriptor: 8 for types 0 and 4, otherwise 4, so two descriptors of type 0 read 16
    // words. The array must hold that many; a null pointer gives the line without values.
    const uint32_t per = (type == 0 || type == 4) ? 8 : 4;
    if (words != nullptr) {
        for (uint32_t i = 0; i < per * count; ++i) InvokePrintCallback(handle, callback, "", "0x%x,", words[i]);
    }
    InvokePrintCallback(handle, callback, "", "\n");
}

void DumpShaderConstants(void* handle, const StageDescriptionFields* stage, PrintCallbackFn* callback) {
    if (stage == nullptr) return;
    const bool logical = (stage->flags >> 10) & 1;
    std::vector<int> counts;
    // Stays empty unless the stage uses logical ids and has static descriptors, and then both the
    // lambda and the last loop do nothing. -1 marks a descriptor that no element has claimed yet.
    if (stage->staticDescriptorCount > 0 && logical) counts.assign(stage->staticDescriptorCount, -1);
    auto note_count = [&](const UserDataElement& e) {
        for (uint32_t d = 0; d < counts.size(); ++d) {
            const StaticDescriptor& s = stage->staticDescriptors[d];
            // An element claims the first unclaimed descriptor with its type and range id, so two
            // equal descriptors are served by two matching elements in turn.
            if (counts[d] == -1 && s.elementType == e.type && s.rangeId == e.rangeId) {
                // Registers divided by element size: 16 registers of size 8 make 2 descriptors. A
                // quotient of 0 still claims the entry, but the last loop then prints nothing for
                // it.
                counts[d] = static_cast<int>(RegCount(e) / ElementSize(e));
                break;
            }
        }
    };
    bool first = true;
    for (uint32_t i = 0; i < stage->userDataCount; ++i) {
        const UserDataElement& e = stage->userData[i];
        // An element beyond the last named type is passed over: it prints no line, triggers no
        // header and claims no descriptor.
        if (e.type > 39) continue;
        if (first) InvokePrintCallback(handle, callback, "", "//! constants:\n");
        first = false;
        DumpUserDataLine(handle, callback, e, logical);
        note_count(e);
    }
    for (uint32_t i = 0; i < stage->extUserDataCount; ++i) {
        const UserDataElement& e = stage->extUserData[i];
        if (e.type > 39) continue;
        DumpUserDataLine(handle, callback, e, logical);
        note_count(e);
    }
    // Runs after both element loops because an extended element can supply a count too.
    for (uint32_t d = 0; d < counts.size(); ++d) {
        if (counts[d] > 0) {
            const StaticDescriptor& s = stage->staticDescriptors[d];
            DumpStaticDescriptor(handle, callback, s.elementType, s.rangeId, s.words, static_cast<uint32_t>(counts[d]));
        }
    }
}

} // namespace sc
