/*
 * Answers QML's questions about the process from cached members. On the first call a getter asks
 * ShellServices and clears its Unread flag, so a stored false or empty text is not taken for an
 * unread one; useLargerFont stores nothing and decides from language().
 */
#include "AppConfigModel.h"

#include "ShellServices.h"

namespace UI_Common {

namespace {
constexpr int kOsWindows7 = 1;
}

AppConfigModel::AppConfigModel(ShellServices& services, QObject* parent) : QObject(parent), m_services(services) {}

bool AppConfigModel::benchmarkMode() {
    if (m_benchmarkModeUnread) {
        bool value = false;
        // A failed call may have written to value, so it is set back to false. That false is
        // cached too, and the service is not asked again.
        if (!m_services.IsBenchmarkMode(value)) value = false;
        m_benchmarkMode = value;
        m_benchmarkModeUnread = false;
    }
    return m_benchmarkMode;
}

bool AppConfigModel::debugMode() {
    if (m_debugModeUnread) {
        bool value = false;
        if (!m_services.IsDebug(value)) value = false;
        m_debugMode = value;
        m_debugModeUnread = false;
    }
    return m_debugMode;
}

bool AppConfigModel::useAnimationWorkaround() {
    // Windows 7 systems that keep the default renderer need the QML-side
    // workaround; those forced to Direct3D 9 render with the basic loop instead.
    if (m_animationWorkaroundUnread) {
        // The Direct3D 9 question is asked only on Windows 7.
        m_animationWorkaround = m_services.GetOSType() == kOsWindows7 && !m_services.IsWin7Dx9Forced();
        m_animationWorkaroundUnread = false;
    }
    return m_animationWorkaround;
}

QString AppConfigModel::language() {
    if (m_languageUnread) {
        m_language = m_services.GetLanguage().toLower();
        m_languageUnread = false;
        m_services.LogDebug(launcher_ui_component, QStringLiteral("AppConfig language %1").arg(m_language));
    }
    return m_language;
}

bool AppConfigModel::useLargerFont() {
    // The codes match because language() lower-cases its text: zh_CN arrives here as zh_cn.
    const QString code = language();
    return code == QLatin1String("zh_cn") || code == QLatin1String("zh_tw") || code == QLatin1String("ja") ||
           code == QLatin1String("ko_kr");
}

} // namespace UI_Common
