#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Runs a program of the build for a test, as another process of the user's
// session would run: the layer's command-line tool, to act on windows from
// outside this process.
class TestProgram : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString winMsg READ winMsg CONSTANT)

public:
    using QObject::QObject;

    QString winMsg() const;

    // The program's exit status; -1 when it did not start or end within 10 s.
    Q_INVOKABLE int run(const QString& program, const QStringList& arguments) const;
    // The program's standard output; empty when it did not start or end within
    // 10 s.
    Q_INVOKABLE QString output(const QString& program, const QStringList& arguments) const;
};
