/*
 * Resolves the current skin from the registry, merges its values into one table and registers the
 * resource packages with Qt. The constructor reads the skin name and values, so GetColor and
 * GetFontName have data at once, while the skin list is read on first need. An index is a position
 * in the iteration order of m_skins, so one taken from GetSupportedSkins means the same skin in
 * GetSkinImage and SetSkin. A new skin is written to the registry first and only then taken into
 * the cached name and values.
 */
#include "BrandingResources.h"

#include "ShellServices.h"
#include "SkinRegistry.h"

#include <QFileInfo>
#include <QResource>

namespace Core {

namespace {

// Same path as kAppSkinsKey, but used with the registry's user calls for the user's own choice.
const QString kUserSkinsKey = QStringLiteral("SOFTWARE\\Qvx\\Qk\\Skins");
const QString kBrandingSkinsKey = QStringLiteral("SOFTWARE\\QvxBranding\\Skins");
const QString kAppSkinsKey = QStringLiteral("SOFTWARE\\Qvx\\Qk\\Skins");
const QString kCurrentSkinValue = QStringLiteral("CurrentSkin");
const QString kFontNameValue = QStringLiteral("font_name");

// The skin key is read into a 520-byte buffer of UTF-16 text with its
// terminator; a longer value counts as absent.
constexpr int kSkinKeyBufferBytes = 520;
constexpr int kProductTypeWorkstation = 2;

// Two bytes a character plus the terminator: 259 characters give 520 and fit, 260 give 522 and do
// not.
bool FitsSkinKeyBuffer(const QString& value) { return (value.size() + 1) * 2 <= kSkinKeyBufferBytes; }

// Expects a lower-case key; a skin not named here is shown by its key.
QString DisplayName(const QString& key) {
    if (key == QLatin1String("red")) return QStringLiteral("Scarvel");
    if (key == QLatin1String("blue")) return QStringLiteral("Blue");
    if (key == QLatin1String("yellow")) return QStringLiteral("Yellow");
    if (key == QLatin1String("default")) return QStringLiteral("Default");
    return key;
}

// A compiled resource file starts with its magic, version and three offsets.
constexpr qint64 kResourceHeaderBytes = 20;

// Files too short to be a package are refused before Qt maps them.
bool RegisterPackage(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < kResourceHeaderBytes) return false;
    return QResource::registerResource(path);
}

// The package formats use the Windows separator; the host's file API wants its own.
QString HostPath(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

} // namespace

BrandingResources::BrandingResources(Branding::SkinRegistry& registry, UI_Common::ShellServices& services)
    : m_registry(registry), m_services(services) {
    LoadSkinValues();
}

BrandingResources::~BrandingResources() {
    UnregisterResources();
    m_skinValues.clear();
}

void BrandingResources::ReadCurrentSkin() {
    // The registry is searched only while the cached name is empty, as after ResetSkin.
    if (!m_currentSkin.isEmpty()) return;
    QString value;
    // A value that is empty or too long is passed over, and the search goes on to the branding key
    // and then the application's.
    bool found = m_registry.ReadStringUser(kUserSkinsKey, kCurrentSkinValue, value) && FitsSkinKeyBuffer(value) &&
                 !value.isEmpty();
    if (!found) {
        // The string may still hold the refused value.
        value.clear();
        found = m_registry.ReadStringMachine(kBrandingSkinsKey, kCurrentSkinValue, value) && FitsSkinKeyBuffer(value) &&
                !value.isEmpty();
    }
    if (!found) {
        value.clear();
        found = m_registry.ReadStringMachine(kAppSkinsKey, kCurrentSkinValue, value) && FitsSkinKeyBuffer(value) &&
                !value.isEmpty();
    }
    if (found) m_currentSkin = value.toLower();
}

QString BrandingResources::GetCurrentSkin() {
    ReadCurrentSkin();
    return m_currentSkin;
}

void BrandingResources::LoadSkinValues() {
    ReadCurrentSkin();
    m_skinValues.clear();
    // Branding is merged last because insert replaces: a colour set under both keys takes the
    // branding value.
    MergeSkinValues(kAppSkinsKey);
    MergeSkinValues(kBrandingSkinsKey);
}

void BrandingResources::MergeSkinValues(const QString& skinsKey) {
    QHash<QString, QString> values;
    m_registry.ReadValues(skinsKey + QLatin1Char('\\') + m_currentSkin.toLower(), values);
    // Names are folded to lower case because GetColor and GetFontName look them up that way.
    for (auto it = values.cbegin(); it != values.cend(); ++it) m_skinValues.insert(it.key().toLower(), it.value());
}

void BrandingResources::LoadSkinList(const QString& skinsKey) {
    QStringList names;
    if (!m_registry.EnumSubKeys(skinsKey, names)) return;
    for (const QString& name : names) {
        const QString key = name.toLower();
        m_skins.insert(key, DisplayName(key));
    }
}

void BrandingResources::EnsureSkinList() {
    if (!m_skins.isEmpty()) return;
    LoadSkinList(kBrandingSkinsKey);
    // The application's skins count only when branding lists none. An empty result is not
    // remembered, so the next call reads again.
    if (m_skins.isEmpty()) LoadSkinList(kAppSkinsKey);
}

QString BrandingResources::SkinKeyAt(int index) const {
    if (index < 0 || index >= m_skins.size()) return QString();
    auto it = m_skins.cbegin();
    std::advance(it, index);
    return it.key();
}

QString BrandingResources::GetColor(const QString& name, const QString& defaultColor) const {
    // A value stored as empty text gives the default, just like a missing one.
    const QString value = m_skinValues.value(name.toLower());
    return value.isEmpty() ? defaultColor : value;
}

QString BrandingResources::GetFontName() const { return m_skinValues.value(kFontNameValue); }

int BrandingResources::GetCurrentSkinIndex() {
    EnsureSkinList();
    QString current = GetCurrentSkin();
    // With no skin set, the entry keyed "default" is looked for, as the comparison ignores case.
    if (current.isEmpty()) current = QStringLiteral("Default");
    int index = 0;
    for (auto it = m_skins.cbegin(); it != m_skins.cend(); ++it, ++index) {
        if (it.key().compare(current, Qt::CaseInsensitive) == 0) return index;
    }
    // A skin missing from the list gives 0, the same answer as a match on the first entry.
    return 0;
}

QStringList BrandingResources::GetSupportedSkins() {
    EnsureSkinList();
    QStringList names;
    for (auto it = m_skins.cbegin(); it != m_skins.cend(); ++it) names.append(it.value());
    return names;
}

QString BrandingResources::GetSkinImage(int index) {
    EnsureSkinList();
    QString key = SkinKeyAt(index);
    // An index outside the list gives qrc:/img/default.png.
    if (key.isEmpty()) key = QStringLiteral("default");
    return QStringLiteral("qrc:/img/") + key + QStringLiteral(".png");
}

bool BrandingResources::SetSkin(int index) {
    EnsureSkinList();
    if (index < 0 || index >= m_skins.size()) return false;
    return SetSkinByName(SkinKeyAt(index));
}

bool BrandingResources::SetSkinByName(const QString& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // False covers both no change and a failed write: with "red" current, "Red" writes nothing.
    if (key.compare(m_currentSkin, Qt::CaseInsensitive) == 0) return false;
    if (!m_registry.WriteStringUser(kUserSkinsKey, kCurrentSkinValue, key)) return false;
    // Set before LoadSkinValues, whose ReadCurrentSkin then keeps this name instead of searching
    // the registry.
    m_currentSkin = key.toLower();
    LoadSkinValues();
    return true;
}

bool BrandingResources::ResetSkin() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_registry.DeleteValueUser(kUserSkinsKey, kCurrentSkinValue)) return false;
    // With the name cleared, the next GetCurrentSkin falls back to the machine values, if there
    // are any.
    m_currentSkin.clear();
    return true;
}

void BrandingResources::ApplyToPackages(bool load) {
    const QString appDir = m_services.GetApplicationDir();
    const QString brandingDir = m_services.GetBrandingInstallDir();
    const QString skin = GetCurrentSkin();
    const bool workstation = m_services.GetProductType() == kProductTypeWorkstation;

    struct Package {
        QString path;
        QString stem;
    };
    QList<Package> packages;
    packages.append({QStringLiteral("%1Skins\\%2.rcc").arg(brandingDir, skin), skin});
    packages.append({QStringLiteral("%1branding.rcc").arg(brandingDir), QStringLiteral("branding")});
    if (workstation)
        packages.append({QStringLiteral("%1\\workstation.rcc").arg(appDir), QStringLiteral("workstation")});
    packages.append({QStringLiteral("%1\\resources.rcc").arg(appDir), QStringLiteral("resources")});

    const QString verb = load ? QStringLiteral("loading") : QStringLiteral("unloading");
    for (const Package& package : packages) {
        const QString path = HostPath(package.path);
        // Unloading must build the same path as loading did, because Qt finds a registered file by
        // its name.
        const bool ok = load ? RegisterPackage(path) : QResource::unregisterResource(path);
        // A failure is only logged, so one missing package does not keep the others from loading.
        if (!ok)
            m_services.LogDebug(UI_Common::lifecycle_component,
                                QStringLiteral("Resource(%1.rcc) %2 failed.").arg(package.stem, verb));
    }
}

void BrandingResources::RegisterResources() { ApplyToPackages(true); }

void BrandingResources::UnregisterResources() { ApplyToPackages(false); }

} // namespace Core
