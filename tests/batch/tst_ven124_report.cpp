// ven124-report as a scheduler runs it: outputs, filters, and the errors that must stop it.
#include "app/Files.h"
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Generator.h"
#include "framework/XlsxReader.h"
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
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `zone`: the run's TZ (the test's own when empty).
TProgramRun Tool(const QStringList& args, const QString& zone = QString())
{
    // The locale is pinned to C.UTF-8 so that the tool's encoding of text and file names does not
    // depend on the machine that runs the tests.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C.UTF-8");
    // An empty zone leaves TZ as inherited from the test process.
    if (!zone.isEmpty()) env.insert("TZ", zone);
    return RunProgram(QStringLiteral("ven124-report"), args, env);
}

// The rows of a CSV file (comma, double quotes, CRLF), each a list of fields.
QList<QStringList> ReadCsv(const QString& path)
{
    QFile f(path);
    // An unreadable file yields no rows. Callers then fail on their size or index checks instead
    // of reading garbage.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString t = QString::fromUtf8(f.readAll());
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // A small state machine. For example, the text a,"b""c"<CR><LF> gives one row ["a", "b\"c"].
    // Quotes switch to and from the quoted state, and only an unquoted CRLF ends a row.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote character. The second one
            // is skipped by the extra ++i.
            if (c == u'"' && i + 1 < t.size() && t.at(i + 1) == u'"') field += c, ++i;
            else if (c == u'"') quoted = false;
            else field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field, field.clear();
        } else if (c == u'\r' && i + 1 < t.size() && t.at(i + 1) == u'\n') {
            row << field, field.clear();
            rows << row, row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // A final row not ended by CRLF is not returned, and neither is its pending field.
    return rows;
}

// A CSV field read as the kind of the workbook's cell: a date (ISO text), a number, or the text itself.
XlsxCell CsvCell(const QString& field, const QString& kind)
{
    if (kind == "date") {
        // Matches a date alone, or a date with a time after T, as the CSV writes them (for example
        // 2018-02-17T23:59:59).
        static const QRegularExpression iso("^(\\d{4}-\\d{2}-\\d{2})(T(\\d{2}:\\d{2}:\\d{2}))?$");
        const auto m = iso.match(field);
        // A field that is not in this ISO form stays text, so comparing it with the workbook's
        // date cell fails visibly.
        if (!m.hasMatch()) return Text(field);
        const QDate d = QDate::fromString(m.captured(1), Qt::ISODate);
        const QTime t = m.captured(3).isEmpty() ? QTime(0, 0) : QTime::fromString(m.captured(3), "HH:mm:ss");
        // This is the spreadsheet serial number: days since 1899-12-30 plus the time as a fraction
        // of a day. For example, 2018-11-04 gives 43408 and 2018-02-17T23:59:59 gives about
        // 43148.99999.
        return Date(QDate(1899, 12, 30).daysTo(d) + t.msecsSinceStartOfDay() / 86400000.0);
    }
    bool number = false;
    const double v = field.toDouble(&number);
    // A field is taken as a number only where the workbook cell is a number too. For example,
    // "-12.5" in a number cell becomes Number(-12.5), while digits in a text cell stay Text.
    return kind == "number" && number ? Number(v) : Text(field);
}

// Returns the first column of the first row as a string. It is empty when the query fails or
// returns no row.
QString Scalar(quint32 h, const QString& sql)
{
    QSqlQuery q(platform::db::Session().Connection(h));
    q.exec(sql);
    return q.next() ? q.value(0).toString() : QString();
}

// Returns the first n bytes of the file, or fewer if it is shorter. For example, Head(path, 10) on
// an untouched "old" file returns exactly "old". It is empty when the file cannot be opened.
QByteArray Head(const QString& path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// What a file of each output starts with.
QByteArray Magic(const QString& format)
{
    if (format == "pdf") return "%PDF";
    // An XLSX file is a ZIP archive, which begins with "PK". A CSV file begins with its header's
    // first column name.
    if (format == "xlsx") return "PK";
    return "TRANSPORTADORA,";
}

// A file holding "old", as an earlier run's output.
bool WriteOld(const QString& path)
{
    QFile f(path);
    // True only if all three bytes were written.
    return f.open(QIODevice::WriteOnly) && f.write("old") == 3;
}

// Hidden files left in a folder (the temporaries of an interrupted write would be).
QStringList Hidden(const QString& folder) { return Entries(folder).filter(QRegularExpression("^\\.")); }

}   // namespace

// Runs the built ven124-report binary as a separate process against embedded databases made in a
// temporary folder. Each test then checks its exit code, its messages and the files it leaves.
class tst_Ven124Report : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The sample database made once in initTestCase. Tests that only read it share it; tests that
    // need other data work on a copy from ChangedCopy.
    QString db;
    QString company1, carrier101;
    // Stays empty until DemoDatabase is first called.
    QString demo;

    QString Out(const QString& name) const { return dir.filePath(name); }

    // Arguments for the whole of November 2026 on the shared database, written to one output. The
    // format names both the option and the output kind.
    QStringList Month(const QString& format, const QString& path) const
    {
        return {"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--" + format, path};
    }

    QString Folder(const QString& name) const { return FreshFolder(dir.path(), name); }
    // Arguments reach the tools as bytes through the shell, which a QProcess argument cannot carry.
    static void StartInShell(QProcess& p, const QByteArray& folder, const QString& script, const QStringList& programs)
    {
        // Names that are not UTF-8 are passed as relative byte names that the script builds with
        // printf, so the working directory is set to that folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "C.UTF-8");
        // The offscreen platform lets a Qt GUI program, such as erp-host, run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QFile::decodeName(folder));
        // With bash -c, the first word after the script becomes $0 and the next $1, so the program
        // paths reach the script as those parameters.
        p.start("bash", QStringList{"-c", script} + programs);
    }

    // The demo month's database (about 600 rows), made on first use.
    QString DemoDatabase()
    {
        // The database is generated only on the first call and reused by every later test in the
        // same run.
        if (demo.isEmpty()) {
            demo = Folder("demo");
            erpdb::CreateDatabase(demo);
            const quint32 h = erpdb::OpenConnection(demo);
            erpdb::TGenerator(h).Generate(erpdb::TGeneratorSize::Parse("demo"));
            erpdb::CloseConnection(h);
        }
        return demo;
    }

    // A copy of the sample database under `name`, changed by `statements`.
    QString ChangedCopy(const QString& name, const QStringList& statements) const
    {
        const QString copy = Folder(name);
        for (const QString& f : QDir(db).entryList(QDir::Files))
            if (!QFile::copy(db + "/" + f, copy + "/" + f)) return {};
        const quint32 h = erpdb::OpenConnection(copy);
        bool ok = true;
        {
            // The query lives in its own block so that it is destroyed before the connection
            // closes.
            QSqlQuery q(platform::db::Session().Connection(h));
            // With ok && in front, statements after the first failure are not executed.
            for (const QString& st : statements) ok = ok && q.exec(st);
        }
        erpdb::CloseConnection(h);
        // A failed statement makes the whole copy unusable, so an empty path is returned.
        return ok ? copy : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Fails at once with a clear message when the tool has not been built, instead of once in
        // every test.
        QVERIFY2(QFileInfo::exists(BinaryPath(QStringLiteral("ven124-report"))), "build the ven124-report tool first");
        db = dir.filePath("erp");
        erpdb::InstallConnectionOpeners();
        erpdb::CreateDatabase(db);
        const quint32 h = erpdb::OpenConnection(db);
        erpdb::TGenerator(h).Generate(erpdb::TGeneratorSize::Parse("tiny"));
        // The two names are read back from the generated data so that the report checks can match
        // them exactly.
        company1 = Scalar(h, "select razao_social from talvo_fis.empresa where codigo_empresa = 1");
        carrier101 = Scalar(h, "select razao_social from talvo_ven.transportadora where sequencial_transportadora = 101");
        erpdb::CloseConnection(h);
        QVERIFY(!company1.isEmpty() && !carrier101.isEmpty());
    }

    // The month of the sample data into all three outputs; the CSV has the query's rows.
    void allOutputs()
    {
        // The two dates are given in different forms, ISO and dd/MM/yyyy, so one run shows that
        // both are accepted.
        const TProgramRun r = Tool({"--database", db, "--from", "2026-11-01", "--to", "30/11/2026", "--pdf", Out("all.pdf"),
                                    "--csv", Out("all.csv"), "--xlsx", Out("all.xlsx")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QString text = PdfText(Out("all.pdf"));
        QVERIFY2(text.contains("Relatório de Frete de Vendas"), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression("Empresa:\\s+<Todas>")));
        QVERIFY(text.contains(QRegularExpression("Data Faturamento Inicial:\\s+01/11/2026")));
        QVERIFY(text.contains(QRegularExpression("Data Faturamento Final:\\s+30/11/2026")));
        QVERIFY(text.contains(QRegularExpression("TOTAL\\s+[\\d.]+,\\d{3}\\s+[\\d.]+,\\d\\d")));
        // Accepts either the exact spacing or any run of whitespace between the label and the
        // company.
        QVERIFY(text.contains("Empresa:   1 - " + company1) || text.contains(QRegularExpression("Empresa:\\s+1 - " + company1)));

        QFile csv(Out("all.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Rows end in CRLF. SkipEmptyParts drops the empty piece after the last CRLF, so the line
        // count is the header plus the data rows.
        const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith("TRANSPORTADORA,SEQUENCIAL_TRANSPORTADORA,"));
        const int rows = lines.size() - 1;
        QVERIFY(rows > 0);
        // The tool prints how many rows it wrote. For example, a 37-row CSV must come with "37
        // linhas" on stdout.
        QVERIFY2(r.out.contains(QString("%1 linhas").arg(rows)), qPrintable(r.out));

        QFile xlsx(Out("all.xlsx"));
        QVERIFY(xlsx.open(QIODevice::ReadOnly));
        QCOMPARE(xlsx.read(2), QByteArray("PK"));
        // More than 1000 bytes means a real workbook, not just an archive header.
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
        // Names are escaped because they may hold regular expression metacharacters.
        QVERIFY2(text.contains(QRegularExpression("Empresa:\\s+1 - " + QRegularExpression::escape(company1))), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression("Transportadora:\\s+101 - " + QRegularExpression::escape(carrier101))));
        // The file says what it is, who ran it and for which filters (accents kept), and when.
        const QString info = ToolOutput("pdfinfo", {Out("f.pdf")});
        // The trailing newline makes the title match the whole value and not just a prefix.
        QVERIFY2(info.contains(QRegularExpression("Title:\\s+Relatório de Frete de Vendas\n")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Author:\\s+\\S+")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Subject:\\s+Empresa: 1 - " + QRegularExpression::escape(company1) +
                                                  "; Transportadora: 101 - .*; Período: 01/11/2026 a 30/11/2026; Placa: ")),
                 qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("CreationDate:\\s+\\S+")), qPrintable(info));
        QFile csv(Out("f.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 1);
        // The first column of every data row holds the carrier as "code - name". Each starting
        // with "101 - " shows the carrier filter was applied.
        for (const QString& l : lines.mid(1)) QVERIFY2(l.startsWith("101 - "), qPrintable(l));
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Every row names this same output, and badOptions checks after each run that no file was
        // created there.
        const QString pdf = Out("never.pdf");
        QTest::newRow("no database") << QStringList{"--from", "2026-11-01", "--to", "2026-11-30", "--pdf", pdf} << "--database";
        QTest::newRow("no initial date") << QStringList{"--database", db, "--to", "2026-11-30", "--pdf", pdf} << "Data Inicial";
        QTest::newRow("not a date") << QStringList{"--database", db, "--from", "2026-13-01", "--to", "2026-11-30", "--pdf", pdf}
                                    << "não é uma data";
        QTest::newRow("before 1900") << QStringList{"--database", db, "--from", "0001-01-01", "--to", "2026-11-30", "--pdf", pdf}
                                     << "data fora do intervalo aceito (01/01/1900 a 31/12/9999)";
        QTest::newRow("last day before 1900")
            << QStringList{"--database", db, "--from", "2026-11-01", "--to", "31/12/1899", "--pdf", pdf}
            << "--to: \"31/12/1899\": data fora do intervalo aceito";
        QTest::newRow("from after to") << QStringList{"--database", db,           "--from", "2026-11-02",
                                                      "--to",       "2026-11-01", "--pdf",  pdf}
                                       << "Data Final deverá ser maior ou igual";
        QTest::newRow("company not a number")
            << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--company", "abc", "--pdf", pdf}
            << "--company";
        QTest::newRow("language") << QStringList{"--database", db,           "--from", "2026-11-01", "--to",
                                                 "2026-11-30", "--language", "9",      "--pdf",      pdf}
                                  << "--language";
        QTest::newRow("no output") << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30"} << "--pdf";
        QTest::newRow("unknown option") << QStringList{"--database", db, "--bogus"} << "bogus";
        QTest::newRow("engine") << QStringList{"--database", db,     "--engine",   "oracle", "--from",
                                               "2026-11-01", "--to", "2026-11-30", "--pdf",  pdf}
                                << "--engine";
        QTest::newRow("same file twice") << QStringList{"--database", db,      "--from", "2026-11-01", "--to",
                                                        "2026-11-30", "--pdf", pdf,      "--csv",      pdf}
                                         << "duas saídas";
        // This link is made while the rows are being built, before any row runs, and points to
        // never.pdf, which does not exist. The tool must still see both options naming one file.
        QFile::link(pdf, Out("alias.csv"));
        QTest::newRow("same file through a link") << QStringList{"--database", db,      "--from", "2026-11-01", "--to",
                                                                 "2026-11-30", "--pdf", pdf,      "--csv",      Out("alias.csv")}
                                                  << "duas saídas";
        QTest::newRow("output folder missing")
            << QStringList{"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--pdf", Out("nowhere/x.pdf")}
            << "não existe";
        // The output named here is the test's temporary folder itself.
        QTest::newRow("output is a folder") << QStringList{"--database", db,           "--from", "2026-11-01",
                                                           "--to",       "2026-11-30", "--xlsx", dir.path()}
                                            << "é uma pasta";
        QTest::newRow("unknown carrier") << QStringList{"--database", db,          "--from", "2026-11-01", "--to",
                                                        "2026-11-30", "--carrier", "999",    "--pdf",      pdf}
                                         << "Transportadora não localizada";
    }
    void badOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const TProgramRun r = Tool(args);
        // Code 2 marks a rejected option or argument. Failures during the run itself, such as a
        // missing database or an unwritable file, exit 1.
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(Out("never.pdf")));
    }

    void missingDatabase()
    {
        const TProgramRun r = Tool(
            {"--database", Out("no-such-db"), "--from", "2026-11-01", "--to", "2026-11-30", "--pdf", Out("missing.pdf")});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains("Não há banco de dados do ERP na pasta"), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(Out("missing.pdf")));
        QVERIFY(!QFileInfo::exists(Out("no-such-db")));   // nothing created on the way
    }

    // A file that cannot be written fails the run with a message; no output is left half-made.
    void unwritableOutput()
    {
        // Files cannot be created under /proc, so the CSV write is bound to fail.
        const TProgramRun r = Tool({"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--csv", "/proc/ven124.csv"});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains("Não foi possível gravar o arquivo CSV"), qPrintable(r.err));
        // The "CSV:" line reports a written file, so it must be absent.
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
        // Three formats times four kinds gives twelve rows.
        for (const char* format : {"pdf", "csv", "xlsx"})
            for (const char* kind : {"device", "fifo", "socket", "link to device"})
                QTest::addRow("%s %s", format, kind) << format << kind;
    }
    void specialOutputs()
    {
        QFETCH(QString, format);
        QFETCH(QString, kind);
        const QString folder = Folder("special");
        // For the link kind, a device node is made first and the output path becomes a link to it.
        const QString node = MakeSpecial(kind == "link to device" ? "device" : kind, folder + "/node");
        // MakeSpecial returns an empty path when the node cannot be made here, for example where
        // devices need privileges.
        if (node.isEmpty()) QSKIP("no device node can be made here");
        // The mode holds both the file type and the permission bits, so comparing it afterwards
        // shows the node was neither replaced nor changed.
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
        // The link itself must still point at the same node.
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
        // Two separate folders, so a temporary written beside the link instead of beside its
        // target would show up in the link's folder.
        const QString here = Folder("links"), there = Folder("links-target");
        const QString target = there + "/real." + format, link = here + "/out." + format;
        if (!dangling) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            // Permissions 0640 differ from the usual default, so keeping them is visible after the
            // file is replaced.
            QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        // The link target is relative, so it resolves from the link's folder and not from the
        // tool's working directory.
        QVERIFY(QFile::link("../links-target/real." + format, link));
        const TProgramRun r = Tool(Month(format, link));
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(link).isSymLink());
        // symLinkTarget returns the absolute path, which equals the target built above.
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QVERIFY(S_ISREG(ModeOf(target)));
        QCOMPARE(Head(target, Magic(format).size()), Magic(format));
        if (!dangling) QCOMPARE(ModeOf(target) & 0777, mode_t(0640));   // the replaced file keeps its permissions
        // The link's folder must hold only the link: no output or temporary was written beside it.
        QCOMPARE(Entries(here), QStringList{"out." + format});
        QCOMPARE(Hidden(there), QStringList());
    }

    // A link that another user planted in a shared sticky folder (as /tmp) is not followed: exit 2 before
    // the database is read, and the file it names, private to us, stays as it was.
    void plantedLinkOutputs_data() { formats_data(); }
    void plantedLinkOutputs()
    {
        QFETCH(QString, format);
        // Only root can give a link to another owner.
        if (::geteuid() != 0) QSKIP("a link of another user can be made only as root");
        const QString shared = Folder("shared"), there = Folder("private");
        const QString secret = there + "/secret", link = shared + "/x." + format;
        QFile old(secret);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("secret");
        old.close();
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::link(secret, link));
        // User id 65534 serves as an owner other than the one running the tool.
        const uid_t nobody = 65534;
        // lchown changes the owner of the link itself and leaves the secret file untouched.
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), nobody, nobody), 0);
        // Mode 01777 makes the folder world-writable with the sticky bit set, as /tmp is.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const TProgramRun r = Tool(Month(format, link));
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.contains("--" + format) && r.err.contains("link simbólico de outro usuário"), qPrintable(r.err));
        QCOMPARE(Head(secret, 100), QByteArray("secret"));
        // Mask 07777 keeps the special bits too, so any change to them would also fail the check.
        QCOMPARE(ModeOf(secret) & 07777, mode_t(0600));
        QCOMPARE(Entries(there), QStringList{"secret"});
    }

    // Names that are not UTF-8 (Latin-1 bytes, as an old share holds them): the database folder opens and
    // every output is written under the very bytes given; the messages name them so.
    void latin1Names()
    {
        const QByteArray folder = QFile::encodeName(Folder("latin1"));
        // The byte 0xE1 on its own is not valid UTF-8, so this name cannot round-trip through a
        // QString.
        const QByteArray erp = folder + "/erp-\xe1";
        QCOMPARE(::mkdir(erp.constData(), 0755), 0);
        for (const QString& file : QDir(db).entryList(QDir::Files)) {
            QFile from(db + "/" + file);
            QVERIFY(from.open(QIODevice::ReadOnly));
            QFile to;
            // Opened by raw bytes, because QFile would encode a QString name. O_EXCL fails on a
            // name that already exists rather than overwriting it.
            const int fd = ::open((erp + "/" + QFile::encodeName(file)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0 && to.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(to.write(from.readAll()), from.size());
        }
        QProcess p;
        // In printf, octal 341 is the byte 0xE1 and octal 363 is 0xF3, the same bytes that the
        // test later looks for.
        StartInShell(p, folder,
                     "exec \"$0\" --database \"$(printf 'erp-\\341')\" --from 2026-11-01 --to 2026-11-30"
                     " --pdf \"$(printf 'rel\\341t\\363rio.pdf')\" --csv \"$(printf 'rel\\341t\\363rio.csv')\""
                     " --xlsx \"$(printf 'rel\\341t\\363rio.xlsx')\"",
                     {BinaryPath("ven124-report")});
        QVERIFY(p.waitForFinished(120000));
        const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
        QVERIFY2(p.exitCode() == 0, err.constData());
        for (const char* ext : {"pdf", "csv", "xlsx"}) {
            const QByteArray name = QByteArray("rel\xe1t\xf3rio.") + ext;
            // For each output, stdout must list the full path in its raw bytes, ending in a
            // newline.
            QVERIFY2(out.contains(": " + folder + "/" + name + "\n"), out.constData());
            // Opened by bytes through a descriptor, since a QFile name would not reach this file.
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
        // The database folder is kept here and emptied just below, because rmdir needs it empty.
        for (const QByteArray& e : RawEntries(folder))
            if (e != "erp-\xe1") QCOMPARE(::unlink((folder + "/" + e).constData()), 0);
        for (const QByteArray& e : RawEntries(erp)) QCOMPARE(::unlink((erp + "/" + e).constData()), 0);
        QCOMPARE(::rmdir(erp.constData()), 0);
    }

    // The generator makes, and the host loads from, folders whose names are not UTF-8.
    void latin1GeneratorAndModule()
    {
        const QByteArray folder = QFile::encodeName(Folder("latin1-tools"));
        // The literal is split because a hex escape takes every following hex digit: "\xf3dulo"
        // would read "\xf3d" as a single escape.
        const QByteArray modules = folder +
            "/m\xf3"
            "dulo";
        QCOMPARE(::mkdir(modules.constData(), 0755), 0);
        // The host loads the module through this link, so the module path holds the non-UTF-8
        // folder name while the library itself stays in the build tree.
        QVERIFY(::symlink(QFile::encodeName(BinaryPath("libven124.so")).constData(), (modules + "/libven124.so").constData()) ==
                0);
        QProcess p;
        // The && runs the host only if generation succeeded. exec makes the process's exit code
        // the host's own.
        StartInShell(p, folder,
                     "\"$0\" --size tiny --dir \"$(printf 'erp-\\341')\" >/dev/null &&"
                     " exec \"$1\" --database \"$(printf 'erp-\\341')\" --module \"$(printf 'm\\363dulo')/libven124.so\""
                     " --run modeless --quit-after-run",
                     {BinaryPath("erpdb-generate"), BinaryPath("erp-host")});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        // The folder must hold only the two names created here.
        QCOMPARE(RawEntries(folder),
                 (QList<QByteArray>{"erp-\xe1",
                                    "m\xf3"
                                    "dulo"}));
        const QList<QByteArray> files = RawEntries(folder + "/erp-\xe1");
        QVERIFY2(files.contains("main.db"), files.join(' ').constData());
        for (const QByteArray& e : files) QCOMPARE(::unlink((folder + "/erp-\xe1/" + e).constData()), 0);
        QCOMPARE(::rmdir((folder + "/erp-\xe1").constData()), 0);
        QCOMPARE(::unlink((modules + "/libven124.so").constData()), 0);
        QCOMPARE(::rmdir(modules.constData()), 0);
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

        // Non-blocking mode lets the read loop stop once the queued events are drained. The run
        // has already finished when they are read.
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(inotify_add_watch(fd, Local(folder).constData(),
                                  IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY) >= 0);
        const TProgramRun r = Tool(Month(format, path));
        QStringList events, named, writtenWhileNamed;
        // The buffer is aligned for inotify_event and sized for 64 events that each carry a name
        // of the maximum length.
        alignas(inotify_event) char buf[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        // The loop keeps reading until read returns 0 or fails, which a non-blocking descriptor
        // does when no events are left.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // Events about the watched folder itself carry no name, so len is 0.
                const QString name = e->len ? QFile::decodeName(e->name) : QString();
                // When several bits are set, the first one tested here wins.
                const QString what = e->mask & IN_CREATE ? "created"
                    : e->mask & IN_DELETE                ? "deleted"
                    : e->mask & IN_MOVED_FROM            ? "moved away"
                    : e->mask & IN_MOVED_TO              ? "renamed over"
                                                         : "written";
                // Events on the output's own name are recorded in order. Other names are tracked
                // from creation until they are moved away or deleted, so that writes to them while
                // they are visible can be caught.
                if (name == "out." + format) events << what;
                else if (what == "created") named << name;
                else if (what == "moved away" || what == "deleted") named.removeAll(name);
                else if (what == "written" && named.contains(name))
                    writtenWhileNamed << name;   // a part of the file could be seen, and left by a kill
                // Each event is a fixed header followed by len bytes of name, so this steps to the
                // next event in the buffer.
                p += sizeof(inotify_event) + e->len;
            }
        ::close(fd);
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // Exactly one event may touch the output's name: a rename onto it. A delete, create or
        // direct write there would add an entry.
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
        // Generates the "400" size, so that the schema files are large enough to damage only their
        // back half.
        erpdb::TGenerator(h).Generate(erpdb::TGeneratorSize::Parse("400"));
        erpdb::CloseConnection(h);
        for (const char* schema : {"talvo_ven", "talvo_mat"}) {
            QFile f(damaged + "/" + schema + ".db");
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Counted in 4096-byte pages. For example, 41 pages means writing from page 20 to the
            // end, 21 pages filled with the byte 0xA5.
            const qint64 pages = f.size() / 4096;
            // At least 20 pages leaves an intact front half, so the failure comes while rows are
            // being read and not on open.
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
        // The message starts with the tool's name and goes on with the underlying error, which is
        // checked here only by its length.
        QVERIFY2(r.err.startsWith("ven124-report: ") && r.err.trimmed().size() > 20, qPrintable(r.err));
        // No row count is printed for a run that did not finish.
        QVERIFY(!r.out.contains("linhas"));
        // Head returns only the 3 bytes, so the old file was neither replaced nor extended.
        QCOMPARE(Head(path, 10), QByteArray("old"));
        QCOMPARE(Entries(folder), QStringList{"out." + format});
    }

    // A full disk says so, leaves the old output as it was and no temporary file behind.
    void diskFull_data() { formats_data(); }
    void diskFull()
    {
        QFETCH(QString, format);
        const QString out = "out." + format;
        // Besides "fill", the folder is expected to hold only the names given here, so any
        // leftover temporary shows up in Entries.
        const TFullDisk disk(Out("full-" + format), {out});
        if (disk.Path().isEmpty()) QSKIP("no file system can be mounted here");
        const TProgramRun r = Tool(Month(format, disk.Path() + "/" + out));
        QCOMPARE(r.rc, 1);
        // toUpper gives the names used in the message: PDF, CSV or XLSX.
        QVERIFY2(r.err.contains("ven124-report: Não foi possível gravar o arquivo " + format.toUpper()) &&
                     r.err.contains(": o disco está cheio"),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains("[ERROR]") && r.err.count('\n') == 1, qPrintable(r.err));   // our one line, nothing raw
        QCOMPARE(Head(disk.Path() + "/" + out, 10), QByteArray("old"));
        QCOMPARE(Entries(disk.Path()), (QStringList{"fill", out}));
    }

    // A PDF larger than what is kept in memory meets the full disk while the pages are written: the reason is said.
    void diskFullWhileWritingPdf()
    {
        const TFullDisk disk(Out("full-demo"), {"out.pdf"});
        if (disk.Path().isEmpty()) QSKIP("no file system can be mounted here");
        // The demo database is larger, so its PDF is too.
        const TProgramRun r = Tool(
            {"--database", DemoDatabase(), "--from", "2026-11-01", "--to", "2026-11-30", "--pdf", disk.Path() + "/out.pdf"});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains("Não foi possível gravar o arquivo PDF") && r.err.contains(": o disco está cheio"),
                 qPrintable(r.err));
        QCOMPARE(Head(disk.Path() + "/out.pdf", 10), QByteArray("old"));
        QCOMPARE(Entries(disk.Path()), (QStringList{"fill", "out.pdf"}));
    }

    // Several outputs of one run are all replaced or none: one that fails (here on a full disk) leaves the others
    // as they were.
    void allOrNone_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("failing");
        QTest::newRow("csv, xlsx fails") << "csv"
                                         << "xlsx";
        QTest::newRow("pdf, csv fails") << "pdf"
                                        << "csv";
        QTest::newRow("xlsx, pdf fails") << "xlsx"
                                         << "pdf";
    }
    void allOrNone()
    {
        QFETCH(QString, written);
        QFETCH(QString, failing);
        // The full disk receives only the failing output. The other output goes to an ordinary
        // folder where its write alone would succeed.
        const TFullDisk disk(Out("full-" + failing + "-" + written), {"out." + failing});
        if (disk.Path().isEmpty()) QSKIP("no file system can be mounted here");
        const QString folder = Folder("kept-" + written);
        const QString kept = folder + "/out." + written;
        QVERIFY(WriteOld(kept));
        const TProgramRun r = Tool({"--database", db, "--from", "2026-11-01", "--to", "2026-11-30", "--" + written, kept,
                                    "--" + failing, disk.Path() + "/out." + failing});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains("o disco está cheio"), qPrintable(r.err));
        // The output that could have been written still holds "old", so no output was replaced
        // while another one failed.
        QCOMPARE(Head(kept, 10), QByteArray("old"));
        QCOMPARE(Entries(folder), QStringList{"out." + written});
        QCOMPARE(Entries(disk.Path()), (QStringList{"fill", "out." + failing}));
    }

    // Where a file cannot stay unnamed until complete (here: no /proc, hidden by an empty file system in a
    // mount namespace of the run's own), it is written under a hidden name beside the target instead.
    void withoutUnnamedFiles()
    {
        if (::geteuid() != 0) QSKIP("a mount namespace needs root");
        // A sanitizer build's run-time reads its options and checks for leaks through /proc, which this run hides.
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS")) QSKIP("the sanitizers need /proc");
        // Inside a chroot or a container the namespace may be refused (the root is no mount point of its own).
        if (QProcess::execute("unshare", {"-m", "true"}) != 0) QSKIP("no mount namespace here");
        const QString folder = Folder("noproc");
        // unshare -m runs sh in its own mount namespace, with "sh" as $0, so "$@" is the tool and
        // its arguments. An empty tmpfs is mounted over /proc, and exit code 99 reports that the
        // mount failed.
        QStringList args{"-m",         "sh",
                         "-c",         "mount -t tmpfs tmpfs /proc 2>/dev/null || exit 99; exec \"$@\"",
                         "sh",         BinaryPath(QStringLiteral("ven124-report")),
                         "--database", db,
                         "--from",     "2026-11-01",
                         "--to",       "2026-11-30"};
        // Each output first holds "old" and is then appended to the arguments as its option and
        // path.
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
        // An abnormal exit or code 99 means the namespace or the mount was unavailable, not that
        // the tool failed.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() == 99) QSKIP("no mount namespace here");
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        for (const QString format : {"pdf", "csv", "xlsx"})
            QCOMPARE(Head(folder + "/out." + format, Magic(format).size()), Magic(format));
        // Only the three outputs remain, so the hidden names used instead were all renamed into
        // place.
        QCOMPARE(Entries(folder), (QStringList{"out.csv", "out.pdf", "out.xlsx"}));
    }

    // Customer names that a spreadsheet would run as formulas are written as text; numbers the tool formats,
    // negative ones included, stay numbers.
    void csvFormulas()
    {
        // By codigo_cliente % 6: 0 is a formula with quotes and commas, 2 is "-3-4", 3 is
        // "@SUM(A1)", 4 starts with a tab, and 1 and 5 start with a CR. Every city is "+1+2".
        const QString copy = ChangedCopy(
            "hostile",
            {"update talvo_fin.cliente set razao_social = case codigo_cliente % 6 "
             "when 0 then '=HYPERLINK(\"http://x\",\"y\")' when 2 then '-3-4' when 3 then '@SUM(A1)' "
             "when 4 then char(9) || 'tab' else char(13) || 'cr' end, cidade = '+1+2'",
             "update talvo_ven.pedido set despesa_adicional = -12.5"});
        QVERIFY(!copy.isEmpty());
        const TProgramRun r = Tool({"--database", copy, "--from", "2026-11-01", "--to", "2026-11-30", "--csv", Out("h.csv")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QFile csv(Out("h.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        // The field is quoted because it holds quotes and commas. Its inner quotes are doubled,
        // and the apostrophe sits inside the quotes.
        QVERIFY(text.contains(",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\","));
        // The city is followed by " / ", so it shares a field with something after it, and that
        // field is prefixed too.
        QVERIFY(text.contains(",'+1+2 / "));
        QVERIFY(text.contains(",'-3-4,"));
        QVERIFY(text.contains(",'@SUM(A1),"));
        // A blank before a word leaves a text: it reads back as the database holds it.
        QVERIFY(text.contains(",\ttab,"));
        // The CR forces quoting, but the field gets no apostrophe.
        QVERIFY(text.contains(",\"\rcr\","));
        // No field may start with one of these characters unprefixed.
        for (const char* raw : {",=", ",+", ",-3", ",@"}) QVERIFY2(!text.contains(raw), raw);
        // A negative amount is a number, so it stays without a prefix.
        QVERIFY(text.contains(",-12.5,"));
    }

    // Invoice dates travel by their calendar value: in America/Sao_Paulo some days had no local midnight
    // (daylight saving began at 00:00), and the filter, the CSV, the XLSX and the PDF all keep those days.
    void calendarDates_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::newRow("UTC") << "UTC";
        QTest::newRow("Sao Paulo") << "America/Sao_Paulo";
    }
    void calendarDates()
    {
        QFETCH(QString, zone);
        // QString(zone) is a copy, because replace changes the string in place. A folder name
        // cannot hold a '/'.
        const QString copy = ChangedCopy("dst-" + QString(zone).replace('/', '-'),
                                         {"update talvo_mat.nota_saida set data_emissao = case sequencial_nota_saida % 4 "
                                          "when 0 then '2018-11-04 00:00:00' when 1 then '2016-10-16 00:00:00' "
                                          "when 2 then '2018-02-17 23:59:59' else '2018-02-18 00:00:00' end"});
        QVERIFY(!copy.isEmpty());
        // A filter whose first and last day is such a day.
        const TProgramRun day = Tool(
            {"--database", copy, "--from", "2018-11-04", "--to", "2018-11-04", "--csv", Out("dst-day.csv")}, zone);
        QVERIFY2(day.rc == 0, qPrintable(day.err));
        const QList<QStringList> dayRows = ReadCsv(Out("dst-day.csv"));
        QVERIFY2(dayRows.size() > 1, qPrintable(day.out));
        const int col = int(dayRows.first().indexOf("DATA_EMISSAO"));
        QVERIFY(col >= 0);
        // Every row of that one-day filter shows the date alone, with no time and no shift to
        // another day.
        for (const QStringList& row : dayRows.mid(1)) QCOMPARE(row.value(col), QString("2018-11-04"));

        const QString csv = Out("dst.csv"), xlsx = Out("dst.xlsx"), pdf = Out("dst.pdf");
        const TProgramRun all = Tool(
            {"--database", copy, "--from", "2016-10-16", "--to", "2018-11-04", "--csv", csv, "--xlsx", xlsx, "--pdf", pdf}, zone);
        QVERIFY2(all.rc == 0, qPrintable(all.err));
        const QList<QStringList> rows = ReadCsv(csv);
        QStringList days;
        for (const QStringList& row : rows.mid(1)) days << row.value(col);
        days.removeDuplicates();
        days.sort();
        // Midnights are written as the date alone, while the value with a time keeps it in ISO
        // form. The sort is plain text order.
        QCOMPARE(days, (QStringList{"2016-10-16", "2018-02-17T23:59:59", "2018-02-18", "2018-11-04"}));
        const XlsxBook book = ReadXlsx(xlsx);
        QVERIFY(book.ok);
        // Row 1 is the header, so workbook row r holds CSV row r-1, and workbook columns count
        // from 1.
        for (int r = 2; r <= int(rows.size()); ++r) {
            const XlsxCell cell = book.sheets[0].at(r, col + 1);
            QCOMPARE(cell.kind, QString("date"));
            // Converting the CSV text with the cell's kind lets two date serials be compared, not
            // two strings.
            QCOMPARE(cell, CsvCell(rows[r - 1].value(col), cell.kind));
        }
        const QString text = PdfText(pdf);
        // The PDF shows dates as dd/MM/yyyy.
        for (const char* shown : {"16/10/2016", "17/02/2018", "18/02/2018", "04/11/2018"}) QVERIFY2(text.contains(shown), shown);
    }

    // The month's CSV and XLSX of one run agree cell for cell; LibreOffice Calc evaluates no cell of the CSV,
    // and reads ordinary texts that begin with a sign back as they are.
    void spreadsheetsAgree()
    {
        if (CalcProgram().isEmpty()) QSKIP("LibreOffice Calc is not installed");
        const TProgramRun r = Tool({"--database", DemoDatabase(), "--from", "2026-11-01", "--to", "2026-11-30", "--csv",
                                    Out("demo.csv"), "--xlsx", Out("demo.xlsx")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QList<QStringList> rows = ReadCsv(Out("demo.csv"));
        const XlsxBook book = ReadXlsx(Out("demo.xlsx"));
        QVERIFY(book.ok && rows.size() > 100);
        // Both counts include the header row.
        QCOMPARE(book.sheets[0].rowCount(), int(rows.size()));
        for (int i = 0; i < rows.size(); ++i)
            for (int c = 0; c < rows[i].size(); ++c) {
                const XlsxCell cell = book.sheets[0].at(i + 1, c + 1);
                // On failure, the message names the row, the column's header and the CSV text.
                QVERIFY2(cell == CsvCell(rows[i][c], cell.kind),
                         qPrintable(QString("row %1, column %2: %3").arg(i + 1).arg(rows[0].value(c), rows[i][c])));
            }

        // Texts that start or end with a sign but are not formulas. Calc must read them back
        // unchanged.
        const QStringList ordinary{"-", "-5 kg", "4549-", "+55 11 9999-9999"};
        // By codigo_cliente % 4, every client gets one of the four ordinary names. Cities hold
        // formulas, alternating between the two kinds by parity.
        const QString copy = ChangedCopy("signs",
                                         {"update talvo_fin.cliente set razao_social = case codigo_cliente % 4 "
                                          "when 0 then '-' when 1 then '-5 kg' when 2 then '4549-' else '+55 11 9999-9999' end",
                                          "update talvo_fin.cliente set cidade = '=1+1', uf = 'SP' where codigo_cliente % 2 = 0",
                                          "update talvo_fin.cliente set cidade = '@SUM(1;2)' where codigo_cliente % 2 = 1"});
        QVERIFY(!copy.isEmpty());
        const TProgramRun s = Tool({"--database", copy, "--from", "2026-11-01", "--to", "2026-11-30", "--csv", Out("signs.csv")});
        QVERIFY2(s.rc == 0, qPrintable(s.err));
        // Calc takes a quoted field as text, as the file marks it.
        const QList<XlsxBook> calc = ReadWithCalc({Out("demo.csv"), Out("signs.csv")}, "CSV:44,34,76,1,,0,true");
        QCOMPARE(calc.size(), 2);
        QVERIFY(calc[0].ok && calc[1].ok);
        // Calc found no formula cell in either file.
        QCOMPARE(calc[0].formulas, 0);
        QCOMPARE(calc[1].formulas, 0);
        const QList<QStringList> signs = ReadCsv(Out("signs.csv"));
        const int cliente = int(signs.first().indexOf("CLIENTE"));
        QVERIFY(cliente >= 0);
        QStringList seen;
        // Reads the client column as Calc parsed it, for every data row.
        for (int i = 2; i <= int(signs.size()); ++i) seen << calc[1].sheets[0].at(i, cliente + 1).value.toString();
        seen.removeDuplicates();
        seen.sort();
        QStringList expected = ordinary;
        expected.sort();
        // The distinct values Calc read must be exactly the four names set: none was turned into a
        // number or lost a sign.
        QCOMPARE(seen, expected);
    }

    // Control characters from the database (a NUL, a terminal's escape) reach no output raw, and the CSV and
    // XLSX of the run hold the same text.
    void controlCharacters()
    {
        // The name holds a NUL, an escape sequence and a DEL between ordinary letters.
        const QString copy = ChangedCopy("controls",
                                         {"update talvo_fin.cliente set razao_social = 'Frigo' || char(0) || 'rífico' "
                                          "|| char(27) || '[2J' || char(127) || ' Ltda'"});
        QVERIFY(!copy.isEmpty());
        const TProgramRun r = Tool({"--database", copy, "--from", "2026-11-01", "--to", "2026-11-30", "--csv", Out("ctl.csv"),
                                    "--xlsx", Out("ctl.xlsx"), "--pdf", Out("ctl.pdf")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // Caret notation: NUL becomes ^@, ESC becomes ^[ and DEL becomes ^?.
        const QString shown = QString::fromUtf8("Frigo^@rífico^[[2J^? Ltda");
        QFile csv(Out("ctl.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // Checked on the raw bytes, since a CSV reader could hide them.
        QVERIFY(!bytes.contains('\0') && !bytes.contains('\x1b') && !bytes.contains('\x7f'));
        const QList<QStringList> rows = ReadCsv(Out("ctl.csv"));
        const int cliente = int(rows.first().indexOf("CLIENTE"));
        QCOMPARE(rows.value(1).value(cliente), shown);
        const XlsxBook book = ReadXlsx(Out("ctl.xlsx"));
        QVERIFY(book.ok);
        // In every row, the workbook's client cell is text equal to the CSV field.
        for (int i = 2; i <= int(rows.size()); ++i) QCOMPARE(book.sheets[0].at(i, cliente + 1), Text(rows[i - 1][cliente]));
        const QString text = PdfText(Out("ctl.pdf"));
        QVERIFY2(text.contains(QString::fromUtf8("Frigo^@rífico")), qPrintable(text.left(2000)));
        QVERIFY(!text.contains(QChar(0)) && !text.contains(QChar(0x1b)) && !text.contains(QChar(0x7f)));
    }

    // A text longer than a cell holds is cut with a marker; the run says how many cells, and succeeds.
    void longTextsCut()
    {
        const QString copy = ChangedCopy(
            "long", {"update talvo_fin.cliente set razao_social = 'A' || replace(hex(zeroblob(20000)), '0', 'x')"});
        QVERIFY(!copy.isEmpty());
        const TProgramRun r = Tool(
            {"--database", copy, "--from", "2026-11-01", "--to", "2026-11-30", "--xlsx", Out("long.xlsx")});
        QCOMPARE(r.rc, 0);
        // Takes the number right before " linhas" on its line. For example, "...\n37 linhas" gives
        // 37.
        const int rows = r.out.section(" linhas", 0, 0).section('\n', -1).toInt();
        QVERIFY(rows > 0);
        // Every row's client name is too long, so the number of cut cells must equal the number of
        // rows.
        QVERIFY2(r.err.contains(QString("ven124-report: aviso: %1 células tinham mais de 32767 caracteres").arg(rows)),
                 qPrintable(r.err));
        const XlsxBook book = ReadXlsx(Out("long.xlsx"));
        QVERIFY(book.ok);
        int cliente = 0;
        // The client column is found by its header, searching the first 60 columns.
        for (int c = 1; c <= 60 && !cliente; ++c)
            if (book.sheets[0].at(1, c) == Text("CLIENTE")) cliente = c;
        QVERIFY(cliente > 0);
        const QString cell = book.sheets[0].at(2, cliente).value.toString();
        // 32767 characters is the cell limit, and the "[…]" marker counts inside it.
        QCOMPARE(cell.size(), 32767);
        QVERIFY(cell.startsWith("Axxx") && cell.endsWith(QString::fromUtf8("x[…]")));
    }

    // The plate is taken in capitals, as the window's plate field takes it.
    void plateUpperCased()
    {
        const quint32 h = erpdb::OpenConnection(db);
        const QString plate = Scalar(h, "select max(placa_veiculo) from talvo_ven.romaneio");
        erpdb::CloseConnection(h);
        // A plate with letters differs from its lower case, so the lower-case run really tests the
        // conversion.
        QVERIFY(!plate.isEmpty() && plate == plate.toUpper() && plate != plate.toLower());
        const TProgramRun upper = Tool(Month("csv", Out("upper.csv")) + QStringList{"--plate", plate});
        const TProgramRun lower = Tool(Month("csv", Out("lower.csv")) + QStringList{"--plate", plate.toLower()});
        QVERIFY2(upper.rc == 0 && lower.rc == 0, qPrintable(upper.err + lower.err));
        QVERIFY(ReadCsv(Out("upper.csv")).size() > 1);
        // The lower-case plate selects the same rows as the upper-case one.
        QCOMPARE(ReadCsv(Out("lower.csv")), ReadCsv(Out("upper.csv")));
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
        // A folder open to all, with mode 0777. Any use of it by the tool would show as a change
        // of its mode.
        const QString victim = Out("tmpdir-victim");
        QDir(victim).removeRecursively();
        QVERIFY(QDir().mkpath(victim));
        QVERIFY(::chmod(Local(victim).constData(), 0777) == 0);
        // The runtime folder's name carries the user id, so a planted name can be predicted.
        const QString name = tmp + "/ven124-runtime-" + QString::number(::getuid());
        if (planted == "link") {
            QVERIFY(QFile::link(victim, name));
        } else {
            QVERIFY(QDir().mkpath(name));
            QVERIFY(::chmod(Local(name).constData(), 0777) == 0);
            // Skipped unless the run is root and the ownership change succeeds.
            if (planted == "other" && (::geteuid() != 0 || ::chown(Local(name).constData(), 65534, 65534) != 0))
                QSKIP("changing a folder's owner needs root");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "C.UTF-8");
        env.insert("TMPDIR", tmp);
        // Without XDG_RUNTIME_DIR, the tool must fall back to TMPDIR.
        env.remove("XDG_RUNTIME_DIR");
        const TProgramRun r = RunProgram("ven124-report", Month("csv", Out("runtime.csv")), env);
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // The link's target kept its mode 0777.
        QCOMPARE(ModeOf(victim) & 07777, mode_t(0777));
        if (planted == "link") QVERIFY(QFileInfo(name).isSymLink());
        // The folder of another user keeps its open mode.
        if (planted == "other") QCOMPARE(ModeOf(name) & 07777, mode_t(0777));
        // The user's own folder, left too open, is narrowed to 0700.
        if (planted == "own") QCOMPARE(ModeOf(name) & 07777, mode_t(0700));
        // Exactly one entry matches the pattern, the planted name. System is included so that
        // sockets and other special entries are listed as well.
        QCOMPARE(QDir(tmp).entryList({"ven124-runtime-*"}, QDir::AllEntries | QDir::System),
                 QStringList{QFileInfo(name).fileName()});
    }
};

QTEST_MAIN(tst_Ven124Report)
#include "tst_ven124_report.moc"
