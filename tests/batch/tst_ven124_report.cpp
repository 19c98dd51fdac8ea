// ven124-report as a scheduler runs it: outputs, filters, and the errors that must stop it.
#include "app/Files.h"
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Generator.h"
#include "platform/db/Session.h"
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

TProgramRun Tool(const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C.UTF-8");
    return RunProgram(QStringLiteral("ven124-report"), args, env);
}

QString Scalar(quint32 h, const QString& sql)
{
    QSqlQuery q(platform::db::Session().Connection(h));
    q.exec(sql);
    return q.next() ? q.value(0).toString() : QString();
}

QByteArray Head(const QString& path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// What a file of each output starts with.
QByteArray Magic(const QString& format)
{
    if (format == "pdf") return "%PDF";
    if (format == "xlsx") return "PK";
    return "TRANSPORTADORA,";
}

// Hidden files left in a folder (the temporaries of an interrupted write would be).
QStringList Hidden(const QString& folder) { return Entries(folder).filter(QRegularExpression("^\\.")); }

} // namespace

class tst_Ven124Report : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString db;
    QString company1, carrier101;

    QString Out(const QString& name) const { return dir.filePath(name); }

    QStringList Month(const QString& format, const QString& path) const
    {
        return {"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--" + format, path};
    }

    QString Folder(const QString& name) const { return FreshFolder(dir.path(), name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(QFileInfo::exists(BinaryPath(QStringLiteral("ven124-report"))), "build the ven124-report tool first");
        db = dir.filePath("erp");
        erpdb::CreateDatabase(db);
        const quint32 h = erpdb::OpenConnection(db);
        erpdb::TGenerator(h).Generate(erpdb::TGeneratorSize::Parse("tiny"));
        company1 = Scalar(h, "select razao_social from talvo_fis.empresa where codigo_empresa = 1");
        carrier101 = Scalar(h, "select razao_social from talvo_ven.transportadora where sequencial_transportadora = 101");
        erpdb::CloseConnection(h);
        QVERIFY(!company1.isEmpty() && !carrier101.isEmpty());
    }

    // The month of the sample data into all three outputs; the CSV has the query's rows.
    void allOutputs()
    {
        const TProgramRun r = Tool({"--database", db, "--from", "2026-11-01", "--to", "30/11/2026", "--pdf", Out("all.pdf"),
                             "--csv", Out("all.csv"), "--xlsx", Out("all.xlsx")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QString text = PdfText(Out("all.pdf"));
        QVERIFY2(text.contains("Relatório de Frete de Vendas"), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression("Empresa:\\s+<Todas>")));
        QVERIFY(text.contains(QRegularExpression("Data Faturamento Inicial:\\s+01/11/2026")));
        QVERIFY(text.contains(QRegularExpression("Data Faturamento Final:\\s+30/11/2026")));
        QVERIFY(text.contains(QRegularExpression("TOTAL\\s+[\\d.]+,\\d{3}\\s+[\\d.]+,\\d\\d")));
        QVERIFY(text.contains("Empresa:   1 - " + company1) || text.contains(QRegularExpression("Empresa:\\s+1 - " + company1)));

        QFile csv(Out("all.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith("TRANSPORTADORA,SEQUENCIAL_TRANSPORTADORA,"));
        const int rows = lines.size() - 1;
        QVERIFY(rows > 0);
        QVERIFY2(r.out.contains(QString("%1 linhas").arg(rows)), qPrintable(r.out));

        QFile xlsx(Out("all.xlsx"));
        QVERIFY(xlsx.open(QIODevice::ReadOnly));
        QCOMPARE(xlsx.read(2), QByteArray("PK"));
        QVERIFY(xlsx.size() > 1000);
        // Nothing temporary left beside the outputs.
        QCOMPARE(Hidden(dir.path()), QStringList());
    }

    void filters()
    {
        const TProgramRun r = Tool({"--database", db, "--from", "01/11/2026", "--to", "2026-11-30", "--company", "1", "--carrier",
                             "101", "--pdf", Out("f.pdf"), "--csv", Out("f.csv")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QString text = PdfText(Out("f.pdf"));
        QVERIFY2(text.contains(QRegularExpression("Empresa:\\s+1 - " + QRegularExpression::escape(company1))), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression("Transportadora:\\s+101 - " + QRegularExpression::escape(carrier101))));
        QFile csv(Out("f.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 1);
        for (const QString& l : lines.mid(1)) QVERIFY2(l.startsWith("101 - "), qPrintable(l));
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString pdf = Out("never.pdf");
        QTest::newRow("no database") << QStringList{"--from", "2026-11-01", "--to", "2026-11-30", "--pdf", pdf} << "--database";
        QTest::newRow("no initial date") << QStringList{"--database", db, "--to", "2026-11-30", "--pdf", pdf} << "Data Inicial";
        QTest::newRow("not a date") << QStringList{"--database", db, "--from", "2026-13-01", "--to", "2026-11-30", "--pdf", pdf}
                                    << "não é uma data";
        QTest::newRow("from after to") << QStringList{"--database", db, "--from", "2026-11-02", "--to", "2026-11-01", "--pdf", pdf}
                                       << "Data Final deverá ser maior ou igual";
        QTest::newRow("company not a number")
            << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--company", "abc", "--pdf", pdf}
            << "--company";
        QTest::newRow("language") << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--language",
                                                 "9", "--pdf", pdf}
                                  << "--language";
        QTest::newRow("no output") << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30"} << "--pdf";
        QTest::newRow("unknown option") << QStringList{"--database", db, "--bogus"} << "bogus";
        QTest::newRow("engine") << QStringList{"--database", db, "--engine", "oracle", "--from", "2026-11-01", "--to",
                                               "2026-11-30", "--pdf", pdf}
                                << "--engine";
        QTest::newRow("same file twice") << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--pdf",
                                                        pdf, "--csv", pdf}
                                         << "duas saídas";
        QFile::link(pdf, Out("alias.csv"));
        QTest::newRow("same file through a link") << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30",
                                                                 "--pdf", pdf, "--csv", Out("alias.csv")}
                                                  << "duas saídas";
        QTest::newRow("output folder missing")
            << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--pdf", Out("nowhere/x.pdf")}
            << "não existe";
        QTest::newRow("output is a folder") << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30",
                                                           "--xlsx", dir.path()}
                                            << "é uma pasta";
        QTest::newRow("unknown carrier") << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30",
                                                        "--carrier", "999", "--pdf", pdf}
                                         << "Transportadora não localizada";
    }
    void badOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const TProgramRun r = Tool(args);
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(Out("never.pdf")));
    }

    void missingDatabase()
    {
        const TProgramRun r = Tool({"--database", Out("no-such-db"), "--from", "2026-11-01", "--to", "2026-11-30", "--pdf",
                             Out("missing.pdf")});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains("Não há banco de dados do ERP na pasta"), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(Out("missing.pdf")));
        QVERIFY(!QFileInfo::exists(Out("no-such-db")));   // nothing created on the way
    }

    // A file that cannot be written fails the run with a message; no output is left half-made.
    void unwritableOutput()
    {
        const TProgramRun r = Tool({"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--csv", "/proc/ven124.csv"});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains("Não foi possível gravar o arquivo CSV"), qPrintable(r.err));
        QVERIFY(!r.out.contains("CSV:"));
    }

    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("pdf") << "pdf";
        QTest::newRow("csv") << "csv";
        QTest::newRow("xlsx") << "xlsx";
    }

    // A device, FIFO or socket is never replaced by a file, also behind a symbolic link: exit 2 before the
    // database is read, the node as it was.
    void specialOutputs_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("kind");
        for (const char* format : {"pdf", "csv", "xlsx"})
            for (const char* kind : {"device", "fifo", "socket", "link to device"})
                QTest::addRow("%s %s", format, kind) << format << kind;
    }
    void specialOutputs()
    {
        QFETCH(QString, format);
        QFETCH(QString, kind);
        const QString folder = Folder("special");
        const QString node = MakeSpecial(kind == "link to device" ? "device" : kind, folder + "/node");
        if (node.isEmpty()) QSKIP("no device node can be made here");
        const mode_t before = ModeOf(node);
        QString path = node;
        if (kind == "link to device") {
            path = folder + "/link." + format;
            QVERIFY(QFile::link(node, path));
        }
        const TProgramRun r = Tool(Month(format, path));
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.contains("não um arquivo comum") && r.err.contains("--" + format), qPrintable(r.err));
        QCOMPARE(ModeOf(node), before);
        if (path != node) QCOMPARE(QFileInfo(path).symLinkTarget(), node);
        QCOMPARE(Hidden(folder), QStringList());
    }

    // One rule for symbolic links, every format: the link stays and the file it names gets the output,
    // written beside that file (a dangling link's target is created).
    void symlinkOutputs_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("dangling");
        for (const char* format : {"pdf", "csv", "xlsx"}) {
            QTest::addRow("%s", format) << format << false;
            QTest::addRow("%s dangling", format) << format << true;
        }
    }
    void symlinkOutputs()
    {
        QFETCH(QString, format);
        QFETCH(bool, dangling);
        const QString here = Folder("links"), there = Folder("links-target");
        const QString target = there + "/real." + format, link = here + "/out." + format;
        if (!dangling) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        QVERIFY(QFile::link("../links-target/real." + format, link));
        const TProgramRun r = Tool(Month(format, link));
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QVERIFY(S_ISREG(ModeOf(target)));
        QCOMPARE(Head(target, Magic(format).size()), Magic(format));
        if (!dangling) QCOMPARE(ModeOf(target) & 0777, mode_t(0640));   // the replaced file keeps its permissions
        QCOMPARE(Entries(here), QStringList{"out." + format});
        QCOMPARE(Hidden(there), QStringList());
    }

    // A link that another user planted in a shared sticky folder (as /tmp) is not followed: exit 2 before
    // the database is read, and the file it names, private to us, stays as it was.
    void plantedLinkOutputs_data() { formats_data(); }
    void plantedLinkOutputs()
    {
        QFETCH(QString, format);
        if (::geteuid() != 0) QSKIP("a link of another user can be made only as root");
        const QString shared = Folder("shared"), there = Folder("private");
        const QString secret = there + "/secret", link = shared + "/x." + format;
        QFile old(secret);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("secret");
        old.close();
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::link(secret, link));
        const uid_t nobody = 65534;
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), nobody, nobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const TProgramRun r = Tool(Month(format, link));
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.contains("--" + format) && r.err.contains("link simbólico de outro usuário"), qPrintable(r.err));
        QCOMPARE(Head(secret, 100), QByteArray("secret"));
        QCOMPARE(ModeOf(secret) & 07777, mode_t(0600));
        QCOMPARE(Entries(there), QStringList{"secret"});
    }

    // Names that are not UTF-8 (Latin-1 bytes, as an old share holds them): the database folder opens and
    // every output is written under the very bytes given; the messages name them so.
    void latin1Names()
    {
        const QByteArray folder = QFile::encodeName(Folder("latin1"));
        const QByteArray erp = folder + "/erp-\xe1";
        QCOMPARE(::mkdir(erp.constData(), 0755), 0);
        for (const QString& file : QDir(db).entryList(QDir::Files)) {
            QFile from(db + "/" + file);
            QVERIFY(from.open(QIODevice::ReadOnly));
            QFile to;
            const int fd = ::open((erp + "/" + QFile::encodeName(file)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0 && to.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(to.write(from.readAll()), from.size());
        }
        // The arguments reach the tool as bytes through the shell, which a QProcess argument cannot carry.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "C.UTF-8");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QFile::decodeName(folder));
        p.start("bash", {"-c",
                         "exec \"$0\" --database \"$(printf 'erp-\\341')\" --from 2026-11-01 --to 2026-11-30"
                         " --pdf \"$(printf 'rel\\341t\\363rio.pdf')\" --csv \"$(printf 'rel\\341t\\363rio.csv')\""
                         " --xlsx \"$(printf 'rel\\341t\\363rio.xlsx')\"",
                         BinaryPath("ven124-report")});
        QVERIFY(p.waitForFinished(120000));
        const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
        QVERIFY2(p.exitCode() == 0, err.constData());
        for (const char* ext : {"pdf", "csv", "xlsx"}) {
            const QByteArray name = QByteArray("rel\xe1t\xf3rio.") + ext;
            QVERIFY2(out.contains(": " + folder + "/" + name + "\n"), out.constData());
            const int fd = ::open((folder + "/" + name).constData(), O_RDONLY);
            QVERIFY2(fd >= 0, name.constData());
            QFile f;
            QVERIFY(f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(f.read(Magic(ext).size()), Magic(ext));
        }
        // Nothing else: no name with the replacement character, no temporary. Removed here, as Qt cannot see
        // these names to clean up.
        QCOMPARE(RawEntries(folder),
                 (QList<QByteArray>{"erp-\xe1", "rel\xe1t\xf3rio.csv", "rel\xe1t\xf3rio.pdf", "rel\xe1t\xf3rio.xlsx"}));
        for (const QByteArray& e : RawEntries(folder))
            if (e != "erp-\xe1") QCOMPARE(::unlink((folder + "/" + e).constData()), 0);
        for (const QByteArray& e : RawEntries(erp)) QCOMPARE(::unlink((erp + "/" + e).constData()), 0);
        QCOMPARE(::rmdir(erp.constData()), 0);
    }

    // The old output is replaced by a rename, never deleted first: at every moment the name holds the old
    // file or the whole new one. The new file gets a name only once complete, so a killed run leaves no part.
    void replacedAtomically_data() { formats_data(); }
    void replacedAtomically()
    {
        QFETCH(QString, format);
        const QString folder = Folder("atomic");
        const QString path = folder + "/out." + format;
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(inotify_add_watch(fd, Local(folder).constData(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY) >= 0);
        const TProgramRun r = Tool(Month(format, path));
        QStringList events, named, writtenWhileNamed;
        alignas(inotify_event) char buf[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const QString name = e->len ? QFile::decodeName(e->name) : QString();
                const QString what = e->mask & IN_CREATE       ? "created"
                                     : e->mask & IN_DELETE     ? "deleted"
                                     : e->mask & IN_MOVED_FROM ? "moved away"
                                     : e->mask & IN_MOVED_TO   ? "renamed over"
                                                               : "written";
                if (name == "out." + format)
                    events << what;
                else if (what == "created")
                    named << name;
                else if (what == "moved away" || what == "deleted")
                    named.removeAll(name);
                else if (what == "written" && named.contains(name))
                    writtenWhileNamed << name;   // a part of the file could be seen, and left by a kill
                p += sizeof(inotify_event) + e->len;
            }
        ::close(fd);
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QCOMPARE(events, QStringList{"renamed over"});
        QCOMPARE(writtenWhileNamed, QStringList());
        QCOMPARE(Head(path, Magic(format).size()), Magic(format));
        QCOMPARE(Hidden(folder), QStringList());
    }

    // A database that fails while the rows are read (here: its later pages damaged) stops the run: the
    // driver's message, exit 1, and the old output as it was, also where the rows stream to the file.
    void failedFetchReplacesNothing_data() { formats_data(); }
    void failedFetchReplacesNothing()
    {
        QFETCH(QString, format);
        const QString damaged = Folder("damaged-" + format);
        erpdb::CreateDatabase(damaged);
        const quint32 h = erpdb::OpenConnection(damaged);
        erpdb::TGenerator(h).Generate(erpdb::TGeneratorSize::Parse("400"));
        erpdb::CloseConnection(h);
        for (const char* schema : {"talvo_ven", "talvo_mat"}) {
            QFile f(damaged + "/" + schema + ".db");
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 pages = f.size() / 4096;
            QVERIFY2(pages >= 20, qPrintable(QString::number(pages)));
            QVERIFY(f.seek(pages / 2 * 4096));
            QVERIFY(f.write(QByteArray((pages - pages / 2) * 4096, char(0xA5))) > 0);
        }
        const QString folder = Folder("fetch-" + format);
        const QString path = folder + "/out." + format;
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        const TProgramRun r = Tool({"--database", damaged, "--from", "2026-11-01", "--to", "2026-11-30", "--" + format, path});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.startsWith("ven124-report: ") && r.err.trimmed().size() > 20, qPrintable(r.err));
        QVERIFY(!r.out.contains("linhas"));
        QCOMPARE(Head(path, 10), QByteArray("old"));
        QCOMPARE(Entries(folder), QStringList{"out." + format});
    }

    // A full disk says so, leaves the old output as it was and no temporary file behind.
    void diskFull_data() { formats_data(); }
    void diskFull()
    {
        QFETCH(QString, format);
        const QString out = "out." + format;
        const TFullDisk disk(Out("full-" + format), {out});
        if (disk.Path().isEmpty()) QSKIP("no file system can be mounted here");
        const TProgramRun r = Tool(Month(format, disk.Path() + "/" + out));
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains("ven124-report: Não foi possível gravar o arquivo " + format.toUpper()) &&
                     r.err.contains(": o disco está cheio"),
                 qPrintable(r.err));
        QCOMPARE(Head(disk.Path() + "/" + out, 10), QByteArray("old"));
        QCOMPARE(Entries(disk.Path()), (QStringList{"fill", out}));
    }

    // Where a file cannot stay unnamed until complete (here: no /proc, hidden by an empty file system in a
    // mount namespace of the run's own), it is written under a hidden name beside the target instead.
    void withoutUnnamedFiles()
    {
        if (::geteuid() != 0) QSKIP("a mount namespace needs root");
        // A sanitizer build's run-time reads its options and checks for leaks through /proc, which this run hides.
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS")) QSKIP("the sanitizers need /proc");
        const QString folder = Folder("noproc");
        QStringList args{"-m", "sh", "-c", "mount -t tmpfs tmpfs /proc 2>/dev/null || exit 99; exec \"$@\"", "sh",
                         BinaryPath(QStringLiteral("ven124-report")), "--database", db, "--from", "2026-11-01", "--to", "2026-11-30"};
        for (const QString format : {"pdf", "csv", "xlsx"}) {
            QFile old(folder + "/out." + format);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            args << "--" + format << old.fileName();
        }
        QProcess p;
        p.start("unshare", args);
        QVERIFY(p.waitForFinished(120000));
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() == 99) QSKIP("no mount namespace here");
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        for (const QString format : {"pdf", "csv", "xlsx"})
            QCOMPARE(Head(folder + "/out." + format, Magic(format).size()), Magic(format));
        QCOMPARE(Entries(folder), (QStringList{"out.csv", "out.pdf", "out.xlsx"}));
    }

    // Customer names that a spreadsheet would run as formulas are written as text; numbers the tool formats,
    // negative ones included, stay numbers.
    void csvFormulas()
    {
        const QString copy = Out("hostile");
        QDir(copy).removeRecursively();
        QDir().mkpath(copy);
        for (const QString& f : QDir(db).entryList(QDir::Files)) QVERIFY(QFile::copy(db + "/" + f, copy + "/" + f));
        const quint32 h = erpdb::OpenConnection(copy);
        {
            QSqlQuery q(platform::db::Session().Connection(h));
            QVERIFY(q.exec("update talvo_fin.cliente set razao_social = case codigo_cliente % 6 "
                           "when 0 then '=HYPERLINK(\"http://x\",\"y\")' when 2 then '-3-4' when 3 then '@SUM(A1)' "
                           "when 4 then char(9) || 'tab' else char(13) || 'cr' end, cidade = '+1+2'"));
            QVERIFY(q.exec("update talvo_ven.pedido set despesa_adicional = -12.5"));
        }
        erpdb::CloseConnection(h);
        const TProgramRun r = Tool({"--database", copy, "--from", "2026-11-01", "--to", "2026-11-30", "--csv", Out("h.csv")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QFile csv(Out("h.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        QVERIFY(text.contains(",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\","));
        QVERIFY(text.contains(",'+1+2 / "));
        QVERIFY(text.contains(",'-3-4,"));
        QVERIFY(text.contains(",'@SUM(A1),"));
        QVERIFY(text.contains(",'\ttab,"));
        QVERIFY(text.contains(",\"'\rcr\","));
        for (const char* raw : {",=", ",+", ",-3", ",@", ",\t", ",\"\r"}) QVERIFY2(!text.contains(raw), raw);
        QVERIFY(text.contains(",-12.5,"));
    }

    // Without XDG_RUNTIME_DIR the tool makes a private folder in TMPDIR; a name planted there by someone else
    // (a link, a folder of another user) is never used nor changed.
    void plantedRuntimeFolder_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("folder of another user") << "other";
        QTest::newRow("own folder, too open") << "own";
    }
    void plantedRuntimeFolder()
    {
        QFETCH(QString, planted);
        const QString tmp = Folder("tmpdir");
        const QString victim = Out("tmpdir-victim");
        QDir(victim).removeRecursively();
        QVERIFY(QDir().mkpath(victim));
        QVERIFY(::chmod(Local(victim).constData(), 0777) == 0);
        const QString name = tmp + "/ven124-runtime-" + QString::number(::getuid());
        if (planted == "link") {
            QVERIFY(QFile::link(victim, name));
        } else {
            QVERIFY(QDir().mkpath(name));
            QVERIFY(::chmod(Local(name).constData(), 0777) == 0);
            if (planted == "other" && (::geteuid() != 0 || ::chown(Local(name).constData(), 65534, 65534) != 0))
                QSKIP("changing a folder's owner needs root");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "C.UTF-8");
        env.insert("TMPDIR", tmp);
        env.remove("XDG_RUNTIME_DIR");
        const TProgramRun r = RunProgram("ven124-report", Month("csv", Out("runtime.csv")), env);
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QCOMPARE(ModeOf(victim) & 07777, mode_t(0777));
        if (planted == "link") QVERIFY(QFileInfo(name).isSymLink());
        if (planted == "other") QCOMPARE(ModeOf(name) & 07777, mode_t(0777));
        if (planted == "own") QCOMPARE(ModeOf(name) & 07777, mode_t(0700));
        QCOMPARE(QDir(tmp).entryList({"ven124-runtime-*"}, QDir::AllEntries | QDir::System), QStringList{QFileInfo(name).fileName()});
    }
};

QTEST_MAIN(tst_Ven124Report)
#include "tst_ven124_report.moc"
