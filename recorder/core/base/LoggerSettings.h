#pragma once
// Where the logger's settings come from: the log_* environment variables, or
// else the values of the same names under SOFTWARE\Qvx\DVR\LOG (current
// user, local machine, then the display driver's key).
#include <string>

#include "core/base/Logger.h"

namespace Core {
namespace Logger {

// The settings in force once the log is open; otherwise read afresh.
Settings ReadSettings();
// Adds the ids below 11 of a list separated by blanks, semicolons or commas.
bool ParseComponentIds(const std::u16string& text, ComponentFilter* filter);

} // namespace Logger
} // namespace Core
