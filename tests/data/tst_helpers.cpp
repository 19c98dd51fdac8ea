/*
 * Tests the shared database helpers (company name and logo, database user, generic value lookup,
 * current company, server clock) and the ReplaceAll text routine against a fresh ErpdbFixture
 * database per test. Data-driven slots pair a *_data table with a test body that reads each row
 * through QFETCH. StatementRecorder captures every statement a helper issues, both as written in
 * Oracle dialect and as sent to the running engine, so tests can pin exact texts and statement
 * counts. TQuery::LiveCount is read before and after a helper call to show that no query object
 * outlives the call, including when it fails.
 */
#include "data/DatabaseHelpers.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Query.h"
#include "support/ErpdbFixture.h"

#include <QBuffer>
#include <QtTest>

using namespace platform::db;
using platform::app::EDatabaseError;
using platform::app::EncodeDate;
using platform::app::EncodeTime;

namespace {

// Builds a small 8x4 red image encoded as BMP bytes; companyLogo expects the decoded logo to have
// exactly this 8x4 size.
QByteArray PngLogo()
{
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

// Selects the session's current company through the engine-side set function on the "Data_Base"
// connection; the fixture argument is not read.
void SetCurrentCompany(ErpdbFixture& fx, int code)
{
    auto q = NewQuery("Data_Base");
    q->SQL() << "select talvo_pkg_talvo_set_empresa(:e)";
    q->ParamByName("e").AsFloat(code);
    q->ExecSQL();
}

// Each helper once, for the tables that pin texts and check failures.
enum Helper { hCompanyName, hCompanyLogo, hDbUser, hLookupValue, hCurrentCompany, hServerDateTime };

// Calls one helper with fixed arguments so the pinned-statement and broken-connection tables can
// name helpers by enum value; LookupValue uses company 5, which pinnedStatements inserts
// beforehand.
void Run(Helper h)
{
    switch (h) {
    case hCompanyName: GetCompanyName(5); break;
    case hCompanyLogo: GetCompanyLogo(); break;
    case hDbUser: GetDbUser(); break;
    case hLookupValue: LookupValue("talvo_fis.empresa", "razao_social", "codigo_empresa", "", 5.0); break;
    case hCurrentCompany: GetCurrentCompany(); break;
    case hServerDateTime: GetServerDateTime(); break;
    }
}

}   // namespace

class tst_Helpers : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before every test function, so each one starts with Brazilian Portuguese
    // format settings regardless of what an earlier test changed.
    void init()
    {
        platform::app::FormatSettings() = platform::app::TFormatSettings::FromLocale(
            QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    void companyName_data()
    {
        QTest::addColumn<double>("code");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("statements");
        // The statements column counts recorded statements: codes of zero or below return
        // "<Todas>" without touching the database.
        QTest::newRow("zero: all") << 0.0 << "<Todas>" << 0;
        QTest::newRow("negative: all") << -3.0 << "<Todas>" << 0;
        // Only ASCII letters are upper-cased: "Frigorífico Ação Ltda" becomes "FRIGORíFICO AçãO
        // LTDA", with í, ç and ã left as they are.
        QTest::newRow("upper-cases a-z only") << 5.0 << "FRIGORíFICO AçãO LTDA" << 1;
        QTest::newRow("no such company") << 99.0 << "" << 1;
        // Company 6 exists but its name column is null, which reads as an empty string just like a
        // missing company.
        QTest::newRow("null name") << 6.0 << "" << 1;
    }
    void companyName()
    {
        QFETCH(double, code);
        QFETCH(QString, expected);
        QFETCH(int, statements);
        ErpdbFixture fx;
        fx.Database();
        erpdb::AddCompany(fx.Handle(), 5, "Frigorífico Ação Ltda");
        fx.Exec("insert into talvo_fis.empresa (codigo_empresa) values (6)");
        // The recorder is created after the inserts so that only statements issued by
        // GetCompanyName are counted.
        StatementRecorder rec;
        QCOMPARE(GetCompanyName(code), expected);
        QCOMPARE(rec.Traces.size(), statements);
    }

    void companyLogo_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("expected");
        QTest::newRow("company with a logo") << 5 << true;
        QTest::newRow("company without a logo") << 6 << false;
        // Company 7 stores bytes that cannot be decoded as an image, and the helper must then
        // return null rather than an empty image.
        QTest::newRow("unreadable image") << 7 << false;
        QTest::newRow("no current company row") << 0 << false;
    }
    void companyLogo()
    {
        QFETCH(int, current);
        QFETCH(bool, expected);
        ErpdbFixture fx;
        fx.Database();
        erpdb::AddCompany(fx.Handle(), 5, "Cinco", PngLogo());
        erpdb::AddCompany(fx.Handle(), 6, "Seis");
        erpdb::AddCompany(fx.Handle(), 7, "Sete", QByteArray("not an image"));
        // Row 0 skips the set call, so the logo query finds no row for the session's company.
        if (current) SetCurrentCompany(fx, current);
        // Comparing the live query count before and after shows that GetCompanyLogo releases its
        // query on every path, including the null results.
        const int queries = TQuery::LiveCount();
        std::unique_ptr<QImage> logo = GetCompanyLogo();
        QCOMPARE(TQuery::LiveCount(), queries);
        QCOMPARE(logo != nullptr, expected);
        if (logo) QCOMPARE(logo->size(), QSize(8, 4));
    }

    void dbUser()
    {
        // The fixture connects as "maria"; GetDbUser reports the name upper-cased.
        ErpdbFixture fx("maria");
        fx.Database();
        QCOMPARE(GetDbUser(), QString("MARIA"));
    }

    void lookupValue_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("keyColumn");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QVariant>("expected");
        const QString e = "talvo_fis.empresa";
        QTest::newRow("float key") << e << "razao_social"
                                   << "codigo_empresa"
                                   << "" << QVariant(12.0) << QVariant("Doze");
        QTest::newRow("text key") << e << "razao_social"
                                  << "codigo_empresa"
                                  << "" << QVariant("12") << QVariant("Doze");
        // Looking up the numeric code by name returns a qlonglong, not a double or string, so
        // callers see the column's own type.
        QTest::newRow("number column keeps its type") << e << "codigo_empresa"
                                                      << "razao_social"
                                                      << "" << QVariant("Doze") << QVariant(qlonglong(12));
        QTest::newRow("missing row") << e << "razao_social"
                                     << "codigo_empresa"
                                     << "" << QVariant(99.0) << QVariant();
        QTest::newRow("null value") << e << "razao_social"
                                    << "codigo_empresa"
                                    << "" << QVariant(13.0) << QVariant();
        // A null key yields a null result instead of an error.
        QTest::newRow("null key") << e << "razao_social"
                                  << "codigo_empresa"
                                  << "" << QVariant() << QVariant();
        // Both company 12 and 13 have this city; the expected value is replaced in the test body
        // by whatever the database returns first, since row order is engine-defined.
        QTest::newRow("several matches: first in database order") << e << "codigo_empresa"
                                                                  << "cidade"
                                                                  << "" << QVariant("Chapecó") << QVariant(qlonglong(12));
        QTest::newRow("condition allows") << e << "razao_social"
                                          << "codigo_empresa"
                                          << "TALVO.PERMISSAO_EMPRESA(codigo_empresa) = 1" << QVariant(12.0) << QVariant("Doze");
        QTest::newRow("condition refuses") << e << "razao_social"
                                           << "codigo_empresa"
                                           << "TALVO.PERMISSAO_EMPRESA(codigo_empresa) = 1" << QVariant(14.0) << QVariant();
        // The key is bound to the :1 parameter, so "12 or 1=1" is compared as a value, matches no
        // row and returns null.
        QTest::newRow("key cannot widen the statement") << e << "razao_social"
                                                        << "codigo_empresa"
                                                        << "" << QVariant("12 or 1=1") << QVariant();
        // Likewise a key holding a second statement is only a value; the test body then checks
        // that all three company rows still exist.
        QTest::newRow("key cannot end the statement") << e << "razao_social"
                                                      << "codigo_empresa"
                                                      << "" << QVariant("0; delete from talvo_fis.empresa") << QVariant();
    }
    void lookupValue()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, keyColumn);
        QFETCH(QString, condition);
        QFETCH(QVariant, key);
        QFETCH(QVariant, expected);
        ErpdbFixture fx;
        fx.Database();
        // Registers the Oracle-dialect condition with its translation for the other engines;
        // without this entry the condition text has no engine form to send.
        Catalog().Add({"TALVO.PERMISSAO_EMPRESA(codigo_empresa) = 1", "talvo_permissao_empresa(codigo_empresa) = 1", ""});
        erpdb::AddCompany(fx.Handle(), 12, "Doze");
        // Data for the table: 12 "Doze" and 13 share a city, 13 has a null name, and 14 is named
        // but refused by the permission condition.
        fx.Exec("insert into talvo_fis.empresa (codigo_empresa, cidade) values (13, 'Chapecó');"
                "update talvo_fis.empresa set cidade = 'Chapecó' where codigo_empresa = 12;"
                "insert into talvo_fis.empresa (codigo_empresa, razao_social) values (14, 'Quatorze');");
        const int queries = TQuery::LiveCount();
        // Only the several-matches row takes its expected code from the database itself, so the
        // test holds under any engine's row order.
        if (QByteArray(QTest::currentDataTag()).startsWith("several matches"))
            expected = fx.Scalar("select codigo_empresa from talvo_fis.empresa where cidade = 'Chapecó'");
        const QVariant v = LookupValue(table, column, keyColumn, condition, key);
        QCOMPARE(TQuery::LiveCount(), queries);
        QCOMPARE(v.isNull(), expected.isNull());
        if (!expected.isNull()) QCOMPARE(v, expected);
        // Three rows must remain after every lookup, which shows that no key text ran as a
        // separate statement.
        QCOMPARE(fx.Scalar("select count(*) from talvo_fis.empresa").toInt(), 3);
    }

    void lookupValueStatement()
    {
        ErpdbFixture fx;
        fx.Database();
        erpdb::AddCompany(fx.Handle(), 12, "Doze");
        Catalog().Add({"TALVO.PERMISSAO_EMPRESA(codigo_empresa) = 1", "talvo_permissao_empresa(codigo_empresa) = 1", ""});
        StatementRecorder rec;
        LookupValue("talvo_fis.empresa", "razao_social", "codigo_empresa", "TALVO.PERMISSAO_EMPRESA(codigo_empresa) = 1", 12.0);
        LookupValue("TALVO_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", 12.0);
        // The Oracle text keeps the caller's spelling and case of names; a condition goes on a new
        // line inside parentheses after the key test.
        QCOMPARE(rec.OracleTexts(),
                 (QStringList{"SELECT razao_social FROM talvo_fis.empresa WHERE codigo_empresa = :1\n"
                              "AND (TALVO.PERMISSAO_EMPRESA(codigo_empresa) = 1)",
                              "SELECT RAZAO_SOCIAL FROM TALVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = :1"}));
        // PostgreSQL receives the condition as written, while the other engine gets the catalog's
        // translated function name.
        QCOMPARE(rec.SentTexts().first(),
                 QString("SELECT razao_social FROM talvo_fis.empresa WHERE codigo_empresa = :1\n") +
                     (fx.Engine() == TEngine::PostgreSQL ? "AND (TALVO.PERMISSAO_EMPRESA(codigo_empresa) = 1)"
                                                         : "AND (talvo_permissao_empresa(codigo_empresa) = 1)"));
    }

    void lookupValueRefusesOddNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("message");
        // Names that are not plain identifiers are refused with EDatabaseError, whose message
        // quotes the offending name; the empty column is refused too.
        QTest::newRow("statement in table") << "talvo_fis.empresa; drop table x"
                                            << "razao_social"
                                            << "Nome de tabela ou coluna inválido na consulta: 'talvo_fis.empresa; drop table x'";
        QTest::newRow("expression in column") << "talvo_fis.empresa"
                                              << "(select 1)"
                                              << "Nome de tabela ou coluna inválido na consulta: '(select 1)'";
        QTest::newRow("empty column") << "talvo_fis.empresa"
                                      << ""
                                      << "Nome de tabela ou coluna inválido na consulta: ''";
    }
    void lookupValueRefusesOddNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, message);
        ErpdbFixture fx;
        fx.Database();
        StatementRecorder rec;
        try {
            LookupValue(table, column, "codigo_empresa", "", 1.0);
            QFAIL("an odd name was accepted");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), message);
        }
        // The refusal happens before any statement reaches the database.
        QVERIFY(rec.Traces.isEmpty());
    }

    void currentCompany()
    {
        ErpdbFixture fx;
        fx.Database();
        // With no company set the helper returns 0 rather than null.
        QCOMPARE(GetCurrentCompany(), QVariant(0));
        erpdb::AddCompany(fx.Handle(), 7, "Sete");
        SetCurrentCompany(fx, 7);
        const QVariant v = GetCurrentCompany();
        // The value must be an Int even though the engine function may return another numeric
        // type.
        QCOMPARE(v.metaType().id(), QMetaType::Int);
        QCOMPARE(v.toInt(), 7);
    }

    void serverDateTime()
    {
        ErpdbFixture fx;
        fx.Database();
        // The milliseconds are dropped: 10:20:30.999 reads back as exactly 10:20:30.
        erpdb::FreezeServerClock(QDateTime(QDate(2025, 3, 14), QTime(10, 20, 30, 999)));
        QCOMPARE(GetServerDateTime(), EncodeDate(2025, 3, 14) + EncodeTime(10, 20, 30));
        // Moving the server clock three hours ahead makes the difference in days 3 * 3600 / 86400
        // = 0.125, checked within a small tolerance for local time passing during the call.
        erpdb::ShiftServerClock(3 * 3600);
        const double diff = GetServerDateTime() - platform::app::Now();
        QVERIFY2(diff > 0.124 && diff < 0.126, qPrintable(QString::number(diff)));
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank in a plate") << "ABC 1-234"
                                          << " "
                                          << ""
                                          << "ABC1-234";
        // Matches are replaced left to right without overlap: in "aaa" the first "aa" becomes "b"
        // and the lone trailing "a" stays, giving "ba".
        QTest::newRow("no overlap") << "aaa"
                                    << "aa"
                                    << "b"
                                    << "ba";
        // An empty search text leaves the source unchanged instead of inserting at every position.
        QTest::newRow("empty find") << "abc"
                                    << ""
                                    << "x"
                                    << "abc";
        // Replacement text is not searched again, so replacing "a" by "aa" finishes instead of
        // growing without end.
        QTest::newRow("inserted text not searched again") << "ab"
                                                          << "a"
                                                          << "aa"
                                                          << "aab";
        QTest::newRow("case-sensitive") << "Aa"
                                        << "a"
                                        << ""
                                        << "A";
        QTest::newRow("no match") << "abc"
                                  << "z"
                                  << "y"
                                  << "abc";
        QTest::newRow("empty source") << ""
                                      << "a"
                                      << "b"
                                      << "";
    }
    void replaceAll()
    {
        QFETCH(QString, source);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceAll(source, find, replacement), expected);
    }

    // Each row pins one helper's statement in Oracle dialect and as sent to the SQLite-style and
    // PostgreSQL engines; only the OracleText and the sent text for the running engine are
    // compared.
    void pinnedStatements_data()
    {
        QTest::addColumn<int>("helper");
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("postgres");
        QTest::newRow("GetCompanyName") << int(hCompanyName)
                                        << "select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"
                                        << "select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"
                                        << "select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa";
        QTest::newRow("GetCompanyLogo")
            << int(hCompanyLogo) << "SELECT LOGOTIPO FROM TALVO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = TALVO.PKG_TALVO.GET_EMPRESA"
            << "SELECT LOGOTIPO FROM TALVO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = talvo_pkg_talvo_get_empresa()"
            << "SELECT LOGOTIPO FROM TALVO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = talvo_pkg_talvo.get_empresa()";
        QTest::newRow("GetDbUser") << int(hDbUser) << "select user \"USER\" from dual"
                                   << "select db_user() \"USER\""
                                   << "select upper(session_user) \"USER\"";
        QTest::newRow("LookupValue") << int(hLookupValue)
                                     << "SELECT razao_social FROM talvo_fis.empresa WHERE codigo_empresa = :1"
                                     << "SELECT razao_social FROM talvo_fis.empresa WHERE codigo_empresa = :1"
                                     << "SELECT razao_social FROM talvo_fis.empresa WHERE codigo_empresa = :1";
        QTest::newRow("GetCurrentCompany") << int(hCurrentCompany) << "select TALVO.PKG_TALVO.Get_Empresa EMPRESA from dual"
                                           << "select talvo_pkg_talvo_get_empresa() EMPRESA"
                                           << "select talvo_pkg_talvo.get_empresa() EMPRESA";
        QTest::newRow("GetServerDateTime") << int(hServerDateTime) << "SELECT SYSDATE \"Data\" FROM DUAL"
                                           << "SELECT sysdate() \"Data\""
                                           << "SELECT talvo.sysdate() \"Data\"";
    }
    void pinnedStatements()
    {
        QFETCH(int, helper);
        QFETCH(QString, oracle);
        QFETCH(QString, sqlite);
        QFETCH(QString, postgres);
        ErpdbFixture fx;
        fx.Database();
        // Company 5 exists so that GetCompanyName and LookupValue succeed and their traces are
        // marked as succeeded.
        erpdb::AddCompany(fx.Handle(), 5, "Cinco");
        StatementRecorder rec;
        Run(Helper(helper));
        // Every helper issues exactly one statement, so a second hidden query would fail here.
        QCOMPARE(rec.Traces.size(), 1);
        QCOMPARE(rec.Traces.first().OracleText, oracle);
        // Any engine other than PostgreSQL is compared against the sqlite column.
        QCOMPARE(rec.Traces.first().SentText, fx.Engine() == TEngine::PostgreSQL ? postgres : sqlite);
        QVERIFY(rec.Traces.first().Succeeded);
    }

    void brokenConnection_data()
    {
        QTest::addColumn<int>("helper");
        QTest::newRow("GetCompanyName") << int(hCompanyName);
        QTest::newRow("GetCompanyLogo") << int(hCompanyLogo);
        QTest::newRow("GetDbUser") << int(hDbUser);
        QTest::newRow("LookupValue") << int(hLookupValue);
        QTest::newRow("GetCurrentCompany") << int(hCurrentCompany);
        QTest::newRow("GetServerDateTime") << int(hServerDateTime);
    }
    void brokenConnection()
    {
        QFETCH(int, helper);
        ErpdbFixture fx;
        // A second connection is adopted under the "Data_Base" name and then closed, so the
        // helpers run against a dead handle.
        const quint32 h = fx.OpenAnotherConnection();
        TDatabase d;
        d.SetDatabaseName("Data_Base");
        d.AdoptHandle(h);
        erpdb::CloseConnection(h);
        const int queries = TQuery::LiveCount();
        // GetCompanyLogo reports failure by returning null; every other helper must raise
        // EDatabaseError.
        if (helper == hCompanyLogo) {
            QVERIFY(GetCompanyLogo() == nullptr);
        } else {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, Run(Helper(helper)));
        }
        // No query object may be leaked on the failure path either.
        QCOMPARE(TQuery::LiveCount(), queries);
    }
};

QTEST_MAIN(tst_Helpers)
#include "tst_helpers.moc"
