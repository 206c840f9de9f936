#pragma once
// Folders of the recording output: the "Valtor Kinrec" folder inside a user
// location, in the host's backslash form, and the file checks on it.
#include <QString>

namespace Runtime {

// The longest folder the recording host accepts (its path buffers hold 260
// characters with the terminator).
constexpr int kMaxOutputFolderLength = 259;

// "<location>\Valtor Kinrec" with "file:///" removed and every "/" turned
// into "\"; empty when the location is empty.
QString KinrecFolderIn(const QString& location);
bool OutputFolderExists(const QString& folder);
// Through the system's file calls, which take the backslash form.
bool FileExistsAt(const QString& path);
// Creates the last level only; true when the folder exists afterwards.
bool CreateOutputFolder(const QString& folder);

// The user's videos, desktop and documents folders as the system reports
// them; empty when it reports none.
QString UserVideosFolder();
QString UserDesktopFolder();
QString UserDocumentsFolder();

} // namespace Runtime
