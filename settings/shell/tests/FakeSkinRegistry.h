/*
 * Keeps a machine hive and a user hive in nested maps so that code written against SkinRegistry
 * can run without the real registry. Tests seed the maps through the setters, the overrides read
 * and change those same maps, and HasUser and User show what was written. The machine hive decides
 * what exists: EnumSubKeys and ReadValues walk m_machine alone, and user data can only replace a
 * value found there. Keys and names are lowercased before they touch a map, so a new accessor has
 * to do the same.
 */
#pragma once

#include "SkinRegistry.h"

#include <QHash>
#include <QMap>
#include <QStringList>

// An in-memory registry with the two hives the skins use. Keys compare
// ignoring case, as the registry does; value names too.
class FakeSkinRegistry : public Branding::SkinRegistry {
public:
    using Values = QMap<QString, QString>; // lower-case name -> data

    void SetMachine(const QString& key, const QString& name, const QString& data) {
        m_machine[key.toLower()][name.toLower()] = data;
        if (!m_keyNames.contains(key.toLower())) m_keyNames.insert(key.toLower(), key);
    }
    void SetUser(const QString& key, const QString& name, const QString& data) {
        m_user[key.toLower()][name.toLower()] = data;
    }
    void AddMachineKey(const QString& key) {
        // The bare operator[] inserts an empty Values, which is how a key without values comes to
        // exist for EnumSubKeys.
        m_machine[key.toLower()];
        m_keyNames.insert(key.toLower(), key);
    }
    bool HasUser(const QString& key, const QString& name) const {
        return m_user.value(key.toLower()).contains(name.toLower());
    }
    QString User(const QString& key, const QString& name) const {
        return m_user.value(key.toLower()).value(name.toLower());
    }

    bool failWrites = false;
    int writes = 0;

    bool ReadStringUser(const QString& key, const QString& name, QString& value) override {
        auto k = m_user.constFind(key.toLower());
        if (k == m_user.cend() || !k->contains(name.toLower())) return false;
        value = k->value(name.toLower());
        return true;
    }
    bool ReadStringMachine(const QString& key, const QString& name, QString& value) override {
        auto k = m_machine.constFind(key.toLower());
        if (k == m_machine.cend() || !k->contains(name.toLower())) return false;
        value = k->value(name.toLower());
        return true;
    }
    void ReadValues(const QString& key, QHash<QString, QString>& values) override {
        auto k = m_machine.constFind(key.toLower());
        if (k == m_machine.cend()) return;
        const Values user = m_user.value(key.toLower());
        for (auto it = k->cbegin(); it != k->cend(); ++it) {
            // An empty user value counts as absent, so the machine data stands; a name with no
            // data in either hive is left out, and a name only the user has is not reported.
            QString data = user.value(it.key());
            if (data.isEmpty()) data = it.value();
            if (!data.isEmpty()) values.insert(it.key(), data);
        }
    }
    bool EnumSubKeys(const QString& key, QStringList& names) override {
        const QString prefix = key.toLower() + QLatin1Char('\\');
        bool found = false;
        for (auto it = m_machine.cbegin(); it != m_machine.cend(); ++it) {
            if (it.key() == key.toLower()) found = true;
            // Only direct children count: under "a", the key "a\b" is listed, but "a\b\c" is not,
            // because its remainder "b\c" still holds a backslash.
            if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(QLatin1Char('\\'))) {
                found = true;
                names.append(m_keyNames.value(it.key(), it.key()).mid(prefix.size()));
            }
        }
        return found;
    }
    bool WriteStringUser(const QString& key, const QString& name, const QString& value) override {
        // A refused write returns before the counter, so writes counts successful writes only.
        if (failWrites) return false;
        ++writes;
        m_user[key.toLower()][name.toLower()] = value;
        return true;
    }
    bool DeleteValueUser(const QString& key, const QString& name) override {
        auto k = m_user.find(key.toLower());
        if (k == m_user.end() || !k->contains(name.toLower())) return false;
        k->remove(name.toLower());
        return true;
    }

private:
    QMap<QString, Values> m_machine;
    QMap<QString, Values> m_user;
    // Lower-case key to the spelling it was added with, so EnumSubKeys can return names in their
    // original case.
    QHash<QString, QString> m_keyNames;
};
