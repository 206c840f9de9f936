#include "HookState.h"

#include <cstdio>
#include <string>

namespace hook {

HookState::HookState() { InitializeCriticalSectionAndSpinCount(&lock, 1024); }

HookState::~HookState() { DeleteCriticalSection(&lock); }

HookState& State() {
    static HookState state;
    return state;
}

std::u16string WithProcessId(const char* prefix) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%X", prefix, static_cast<unsigned>(GetCurrentProcessId()));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace hook
