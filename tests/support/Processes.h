#pragma once
// Running the project's programs and the machine's PDF tools, and reading what they wrote.
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/BuildPaths.h"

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
    p.start(BinaryPath(program), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("%1 did not finish in time").arg(program)};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// What a tool from the machine's PATH prints (pdftotext, pdfinfo, pdffonts); empty when it fails.
inline QString ToolOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF as pdftotext lays it out.
inline QString PdfText(const QString& path)
{
    return ToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// The same, a page each.
inline QStringList PdfPages(const QString& path)
{
    QStringList pages = PdfText(path).split(QChar('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// pdfinfo's fields ("Pages", "Page size", ...).
inline QMap<QString, QString> PdfInfo(const QString& path)
{
    QMap<QString, QString> m;
    for (const QString& line : ToolOutput(QStringLiteral("pdfinfo"), {path}).split(u'\n')) {
        const int c = line.indexOf(u':');
        if (c > 0) m[line.left(c).trimmed()] = line.mid(c + 1).trimmed();
    }
    return m;
}
