#include "platform/app/SafeFile.h"
#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::app {

namespace {

constexpr qsizetype BufferSize = 64 * 1024;
constexpr int MaxLinks = 40;   // as the kernel's own limit

QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString KindProblem(mode_t mode)
{
    if (S_ISDIR(mode)) return QStringLiteral("é uma pasta");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("é um dispositivo, não um arquivo comum");
    if (S_ISFIFO(mode)) return QStringLiteral("é um FIFO (pipe), não um arquivo comum");
    if (S_ISSOCK(mode)) return QStringLiteral("é um socket, não um arquivo comum");
    if (!S_ISREG(mode)) return QStringLiteral("não é um arquivo comum");
    return {};
}

QString ReadLink(const QByteArray& link)
{
    QByteArray buf(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.constData(), buf.data(), size_t(buf.size()));
    return n < 0 ? QString() : DecodeName(buf.left(n));
}

// The kernel's rule for links in shared folders (protected_symlinks), which our own resolution would
// otherwise bypass: in a world-writable sticky folder such as /tmp, a link is followed only when it
// belongs to whoever follows it or to the folder's owner; anyone else may have planted it there.
bool PlantedLink(const QString& folder, const struct stat& link)
{
    struct stat dir {};
    if (::stat(EncodeName(folder).constData(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

}   // namespace

QString FileErrorText(int errnum)
{
    switch (errnum) {
    case ENOSPC: return QStringLiteral("o disco está cheio (não há espaço livre)");
    case EDQUOT: return QStringLiteral("a cota de disco do usuário se esgotou");
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada (%1)").arg(qt_error_string(errnum));
    case EROFS: return QStringLiteral("o disco é somente leitura");
    default: return qt_error_string(errnum);
    }
}

QString OutputProblem(const QString& path, QString* target)
{
    QString p = AbsoluteName(path);
    for (int links = 0;; ++links) {
        struct stat st {};
        const QByteArray local = EncodeName(p);
        if (::lstat(local.constData(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT) return FileErrorText(err);
            const QString folder = FolderOf(p);
            struct stat dir {};
            if (::stat(EncodeName(folder).constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
                return QStringLiteral("a pasta \"%1\" não existe").arg(folder);
            break;   // a new file
        }
        if (S_ISLNK(st.st_mode)) {
            if (links == MaxLinks) return FileErrorText(ELOOP);
            if (PlantedLink(FolderOf(p), st))
                return QStringLiteral("é um link simbólico de outro usuário numa pasta compartilhada (%1) e não é seguido")
                    .arg(FolderOf(p));
            const QString to = ReadLink(local);
            if (to.isEmpty()) return FileErrorText(errno);
            p = to.startsWith(u'/') ? to : FolderOf(p) + u'/' + to;
            continue;
        }
        if (const QString problem = KindProblem(st.st_mode); !problem.isEmpty()) return problem;
        break;
    }
    if (target) *target = p;
    return {};
}

TSafeFile::TSafeFile(const QString& fileName, const QString& what) : FFileName(fileName), FWhat(what) {}

TSafeFile::~TSafeFile() { Discard(); }

QString TSafeFile::ErrorMessage(const QString& reason) const
{
    return QStringLiteral("Não foi possível gravar o arquivo %1 \"%2\": %3").arg(FWhat, FFileName, reason);
}

void TSafeFile::Fail(const QString& reason)
{
    Discard();
    throw Exception(ErrorMessage(reason));
}

QString TSafeFile::HiddenName() const
{
    // Hidden beside the target, so the rename stays on one file system and never crosses into another folder.
    return FolderOf(FTarget) + QStringLiteral("/.") + FTarget.mid(FTarget.lastIndexOf(u'/') + 1).left(200) + u'.';
}

void TSafeFile::Open()
{
    Discard();
    if (FFileName.trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o nome do arquivo %1.").arg(FWhat));
    if (const QString problem = OutputProblem(FFileName, &FTarget); !problem.isEmpty()) Fail(problem);
    // A file without a name until it is complete: a run killed half-way leaves nothing behind. It gets its
    // name through /proc, so without /proc it is a hidden file from the start.
    const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    FFd = proc ? ::open(EncodeName(FolderOf(FTarget)).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (FFd >= 0) {
        FUnnamed = true;
        FTemp = QStringLiteral("/proc/self/fd/%1").arg(FFd);
    } else if (!proc || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // File systems without unnamed files get a hidden one.
        QByteArray tmpl = EncodeName(HiddenName() + QStringLiteral("XXXXXX"));
        FFd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (FFd < 0) Fail(FileErrorText(errno));
        FTemp = DecodeName(tmpl);
    } else {
        Fail(FileErrorText(errno));
    }
    FErrno = 0;
    FBuffer.clear();
    FBuffer.reserve(BufferSize);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TSafeFile::writeData(const char* data, qint64 len)
{
    if (FFd < 0 || FErrno) return -1;
    if (FBuffer.size() + len > BufferSize && !FlushBuffer()) return -1;
    if (len >= BufferSize) {
        FBuffer.append(data, len);
        return FlushBuffer() ? len : -1;
    }
    FBuffer.append(data, len);
    return len;
}

bool TSafeFile::FlushBuffer()
{
    const char* p = FBuffer.constData();
    qsizetype left = FBuffer.size();
    while (left > 0) {
        const ssize_t n = ::write(FFd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            FErrno = errno;
            setErrorString(FileErrorText(FErrno));
            return false;
        }
        p += n;
        left -= n;
    }
    FBuffer.clear();
    return true;
}

void TSafeFile::Flush()
{
    if (FFd < 0) throw Exception(ErrorMessage(QStringLiteral("o arquivo não foi aberto")));
    if (!FlushBuffer() || FErrno) Fail(FileErrorText(FErrno));
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(FFd) != 0 && errno != EINVAL) Fail(FileErrorText(errno));
    if (FUnnamed) {
        // The complete file gets its hidden name only now, for the rename.
        const QByteArray proc = EncodeName(FTemp);
        for (int attempt = 0; FUnnamed; ++attempt) {
            const QString name = HiddenName() + QString::number(QRandomGenerator::global()->generate(), 36);
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, EncodeName(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
                FUnnamed = false;
                FTemp = name;
            } else if (errno != EEXIST || attempt == 100) {
                Fail(FileErrorText(errno));
            }
        }
    }
}

void TSafeFile::Commit()
{
    Flush();

    // The new file takes the old one's permissions; a new name gets those of any new file.
    struct stat old {};
    const QByteArray target = EncodeName(FTarget);
    const bool exists = ::lstat(target.constData(), &old) == 0;
    if (exists && S_ISREG(old.st_mode)) {
        ::fchmod(FFd, old.st_mode & 07777);
        if (::geteuid() == 0 && ::fchown(FFd, old.st_uid, old.st_gid) != 0) {
            // Keeping the owner is a courtesy; the content is what was asked for.
        }
    } else if (exists && !S_ISLNK(old.st_mode)) {
        // Something else took the name since Open(): it is not ours to replace.
        Fail(QStringLiteral("\"%1\" %2").arg(FTarget, KindProblem(old.st_mode)));
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(FFd, 0666 & ~mask);
    }
    if (::rename(EncodeName(FTemp).constData(), target.constData()) != 0) Fail(FileErrorText(errno));
    FTemp.clear();
    ::close(FFd);   // after fsync nothing is left for close to report
    FFd = -1;
    QIODevice::close();
    // The rename itself survives a power cut only once the folder is on disk.
    const int dir = ::open(EncodeName(FolderOf(FTarget)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void TSafeFile::Discard()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    if (!FTemp.isEmpty() && !FUnnamed) ::unlink(EncodeName(FTemp).constData());
    FTemp.clear();
    FUnnamed = false;
    FBuffer.clear();
    if (isOpen()) QIODevice::close();
}

}   // namespace platform::app
