// Output files: the old file stays whole until the new one replaces it, special files are never replaced,
// links are written through, and a full disk is named as such.
#include "app/Files.h"
#include "report/ReportFixture.h"

#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"
#include "platform/app/SafeFile.h"
#include "platform/report/Devices.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using platform::app::Exception;
using platform::app::TSafeFile;

namespace {

constexpr uint Nobody = 65534;

QByteArray Content(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void Put(const QString& path, const QByteArray& data, mode_t mode = 0644)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    QCOMPARE(::chmod(Local(path).constData(), mode), 0);
}

// The message of what `write` throws; empty when nothing is thrown.
template <typename F>
QString Thrown(F write)
{
    try {
        write();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

void Write(const QString& path, const QByteArray& data)
{
    TSafeFile f(path, QStringLiteral("CSV"));
    f.Open();
    f.write(data);
    f.Commit();
}

}   // namespace

class tst_SafeFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<TFullDisk> disk;
    QString full;   // where the disk is full; empty where none can be mounted

    QString Folder(const QString& name) { return FreshFolder(dir.path(), name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        disk = std::make_unique<TFullDisk>(dir.filePath("full"), QStringList{"old.csv"});
        full = disk->Path();
    }
    void cleanupTestCase() { disk.reset(); }

    // The new content replaces the old file, which keeps its permissions; nothing else is left.
    void replacesRegularFile()
    {
        const QString folder = Folder("regular");
        Put(folder + "/out.csv", "old", 0640);
        Write(folder + "/out.csv", "new");
        QCOMPARE(Content(folder + "/out.csv"), QByteArray("new"));
        QCOMPARE(ModeOf(folder + "/out.csv") & 07777, mode_t(0640));
        Write(folder + "/new.csv", QByteArray(200000, 'x'));   // more than one buffer
        QCOMPARE(Content(folder + "/new.csv"), QByteArray(200000, 'x'));
        QCOMPARE(Entries(folder), (QStringList{"new.csv", "out.csv"}));
    }

    // Until Commit() the old file is untouched and the new one has no name (a killed run leaves nothing);
    // an abandoned write leaves no temporary file.
    void abandonedWriteKeepsOldFile()
    {
        const QString folder = Folder("abandoned");
        Put(folder + "/out.csv", "old");
        {
            TSafeFile f(folder + "/out.csv", "CSV");
            f.Open();
            f.write(QByteArray(100000, 'x'));
            QCOMPARE(Entries(folder), QStringList{"out.csv"});
            QCOMPARE(Content(folder + "/out.csv"), QByteArray("old"));
        }
        QCOMPARE(Content(folder + "/out.csv"), QByteArray("old"));
        QCOMPARE(Entries(folder), QStringList{"out.csv"});
    }

    // Devices, FIFOs, sockets and folders are refused, also behind a link, and stay as they were.
    void refusesSpecialFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("device") << "device"
                                << "é um dispositivo, não um arquivo comum";
        QTest::newRow("fifo") << "fifo"
                              << "é um FIFO (pipe), não um arquivo comum";
        QTest::newRow("socket") << "socket"
                                << "é um socket, não um arquivo comum";
        QTest::newRow("folder") << "folder"
                                << "é uma pasta";
        QTest::newRow("link to fifo") << "link"
                                      << "é um FIFO (pipe), não um arquivo comum";
        QTest::newRow("missing folder") << "missing"
                                        << "não existe";
    }
    void refusesSpecialFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString folder = Folder("special");
        QString node = folder + "/node";
        if (kind == "folder") {
            QVERIFY(QDir().mkdir(node));
        } else if (kind == "missing") {
            node = folder + "/no/such/out.csv";
        } else {
            node = MakeSpecial(kind == "link" ? "fifo" : kind, node);
            if (node.isEmpty()) QSKIP("no device node can be made here");
        }
        QString path = node;
        if (kind == "link") QVERIFY(QFile::link("node", path = folder + "/link.csv"));
        const mode_t before = ModeOf(node);
        const QString error = Thrown([&] { Write(path, "new"); });
        QVERIFY2(error.startsWith("Não foi possível gravar o arquivo CSV \"" + path + "\": ") && error.contains(message),
                 qPrintable(error));
        QCOMPARE(ModeOf(node), before);
        QCOMPARE(Entries(folder).filter(QRegularExpression("^\\.")), QStringList());
    }

    // A link is written through to the file it finally names, beside that file; the links stay links.
    void followsLinks()
    {
        const QString here = Folder("links"), there = Folder("links-there");
        Put(there + "/real.csv", "old");
        QVERIFY(QFile::link("../links-there/real.csv", here + "/second.csv"));
        QVERIFY(QFile::link("second.csv", here + "/first.csv"));
        Write(here + "/first.csv", "new");
        QCOMPARE(Content(there + "/real.csv"), QByteArray("new"));
        QVERIFY(QFileInfo(here + "/first.csv").isSymLink() && QFileInfo(here + "/second.csv").isSymLink());
        QCOMPARE(Entries(here), (QStringList{"first.csv", "second.csv"}));
        QCOMPARE(Entries(there), QStringList{"real.csv"});

        QVERIFY(QFile::link("../links-there/made.csv", here + "/dangling.csv"));
        Write(here + "/dangling.csv", "made");
        QCOMPARE(Content(there + "/made.csv"), QByteArray("made"));

        QVERIFY(QFile::link("loop-b.csv", here + "/loop-a.csv"));
        QVERIFY(QFile::link("loop-a.csv", here + "/loop-b.csv"));
        const QString error = Thrown([&] { Write(here + "/loop-a.csv", "x"); });
        QVERIFY2(error.contains(qt_error_string(ELOOP)), qPrintable(error));
    }

    // In a world-writable sticky folder a link is followed only when it is ours or the folder owner's, as the
    // kernel itself rules for links there; one planted by anybody else is refused and its target kept.
    void plantedLinks_data()
    {
        QTest::addColumn<uint>("folderMode");
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("linkOwner");
        QTest::addColumn<bool>("throughOurLink");   // reached through a link of ours elsewhere first
        QTest::addColumn<bool>("refused");
        const uint us = ::geteuid(), other = Nobody;
        QTest::newRow("another user's link in a shared folder") << 01777u << us << other << false << true;
        QTest::newRow("same, reached through our own link") << 01777u << us << other << true << true;
        QTest::newRow("the folder owner's link") << 01777u << other << other << false << false;
        QTest::newRow("our link in another's shared folder") << 01777u << other << us << false << false;
        QTest::newRow("not sticky") << 0777u << us << other << false << false;
        QTest::newRow("sticky, not world-writable") << 01775u << us << other << false << false;
    }
    void plantedLinks()
    {
        QFETCH(uint, folderMode);
        QFETCH(uint, folderOwner);
        QFETCH(uint, linkOwner);
        QFETCH(bool, throughOurLink);
        QFETCH(bool, refused);
        if (::geteuid() != 0) QSKIP("files of another user can be made only as root");
        const QString shared = Folder("shared"), there = Folder("private"), here = Folder("ours");
        Put(there + "/secret", "secret", 0600);
        QVERIFY(QFile::link(there + "/secret", shared + "/x.csv"));
        QCOMPARE(::lchown(Local(shared + "/x.csv").constData(), linkOwner, linkOwner), 0);
        QCOMPARE(::chown(Local(shared).constData(), folderOwner, folderOwner), 0);
        QCOMPARE(::chmod(Local(shared).constData(), folderMode), 0);
        QString path = shared + "/x.csv";
        if (throughOurLink) {
            QVERIFY(QFile::link(path, here + "/mine.csv"));
            path = here + "/mine.csv";
        }
        const QString error = Thrown([&] { Write(path, "new"); });
        if (refused) {
            QVERIFY2(error.contains("é um link simbólico de outro usuário numa pasta compartilhada (" + shared + ")"),
                     qPrintable(error));
            QCOMPARE(Content(there + "/secret"), QByteArray("secret"));
            QCOMPARE(ModeOf(there + "/secret") & 07777, mode_t(0600));
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(Content(there + "/secret"), QByteArray("new"));
        }
        QCOMPARE(Entries(there), QStringList{"secret"});
        QCOMPARE(Entries(shared), QStringList{"x.csv"});
    }

    // A name's bytes survive the trip through text, whatever they are; UTF-8 reads as itself.
    void namesAsBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");   // what it reads as; empty: not to be shown as it is
        QTest::newRow("ascii") << QByteArray("/tmp/a b.pdf") << "/tmp/a b.pdf";
        QTest::newRow("utf-8") << QByteArray("relat\xc3\xb3rio.pdf") << QString::fromUtf8("relatório.pdf");
        QTest::newRow("utf-8, four bytes") << QByteArray("\xf0\x9f\x93\x84.pdf") << QString::fromUtf8("\xf0\x9f\x93\x84.pdf");
        QTest::newRow("latin-1") << QByteArray("rel\xe1t\xf3rio.pdf") << QString();
        QTest::newRow("cut sequence") << QByteArray("a\xc3") << QString();
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << QString();
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa1") << QString();
        QTest::newRow("past unicode") << QByteArray("\xf4\x90\x80\x80") << QString();
        QTest::newRow("replacement character itself") << QByteArray("\xef\xbf\xbd") << QString(QChar(0xfffd));
    }
    void namesAsBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString name = platform::app::DecodeName(bytes);
        QCOMPARE(platform::app::EncodeName(name), bytes);
        if (!text.isEmpty()) QCOMPARE(name, text);
        else QVERIFY(!name.contains(QChar(0xfffd)));
    }

    // A file whose name is not UTF-8 is written under that very name, through a link named so as well.
    void writesLatin1Names()
    {
        const QString folder = Folder("latin1");
        const QByteArray raw = Local(folder) + "/rel\xe1t\xf3rio.csv";
        const QString name = platform::app::DecodeName(raw);
        Write(name, "one");
        QCOMPARE(::symlink("rel\xe1t\xf3rio.csv", (Local(folder) + "/liga\xe7\xe3o").constData()), 0);
        Write(platform::app::DecodeName(Local(folder) + "/liga\xe7\xe3o"), "two");
        QFile f;
        const int fd = ::open(raw.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QVERIFY(f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(f.readAll(), QByteArray("two"));
        // The file and the link, nothing else; removed here, as Qt cannot see them to clean up.
        QCOMPARE(RawEntries(folder), (QList<QByteArray>{"liga\xe7\xe3o", "rel\xe1t\xf3rio.csv"}));
        for (const QByteArray& e : RawEntries(folder)) QCOMPARE(::unlink((Local(folder) + "/" + e).constData()), 0);
    }

    void errorTexts()
    {
        QVERIFY(platform::app::FileErrorText(ENOSPC).contains("o disco está cheio"));
        QCOMPARE(platform::app::FileErrorText(EIO), qt_error_string(EIO));
    }

    // A full disk is named in the message, whether it shows on a write or at the end; the old file stays.
    void diskFull_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small, found at the end") << 100;
        QTest::newRow("large, found while writing") << 1000000;
    }
    void diskFull()
    {
        QFETCH(int, size);
        if (full.isEmpty()) QSKIP("no file system can be mounted here");
        const QString error = Thrown([&] { Write(full + "/old.csv", QByteArray(size, 'x')); });
        QVERIFY2(error ==
                     "Não foi possível gravar o arquivo CSV \"" + full + "/old.csv\": o disco está cheio (não há espaço livre)",
                 qPrintable(error));
        QCOMPARE(Content(full + "/old.csv"), QByteArray("old"));
        QCOMPARE(Entries(full), (QStringList{"fill", "old.csv"}));
    }

    // A PDF written through the safe file reads back whole.
    void reportToLink()
    {
        const QString folder = Folder("pdf");
        auto rows = fixture::MakeRows(1, 1, 2, 10);
        fixture::TFixtureReport f(rows.get());
        Put(folder + "/real.pdf", "old");
        QVERIFY(QFile::link("real.pdf", folder + "/link.pdf"));
        f.report.DeviceType = platform::report::dtPDFFile;
        f.report.TextFileName = folder + "/link.pdf";
        f.report.Print();
        QVERIFY(QFileInfo(folder + "/link.pdf").isSymLink());
        QCOMPARE(PdfInfo(folder + "/real.pdf").value("Pages").toInt(), 1);
        QVERIFY(PdfText(folder + "/real.pdf").contains("CLIENTE 00001"));
        QCOMPARE(Entries(folder), (QStringList{"link.pdf", "real.pdf"}));
    }
};

QTEST_MAIN(tst_SafeFile)
#include "tst_safefile.moc"
