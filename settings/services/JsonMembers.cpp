#include "JsonMembers.h"

#include <QJsonValue>

#include "ComponentId.h"
#include "Logger.h"

namespace Utilities {

namespace {

void Complain(int level, int component, const QString& text) {
    switch (level) {
    case 0: Core::Logger::LogDebugString(component, text); break;
    case 1: Core::Logger::LogWarningString(component, text); break;
    case 2: Core::Logger::LogErrorString(component, text); break;
    default: break;
    }
}

bool WrongArguments(const void* object, const void* out, const char* helper) {
    if (object && out) return false;
    Core::Logger::LogErrorString(Core::utilities_component,
                                 QLatin1String(helper) + QStringLiteral(" - wrong arguments"));
    return true;
}

// The member when it exists and has the type; else the complaint and false.
bool Member(const QJsonObject* object, const QString& key, QJsonValue::Type type, const char* typeMessage, int level,
            int component, QJsonValue* value) {
    auto it = object->constFind(key);
    if (it == object->constEnd()) {
        Complain(level, component, QStringLiteral("No %1 in json data").arg(key));
        return false;
    }
    if (it.value().type() != type) {
        Complain(level, component, QString::fromLatin1(typeMessage).arg(key));
        return false;
    }
    *value = it.value();
    return true;
}

const char kNotString[] = "%1 is not string in json data";
const char kNotNumber[] = "%1 is not number in  json data";

} // namespace

int GetBooleanFromJsonString(const QJsonObject* object, const QString& key, bool* out, int level, int component) {
    if (WrongArguments(object, out, "GetBooleanFromJsonString")) return -1;
    if (!object->contains(key)) {
        Complain(level, component, QStringLiteral("No %1 in json data").arg(key));
        *out = false;
        return 0;
    }
    QJsonValue value;
    if (!Member(object, key, QJsonValue::String, kNotString, level, component, &value)) return -1;
    const QString text = value.toString().toUpper();
    if (text == QLatin1String("TRUE")) {
        *out = true;
        return 0;
    }
    if (text == QLatin1String("FALSE")) {
        *out = false;
        return 0;
    }
    Complain(level, component, QStringLiteral("%1 is not boolean in json data. TRUE/FALSE is expected").arg(key));
    return -1;
}

int GetIntFromJsonInt(const QJsonObject* object, const QString& key, int* out, int level, int component) {
    if (WrongArguments(object, out, "GetIntFromJsonInt")) return -1;
    QJsonValue value;
    if (!Member(object, key, QJsonValue::Double, kNotNumber, level, component, &value)) return -1;
    *out = value.toInt(0);
    return 0;
}

int GetDoubleFromJsonDouble(const QJsonObject* object, const QString& key, double* out, int level, int component) {
    if (WrongArguments(object, out, "GetDoubleFromJsonDouble")) return -1;
    QJsonValue value;
    if (!Member(object, key, QJsonValue::Double, kNotNumber, level, component, &value)) return -1;
    *out = value.toDouble(0);
    return 0;
}

int GetDateTimeFromJsonString(const QJsonObject* object, const QString& key, QDateTime* out, int level, int component) {
    if (WrongArguments(object, out, "GetDateTimeFromJsonString")) return -1;
    QJsonValue value;
    if (!Member(object, key, QJsonValue::String, kNotString, level, component, &value)) return -1;
    *out = QDateTime::fromString(value.toString(), Qt::ISODate);
    return 0;
}

int GetStringFromJsonString(const QJsonObject* object, const QString& key, QString* out, int level, int component) {
    if (WrongArguments(object, out, "GetStringFromJsonString")) return -1;
    QJsonValue value;
    if (!Member(object, key, QJsonValue::String, kNotString, level, component, &value)) return -1;
    const QString text = value.toString();
    const QString upper = text.toUpper();
    if (upper != QLatin1String("NA") && upper != QLatin1String("NILL")) *out = text;
    return 0;
}

int GetIntsFromJsonString(const QJsonObject* object, const QString& key, std::vector<int>* out, int level,
                          int component) {
    if (WrongArguments(object, out, "GetIntsFromJsonString")) return -1;
    QJsonValue value;
    if (!Member(object, key, QJsonValue::String, kNotString, level, component, &value)) return -1;
    for (const QString& part : value.toString().split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        bool ok = false;
        int number = part.toInt(&ok, 10);
        if (!ok) {
            Complain(level, component, QStringLiteral("%1 is not numeric in in json data").arg(part));
            return -1;
        }
        out->push_back(number);
    }
    return 0;
}

int GetStringsFromJsonString(const QJsonObject* object, const QString& key, std::vector<QString>* out,
                             const QString& separator, int level, int component) {
    if (WrongArguments(object, out, "GetStringsFromJsonString")) return -1;
    QJsonValue value;
    if (!Member(object, key, QJsonValue::String, kNotString, level, component, &value)) return -1;
    for (const QString& part : value.toString().split(separator, Qt::SkipEmptyParts, Qt::CaseSensitive))
        out->push_back(part);
    return 0;
}

} // namespace Utilities
