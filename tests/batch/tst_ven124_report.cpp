// ven124-report as a scheduler runs it: outputs, filters, and the errors that must stop it.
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

} // namespace

class tst_Ven124Report : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString db;
    QString company1, carrier101;

    QString Out(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(QFileInfo::exists(VEN124_BINARY_DIR "/ven124-report"), "build the ven124-report tool first");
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
        QCOMPARE(QDir(dir.path()).entryList({".ven124-report-*"}, QDir::Files | QDir::Hidden).size(), 0);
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
        QVERIFY2(r.err.contains("No ERP database"), qPrintable(r.err));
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
};

QTEST_MAIN(tst_Ven124Report)
#include "tst_ven124_report.moc"
