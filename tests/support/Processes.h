#pragma once
// Running the project's programs and reading what they wrote, for the tests of the command-line tools.
#include <QProcess>
#include <QString>
#include <QStringList>

struct TProgramRun {
    int rc = -1;   // -1: crashed or did not finish
    QString out, err;
};

// Runs `program` from the build folder and waits for it (a program still running after `timeoutMs`
// is killed: a message box waiting for a user must fail the test, not hang it).
inline TProgramRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                              int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEN124_BINARY_DIR "/") + program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("%1 did not finish in time").arg(program)};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The text of a PDF as pdftotext lays it out.
inline QString PdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
