#pragma once
// Commands to the recording host through its command tool, and whether the
// host is running.
#include <QString>

namespace Core {

// Starts "kinrecctl.exe" of the application folder, detached, with the word as
// its only argument. True when the program could be started.
bool RunDvrCommand(const QString& word);

// True while a process whose program name starts with the recording host's
// name runs.
bool IsRecordingHostRunning();

} // namespace Core
