#pragma once
// Readers of one typed member of a JSON object, for the application's JSON
// stores. Each answers 0 when it read the value and -1 otherwise, leaving the
// output untouched then (unless said). Complaints go to the log at the
// caller's level (0 debug, 1 warning, 2 error; -1 says nothing) under the
// caller's component; null arguments are always logged, as errors of the
// utilities component.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace Utilities {

// A "TRUE"/"FALSE" text in any case. A missing key writes false and answers 0.
int GetBooleanFromJsonString(const QJsonObject* object, const QString& key, bool* out, int level, int component);
int GetIntFromJsonInt(const QJsonObject* object, const QString& key, int* out, int level, int component);
int GetDoubleFromJsonDouble(const QJsonObject* object, const QString& key, double* out, int level, int component);
// An ISO 8601 text.
int GetDateTimeFromJsonString(const QJsonObject* object, const QString& key, QDateTime* out, int level, int component);
// "NA" and "NILL" (any case) stand for no value: the output stays, answer 0.
int GetStringFromJsonString(const QJsonObject* object, const QString& key, QString* out, int level, int component);
// Numbers between ";", appended in order up to the first part that is none.
int GetIntsFromJsonString(const QJsonObject* object, const QString& key, std::vector<int>* out, int level,
                          int component);
// The non-empty parts between separators, appended in order.
int GetStringsFromJsonString(const QJsonObject* object, const QString& key, std::vector<QString>* out,
                             const QString& separator, int level, int component);

} // namespace Utilities
