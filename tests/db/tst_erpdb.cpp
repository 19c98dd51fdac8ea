/*
 * Exercises the ERP database layer against the engine an ErpdbFixture picks, SQLite files or
 * PostgreSQL. Most slots build a fresh fixture, whose connection handle lives in the shared
 * Session. They drive SQL through fx.Exec and fx.Scalar, or through ScalarOn on a second handle
 * from OpenAnotherConnection, to check per-connection state, schema layout, locking, permissions,
 * error text and the server clock. Qt Test runs slots in declaration order, so the first slot sees
 * the ERP openers before erpdb::InstallConnectionOpeners has been called. The last slot clears the
 * SQLite opener and installs the ERP openers again before it ends.
 */
#include "erpdb/src/Erpdb.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Query.h"
#include "support/ErpdbFixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace platform::db;
using platform::app::EDatabaseError;

namespace {
// Runs one statement on the handle given rather than the fixture's own, so checks can cross
// connections. A failed exec becomes an EDatabaseError with the driver's database text, and a
// result without rows gives an invalid QVariant.
QVariant ScalarOn(quint32 handle, const QString& sql)
{
    QSqlQuery q(Session().Connection(handle));
    if (!q.exec(sql)) throw EDatabaseError(q.lastError().databaseText());
    return q.next() ? q.value(0) : QVariant();
}
}   // namespace

class tst_Erpdb : public QObject {
    Q_OBJECT
private slots:
    // First slot, before any fixture: a process gets the ERP's openers from its own start-up call, and
    // nothing that merely links the ERP database installs them behind its back.
    void openersComeOnlyFromTheExplicitCall()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        erpdb::CreateDatabase(dir.path());
        // Before the explicit install, opening the freshly created folder must throw, and the
        // failed attempt must leave no handle in Session.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, erpdb::OpenConnection(dir.path()));
        QVERIFY(Session().Handles().isEmpty());
        erpdb::InstallConnectionOpeners();
        const quint32 h = erpdb::OpenConnection(dir.path());
        // db_user() on the new handle must equal erpdb::DefaultUser, so the ERP opener made this
        // connection.
        QCOMPARE(ScalarOn(h, "select db_user()").toString(), erpdb::DefaultUser());
        erpdb::CloseConnection(h);
    }

    void schemasAreAttachedFiles()
    {
        ErpdbFixture fx;
        if (fx.Engine() == TEngine::PostgreSQL)
            QSKIP("Schema files are the embedded engine's layout; PostgreSQL has real schemas");
        QSqlQuery q(Session().Connection(fx.Handle()));
        QVERIFY(q.exec("PRAGMA database_list"));
        QStringList names;
        while (q.next()) names << q.value(1).toString();
        for (const QString s : {"talvo", "talvo_fis", "talvo_ven", "talvo_mat", "talvo_fin", "talvo_pcp"}) {
            QVERIFY2(names.contains(s), qPrintable(s));
            QVERIFY(QFileInfo::exists(QDir(fx.Folder()).filePath(s + ".db")));
        }
        // Only a value is needed: an unknown schema or table would make ScalarOn throw instead.
        QVERIFY(ScalarOn(fx.Handle(), "select count(*) from TALVO_FIS.EMPRESA").isValid());
        const QStringList scripts = erpdb::SchemaScripts();
        // The talvo core script must come before the talvo_fis one in the list SchemaScripts
        // returns.
        QVERIFY(scripts.indexOf(":/erpdb/schema/sqlite/talvo.core.sql") <
                scripts.indexOf(":/erpdb/schema/sqlite/talvo_fis.core.sql"));
    }

    void transactionSpansSchemas()
    {
        ErpdbFixture fx;
        QSqlDatabase db = Session().Connection(fx.Handle());
        // One transaction on the connection covers inserts into two schemas, and after the
        // rollback both tables are empty again.
        QVERIFY(db.transaction());
        fx.Exec("insert into talvo.talvo_session (name, c_value, n_value) values ('a', 'b', 1);"
                "insert into talvo_fis.empresa (codigo_empresa, razao_social) values (1, 'Um');");
        QVERIFY(db.rollback());
        QCOMPARE(fx.Scalar("select count(*) from talvo.talvo_session").toInt(), 0);
        QCOMPARE(fx.Scalar("select count(*) from talvo_fis.empresa").toInt(), 0);
    }

    void lockShowsAsErrorAtOnce()
    {
        ErpdbFixture fx;
        if (fx.Engine() == TEngine::PostgreSQL)
            QSKIP("PostgreSQL keeps row versions: two writers of new rows do not lock each other");
        const quint32 other = fx.OpenAnotherConnection();
        QSqlDatabase db = Session().Connection(fx.Handle());
        QVERIFY(db.transaction());
        fx.Exec("insert into talvo.talvo_session (name) values ('x')");
        // While the first handle holds an open write transaction, a write through the other handle
        // must throw EDatabaseError. The rollback afterwards releases the first handle's lock.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, erpdb::RunScript(other, "insert into talvo.talvo_session (name) values ('y')"));
        QVERIFY(db.rollback());
    }

    void likeIsCaseSensitiveAsOracle()
    {
        ErpdbFixture fx;
        // The results are 0 or 1: lower-case "abc" must not match 'A%', whereas SQLite's built-in
        // LIKE ignores case for ASCII letters.
        QCOMPARE(fx.Scalar("select 'abc' like 'A%'").toInt(), 0);
        QCOMPARE(fx.Scalar("select 'Abc' like 'A%'").toInt(), 1);
    }

    void currentCompanyIsPerConnection()
    {
        ErpdbFixture fx;
        erpdb::AddCompany(fx.Handle(), 3, "Três");
        const quint32 other = fx.OpenAnotherConnection();
        // Setting company 3 on the fixture's handle leaves the other handle at 0. The other handle
        // then rejects company 4, never added, and null.
        fx.Scalar("select talvo_pkg_talvo_set_empresa(3)");
        QCOMPARE(fx.Scalar("select talvo_pkg_talvo_get_empresa()").toInt(), 3);
        QCOMPARE(ScalarOn(other, "select talvo_pkg_talvo_get_empresa()").toInt(), 0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ScalarOn(other, "select talvo_pkg_talvo_set_empresa(4)"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ScalarOn(other, "select talvo_pkg_talvo_set_empresa(null)"));
    }

    void permission_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("company");
        QTest::addColumn<int>("expected");
        QTest::newRow("granted") << "TALVO" << 1 << 1;
        QTest::newRow("user compared in upper case") << "talvo" << 1 << 1;
        QTest::newRow("other company") << "TALVO" << 2 << 0;
        QTest::newRow("other user") << "MARIA" << 1 << 0;
    }
    void permission()
    {
        QFETCH(QString, user);
        QFETCH(int, company);
        QFETCH(int, expected);
        // The fixture connects as the row's user. Company 1 is granted to TALVO and company 2 to
        // no user, so lower-case "talvo" still gets 1 for company 1.
        ErpdbFixture fx(user);
        erpdb::AddCompany(fx.Handle(), 1, "Um", {}, "TALVO");
        erpdb::AddCompany(fx.Handle(), 2, "Dois", {}, QString());
        QCOMPARE(fx.Scalar(QString("select talvo_permissao_empresa(%1)").arg(company)).toInt(), expected);
        // A null company yields 0 for every row's user.
        QCOMPARE(fx.Scalar("select talvo_permissao_empresa(null)").toInt(), 0);
    }

    // The permission is read once per execution of a statement: a grant or a revocation made between
    // two executions, on the same connection or on another one, shows in the next.
    void permissionFollowsChangesBetweenExecutions()
    {
        ErpdbFixture fx;
        erpdb::AddCompany(fx.Handle(), 1, "Um", {}, erpdb::DefaultUser());
        erpdb::AddCompany(fx.Handle(), 2, "Dois", {}, QString());
        erpdb::AddCompany(fx.Handle(), 3, "Tres", {}, QString());
        // One grant to the default user gives a count of 1. Granting companies 2 and 3 raises it
        // to 2 and then 3, and deleting the grant of 1 lowers it to 2, seen from both handles.
        const QString visible = "select count(*) from talvo_fis.empresa where talvo_permissao_empresa(codigo_empresa) = 1";
        QCOMPARE(fx.Scalar(visible).toInt(), 1);
        // The grant stores the user in upper case, the form the permission rows above show is
        // compared.
        fx.Exec(QString("insert into talvo.usuario_empresa (usuario, codigo_empresa) values ('%1', 2)")
                    .arg(erpdb::DefaultUser().toUpper()));
        QCOMPARE(fx.Scalar(visible).toInt(), 2);
        const quint32 other = fx.OpenAnotherConnection();
        QCOMPARE(ScalarOn(other, visible).toInt(), 2);
        fx.Exec(QString("insert into talvo.usuario_empresa (usuario, codigo_empresa) values ('%1', 3)")
                    .arg(erpdb::DefaultUser().toUpper()));
        QCOMPARE(ScalarOn(other, visible).toInt(), 3);
        fx.Exec("delete from talvo.usuario_empresa where codigo_empresa = 1");
        QCOMPARE(ScalarOn(other, visible).toInt(), 2);
        QCOMPARE(fx.Scalar(visible).toInt(), 2);
    }

    void errorMessage_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mapped") << "ORA-00001: unique constraint (TALVO.PK) violated"
                                << "Registro já cadastrado.";
        QTest::newRow("most specific code wins") << "ORA-20100: x"
                                                 << "Específico";
        QTest::newRow("raw text when unmapped") << "Something else failed"
                                                << "Something else failed";
    }
    void errorMessage()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        ErpdbFixture fx;
        // "ORA-20100: x" starts with both codes inserted here. The row with prioridade 5 must be
        // chosen over the one with 50.
        fx.Exec("insert into talvo.mensagem_erro (codigo, mensagem, prioridade) values ('ORA-20100', 'Específico', 5),"
                "('ORA-2', 'Genérico', 50)");
        // fx.Database() is called before NewQuery names "Data_Base"; its result is not used here.
        fx.Database();
        auto q = NewQuery("Data_Base");
        q->SQL() << "select talvo_pkg_erro_mensagem_erro(:1) mensagem";
        // The raw text is bound to the numeric parameter ":1", the form ParamNames reports as "1".
        q->ParamByName("1").AsString(raw);
        q->Open();
        QCOMPARE(q->FieldByName("mensagem").AsString(), shown);
    }

    void inconsistencies()
    {
        ErpdbFixture fx;
        fx.Exec("insert into talvo_fis.inconsistencia_pendente (codigo_empresa, data, chave, especie, documento, descricao_erro)"
                " values (1, '2026-03-01 00:00:00', 10, 'NF', '123', 'Conta sem vínculo'),"
                "        (1, '2026-03-02 00:00:00', 11, 'NF', '124', 'Centro de custo inválido')");
        // The first routine leaves both pending rows in inconsistencia_contabilizacao. The second
        // empties inconsistencia_pendente and keeps those copies.
        fx.Scalar("select talvo_fis_pkg_inconsistencia_contabil_grava_inconsistencia()");
        QCOMPARE(fx.Scalar("select count(*) from talvo_fis.inconsistencia_contabilizacao").toInt(), 2);
        fx.Scalar("select talvo_fis_pkg_inconsistencia_contabil_zera_inconsistencia()");
        QCOMPARE(fx.Scalar("select count(*) from talvo_fis.inconsistencia_pendente").toInt(), 0);
        QCOMPARE(fx.Scalar("select count(*) from talvo_fis.inconsistencia_contabilizacao").toInt(), 2);
    }

    void rolePassword()
    {
        ErpdbFixture fx;
        erpdb::SetRolePassword(fx.Handle(), "talvo_user", "SECRET1");
        // A wrong password and an unknown role both throw, and the role set in lower case is
        // matched by its upper-case name.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, fx.Scalar("select talvo_set_role('TALVO_USER', 'WRONG')"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, fx.Scalar("select talvo_set_role('NO_ROLE', 'SECRET1')"));
        fx.Scalar("select talvo_set_role('TALVO_USER', 'SECRET1')");
        QCOMPARE(fx.Scalar("select erpdb_session('role')").toString(), QString("TALVO_USER"));
        // The stored column must not contain the password text itself.
        QVERIFY(!fx.Scalar("select senha_sha256 from talvo.papel").toString().contains("SECRET1"));
    }

    void serverClock()
    {
        ErpdbFixture fx;
        // The frozen time carries 700 ms, and sysdate must read back with the seconds cut off, not
        // rounded up.
        erpdb::FreezeServerClock(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 700)));
        // ISO text on SQLite, a date-time on PostgreSQL.
        auto sysdate = [&] {
            const QVariant v = fx.Scalar("select sysdate()");
            return v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString("yyyy-MM-dd HH:mm:ss") : v.toString();
        };
        QCOMPARE(sysdate(), QString("2026-12-31 23:59:58"));
        // After the shift, the server time is checked against the current time rather than the
        // frozen one: it must lag a day, 86400 seconds, within 2 seconds.
        erpdb::ShiftServerClock(-86400);
        const QDateTime server = QDateTime::fromString(sysdate(), "yyyy-MM-dd HH:mm:ss");
        QVERIFY(qAbs(server.secsTo(QDateTime::currentDateTime()) - 86400) <= 2);
        // The clock is set through free functions rather than the fixture, so it is put back
        // before the slot ends.
        erpdb::ResetServerClock();
    }

    void openingAFolderWithoutDatabaseFails()
    {
        QTemporaryDir dir;
        // An empty folder, never given CreateDatabase, must fail to open and leave no handle
        // registered.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, erpdb::OpenConnection(dir.path()));
        QVERIFY(Session().Handles().isEmpty());
    }

    // Opening a database, as the report does, reads it: a missing file is an error naming it, and the
    // folder is left exactly as it was.
    void openingNeverCreatesFiles_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("main") << "main.db";
        QTest::newRow("talvo_fis") << "talvo_fis.db";
        QTest::newRow("talvo_pcp") << "talvo_pcp.db";
    }
    void openingNeverCreatesFiles()
    {
        QFETCH(QString, missing);
        QTemporaryDir dir;
        erpdb::CreateDatabase(dir.path());
        // Each row deletes one file from a complete database. The listing is sorted by name so the
        // later comparison is exact.
        QVERIFY(QFile::remove(QDir(dir.path()).filePath(missing)));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        TConnectionSpec connSpec;
        connSpec.Database = dir.path();
        try {
            Session().OpenConnection(connSpec);
            QFAIL("opened an incomplete database");
        } catch (const EDatabaseError& e) {
            // The message must hold the full path of the missing file.
            QVERIFY2(e.Message().contains(QDir(dir.path()).filePath(missing)), qPrintable(e.Message()));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
        QVERIFY(Session().Handles().isEmpty());
    }

    // Without the ERP layer's opener the engine opens a plain SQLite file, and never makes one.
    void plainSqliteOpenNeverCreatesTheFile()
    {
        QTemporaryDir dir;
        TConnectionSpec connSpec;
        connSpec.Database = dir.filePath("absent.db");
        // With a null SQLite opener, Session opens the given path as one plain file instead of an
        // ERP folder.
        Session().SetOpener(TEngine::SQLite, nullptr);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Session().OpenConnection(connSpec));
        QVERIFY(!QFileInfo::exists(connSpec.Database));
        {
            // The file is made on a separate QSQLITE connection. That connection is closed and
            // dropped at the end of the block before removeDatabase, so the next Session open
            // finds an existing file.
            QSqlDatabase made = QSqlDatabase::addDatabase("QSQLITE", "tst_plain");
            made.setDatabaseName(connSpec.Database);
            QVERIFY(made.open());
            QVERIFY(QSqlQuery(made).exec("create table t (x integer)"));
            made.close();
        }
        QSqlDatabase::removeDatabase("tst_plain");
        const quint32 h = Session().OpenConnection(connSpec);
        QVERIFY(QSqlQuery(Session().Connection(h)).exec("insert into t values (1)"));
        Session().CloseConnection(h);
        // The ERP openers are installed again so the fixture below opens a folder database.
        erpdb::InstallConnectionOpeners();
        // The ERP opener is back: a folder is an ERP database again.
        ErpdbFixture fx;
        QVERIFY(ScalarOn(fx.Handle(), "select count(*) from TALVO_FIS.EMPRESA").isValid());
    }
};

QTEST_MAIN(tst_Erpdb)
#include "tst_erpdb.moc"
