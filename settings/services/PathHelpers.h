#pragma once
// Paths built from stored values: a folder joined with a relative path in
// the system's separators, and %NAME% placeholders filled from the
// environment.
#include <QString>

namespace Utilities {

// Both parts trimmed, "/" turned into "\", the folder's trailing separators
// cut and exactly one separator between the two.
QString CombinePath(QString folder, QString relative);

// Every %NAME% whose NAME is an environment variable becomes its value;
// other text, and names of no variable, stay as they are.
void ExpandEnvironmentVariables(QString& text);

} // namespace Utilities
