#pragma once
// The 32-bit result code shared by the media framework runtime and the
// pipeline elements; the pipeline framework steers the flow by these values.
#include <cstdint>

using MediaResultCode = int32_t;

namespace MediaResult {
constexpr MediaResultCode Ok = 0;
constexpr MediaResultCode Failed = 1;
constexpr MediaResultCode Unexpected = 2;
constexpr MediaResultCode InvalidArgument = 4;
constexpr MediaResultCode OutOfMemory = 6;
constexpr MediaResultCode NullPointer = 7;
constexpr MediaResultCode NotImplemented = 9;
constexpr MediaResultCode NotSupported = 10;
constexpr MediaResultCode NotInitialized = 13;
constexpr MediaResultCode WrongState = 15;
constexpr MediaResultCode EndOfStream = 23;
constexpr MediaResultCode Repeat = 24;
constexpr MediaResultCode InputFull = 25;
constexpr MediaResultCode AlsoAccepted = 27;
constexpr MediaResultCode Busy = 35;
constexpr MediaResultCode Abort = 44;
} // namespace MediaResult
