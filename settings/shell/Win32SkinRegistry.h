#pragma once

#include "SkinRegistry.h"

namespace Branding {

// The skins' registry access over the Windows registry.
class Win32SkinRegistry : public SkinRegistry {
public:
    // driverKey: the HKLM path of the display adapter's driver key, the last
    // place a skin value is looked up; empty when there is none.
    explicit Win32SkinRegistry(const QString& driverKey = QString());

    bool ReadStringUser(const QString& key, const QString& name, QString& value) override;
    bool ReadStringMachine(const QString& key, const QString& name, QString& value) override;
    void ReadValues(const QString& key, QHash<QString, QString>& values) override;
    bool EnumSubKeys(const QString& key, QStringList& names) override;
    bool WriteStringUser(const QString& key, const QString& name, const QString& value) override;
    bool DeleteValueUser(const QString& key, const QString& name) override;

private:
    QString m_driverKey;
};

} // namespace Branding
