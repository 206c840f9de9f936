/*
 * Picks the language for the application's texts, loads the matching Qt translation and sets fonts
 * that suit it. The choice is made once: DetermineLanguage combines the registry override, the
 * system locale and the folders found on disk, then keeps the result in current_ and the file path
 * in translationFile_. LoadTranslator builds the translator from that path and from a branding
 * file, so it has to run after the language is known; InstallTranslator and Translate keep that
 * order under the recursive lock. Environment lookups go through the functions in sources_, which
 * a caller may replace. SetLanguage writes the registry override and leaves current_ as it is, so
 * an object that has already decided keeps its language.
 */
#include "Localization.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QTranslator>

#include "ComponentId.h"
#include "Logger.h"
#include "RecursiveLock.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"

namespace Core {

namespace {

const char16_t kQkKey[] = u"SOFTWARE\\Qvx\\Qk";
const char16_t kOverride[] = u"LanguageOverride";
const char16_t kLastUsed[] = u"LastUsedQmFileName";
const QString kEnglish = QStringLiteral("en_US");
// Compared with the result of the osType source. The default source returns 0, which equals
// neither value, so the version-specific branches stay off unless the caller supplies one.
constexpr int kWindows7 = 1;
constexpr int kWindows10 = 4;

// Position matters: an index into this list is what SetLanguage takes and GetCurrentLanguageIndex
// returns, and kNativeNames must follow the same order. The assertion below checks the lengths,
// not the order.
const char* const kCodes[] = {"en_US", "cs",    "da_DK", "de",    "el_GR", "es_ES", "fi_FI", "fr_FR",
                              "hu_HU", "it_IT", "ja",    "ko_KR", "nl_NL", "no",    "pl",    "pt_BR",
                              "ru_RU", "sv_SE", "th",    "tr_TR", "zh_CN", "zh_TW"};
const char* const kNativeNames[] = {"English",    "Ceština",  "Dansk",        "Deutsch",     "Ελληνικά", "Español",
                                    "Suomi",      "Français", "Magyar",       "Italiano",    "日本語",   "한국어",
                                    "Nederlands", "Norsk",    "Polski",       "Português",   "Русский",  "Svenska",
                                    "ไทย",        "Türkçe",   "中文（简体）", "中文（繁体）"};
static_assert(std::size(kCodes) == std::size(kNativeNames));

QString ReadText(const char16_t* name) {
    // The buffer starts zeroed and the size passed, in bytes, is one character short of it, so the
    // text stays terminated even when the value fills the space offered.
    WCHAR buffer[260] = {};
    if (!Utilities::ReadRegistryString(kQkKey, name, buffer, sizeof buffer - sizeof(WCHAR), false)) return QString();
    return QString::fromStdU16String(std::u16string(buffer));
}

// DetermineLanguage strips the same prefix and suffix to get the code back from a stored name, so
// the two must change together.
QString FileNameOf(const QString& language) { return QStringLiteral("Qkorb_%1.qm").arg(language); }

// Gives "pt" for "pt_BR", and the whole text when the separator is absent, as with "ja".
QString BeforeFirst(const QString& text, QChar separator) {
    const int at = text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

// Also used for plain progress messages such as the captured language, so an entry written here
// doesn't by itself mean a failure.
void LogError(const QString& text) { Logger::LogErrorString(localization_component, text); }

void SetApplicationFont(const QString& family) { QApplication::setFont(QFont(family, -1, -1, false)); }

} // namespace

Localization::Localization() : Localization(Sources()) {}

Localization::Localization(Sources sources) : sources_(std::move(sources)), lock_(std::make_unique<RecursiveLock>()) {
    lock_->Initialize();
    fonts_ = {{QStringLiteral("ja"), QStringLiteral("Meiryo UI")},
              {QStringLiteral("ko_KR"), QStringLiteral("Malgun Gothic")},
              {QStringLiteral("zh_CN"), QStringLiteral("Microsoft YaHei")},
              {QStringLiteral("zh_TW"), QStringLiteral("Microsoft JhengHei")}};
    for (const char* code : kCodes) codes_ << QLatin1String(code);
    helpCodes_ = QStringList{QStringLiteral("en"), QStringLiteral("cn"), QStringLiteral("fr"),
                             QStringLiteral("de"), QStringLiteral("jp"), QStringLiteral("ko"),
                             QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("es")};
    // Each source left unset gets a default, so these can be called without a check.
    // reportLanguage gets none, which is why SetLanguage tests it first.
    if (!sources_.systemLocale) sources_.systemLocale = [] { return QLocale::system().name(); };
    if (!sources_.uiLanguages) sources_.uiLanguages = [] { return QLocale::system().uiLanguages(); };
    if (!sources_.osType) sources_.osType = [] { return 0; };
    if (!sources_.applicationDir)
        sources_.applicationDir = [] { return ServiceLocator::GetRegistryConfig()->GetApplicationDir(); };
    if (!sources_.brandingDir)
        sources_.brandingDir = [] { return ServiceLocator::GetRegistryConfig()->GetBrandingInstallDir(); };
}

Localization::~Localization() {
    {
        // The inner block releases the guard before the lock is closed; closing it while still
        // held would leave the guard to unlock a closed lock.
        ScopedLock guard(lock_.get());
        translator_.reset();
    }
    lock_->Close();
}

// Matches whole names, ignoring case, and expects underscores: "zh_hk" becomes "zh_TW", while a
// name outside both lists comes back unchanged.
QString Localization::NormalizeChineseLocale(const QString& code) {
    for (const char* name : {"zh_Hans", "zh", "zh_CN", "zh_SG"})
        if (code.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QStringLiteral("zh_CN");
    for (const char* name : {"zh_Hant", "zh_HK", "zh_MO", "zh_TW"})
        if (code.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QStringLiteral("zh_TW");
    return code;
}

QString Localization::GetLanguage() {
    ScopedLock guard(lock_.get());
    return DetermineLanguage();
}

// Finds the wanted language without looking at the disk. A registry override wins; otherwise, on
// the older system version, the first UI language replaces the locale if it maps to a known code;
// failing that, the system locale stands.
QString Localization::DetermineCandidate() {
    QString candidate = sources_.systemLocale();
    LogError(QStringLiteral("captured os language %1").arg(candidate));
    const QString chosen = ReadText(kOverride);
    const bool overridden = !chosen.isEmpty();
    if (overridden) {
        candidate = chosen;
        LogError(QStringLiteral("registry over-written language %1").arg(candidate));
    }
    if (sources_.osType() == kWindows7 && !overridden) {
        const QStringList languages = sources_.uiLanguages();
        if (!languages.isEmpty()) {
            QString first = languages.first();
            // Without this, "zh_HK" would miss the exact search and the prefix search would settle
            // on "zh_CN", the first code starting with "zh".
            if (first == QLatin1String("zh-HK")) first = QStringLiteral("zh_TW");
            const QString underscored = QString(first).replace(QLatin1Char('-'), QLatin1Char('_'));
            bool found = false;
            for (const QString& code : codes_)
                if (code.compare(underscored, Qt::CaseInsensitive) == 0) {
                    candidate = underscored;
                    found = true;
                    break;
                }
            if (!found) {
                // Falls back to the first code sharing the language part: "pt-PT" has no exact
                // entry, so prefix "pt" selects "pt_BR". If nothing matches, the system locale
                // stays.
                const QString prefix = BeforeFirst(first, QLatin1Char('-'));
                for (const QString& code : codes_)
                    if (code.startsWith(prefix, Qt::CaseInsensitive)) {
                        candidate = code;
                        break;
                    }
            }
        }
    }
    if (candidate.startsWith(QLatin1String("zh"), Qt::CaseInsensitive)) candidate = NormalizeChineseLocale(candidate);
    return candidate;
}

// Accepts a folder only if it holds the file named after it, such as de/Qkorb_de.qm. The outputs
// and current_ change only on success, so after a refusal the language is still the English
// default set by the caller.
bool Localization::TakeFileFrom(const QString& localisation, const QString& folder, QString* fileName,
                                QString* folderPath) {
    const QDir dir(localisation + QLatin1Char('/') + folder);
    if (!QFileInfo::exists(dir.filePath(FileNameOf(folder)))) {
        LogError(QStringLiteral("Missing Localization file, using the default language."));
        return false;
    }
    *fileName = FileNameOf(folder);
    *folderPath = dir.absolutePath();
    current_ = folder;
    return true;
}

// Takes no lock itself; GetLanguage, InstallTranslator, Translate and GetHelpLanguageCode hold it
// around the call.
QString Localization::DetermineLanguage() {
    if (!current_.isEmpty()) return current_;
    // Set before anything can fail, so each early return below yields English and later calls
    // return at once instead of searching again.
    current_ = kEnglish;
    const QString candidate = DetermineCandidate();
    const QString language = BeforeFirst(candidate, QLatin1Char('_'));
    if (candidate.isEmpty() || language.isEmpty()) {
        LogError(QStringLiteral("Found invalid OS language, using the default language."));
        return current_;
    }
    // Every English variant, "en_GB" included, ends as "en_US" with no translation file, and the
    // last used file name in the registry is left alone.
    if (language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0) return current_;
    const QDir localisation(sources_.applicationDir() + QStringLiteral("/localisation"));
    if (!localisation.exists()) {
        LogError(QStringLiteral("Missing Localization folder, using the default language."));
        return current_;
    }
    LogError(QStringLiteral("approved language %1").arg(candidate));
    const QString root = localisation.absolutePath();
    QString fileName;
    QString folderPath;
    auto canEnter = [&root](const QString& folder) { return QFileInfo(root + QLatin1Char('/') + folder).isDir(); };
    if (canEnter(candidate) || canEnter(language)) {
        // The full code is preferred to the bare language: "de_DE" takes a folder "de_DE" if there
        // is one, else "de". A folder without its file ends the search with English.
        if (!TakeFileFrom(root, canEnter(candidate) ? candidate : language, &fileName, &folderPath)) return current_;
    } else {
        const QStringList parts = candidate.split(QLatin1Char('_'));
        // A region counts only when the code has exactly two parts; a three-part code is matched
        // by language alone.
        const QString region = parts.size() == 2 ? parts[1] : QString();
        // Takes the first folder whose name starts with the language or the region. "pt_PT" can
        // reach "pt_BR" through "pt", and "nn_NO" can reach "no" through its region. The listing
        // is unsorted, so with several matches the file system's order decides.
        for (const QString& folder : localisation.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            const bool byLanguage = folder.startsWith(language, Qt::CaseInsensitive);
            const bool byRegion = !region.isEmpty() && folder.startsWith(region, Qt::CaseInsensitive);
            if (!(byLanguage || byRegion) || !canEnter(folder)) continue;
            if (!TakeFileFrom(root, folder, &fileName, &folderPath)) return current_;
            break;
        }
    }
    // Still empty only when no folder matched; a matching folder without its file has already
    // returned.
    if (fileName.isEmpty()) {
        const QString last = ReadText(kLastUsed);
        if (!last.isEmpty()) {
            fileName = last;
            folderPath = root;
            // Recovers the code from the stored name: "Qkorb_de.qm" gives "de". If nothing is
            // left, current_ stays English.
            const QString code = QString(last).remove(QStringLiteral("Qkorb_")).remove(QStringLiteral(".qm"));
            if (!code.isEmpty()) current_ = code;
        }
    }
    if (fileName.isEmpty()) {
        Logger::LogWarningString(localization_component,
                                 QStringLiteral("Failed to fetch the required qm file, using the default one."));
        return current_;
    }
    translationFile_ = folderPath + QLatin1Char('/') + fileName;
    Utilities::WriteRegistryString(kQkKey, kLastUsed, QFileInfo(fileName).fileName().toStdU16String().c_str());
    return current_;
}

void Localization::LoadTranslator() {
    // One attempt per object: the translator is kept even when a load fails, and lookups in it
    // then give empty text, which Translate handles.
    if (translator_) return;
    translator_ = std::make_unique<QTranslator>();
    if (!translationFile_.isEmpty()) translator_->load(translationFile_);
    if (brandingTranslation_.isEmpty()) GetBrandingTranslationPath();
    if (!brandingTranslation_.isEmpty()) translator_->load(brandingTranslation_);
}

// An empty result means the application font is left alone. Japanese gets its own font on the
// newer system version and otherwise goes through the table like the rest.
QString Localization::FontFor(const QString& language, int osType) const {
    if (language.startsWith(QLatin1String("ja"), Qt::CaseInsensitive) && osType == kWindows10)
        return QStringLiteral("Yu Gothic UI");
    const auto found = fonts_.find(language);
    return found == fonts_.end() ? QString() : found->second;
}

bool Localization::InstallTranslator(QCoreApplication* application) {
    ScopedLock guard(lock_.get());
    const int osType = sources_.osType();
    const QString language = DetermineLanguage();
    const QString system = sources_.systemLocale();
    // English texts on a Chinese or Japanese system get a Latin interface font. FontFor has no
    // entry for English, so this choice isn't overwritten further down.
    if (language == kEnglish && (system.startsWith(QLatin1String("zh"), Qt::CaseInsensitive) ||
                                 system.startsWith(QLatin1String("ja"), Qt::CaseInsensitive)))
        SetApplicationFont(QStringLiteral("Segoe UI"));
    LoadTranslator();
    translatorLoaded_ = !translator_->isEmpty();
    const QString font = FontFor(current_, osType);
    if (!font.isEmpty()) {
        Logger::LogDebugString(localization_component, QStringLiteral("Loading font %1").arg(font));
        SetApplicationFont(font);
    }
    // Fonts are already set by now, even when this returns false for an empty translator or a null
    // application.
    if (!translatorLoaded_ || !application) return false;
    // Qt doesn't take ownership, so translator_ must live as long as it is installed.
    return QCoreApplication::installTranslator(translator_.get());
}

// Works without InstallTranslator having been called, since it determines the language and loads
// the files itself. Text with no translation comes back as the source, read as UTF-8.
QString Localization::Translate(const char* context, const char* sourceText, const char* disambiguation, int n) {
    ScopedLock guard(lock_.get());
    DetermineLanguage();
    LoadTranslator();
    const QString answer = translator_->translate(context, sourceText, disambiguation, n);
    return answer.isEmpty() ? QString::fromUtf8(sourceText) : answer;
}

QStringList Localization::GetSupportedLanguages() {
    if (nativeNames_.isEmpty())
        for (const char* name : kNativeNames) nativeNames_ << QString::fromUtf8(name);
    return nativeNames_;
}

// Doesn't trigger the determination: it gives -1 until a language is set, and also when current_
// isn't in the list. "de" gives 3.
int Localization::GetCurrentLanguageIndex() const {
    if (current_.isEmpty()) return -1;
    return codes_.indexOf(current_);
}

bool Localization::IsLanguageOverridden() const { return !ReadText(kOverride).isEmpty(); }

// A negative index removes the override, so a later determination follows the system again; an
// index past the end is ignored. Index 3 stores "de". The report is sent for a stored choice, not
// for a removal.
void Localization::SetLanguage(int index) {
    if (index < 0) {
        Utilities::DeleteRegistryValue(kQkKey, kOverride);
        return;
    }
    if (index >= codes_.size()) return;
    Utilities::WriteRegistryString(kQkKey, kOverride, codes_[index].toStdU16String().c_str());
    if (sources_.reportLanguage) sources_.reportLanguage(codes_[index]);
}

QString Localization::GetHelpLanguageCode() {
    // Under the lock, so that the first determination happens once; the
    // registry configuration asks without holding its own.
    ScopedLock guard(lock_.get());
    DetermineLanguage();
    QString code;
    if (current_.startsWith(QLatin1String("zh"), Qt::CaseInsensitive)) {
        const QString normal = NormalizeChineseLocale(current_);
        const int at = normal.indexOf(QLatin1Char('_'));
        // Chinese is identified by region: "zh_CN" gives "CN", which matches "cn" below and is
        // returned in upper case, while "zh_TW" gives "TW", which isn't listed, so the result is
        // empty.
        code = at < 0 ? QString() : normal.mid(at + 1);
    } else if (current_.startsWith(QLatin1String("ja"), Qt::CaseInsensitive)) {
        code = QStringLiteral("jp");
    } else {
        code = BeforeFirst(current_, QLatin1Char('_'));
    }
    for (const QString& known : helpCodes_)
        if (known.compare(code, Qt::CaseInsensitive) == 0) return code;
    return QString();
}

// Only a path that exists is remembered; after a miss, the next call looks again. An empty result
// means there is no branding file for the language.
QString Localization::GetBrandingTranslationPath() {
    if (!brandingTranslation_.isEmpty()) return brandingTranslation_;
    if (current_.isEmpty()) DetermineLanguage();
    const QString folder = sources_.brandingDir();
    if (folder.isEmpty()) return QString();
    // The folder must already end with a separator, since the subfolder name is appended directly.
    // For "de" the path ends in Localisation/de/Qkorb_de.qm after the replacement below.
    const QString path = folder + QStringLiteral("Localisation\\%1\\").arg(current_) + FileNameOf(current_);
    // The registry's folder ends with a Windows separator; the file system
    // here takes both.
    const QString local = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo::exists(local)) return QString();
    brandingTranslation_ = local;
    return brandingTranslation_;
}

} // namespace Core
