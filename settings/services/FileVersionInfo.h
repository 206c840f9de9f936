#pragma once
// Texts of a file's version resource.
#include <QString>

namespace Utilities {

// "a.b.c.d" from the fixed file version; empty without a version resource.
QString GetFileVersion(const QString& path);
// "CompanyName" of the first translation; empty when absent.
QString GetFileCompanyName(const QString& path);
// "ProductVersion" of the first translation that has a non-empty one; "0"
// when translations exist but none has it; empty without a version
// resource or translations.
QString GetFileProductVersion(const QString& path);

} // namespace Utilities
