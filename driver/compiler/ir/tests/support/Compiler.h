#pragma once
// Minimal compiler object for the machine-IR tests until the compiler core's
// object is available on this branch: the arenas, counters and per-compile
// pointers that the machine IR reads.
#include "Arena.h"

#include <bitset>
#include <cstdint>

class SCCFG;
class SCShaderInfo;
class SCTargetInfo;

class Compiler {
public:
    Arena* instArena = nullptr;
    Arena* passArena = nullptr;
    uint32_t instIdCounter = 0;
    uint32_t regCounters[44] = {};
    SCCFG* cfg = nullptr;
    SCShaderInfo* shaderInfo = nullptr;
    SCTargetInfo* targetInfo = nullptr;
    int currentStage = 0;
    uint32_t requestFlags = 0;
    std::bitset<210> options;

    bool TestOption(unsigned bit) const { return options.test(bit); }
    [[noreturn]] void SetErrorAndUnwind(int code);
    int errorCode = 0;
};
