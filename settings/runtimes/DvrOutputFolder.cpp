#include "DvrOutputFolder.h"

#include <windows.h>

#include <string>

namespace Runtime {

namespace {

QString KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path)
        folder = QString::fromStdU16String(std::u16string(path));
    if (path) CoTaskMemFree(path);
    return folder;
}

} // namespace

QString KinrecFolderIn(const QString& location) {
    if (location.isEmpty()) return QString();
    QString folder = location;
    folder.remove(QStringLiteral("file:///"));
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return folder + QStringLiteral("\\Valtor Kinrec");
}

bool OutputFolderExists(const QString& folder) {
    if (folder.isEmpty()) return false;
    const std::u16string path = folder.toStdU16String();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExistsAt(const QString& path) {
    if (path.isEmpty()) return false;
    const std::u16string name = path.toStdU16String();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateOutputFolder(const QString& folder) {
    if (OutputFolderExists(folder)) return true;
    const std::u16string path = folder.toStdU16String();
    CreateDirectoryW(path.c_str(), nullptr);
    return OutputFolderExists(folder);
}

QString UserVideosFolder() { return KnownFolder(FOLDERID_Videos); }

QString UserDesktopFolder() { return KnownFolder(FOLDERID_Desktop); }

QString UserDocumentsFolder() { return KnownFolder(FOLDERID_Documents); }

} // namespace Runtime
