#pragma once

#include <QObject>
#include <QString>

namespace UI_Common {

class ShellServices;

// Process-wide facts for QML ("appConfig"). Every value is read once per UI
// thread run and kept: a registry change is seen after the UI thread restarts.
class AppConfigModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool benchmarkMode READ benchmarkMode CONSTANT)
    Q_PROPERTY(bool useAnimationWorkaround READ useAnimationWorkaround CONSTANT)
    Q_PROPERTY(bool useLargerFont READ useLargerFont CONSTANT)
    Q_PROPERTY(bool debugMode READ debugMode CONSTANT)
    Q_PROPERTY(QString language READ language CONSTANT)

public:
    AppConfigModel(ShellServices& services, QObject* parent = nullptr);

    bool benchmarkMode();
    bool useAnimationWorkaround();
    bool useLargerFont();
    bool debugMode();
    QString language();

private:
    ShellServices& m_services;
    bool m_benchmarkMode = false;
    bool m_benchmarkModeUnread = true;
    bool m_debugMode = false;
    bool m_debugModeUnread = true;
    bool m_animationWorkaround = false;
    bool m_animationWorkaroundUnread = true;
    QString m_language;
    bool m_languageUnread = true;
};

} // namespace UI_Common
