// User-data elements of a compiled shader and the lines that list them.
#pragma once

#include <cstdint>

#include "PrintCallback.h"

namespace sc {

// Five words, as the output record and the stage description hold them.
struct UserDataElement {
    uint32_t type; // 0 to 39
    uint32_t value; // 24-bit value, element size - 1 in bits 24-30, flag in bit 31
    uint32_t regOffset;
    uint32_t regCount; // bits 0-23; bits 24-31 the extended-user-data id
    uint32_t rangeId;
};

struct StaticDescriptor {
    uint32_t elementType;
    uint32_t rangeId;
    const uint32_t* words;
};

// The stage description fields that the constants block reads.
struct StageDescriptionFields {
    uint32_t flags; // bit 10: logical ids
    const UserDataElement* userData;
    uint32_t userDataCount;
    const UserDataElement* extUserData;
    uint32_t extUserDataCount;
    const StaticDescriptor* staticDescriptors;
    uint32_t staticDescriptorCount;
};

const char* UserElementTypeName(uint32_t type);

void DumpUserElement(void* handle, PrintCallbackFn* callback, const UserDataElement& element, uint32_t index,
                     uint32_t firstUserReg, bool logicalBinding);
void DumpUserDataLine(void* handle, PrintCallbackFn* callback, const UserDataElement& element, bool logicalId);
void DumpStaticDescriptor(void* handle, PrintCallbackFn* callback, uint32_t type, uint32_t rangeId,
                          const uint32_t* words, uint32_t count);
// The constants block behind a shader's IL text in the input dump.
void DumpShaderConstants(void* handle, const StageDescriptionFields* stage, PrintCallbackFn* callback);

} // namespace sc
