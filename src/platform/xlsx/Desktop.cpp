#include "platform/xlsx/Desktop.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace platform::xlsx {

namespace {
// A program that cannot show the file (no application for the type, a program that dies at once) says so
// within this moment; one that is still running afterwards counts as having taken the file.
constexpr int kEarlyExitMs = 1000;

// Starts `program` on its own and watches it for that moment, with the windows still drawn (their input
// waits): false when it did not start or ended with an error; otherwise it goes on by itself.
bool StartWatched(const QString& program, const QStringList& args, qint64* pid)
{
    auto* p = new QProcess;
    p->setProgram(program);
    p->setArguments(args);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start();
    if (!p->waitForStarted()) {
        delete p;
        return false;
    }
    if (pid) *pid = p->processId();
    QEventLoop loop;
    QTimer moment;
    moment.setSingleShot(true);
    QObject::connect(p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&moment, &QTimer::timeout, &loop, &QEventLoop::quit);
    moment.start(kEarlyExitMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (p->state() == QProcess::NotRunning) {
        const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        delete p;
        return ok;
    }
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    return true;
}
}   // namespace

bool OpenWithDesktop(const QString& path, TOpenedBy* by)
{
    const QFileInfo fi(path);
    if (!fi.isFile()) return false;
    // An absolute path never reads as an option of the program that gets it.
    const QString file = fi.absoluteFilePath();
    const QString url = QUrl::fromLocalFile(file).toString();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    // Run here rather than through QDesktopServices, which only knows that the opener started,
    // not whether an application took the file.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return false;
    qint64 pid = 0;
    if (!StartWatched(opener, {file}, &pid)) return false;
    if (by) *by = {opener, pid, url};
    return true;
#else
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return false;
    if (by) *by = {QStringLiteral("QDesktopServices"), 0, url};
    return true;
#endif
}

bool OpenWithOfficeCalc(const QString& path, TOpenedBy* by)
{
    const QFileInfo fi(path);
    if (!fi.isFile()) return false;
    const QString file = fi.absoluteFilePath();
    for (const char* name : {"libreoffice", "soffice", "localc", "openoffice"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (program.isEmpty()) continue;
        const QStringList args = qstrcmp(name, "localc") == 0 ? QStringList{file} : QStringList{QStringLiteral("--calc"), file};
        qint64 pid = 0;
        if (!StartWatched(program, args, &pid)) continue;
        if (by) *by = {program, pid, QUrl::fromLocalFile(file).toString()};
        return true;
    }
    return false;
}

}   // namespace platform::xlsx
