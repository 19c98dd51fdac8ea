/*
 * Tests the TQuery and TDatabase layer against a fixture database: field types and conversions,
 * navigation and bookmarks, parameter binding, per-engine statement forms, cached edits, signals,
 * the TQueryModel view, and how databases are found by name and handle. Each test builds its own
 * ErpdbFixture, and most start with fx.Database() before asking NewQuery for "Data_Base". Tests
 * that build a TDatabase themselves skip that call. Before every test, init resets the global
 * format settings, so decimal commas and day/month/year dates hold no matter which test ran
 * before.
 */
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "support/ErpdbFixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace platform::db;
using platform::app::EDatabaseError;
using platform::app::EncodeDate;
using platform::app::EncodeTime;

namespace {
// A small table of the fixture's own, so the engine is tested apart from the ERP schema.
void MakeItems(ErpdbFixture& fx)
{
    // Row 2 has a null valor and a time of day. Row 3 has a null date and a name holding an
    // escaped quote ('' becomes ') and a colon, which must come back unchanged as "it's: 3".
    fx.Exec("CREATE TABLE talvo_ven.t_item (id INTEGER PRIMARY KEY, nome VARCHAR(30), valor NUMERIC(15,2), dia DATE);"
            "INSERT INTO talvo_ven.t_item VALUES (1, 'um', 10.5, '2026-03-01 00:00:00');"
            "INSERT INTO talvo_ven.t_item VALUES (2, 'dois', NULL, '2026-03-02 13:45:10');"
            "INSERT INTO talvo_ven.t_item VALUES (3, 'it''s: 3', 1234.5, NULL);");
}
// The filter always goes on the second SQL line, between the select and the order by; an empty one
// adds an empty line. everyOccurrenceTakesOneValue relies on this and overwrites SQL()[1] by
// index.
std::unique_ptr<TQuery> Items(const QString& where = QString())
{
    auto q = NewQuery("Data_Base");
    q->SQL() << "select id, nome, valor, dia from talvo_ven.t_item" << where << "order by id";
    return q;
}
}   // namespace

class tst_Query : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Brazilian Portuguese gives a comma decimal separator, a dot thousands separator and
        // dd/MM/yyyy dates, which the expected texts in these tests depend on.
        platform::app::FormatSettings() = platform::app::TFormatSettings::FromLocale(
            QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    void fieldsTypesAndConversions()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items();
        q->Open();
        QCOMPARE(q->FieldCount(), 4);
        QCOMPARE(q->FieldNames(), (QStringList{"id", "nome", "valor", "dia"}));
        // FieldByName ignores case ("ID", "Nome", "VALOR" all resolve). NUMERIC(15,2) comes back
        // as ftFloat and DATE as ftDateTime.
        QCOMPARE(q->FieldByName("ID").DataType(), TFieldType::ftInteger);
        QCOMPARE(q->FieldByName("Nome").DataType(), TFieldType::ftString);
        QCOMPARE(q->FieldByName("VALOR").DataType(), TFieldType::ftFloat);
        QCOMPARE(q->FieldByName("DIA").DataType(), TFieldType::ftDateTime);
        QCOMPARE(q->Fields(2).AsFloat(), 10.5);
        QCOMPARE(q->Fields(2).AsString(), QString("10,5"));
        QCOMPARE(q->Fields(3).AsDateTime(), EncodeDate(2026, 3, 1));
        QCOMPARE(q->Fields(3).AsString(), QString("01/03/2026"));
        // A calendar value, in every zone.
        QCOMPARE(q->Fields(3).Value().toDateTime(), QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
        q->Next();
        QVERIFY(q->FieldByName("valor").IsNull());
        QVERIFY(q->FieldByName("valor").Value().isNull());
        // A null float reads as 0.0 and a null string as empty, while IsNull and Value still
        // report the null.
        QCOMPARE(q->FieldByName("valor").AsFloat(), 0.0);
        QCOMPARE(q->FieldByName("valor").AsString(), QString());
        QCOMPARE(q->FieldByName("dia").AsDateTime(), EncodeDate(2026, 3, 2) + EncodeTime(13, 45, 10));
        // Positive and negative sections split by ';': under pt_BR, row 3's 1234.5 shows as
        // "1.234,50".
        q->FieldByName("valor").SetDisplayFormat("#,0.00;-#,0.00");
        q->Next();
        QCOMPARE(q->FieldByName("valor").DisplayText(), QString("1.234,50"));
        QCOMPARE(q->FieldByName("nome").AsString(), QString("it's: 3"));
        // FindField returns null for an unknown name, whereas FieldByName throws.
        QVERIFY(q->FindField("missing") == nullptr);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->FieldByName("missing"));
    }

    void navigation()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items();
        q->Open();
        // After Open the cursor sits on the first row, and RecNo counts from 1.
        QVERIFY(q->Bof());
        QVERIFY(!q->Eof());
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(q->RecordCount(), 3);
        int seen = 0;
        while (!q->Eof()) {
            ++seen;
            q->Next();
        }
        QCOMPARE(seen, 3);
        // Next on the last row sets Eof without moving, so RecNo stays 3.
        QCOMPARE(q->RecNo(), 3);
        q->Prior();
        QCOMPARE(q->FieldByName("id").AsInteger(), 2);
        // MoveBy returns the rows actually moved: from row 2, +5 moves one row and sets Eof; from
        // row 3, -5 moves two rows and sets Bof.
        QCOMPARE(q->MoveBy(5), 1);
        QVERIFY(q->Eof());
        QCOMPARE(q->MoveBy(-5), -2);
        QVERIFY(q->Bof());
        q->Last();
        QCOMPARE(q->FieldByName("id").AsInteger(), 3);
        const TBookmark b = q->GetBookmark();
        q->First();
        q->GotoBookmark(b);
        QCOMPARE(q->FieldByName("id").AsInteger(), 3);
        // Reopening invalidates earlier bookmarks, and GotoBookmark with one throws.
        q->Open();
        QVERIFY(!q->BookmarkValid(b));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->GotoBookmark(b));
    }

    void emptyResult()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items("where id < 0");
        q->Open();
        QVERIFY(q->Eof());
        QVERIFY(q->Bof());
        QVERIFY(q->IsEmpty());
        // An empty result has both Bof and Eof, RecNo 0, and every field reads as null.
        QCOMPARE(q->RecNo(), 0);
        QVERIFY(q->FieldByName("nome").IsNull());
        QCOMPARE(q->FieldByName("nome").AsString(), QString());
    }

    void everyOccurrenceTakesOneValue_data()
    {
        QTest::addColumn<double>("id");
        QTest::addColumn<int>("rows");
        QTest::newRow("one id") << 2.0 << 1;
        QTest::newRow("zero means all") << 0.0 << 3;
    }
    void everyOccurrenceTakesOneValue()
    {
        QFETCH(double, id);
        QFETCH(int, rows);
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items("where id = decode_id");
        // ":ID" and ":id" are the same parameter, set once through "Id". With 0 the CASE yields id
        // = id, so all three rows pass.
        q->SQL()[1] = "where id = CASE WHEN :ID = 0 THEN id ELSE :id END";
        q->ParamByName("Id").AsFloat(id);
        q->Open();
        QCOMPARE(q->RecordCount(), rows);
    }

    void dateAndTextAndNullParams()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items("where dia between :ini and :fim and nome <> :nome and (:nada is null)");
        q->ParamByName("ini").AsDate(EncodeDate(2026, 3, 1));
        q->ParamByName("fim").AsDate(EncodeDate(2026, 3, 2));
        q->ParamByName("nome").AsString("um");
        // Clear gives a null value that counts as bound, unlike a parameter never set (see
        // unboundAndUnknownParams).
        q->ParamByName("nada").Clear();
        q->Open();
        // Midnight bounds: the row at 13:45 on the final day falls outside.
        QCOMPARE(q->RecordCount(), 0);
        // With the bound at 3 March, row 2 (2 March 13:45) now falls inside. Row 1 is excluded by
        // nome <> 'um' and row 3 by its null dia.
        q->ParamByName("fim").AsDate(EncodeDate(2026, 3, 3));
        q->Open();
        QCOMPARE(q->RecordCount(), 1);
        QCOMPARE(q->FieldByName("id").AsInteger(), 2);
    }

    // Dates travel by their calendar value, whatever the local zone: in America/Sao_Paulo these days had no
    // local midnight, or the evening before the clocks went back.
    void calendarDates_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("shown");
        QTest::newRow("DST start 2018") << "2018-11-04 00:00:00" << QDate(2018, 11, 4) << "04/11/2018";
        QTest::newRow("DST start 2016") << "2016-10-16 00:00:00" << QDate(2016, 10, 16) << "16/10/2016";
        QTest::newRow("DST end eve, last second") << "2018-02-17 23:59:59" << QDate(2018, 2, 17) << "17/02/2018 23:59:59";
        QTest::newRow("DST end") << "2018-02-18 00:00:00" << QDate(2018, 2, 18) << "18/02/2018";
    }
    void calendarDates()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, day);
        QFETCH(QString, shown);
        ErpdbFixture fx;
        fx.Database();
        fx.Exec("CREATE TABLE talvo_ven.t_dia (id INTEGER, dia DATE); INSERT INTO talvo_ven.t_dia VALUES (1, '" + stored + "');");
        auto q = NewQuery("Data_Base");
        q->SQL() << "select id, dia from talvo_ven.t_dia where dia between :ini and :fim";
        // The lower bound is the day's midnight and the upper is 23:59:59 the same day, so every
        // stored time in the data rows falls between them.
        const double first = platform::app::ToDateTime(day);
        q->ParamByName("ini").AsDate(first);
        q->ParamByName("fim").AsDate(first + EncodeTime(23, 59, 59));
        q->Open();
        QCOMPARE(q->RecordCount(), 1);
        const TField& dia = q->FieldByName("dia");
        QCOMPARE(dia.DisplayText(), shown);
        // DateOf drops the time, so even the 23:59:59 row gives back the day's midnight value.
        QCOMPARE(platform::app::DateOf(dia.AsDateTime()), first);
        QCOMPARE(platform::db::DateTimeValue(dia.Value()).date(), day);
        // The first day of a filter is such a day: the lower bound alone finds the row.
        q->Close();
        // One whole day later, i.e. the next midnight.
        q->ParamByName("fim").AsDate(first + 1);
        q->Open();
        QCOMPARE(q->RecordCount(), 1);
    }

    void unboundAndUnknownParams()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items("where id = :id");
        // Asking for a parameter the SQL lacks throws at once.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->ParamByName("other"));
        try {
            q->Open();
            QFAIL("opened without a parameter value");
        } catch (const EDatabaseError& e) {
            // Opening with an unset parameter fails with a message naming it, and leaves the query
            // closed.
            QCOMPARE(e.Message(), QString("No value for parameter 'id'"));
        }
        QVERIFY(!q->Active());
    }

    void paramsSurviveStatementEdits()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items("where id = :id");
        q->ParamByName("id").AsFloat(3);
        // Inserting a line into the SQL keeps the value already given to :id.
        q->SQL().Insert(1, "/* comment */");
        q->Open();
        QCOMPARE(q->FieldByName("id").AsInteger(), 3);
    }

    void execSqlCountsRows()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = NewQuery("data_base");
        q->SQL() << "update talvo_ven.t_item set valor = :v where id >= :id";
        q->ParamByName("v").AsFloat(1);
        q->ParamByName("id").AsFloat(2);
        q->ExecSQL();
        // Rows 2 and 3 match id >= 2. Both get valor 1, so the sum is 10.5 + 1 + 1 = 12.5.
        QCOMPARE(q->RowsAffected(), 2);
        QCOMPARE(fx.Scalar("select sum(valor) from talvo_ven.t_item").toDouble(), 12.5);
    }

    void statementFormsPerEngine()
    {
        ErpdbFixture fx;
        fx.Database();
        // Company 7 must exist for set_empresa to accept it.
        erpdb::AddCompany(fx.Handle(), 7, "Sete");
        StatementRecorder rec;
        const TStatement s{"BEGIN TALVO.PKG_TALVO.SET_EMPRESA(:empresa); END;", "SELECT talvo_pkg_talvo_set_empresa(:empresa)",
                           "SELECT talvo_pkg_talvo.set_empresa(:empresa)"};
        auto q = NewQuery("Data_Base");
        // SetStatement leaves a single SQL line, and TextFor picks the form for each engine.
        q->SetStatement(s);
        QCOMPARE(q->SQL().Count(), 1);
        QCOMPARE(q->TextFor(TEngine::Oracle), s.Oracle);
        QCOMPARE(q->TextFor(TEngine::SQLite), s.SQLite);
        QCOMPARE(q->TextFor(TEngine::PostgreSQL), s.PostgreSQL);
        q->ParamByName("empresa").AsFloat(7);
        q->ExecSQL();
        QCOMPARE(fx.Scalar("select talvo_pkg_talvo_get_empresa()").toInt(), 7);
        // The recorder logs the Oracle form as the statement's text, while the text sent is the
        // form for the fixture's engine.
        QCOMPARE(rec.OracleTexts(), QStringList{s.Oracle});
        QCOMPARE(rec.SentTexts(), QStringList{s.Text(fx.Engine())});
    }

    void blockFormRunsWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("rows");
        QTest::newRow("all succeed") << "delete from talvo.talvo_session where name = 'b'" << 1;
        QTest::newRow("last fails: nothing stays") << "select no_such_function()" << 0;
    }
    void blockFormRunsWholeOrNotAtAll()
    {
        QFETCH(QString, last);
        QFETCH(int, rows);
        ErpdbFixture fx;
        fx.Database();
        const QString form = "insert into talvo.talvo_session (name, c_value) values ('a', :v);"
                             "insert into talvo.talvo_session (name, c_value) values ('b', :v);" +
            last;
        // The Oracle block has only non-Oracle forms here, made of three statements run together.
        const TStatement s{"BEGIN TEST_BLOCK.RUN(:v); END;", form, form};
        auto q = NewQuery("Data_Base");
        q->SetStatement(s);
        q->ParamByName("v").AsString("x");
        try {
            // The error is swallowed on purpose: the row count is what the test checks.
            q->ExecSQL();
        } catch (const EDatabaseError&) {}
        // On success, the third statement deletes 'b', leaving one row. When the third statement
        // fails, both inserts are undone and none are left.
        QCOMPARE(fx.Scalar("select count(*) from talvo.talvo_session where c_value = 'x'").toInt(), rows);
    }

    void blockWithoutFormIsRefused()
    {
        ErpdbFixture fx;
        fx.Database();
        auto q = NewQuery("Data_Base");
        q->SQL() << "BEGIN TALVO.SOMETHING_UNKNOWN; END;";
        // An Oracle-style block with no form for other engines is refused instead of being sent as
        // is.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->ExecSQL());
    }

    void cachedEditsStayLocal()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items();
        q->Open();
        // Without cached updates, editing is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->Edit());
        q->SetCachedUpdates(true);
        QSignalSpy changed(q.get(), &TQuery::rowChanged);
        q->Edit();
        q->FieldByName("nome").SetValue("mudado");
        q->Post();
        // Post emits rowChanged once and keeps the new value in memory only; the table still holds
        // "um".
        QCOMPARE(changed.count(), 1);
        QCOMPARE(q->FieldByName("nome").AsString(), QString("mudado"));
        q->Next();
        q->Edit();
        q->FieldByName("nome").SetValue("descartado");
        // Cancel restores the row's value from before Edit.
        q->Cancel();
        QCOMPARE(q->FieldByName("nome").AsString(), QString("dois"));
        QCOMPARE(fx.Scalar("select nome from talvo_ven.t_item where id = 1").toString(), QString("um"));
        // Setting a value outside Edit throws.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->FieldByName("nome").SetValue("x"));
    }

    void signalsAndDisableControls()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items();
        QSignalSpy opened(q.get(), &TQuery::opened);
        QSignalSpy scrolled(q.get(), &TQuery::scrolled);
        QSignalSpy closed(q.get(), &TQuery::closed);
        q->Open();
        QCOMPARE(opened.count(), 1);
        scrolled.clear();
        // While controls are disabled, moving emits no scrolled signal. EnableControls then emits
        // a single one carrying 2, the row reached after two Next calls from the first.
        q->DisableControls();
        q->Next();
        q->Next();
        QCOMPARE(scrolled.count(), 0);
        q->EnableControls();
        QCOMPARE(scrolled.count(), 1);
        QCOMPARE(scrolled.last().at(0).toInt(), 2);
        q->Close();
        QCOMPARE(closed.count(), 1);
    }

    void modelShowsVisibleFields()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx);
        auto q = Items();
        TQueryModel model;
        model.SetQuery(q.get());
        // With the query closed, the model shows no rows.
        QCOMPARE(model.rowCount(), 0);
        q->Open();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 4);
        q->FieldByName("id").SetVisible(false);
        q->FieldByName("valor").SetDisplayLabel("Valor");
        q->FieldByName("valor").SetDisplayFormat("#,0.00");
        // Hidden fields drop out of the columns, so column 1 becomes valor and column 2 becomes
        // dia.
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Valor"));
        // Row index 2 is id 3, whose valor 1234.5 follows the display format.
        QCOMPARE(model.data(model.index(2, 1)).toString(), QString("1.234,50"));
        QCOMPARE(model.data(model.index(1, 2)).toString(), QString("02/03/2026 13:45:10"));
        // Reading through the model leaves the query's cursor where it was.
        QCOMPARE(q->RecNo(), 1);
        q->Close();
        QCOMPARE(model.rowCount(), 0);
    }

    void handlesAndNames()
    {
        ErpdbFixture fx;
        TDatabase d;
        d.SetDatabaseName("Other_Base");
        // AdoptHandle refuses this handle and leaves the database unconnected.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, d.AdoptHandle(0xDEAD));
        QVERIFY(!d.Connected());
        d.AdoptHandle(fx.Handle());
        // Find ignores case when matching the database name.
        QVERIFY(TDatabase::Find("OTHER_BASE") == &d);
        auto q = NewQuery("nobody");
        q->SQL() << "select 1 from talvo.talvo_session";
        // A query whose database name matches no TDatabase fails on Open.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->Open());
    }

    void connectedDatabaseWinsAmongNamesakes()
    {
        ErpdbFixture fx;
        TDatabase idle;
        idle.SetDatabaseName("Data_Base");
        TDatabase live;
        live.SetDatabaseName("DATA_BASE");
        live.AdoptHandle(fx.Handle());
        TDatabase later;
        later.SetDatabaseName("data_base");
        // Among databases with the same name, Find returns the connected one. Once none is
        // connected, it returns later rather than idle.
        QCOMPARE(TDatabase::Find("Data_Base"), &live);
        live.DetachHandle();
        QCOMPARE(TDatabase::Find("Data_Base"), &later);
    }

    void closeDataSetsAndBrokenConnection()
    {
        ErpdbFixture fx;
        MakeItems(fx);
        const quint32 h = fx.OpenAnotherConnection();
        TDatabase d;
        d.SetDatabaseName("Data_Base");
        d.AdoptHandle(h);
        auto q = Items();
        q->Open();
        // The open query counts as one of d's data sets; CloseDataSets closes it.
        QCOMPARE(d.DataSetCount(), 1);
        d.CloseDataSets();
        QVERIFY(!q->Active());
        erpdb::CloseConnection(h);
        // Once the connection behind the handle is closed, reopening the query throws.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->Open());
        d.DetachHandle();
    }

    void ownConnectionRunsAfterConnect()
    {
        ErpdbFixture fx;
        TDatabase d;
        d.SetDatabaseName("Data_Base");
        // With server and user given as params, d connects by itself when a query named
        // "Data_Base" opens.
        d.Params() << "SERVER NAME=" + fx.ServerName() << "USER NAME=talvo";
        int connects = 0;
        d.AfterConnect = [&](QObject* sender) {
            QCOMPARE(sender, &d);
            ++connects;
        };
        auto q = NewQuery("Data_Base");
        q->SQL() << "select count(*) N from talvo.talvo_session";
        q->Open();
        QCOMPARE(connects, 1);
        QVERIFY(d.OwnsConnection());
        const quint32 own = d.Handle();
        d.Close();
        // Close ends the connection d opened itself and closes its queries.
        QVERIFY(!Session().IsOpen(own));
        QVERIFY(!q->Active());
        // Adopting a handle runs no connect event.
        d.AdoptHandle(fx.Handle());
        QCOMPARE(connects, 1);
        d.Close();
        // Closing a database with an adopted handle leaves that handle open in the session.
        QVERIFY(Session().IsOpen(fx.Handle()));
    }
};

QTEST_MAIN(tst_Query)
#include "tst_query.moc"
