#pragma once
// The maker's install manager answers a hand-over with a copy-data record
// whose data is an XML document in UTF-16: <SoftwareUpdate><Detection
// Status="True"/>...</SoftwareUpdate>.
#include <windows.h>

#include <QString>

namespace Runtime {

// The record's text: UTF-16 units within its cbData bytes, up to the first
// NUL. Empty for a record without data.
QString InstallManagerReplyText(const COPYDATASTRUCT* record);

// Whether the reply lets the install go on: a well-formed document whose
// root is SoftwareUpdate and whose first child is an element; a Detection
// element with exactly one attribute must say Status="True".
bool IsInstallManagerReplyAccepted(const QString& xml);

} // namespace Runtime
