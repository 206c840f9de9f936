#include "DriverVersionCompare.h"

#include <QStringList>

#include <algorithm>

namespace Runtime {
namespace {

// The first part compares as a number; later parts by characters, so "10"
// sorts before "9" there, as the published versions have always been read.
bool CompareToken(const QString& installed, const QString& latest, bool first, bool& equal) {
    equal = false;
    if (first) {
        const int a = installed.toInt();
        const int b = latest.toInt();
        if (a != b) return a < b;
    } else {
        const int m = std::min(installed.size(), latest.size());
        for (int i = 0; i < m; ++i)
            if (installed[i] != latest[i]) return installed[i].unicode() < latest[i].unicode();
    }
    const int m = std::min(installed.size(), latest.size());
    if (latest.size() > m) return true;
    if (installed.size() == latest.size()) equal = true;
    return false;
}

// The build date of a segment: the text before its first 'a', else 'n', else
// 'm'; empty when it has none of them.
QString DatePart(const QString& text) {
    for (QChar letter : {QChar('a'), QChar('n'), QChar('m')}) {
        const int at = text.indexOf(letter);
        if (at >= 0) return text.left(at);
    }
    return QString();
}

bool CompareDate(const QString& installed, const QString& latest) {
    const QString a = DatePart(installed);
    const QString b = DatePart(latest);
    if (a.isEmpty() || b.isEmpty()) return false;
    return a.toLongLong() < b.toLongLong();
}

bool Compare(const QString& installed, const QString& latest, bool& equal) {
    equal = false;
    if (installed.isEmpty() || latest.isEmpty()) return false;
    if (!installed.contains('.') || !latest.contains('.')) return CompareDate(installed, latest);
    const QStringList a = installed.split('.');
    const QStringList b = latest.split('.');
    const int common = std::min(a.size(), b.size());
    for (int i = 0; i < common; ++i) {
        bool partEqual = false;
        const bool newer = CompareToken(a[i], b[i], i == 0, partEqual);
        if (newer) return true;
        if (!partEqual) return false;
    }
    if (b.size() > a.size()) return true;
    equal = a.size() == b.size();
    return false;
}

} // namespace

bool StartComparingBuild(const QString& installed, const QString& latest) {
    if (installed.isEmpty() || latest.isEmpty()) return false;
    const QStringList a = installed.split('-');
    const QStringList b = latest.split('-');
    const int common = std::min(a.size(), b.size());
    bool verdict = false;
    for (int i = 0; i < common; ++i) {
        bool equal = false;
        verdict = Compare(a[i], b[i], equal);
        if (!equal) break;
    }
    return verdict;
}

} // namespace Runtime
