#include "platform/xlsx/Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform::xlsx {

namespace {
// xdg-open hands the file over and ends at once on most desktops; where it runs the application
// in the foreground instead, it is still running after this long and counts as having opened it.
constexpr int kOpenerWaitMs = 5000;
}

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
    auto* p = new QProcess;
    p->setProgram(opener);
    p->setArguments({file});
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start();
    if (!p->waitForStarted()) {
        delete p;
        return false;
    }
    if (p->waitForFinished(kOpenerWaitMs)) {
        const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        delete p;
        if (ok && by) *by = {opener, 0, url};
        return ok;
    }
    const qint64 pid = p->processId();
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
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
        if (!QProcess::startDetached(program, args, QString(), &pid)) continue;
        if (by) *by = {program, pid, QUrl::fromLocalFile(file).toString()};
        return true;
    }
    return false;
}

} // namespace platform::xlsx
