/*
 * Runs a program while the calling thread waits, and kills it when a wait fails.
 */
#include "TestProgram.h"

#include <QProcess>

QString TestProgram::winMsg() const { return QStringLiteral(VALTOR_WINMSG); }

int TestProgram::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // Each wait has its own limit of 10 s, so a slow start and a slow end can add up.
    if (!process.waitForStarted(10000) || !process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    // A crash gives -1 as well, since its exit code means nothing.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString TestProgram::output(const QString& program, const QStringList& arguments) const {
    QProcess process;
    // Only the error channel is passed on, which leaves standard output to be read below.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}
