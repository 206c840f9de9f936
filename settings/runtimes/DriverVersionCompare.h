#pragma once
// Whether a published driver version is newer than the installed one. Versions
// are '-'-separated segments: a dotted version compared part by part, or a
// build date followed by a letter and a build number ("171108a320338E"),
// compared by the date.
#include <QString>

namespace Runtime {

// True when latest is newer than installed; false for an empty text.
bool StartComparingBuild(const QString& installed, const QString& latest);

} // namespace Runtime
