#pragma once
// Files as the output tests look at them: kinds and modes without following links, whole folders with
// their hidden entries, and a disk with no free byte.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

inline QByteArray Local(const QString& path) { return QFile::encodeName(path); }

// The kind and permissions of `path` itself (a link is not followed); 0 when there is nothing.
inline mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(Local(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Everything in a folder, hidden files included, by name.
inline QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Everything in a folder as the file system names it, bytes that are not UTF-8 included (Qt's listing
// leaves such names out).
inline QList<QByteArray> RawEntries(const QByteArray& folder)
{
    QList<QByteArray> out;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0) out << QByteArray(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}
inline QList<QByteArray> RawEntries(const QString& folder) { return RawEntries(Local(folder)); }

// An empty folder `name` under `parent`, made afresh.
inline QString FreshFolder(const QString& parent, const QString& name)
{
    const QString f = parent + u'/' + name;
    QDir(f).removeRecursively();
    QDir().mkpath(f);
    return f;
}

// A special file of `kind` ("device", "fifo" or "socket") made at `path`; returns where it is. A device is a
// twin of /dev/null; where this user may not make one, /dev/null itself (which only root could replace).
// Empty when root cannot make one either.
inline QString MakeSpecial(const QString& kind, const QString& path)
{
    int rc = -1;
    if (kind == "fifo") rc = ::mkfifo(Local(path).constData(), 0644);
    if (kind == "socket") rc = ::mknod(Local(path).constData(), S_IFSOCK | 0644, 0);
    if (kind == "device") rc = ::mknod(Local(path).constData(), S_IFCHR | 0666, makedev(1, 3));
    if (rc == 0) return path;
    return kind == "device" && ::geteuid() != 0 ? QStringLiteral("/dev/null") : QString();
}

// A tiny file system mounted on `folder` and filled up after `files` are written into it (each with the
// text "old"); unmounted again by the destructor. Path() is empty where mounting is not allowed.
class TFullDisk {
public:
    TFullDisk(const QString& folder, const QStringList& files = {})
    {
        QDir().mkpath(folder);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", folder}) != 0) return;
        FPath = folder;
        for (const QString& name : files) {
            QFile f(folder + u'/' + name);
            if (f.open(QIODevice::WriteOnly)) f.write("old");
        }
        QProcess::execute("dd", {"if=/dev/zero", "of=" + folder + "/fill", "bs=4096", "status=none"});
    }
    ~TFullDisk()
    {
        if (!FPath.isEmpty()) QProcess::execute("umount", {FPath});
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    const QString& Path() const { return FPath; }

private:
    QString FPath;
};
