#pragma once
#include <cstdint>

namespace Platform {

// Every platform operation answers with one of these codes: zero is success,
// positive values are statuses that are not errors, negative values are errors.
using Result = int32_t;

inline constexpr Result Success = 0;
inline constexpr Result Unsupported = 1;
inline constexpr Result NotReady = 2;
inline constexpr Result Timeout = 3;
inline constexpr Result EventSet = 4;
inline constexpr Result EventReset = 5;
// Success, with a warning: the object is complete and usable.
inline constexpr Result TooManyFlippableAllocations = 6;
inline constexpr Result AlreadyExists = 8;

inline constexpr Result ErrorUnknown = -1;
inline constexpr Result ErrorUnavailable = -2;
inline constexpr Result ErrorInitializationFailed = -3;
inline constexpr Result ErrorOutOfMemory = -4;
inline constexpr Result ErrorOutOfGpuMemory = -5;
inline constexpr Result ErrorDeviceLost = -7;
inline constexpr Result ErrorInvalidPointer = -8;
inline constexpr Result ErrorInvalidValue = -9;
inline constexpr Result ErrorInvalidOrdinal = -10;
inline constexpr Result ErrorInvalidMemorySize = -11;
inline constexpr Result ErrorInvalidFlags = -12;
inline constexpr Result ErrorInvalidAlignment = -13;
inline constexpr Result ErrorInvalidFormat = -14;
inline constexpr Result ErrorInvalidQueueType = -17;
inline constexpr Result ErrorIncompatibleDevice = -26;
inline constexpr Result ErrorIncompleteCommandBuffer = -28;
inline constexpr Result ErrorBuildingCommandBuffer = -29;
inline constexpr Result ErrorMemoryNotBound = -30;
inline constexpr Result ErrorIncompatibleQueue = -31;
inline constexpr Result ErrorMemoryNotCpuVisible = -23;
// Full screen cannot be had: ownership is held already or not held, the
// desktop is being switched, or another process owns full screen.
inline constexpr Result ErrorPresentationNotPossible = -33;
inline constexpr Result ErrorWindowedPresentUnavailable = -37;
// An image whose size is not that of the screen's current mode.
inline constexpr Result ErrorScreenModeMismatch = -38;
// A fence asked about before it was ever tied to a submission.
inline constexpr Result ErrorFenceNeverSubmitted = -79;

inline bool IsError(Result r) { return r < 0; }

} // namespace Platform
