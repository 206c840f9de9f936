/*
 * Offers skin values by name, skins by index, and the loading and unloading of resource packages.
 * Copying is ruled out, as the destructor unregisters the packages.
 */
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

namespace Branding {
class SkinRegistry;
}
namespace UI_Common {
class ShellServices;
}

namespace Core {

// The current skin, its values and the skin list, and the external resource
// packages registered at every UI-thread start. One per process.
class BrandingResources {
public:
    BrandingResources(Branding::SkinRegistry& registry, UI_Common::ShellServices& services);
    ~BrandingResources();

    BrandingResources(const BrandingResources&) = delete;
    BrandingResources& operator=(const BrandingResources&) = delete;

    QString GetColor(const QString& name, const QString& defaultColor) const;
    QString GetFontName() const;
    QString GetCurrentSkin();
    int GetCurrentSkinIndex();
    QStringList GetSupportedSkins();
    QString GetSkinImage(int index);
    bool SetSkin(int index);
    bool SetSkinByName(const QString& key);
    bool ResetSkin();
    void RegisterResources();
    void UnregisterResources();

private:
    void ReadCurrentSkin();
    void LoadSkinValues();
    void MergeSkinValues(const QString& skinsKey);
    void LoadSkinList(const QString& skinsKey);
    void EnsureSkinList();
    QString SkinKeyAt(int index) const;
    QStringList PackagePaths(bool& withWorkstation);
    void ApplyToPackages(bool load);

    // Both referenced objects must outlive this one: its destructor still calls m_services.
    Branding::SkinRegistry& m_registry;
    UI_Common::ShellServices& m_services;
    std::recursive_mutex m_lock;
    // In lower case; empty means not read yet or none found.
    QString m_currentSkin;
    // Keyed by lower-case name.
    QHash<QString, QString> m_skinValues;
    // Lower-case key to display name, filled only while empty so that indexes keep their meaning.
    QHash<QString, QString> m_skins;
};

} // namespace Core
