#pragma once
// The language of the user interface, decided once per process: the user's
// choice (LanguageOverride) or the system's, matched to a translation file
// under "localisation" beside the executable; the translator and a font
// suited to the language for the UI thread; and the answers other parts ask
// of the language (its code, the list to choose from, single translations,
// the help site's code). A new choice is stored and used at the next start.
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QCoreApplication;
class QTranslator;

namespace Core {

class RecursiveLock;

class Localization {
public:
    // Where the determination looks; each left empty takes the system's or
    // the registry configuration's answer.
    struct Sources {
        std::function<QString()> systemLocale;
        std::function<QStringList()> uiLanguages;
        // The system services' OS type (1 Windows 7 SP1, 4 Windows 10 or
        // later); 0 while they are not built.
        std::function<int()> osType;
        std::function<QString()> applicationDir;
        std::function<QString()> brandingDir;
        // The user's choice for the usage data.
        std::function<void(const QString& code)> reportLanguage;
    };

    Localization();
    explicit Localization(Sources sources);
    ~Localization();
    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

    QString GetLanguage();
    // On the UI thread, once its application object exists.
    bool InstallTranslator(QCoreApplication* application);
    QString Translate(const char* context, const char* sourceText, const char* disambiguation, int n);
    bool IsTranslationLoaded() const { return translatorLoaded_; }
    QStringList GetSupportedLanguages();
    int GetCurrentLanguageIndex() const;
    bool IsLanguageOverridden() const;
    void SetLanguage(int index);
    QString GetHelpLanguageCode();
    QString GetBrandingTranslationPath();
    QString GetTranslationFilePath() const { return translationFile_; }
    // The font the language asks for; empty for most.
    QString FontFor(const QString& language, int osType) const;

    static QString NormalizeChineseLocale(const QString& code);

private:
    QString DetermineLanguage();
    QString DetermineCandidate();
    // Looks for the translation file in one language folder; false and
    // "en_US" when the folder lacks it.
    bool TakeFileFrom(const QString& localisation, const QString& folder, QString* fileName, QString* folderPath);
    void LoadTranslator();

    Sources sources_;
    QString current_;
    std::map<QString, QString> fonts_;
    QString translationFile_;
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<RecursiveLock> lock_;
    bool translatorLoaded_ = false;
    QStringList codes_;
    QStringList nativeNames_;
    QString brandingTranslation_;
    QStringList helpCodes_;
};

} // namespace Core
