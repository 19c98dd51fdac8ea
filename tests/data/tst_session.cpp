/*
 * Tests TDataModule_Library and the ReadSessionParams helper over an ErpdbFixture database.
 * Session-parameter tests insert talvo.talvo_session rows with raw QSqlQuery calls, let the data
 * module's Database1 adopt the fixture's connection, and then check the returned parameter text,
 * the rows left behind and the statements recorded. Connection tests fill Database1's parameter
 * lines and let the first helper call trigger the connect sequence (role, NLS settings, default
 * company), checking both its statements and how it stops on failure. Several tests pass settings
 * through VEN124_* environment variables and unset them afterwards. The rest covers the module's
 * design-time parameters, translation-file loading, creation through the application and the
 * language dispatcher.
 */
#include "data/DatabaseHelpers.h"
#include "data/U_Datamodule_Library.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Query.h"
#include "support/ErpdbFixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform::db;
using platform::app::EDatabaseError;

using SessionRow = QVariantList;   // name, c_value, n_value
Q_DECLARE_METATYPE(QList<QVariantList>)

namespace {

// Role password set on the server by the connect tests and handed to the module through
// VEN124_ROLE_PASSWORD; the tests check that it never shows in recorded statements or error
// messages.
const QString RolePassword = QStringLiteral("A1R4L7A2A4W2T2N4W9K9S7F3A7P2R");

// Inserts each row through the raw connection behind the handle, binding name, c_value and n_value
// in that order, so the rows bypass the statement recorder.
void InsertRows(quint32 handle, const QList<QVariantList>& rows)
{
    QSqlQuery q(Session().Connection(handle));
    for (const QVariantList& r : rows) {
        q.prepare("insert into talvo.talvo_session (name, c_value, n_value) values (?, ?, ?)");
        for (const QVariant& v : r) q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

// Returns the names visible on the given connection sorted by name, which lets a test compare what
// one connection sees with what another sees.
QStringList Names(const ErpdbFixture& fx, quint32 handle)
{
    QSqlQuery q(Session().Connection(handle));
    q.exec("select name from talvo.talvo_session order by name");
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
}

// Typed nulls, so a null bound for n_value or c_value still carries a numeric or text type.
const QVariant NullNumber = QVariant(QMetaType::fromType<double>());
const QVariant NullText = QVariant(QMetaType::fromType<QString>());

}   // namespace

class tst_Session : public QObject {
    Q_OBJECT

    std::unique_ptr<TDataModule_Library> Module()
    {
        auto dm = std::make_unique<TDataModule_Library>();
        return dm;
    }

private slots:
    void readSessionParams_data()
    {
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("left");

        QTest::newRow("no rows") << QList<QVariantList>{} << QString() << QStringList{};
        // Rows are read in n_value order and written as "name=value" lines ended by CRLF: values
        // 2, 1 and 10 give A, B, C.
        QTest::newRow("n_value order, not insertion order")
            << QList<QVariantList>{{"*BDE*B", "2", 2}, {"*BDE*A", "1", 1}, {"*BDE*C", "3", 10}} << "A=1\r\nB=2\r\nC=3\r\n"
            << QStringList{};
        // Every "*BDE*" occurrence is removed, not only the leading one.
        QTest::newRow("prefix removed everywhere in the name") << QList<QVariantList>{{"*BDE*X*BDE*Y", "v", 1}} << "XY=v\r\n"
                                                               << QStringList{};
        // Only names beginning with exactly "*BDE*", upper case, are read and deleted; the three
        // lookalikes are the rows left in the table.
        QTest::newRow("lookalike names neither read nor deleted") << QList<QVariantList>{{"X*BDE*LANGUAGE", "3", 1},
                                                                                         {"*bde*LANGUAGE", "3", 2},
                                                                                         {"BDE*X", "1", 3},
                                                                                         {"*BDE*LANGUAGE", "2", 4}}
                                                                  << "LANGUAGE=2\r\n"
                                                                  << QStringList{"*bde*LANGUAGE", "BDE*X", "X*BDE*LANGUAGE"};
        QTest::newRow("null value reads as empty") << QList<QVariantList>{{"*BDE*SERVER NAME", NullText, 1}} << "SERVER NAME=\r\n"
                                                   << QStringList{};
        // Duplicates both appear, in n_value order.
        QTest::newRow("duplicates kept in order")
            << QList<QVariantList>{{"*BDE*LANGUAGE", "2", 2}, {"*BDE*LANGUAGE", "3", 1}} << "LANGUAGE=3\r\nLANGUAGE=2\r\n"
            << QStringList{};
        // A null n_value sorts after all numbers, which needs "nulls last" on the non-PostgreSQL
        // engine, as pinnedSessionStatements shows.
        QTest::newRow("null n_value sorts last")
            << QList<QVariantList>{{"*BDE*N", "n", NullNumber}, {"*BDE*A", "a", 5}} << "A=a\r\nN=n\r\n"
            << QStringList{};
    }
    void readSessionParams()
    {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QString, expected);
        QFETCH(QStringList, left);
        ErpdbFixture fx;
        InsertRows(fx.Handle(), rows);
        auto dm = Module();
        // ReadSessionParams runs on the module's Database1, which must adopt the fixture's handle
        // to see the inserted rows.
        dm->Database1->AdoptHandle(fx.Handle());
        const int queries = TQuery::LiveCount();
        QCOMPARE(ReadSessionParams(), expected);
        QCOMPARE(TQuery::LiveCount(), queries);
        // The read also deletes the rows it returned, so only the rows listed in left remain.
        QCOMPARE(Names(fx, fx.Handle()), left);
    }

    void firstDuplicateWinsOnLookup()
    {
        ErpdbFixture fx;
        // n_value 2.5 versus 1 puts the "3" row first in the text.
        erpdb::AddSessionRow(fx.Handle(), "*BDE*LANGUAGE", "2", 2.5);
        erpdb::AddSessionRow(fx.Handle(), "*BDE*LANGUAGE", "3", 1);
        auto dm = Module();
        dm->Database1->AdoptHandle(fx.Handle());
        dm->Database1->Params().SetText(ReadSessionParams());
        QCOMPARE(dm->Database1->Params().Count(), 2);
        // With two LANGUAGE lines, the name lookup is case-insensitive and returns the first line,
        // so "3" wins.
        QCOMPARE(dm->Database1->Params().Values("language"), QString("3"));
    }

    void deleteStaysInTheHostsTransaction()
    {
        ErpdbFixture fx;
        InsertRows(fx.Handle(), {{"*BDE*LANGUAGE", "2", 1}, {"OTHER", "x", 2}});
        const quint32 other = fx.OpenAnotherConnection();
        auto dm = Module();
        dm->Database1->AdoptHandle(fx.Handle());
        QSqlDatabase host = Session().Connection(fx.Handle());
        // A transaction opened on the host connection before the call shows that the delete runs
        // inside it and is not committed.
        QVERIFY(host.transaction());
        QCOMPARE(ReadSessionParams(), QString("LANGUAGE=2\r\n"));
        QCOMPARE(Names(fx, fx.Handle()), QStringList{"OTHER"});
        // Nothing committed: another connection still sees the row, and the host can undo it.
        QCOMPARE(Names(fx, other), (QStringList{"*BDE*LANGUAGE", "OTHER"}));
        QVERIFY(host.rollback());
        QCOMPARE(Names(fx, fx.Handle()), (QStringList{"*BDE*LANGUAGE", "OTHER"}));
    }

    void pinnedSessionStatements()
    {
        ErpdbFixture fx;
        auto dm = Module();
        dm->Database1->AdoptHandle(fx.Handle());
        StatementRecorder rec;
        ReadSessionParams();
        QCOMPARE(rec.OracleTexts(),
                 (QStringList{"select * from talvo.talvo_session where name like '*BDE*%' order by n_value",
                              "delete talvo.talvo_session where name like '*BDE*%'"}));
        QCOMPARE(rec.SentTexts(),
                 (QStringList{fx.Engine() == TEngine::PostgreSQL
                                  ? "select * from talvo.talvo_session where name like '*BDE*%' order by n_value"
                                  : "select * from talvo.talvo_session where name like '*BDE*%' order by n_value nulls last",
                              "delete from talvo.talvo_session where name like '*BDE*%'"}));
    }

    void brokenConnectionPropagates()
    {
        ErpdbFixture fx;
        const quint32 h = fx.OpenAnotherConnection();
        auto dm = Module();
        dm->Database1->AdoptHandle(h);
        erpdb::CloseConnection(h);
        const int queries = TQuery::LiveCount();
        // The closed handle makes the select fail; the error propagates as EDatabaseError and no
        // query object is left alive.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ReadSessionParams());
        QCOMPARE(TQuery::LiveCount(), queries);
    }

    void designTimeParams()
    {
        // The module reads these variables when it is constructed; unsetting them right after
        // creation shows that the values were captured then.
        qputenv("VEN124_SERVER_NAME", "ORCL");
        qputenv("VEN124_USER_NAME", "relatorios");
        qputenv("VEN124_PASSWORD", "s3gredo");
        auto dm = Module();
        qunsetenv("VEN124_SERVER_NAME");
        qunsetenv("VEN124_USER_NAME");
        qunsetenv("VEN124_PASSWORD");
        const TStrings& p = dm->Database1->Params();
        // The design-time parameter list has 21 lines; the checked positions hold the server,
        // protocol, empty schema cache dir, user, password and a default company of 1.
        QCOMPARE(p.Count(), 21);
        QCOMPARE(p[0], QString("SERVER NAME=ORCL"));
        QCOMPARE(p[1], QString("NET PROTOCOL=TNS"));
        QCOMPARE(p[11], QString("SCHEMA CACHE DIR="));
        QCOMPARE(p[18], QString("USER NAME=relatorios"));
        QCOMPARE(p[19], QString("PASSWORD=s3gredo"));
        QCOMPARE(p[20], QString("DEFAULT COMPANY=1"));
        QCOMPARE(dm->Database1->DatabaseName(), QString("Data_Base"));
        // TDatabase::Find matches the database name regardless of case.
        QVERIFY(TDatabase::Find("data_base") == dm->Database1);
        QVERIFY(!dm->Database1->Connected());
        QCOMPARE(dm->siLangDispatcher_Main->ActiveLanguage(), 1);
        QVERIFY(!dm->cxLocalizer->Active());
    }

    void afterConnect_data()
    {
        QTest::addColumn<QStringList>("companyLines");
        QTest::addColumn<int>("company");
        // DEFAULT COMPANY sets the company selected after connecting; empty, non-numeric or
        // missing values fall back to 1.
        QTest::newRow("seven") << QStringList{"DEFAULT COMPANY=7"} << 7;
        QTest::newRow("empty value") << QStringList{"DEFAULT COMPANY="} << 1;
        QTest::newRow("not a number") << QStringList{"DEFAULT COMPANY=x"} << 1;
        QTest::newRow("missing") << QStringList{} << 1;
        // The name is matched regardless of case and the first matching line wins, giving 7 rather
        // than 9.
        QTest::newRow("first of two") << QStringList{"default company=7", "DEFAULT COMPANY=9"} << 7;
    }
    void afterConnect()
    {
        QFETCH(QStringList, companyLines);
        QFETCH(int, company);
        ErpdbFixture fx;
        erpdb::SetRolePassword(fx.Handle(), "TALVO_USER", RolePassword);
        erpdb::AddCompany(fx.Handle(), 1, "Um");
        erpdb::AddCompany(fx.Handle(), 7, "Sete");
        qputenv("VEN124_ROLE_PASSWORD", RolePassword.toUtf8());
        auto dm = Module();
        dm->Database1->Params().Clear();
        // Clearing the design-time lines first leaves only the server, user and company lines for
        // this row.
        dm->Database1->Params() << "SERVER NAME=" + fx.ServerName() << "USER NAME=talvo";
        dm->Database1->Params().AddStrings(companyLines);
        StatementRecorder rec;
        // Database1 is not connected yet, so this first helper call runs the connect sequence
        // before its own select.
        const QVariant current = GetCurrentCompany();
        qunsetenv("VEN124_ROLE_PASSWORD");
        QCOMPARE(current, QVariant(company));
        // The connect sequence runs in this order: set the role with the password masked, set NLS
        // parameters, set the company, then the helper's own select.
        QCOMPARE(rec.OracleTexts(),
                 (QStringList{"SET ROLE TALVO_USER IDENTIFIED BY ********", "BEGIN TALVO.SET_NLS_PARAMETERS; END;",
                              "BEGIN TALVO.PKG_TALVO.SET_EMPRESA(:empresa); END;",
                              "select TALVO.PKG_TALVO.Get_Empresa EMPRESA from dual"}));
        // The role statement at index 0 is skipped; only the NLS and company calls are compared in
        // each engine's form.
        if (fx.Engine() == TEngine::PostgreSQL)
            QCOMPARE(rec.SentTexts().mid(1, 2),
                     (QStringList{"SELECT talvo.set_nls_parameters()", "SELECT talvo_pkg_talvo.set_empresa(:empresa)"}));
        else
            QCOMPARE(rec.SentTexts().mid(1, 2),
                     (QStringList{"SELECT talvo_set_nls_parameters()", "SELECT talvo_pkg_talvo_set_empresa(:empresa)"}));
        for (const auto& t : rec.Traces) {
            QVERIFY(!t.OracleText.contains(RolePassword));
            QVERIFY(!t.SentText.contains(RolePassword));
        }
        // After connecting through its own parameters, Database1 owns the connection, and the
        // session shows the role and NLS settings applied.
        QVERIFY(dm->Database1->OwnsConnection());
        auto q = NewQuery("Data_Base");
        q->SQL() << "select erpdb_session('role') R, erpdb_session('nls') N";
        q->Open();
        QCOMPARE(q->FieldByName("R").AsString(), QString("TALVO_USER"));
        QCOMPARE(q->FieldByName("N").AsInteger(), 1);
    }

    void afterConnectStopsAtFirstFailure_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("company");
        QTest::addColumn<int>("statements");
        // A wrong password fails on the first statement; an unknown company 9 fails on the third,
        // after role and NLS succeed.
        QTest::newRow("wrong role password") << "WRONG"
                                             << "7" << 1;
        QTest::newRow("unknown company") << RolePassword << "9" << 3;
    }
    void afterConnectStopsAtFirstFailure()
    {
        QFETCH(QString, password);
        QFETCH(QString, company);
        QFETCH(int, statements);
        ErpdbFixture fx;
        erpdb::SetRolePassword(fx.Handle(), "TALVO_USER", RolePassword);
        erpdb::AddCompany(fx.Handle(), 7, "Sete");
        qputenv("VEN124_ROLE_PASSWORD", password.toUtf8());
        auto dm = Module();
        dm->Database1->Params().Clear();
        dm->Database1->Params() << "SERVER NAME=" + fx.ServerName() << "USER NAME=talvo"
                                << "DEFAULT COMPANY=" + company;
        StatementRecorder rec;
        const int queries = TQuery::LiveCount();
        bool failed = false;
        try {
            GetCurrentCompany();
        } catch (const EDatabaseError& e) {
            failed = true;
            QVERIFY(!e.Message().contains(RolePassword));
        }
        qunsetenv("VEN124_ROLE_PASSWORD");
        QVERIFY(failed);
        QCOMPARE(rec.Traces.size(), statements);
        // The sequence stops at the failing statement, leaves Database1 disconnected and leaks no
        // query.
        QVERIFY(!rec.Traces.last().Succeeded);
        QVERIFY(!dm->Database1->Connected());
        QCOMPARE(TQuery::LiveCount(), queries);
    }

    void missingRolePasswordIsClear()
    {
        ErpdbFixture fx;
        // With neither the password variable nor the settings variable present, the connect must
        // fail before sending anything, with a message naming the role.
        qunsetenv("VEN124_ROLE_PASSWORD");
        qunsetenv("VEN124_SETTINGS");
        auto dm = Module();
        dm->Database1->Params().SetValue("SERVER NAME", fx.ServerName());
        dm->Database1->Params().SetValue("USER NAME", "talvo");
        StatementRecorder rec;
        try {
            GetDbUser();
            QFAIL("connected without a role password");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QString("A senha da role TALVO_USER não está configurada nesta instalação."));
        }
        QVERIFY(rec.Traces.isEmpty());
    }

    void localizer_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        const QString three = "; suite texts\n[Português]\ncxSGridNone=Nenhum\n[Español]\ncxSGridNone=Ninguno\n"
                              "[English]\ncxSGridNone=None\n";
        // Sections are numbered from 0 in file order, so index 1 is the second section; comment
        // lines are ignored.
        QTest::newRow("index 1 of three") << three << 1 << "Ninguno";
        QTest::newRow("only one language: the last") << "[Português]\ncxSGridNone=Nenhum\n" << 0 << "Nenhum";
        // A file with no sections still activates the localizer, with index -1, and Translate
        // returns the given default text.
        QTest::newRow("no language") << "; empty\n" << -1 << "built-in";
    }
    void localizer()
    {
        QFETCH(QString, content);
        QFETCH(int, index);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("traducaodevexpress.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
        f.close();
        auto dm = Module();
        dm->LoadLocalizer(path);
        QVERIFY(dm->cxLocalizer->Active());
        QCOMPARE(dm->cxLocalizer->LanguageIndex(), index);
        // The key is matched regardless of case: "CXSGRIDNONE" finds "cxSGridNone".
        QCOMPARE(dm->cxLocalizer->Translate("CXSGRIDNONE", "built-in"), text);
    }

    void missingTranslationFileIsNoError()
    {
        QTemporaryDir dir;
        auto dm = Module();
        // A missing file leaves the localizer inactive without raising an error.
        dm->LoadLocalizer(dir.filePath("traducaodevexpress.ini"));
        QVERIFY(!dm->cxLocalizer->Active());
        // The default translation file sits beside the application executable.
        QCOMPARE(QFileInfo(TDataModule_Library::TranslationFilePath()).fileName(), QString("traducaodevexpress.ini"));
        QCOMPARE(QFileInfo(TDataModule_Library::TranslationFilePath()).absolutePath(),
                 QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    }

    void createdThroughTheApplication()
    {
        TDataModule_Library* ref = nullptr;
        // CreateForm assigns the global DataModule_Library and names the object after it.
        platform::app::Application()->CreateForm(DataModule_Library);
        ref = DataModule_Library;
        QVERIFY(ref != nullptr);
        QCOMPARE(ref->objectName(), QString("DataModule_Library"));
        QVERIFY(ref->Database1 && ref->siLangDispatcher_Main && ref->cxLocalizer);
        // The module is detached from the application before the test deletes it, so the
        // application no longer holds it.
        platform::app::Application()->RemoveComponent(ref);
        delete ref;
        // Destroying the module resets the global pointer to null.
        QVERIFY(DataModule_Library == nullptr);
    }

    void languageDispatcher()
    {
        auto dm = Module();
        QSignalSpy spy(dm->siLangDispatcher_Main, &platform::i18n::TsiLangDispatcher::languageChanged);
        dm->siLangDispatcher_Main->SetActiveLanguage(3);
        // Setting the same language twice emits languageChanged only once, and 4 leaves the active
        // language at 3.
        dm->siLangDispatcher_Main->SetActiveLanguage(3);
        dm->siLangDispatcher_Main->SetActiveLanguage(4);
        QCOMPARE(dm->siLangDispatcher_Main->ActiveLanguage(), 3);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).toInt(), 3);
    }
};

QTEST_MAIN(tst_Session)
#include "tst_session.moc"
