#include "PathHelpers.h"

#include <QStringList>

#include <windows.h>

namespace Utilities {

namespace {

const QChar kSeparator = QLatin1Char('\\');

} // namespace

QString CombinePath(QString folder, QString relative) {
    folder = folder.trimmed().replace(QLatin1Char('/'), kSeparator);
    relative = relative.trimmed().replace(QLatin1Char('/'), kSeparator);
    while (folder.endsWith(kSeparator)) folder.chop(1);
    if (!relative.startsWith(kSeparator)) relative.prepend(kSeparator);
    return folder + relative;
}

void ExpandEnvironmentVariables(QString& text) {
    if (!text.contains(QLatin1Char('%'))) return;
    const QStringList parts = text.split(QLatin1Char('%'), Qt::KeepEmptyParts);
    for (const QString& name : parts) {
        if (name.isEmpty()) continue;
        WCHAR value[520] = {};
        std::u16string wanted = name.toStdU16String();
        DWORD length = GetEnvironmentVariableW(wanted.c_str(), value, 520);
        if (length == 0 || length >= 520) continue;
        text.replace(QLatin1Char('%') + name + QLatin1Char('%'), QString::fromUtf16(value, static_cast<int>(length)),
                     Qt::CaseSensitive);
    }
}

} // namespace Utilities
