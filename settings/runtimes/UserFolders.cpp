/*
 * Creates a folder path through the shell and judges success by the folder being there.
 */
#include "UserFolders.h"

#include <windows.h>
#include <win32/file.h>

#include <QDir>
#include <QFileInfo>

namespace Runtime {

bool MakeUserFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const std::u16string name = clean.toStdU16String();
    // An existing folder gives an error code here, so the result is ignored.
    SHCreateDirectoryExW(nullptr, name.c_str(), nullptr);
    return QFileInfo(clean).isDir();
}

} // namespace Runtime
