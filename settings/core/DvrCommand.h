#pragma once
// Commands to the recording host through its command tool. Whether the host
// runs is Utilities::IsRecordingHostRunning (SystemUtils.h).
#include <QString>
#include <windows.h>

namespace Core {

// Starts "kinrecctl.exe" of the application folder, detached, with the word as
// its only argument. True when the program could be started.
bool RunDvrCommand(const QString& word);

// The same, keeping the tool's process handle (the caller closes it) for a
// caller that must know when the command is done; null when it could not be
// started.
HANDLE StartDvrCommand(const QString& word);

} // namespace Core
