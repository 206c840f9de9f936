#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace Branding {

// The registry reads and writes that skins need, with the semantics of the
// services' registry helpers. Keys are paths below the hive
// (for example "SOFTWARE\\Qvx\\Qk\\Skins").
class SkinRegistry {
public:
    virtual ~SkinRegistry() = default;

    // A REG_SZ value under HKCU; false when the key or value is missing or of
    // another type.
    virtual bool ReadStringUser(const QString& key, const QString& name, QString& value) = 0;
    // A REG_SZ or REG_EXPAND_SZ value under HKLM; false when missing.
    virtual bool ReadStringMachine(const QString& key, const QString& name, QString& value) = 0;
    // The value names of the HKLM key, each with its data taken from HKCU (same
    // key, non-empty REG_SZ), else HKLM, else the display adapter's driver key;
    // names lower-cased, empty data dropped. A missing HKLM key gives an empty
    // table.
    virtual void ReadValues(const QString& key, QHash<QString, QString>& values) = 0;
    // Appends the subkey names of the HKLM key; false when it cannot be opened.
    virtual bool EnumSubKeys(const QString& key, QStringList& names) = 0;
    // Writes a REG_SZ value under HKCU, creating the key when missing.
    virtual bool WriteStringUser(const QString& key, const QString& name, const QString& value) = 0;
    // Deletes one value under HKCU; false when the key or value does not exist.
    virtual bool DeleteValueUser(const QString& key, const QString& name) = 0;
};

} // namespace Branding
