#pragma once
// What the stand-in driver of the loader's tests records, read by the tests
// through its export FakeIcdState.
#include "gr/GrApi.h"

struct FakeIcdState {
    int initCalls;
    int detachCalls;
    GR_APPLICATION_INFO appInfo;
    bool appInfoGiven;
    GR_HOST_CALLBACKS callbacks;
    void* createContext;
    GR_UINT64 createIgnored;
    GR_OBJECT lastHandle;
    const void* lastArgument;
    // A handle whose tables answer 0x50000 + core slot, 0x60000 + extension
    // slot and 0x70000 + presentation slot.
    GR_OBJECT object;
};

using PFN_FakeIcdState = FakeIcdState* (*)();

inline constexpr GR_RESULT FakeCoreAnswer = 0x50000;
inline constexpr GR_RESULT FakeExtensionAnswer = 0x60000;
inline constexpr GR_RESULT FakePresentAnswer = 0x70000;
inline constexpr GR_RESULT FakeInstanceAnswer = 0x40000;
