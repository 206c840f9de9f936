#pragma once
// Commands to the recording host through its command tool. Whether the host
// runs is Utilities::IsRecordingHostRunning (SystemUtils.h).
#include <QString>

namespace Core {

// Starts "kinrecctl.exe" of the application folder, detached, with the word as
// its only argument. True when the program could be started.
bool RunDvrCommand(const QString& word);

} // namespace Core
