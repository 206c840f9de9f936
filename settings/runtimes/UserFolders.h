#pragma once
#include <QString>

namespace Runtime {

// Makes the folder and every missing level above it, for the user alone like
// everything else under the user's data folder (the shell call, never the
// process's umask). True when the folder exists afterwards.
bool MakeUserFolder(const QString& path);

} // namespace Runtime
