#pragma once
// One driver build on the driver update page, read only.
#include <QObject>
#include <QString>

namespace UI_Launcher {

class DriverUpdateItemModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString versionNumberToDisplay READ versionNumberToDisplay CONSTANT)
    Q_PROPERTY(QString actualVersionNumber READ actualVersionNumber CONSTANT)
    Q_PROPERTY(QString buildName READ buildName CONSTANT)
    Q_PROPERTY(QString releaseNote READ releaseNote CONSTANT)

public:
    DriverUpdateItemModel(QString versionNumberToDisplay, QString actualVersionNumber, QString buildName,
                          QString releaseNote, QObject* parent)
        : QObject(parent), versionNumberToDisplay_(std::move(versionNumberToDisplay)),
          actualVersionNumber_(std::move(actualVersionNumber)), buildName_(std::move(buildName)),
          releaseNote_(std::move(releaseNote)) {}

    QString versionNumberToDisplay() const { return versionNumberToDisplay_; }
    QString actualVersionNumber() const { return actualVersionNumber_; }
    QString buildName() const { return buildName_; }
    QString releaseNote() const { return releaseNote_; }

private:
    QString versionNumberToDisplay_;
    QString actualVersionNumber_;
    QString buildName_;
    QString releaseNote_;
};

} // namespace UI_Launcher
