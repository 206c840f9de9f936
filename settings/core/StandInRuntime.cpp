/*
 * Answers the lifecycle for a feature that cannot run: initializing logs it as unsupported and
 * returns 1, preloading reports false, and a restore query gets zeros.
 */
#include "StandInRuntime.h"

#include "Logger.h"

namespace Core {

StandInRuntime::StandInRuntime(int componentId, const wchar_t* feature)
    : componentId_(componentId), feature_(feature) {}

StandInRuntime::~StandInRuntime() = default;

int StandInRuntime::Initialize() {
    Logger::LogDebug(componentId_, L"Initialize (%ls NOT SUPPORTED)", feature_.c_str());
    return 1;
}

bool StandInRuntime::Preload() { return false; }

void StandInRuntime::QueryRestoreToFactory(int* flags, int* asyncId) {
    if (flags) *flags = 0;
    if (asyncId) *asyncId = 0;
}

} // namespace Core
