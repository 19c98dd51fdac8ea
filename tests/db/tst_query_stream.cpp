// Rows read once, forward only (TQuery::ForEachRow): the same fields, types and values as the buffered
// query gives, nothing kept, and the query closed afterwards whatever happened.
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Query.h"
#include "support/ErpdbFixture.h"

#include <QtTest>

using namespace platform::db;
using platform::app::EDatabaseError;

namespace {

// Expression columns whose first values are null: on SQLite their type comes from the first value that is
// not, which the stream must wait for before it hands on the first row.
void MakeItems(ErpdbFixture& fx, int rows)
{
    fx.Exec("CREATE TABLE talvo_ven.t_stream (id INTEGER PRIMARY KEY, nome VARCHAR(30), valor NUMERIC(15,2), dia DATE);");
    QString sql = QStringLiteral("BEGIN;");
    for (int i = 1; i <= rows; ++i)
        sql += QStringLiteral("INSERT INTO talvo_ven.t_stream VALUES (%1, %2, %3, %4);")
                   .arg(i)
                   .arg(i % 4 ? QStringLiteral("'nome %1'").arg(i % 7) : QStringLiteral("NULL"))
                   .arg(i % 5 ? QString::number(i * 1.25, 'f', 2) : QStringLiteral("NULL"))
                   .arg(i % 3 ? QStringLiteral("'2026-11-%1 0%2:30:00'").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 10)
                              : QStringLiteral("NULL"));
    fx.Exec(sql + QStringLiteral("COMMIT;"));
}

std::unique_ptr<TQuery> Items()
{
    auto q = NewQuery("Data_Base");
    q->SQL() << "select id, nome, valor, dia,"
             << "       case when id > 3 then valor * 2 end dobro,"
             << "       case when id > 5 then dia end depois,"
             << "       case when id > 4 then coalesce(nome, '-') || '!' end grito"
             << "  from talvo_ven.t_stream"
             << " where id <= :ultimo"
             << " order by id";
    return q;
}

}   // namespace

class tst_QueryStream : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        platform::app::FormatSettings() = platform::app::TFormatSettings::FromLocale(
            QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    void streamReadsWhatOpenBuffers_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("a few") << 12;
        QTest::newRow("past a block of the store") << 5000;
    }
    void streamReadsWhatOpenBuffers()
    {
        QFETCH(int, rows);
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx, rows);
        auto q = Items();
        q->ParamByName("ultimo").AsInteger(rows);
        q->Open();
        QCOMPARE(q->RecordCount(), rows);
        QList<TFieldType> types;
        for (int c = 0; c < q->FieldCount(); ++c) types << q->Fields(c).DataType();
        QList<QVariantList> values;
        QStringList texts;
        for (int r = 0; r < rows; ++r) {
            QVariantList row;
            for (int c = 0; c < q->FieldCount(); ++c) {
                row << q->ValueAt(r, c) << q->RawValue(r, c);
                texts << q->DisplayTextAt(r, c);
            }
            values << row;
        }
        const QStringList names = q->FieldNames();
        q->Close();

        int fieldsSeen = 0, handed = 0;
        QStringList streamedTexts;
        const int n = q->ForEachRow(
            [&] {
                QCOMPARE(q->CurrentRow() >= 0, true);
                QVariantList row;
                for (int c = 0; c < q->FieldCount(); ++c) {
                    row << q->ValueAt(q->CurrentRow(), c) << q->RawValue(q->CurrentRow(), c);
                    streamedTexts << q->Fields(c).DisplayText();
                }
                QCOMPARE(row, values.value(handed));
                for (int c = 0; c < row.size(); ++c) QCOMPARE(row[c].metaType(), values.value(handed).value(c).metaType());
                QCOMPARE(q->FieldByName("id").AsInteger(), handed + 1);
                ++handed;
            },
            [&] {
                ++fieldsSeen;
                QCOMPARE(q->FieldNames(), names);
                QList<TFieldType> streamed;
                for (int c = 0; c < q->FieldCount(); ++c) streamed << q->Fields(c).DataType();
                QCOMPARE(streamed, types);
            });
        QCOMPARE(n, rows);
        QCOMPARE(handed, rows);
        QCOMPARE(fieldsSeen, 1);
        QCOMPARE(streamedTexts, texts);
        QVERIFY(!q->Active());
        QCOMPARE(q->RecordCount(), 0);
    }

    void emptyResultStillGivesTheFields()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx, 3);
        auto q = Items();
        q->ParamByName("ultimo").AsInteger(0);
        int fieldsSeen = 0, handed = 0;
        QCOMPARE(q->ForEachRow([&] { ++handed; }, [&] { fieldsSeen += q->FieldCount(); }), 0);
        QCOMPARE(handed, 0);
        QCOMPARE(fieldsSeen, 7);
        QVERIFY(!q->Active());
    }

    // A failure of the caller's own (a file that cannot be written) ends the stream and closes the query;
    // the query runs again afterwards.
    void aFailingCallbackClosesTheQuery()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx, 20);
        auto q = Items();
        q->ParamByName("ultimo").AsInteger(20);
        q->Open();
        int handed = 0;
        QVERIFY_THROWS_EXCEPTION(platform::app::Exception, q->ForEachRow([&] {
            if (++handed == 5) throw platform::app::Exception(QStringLiteral("disco cheio"));
        }));
        QCOMPARE(handed, 5);
        QVERIFY(!q->Active());
        QCOMPARE(q->RecordCount(), 0);
        q->Open();
        QCOMPARE(q->RecordCount(), 20);
    }

    // Closing the query from the callback ends the stream there; the rows after it are not read.
    void closingFromTheCallbackStopsTheStream()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx, 50);
        auto q = Items();
        q->ParamByName("ultimo").AsInteger(50);
        QList<int> ids;
        QCOMPARE(q->ForEachRow([&] {
            ids << q->FieldByName("id").AsInteger();
            if (ids.size() == 5) q->Close();
        }),
                 5);
        QCOMPARE(ids, (QList<int>{1, 2, 3, 4, 5}));
        QVERIFY(!q->Active());
        q->Open();
        QCOMPARE(q->RecordCount(), 50);
    }

    // While a stream runs, its query cannot be run again and its connection runs no other statement
    // (on PostgreSQL that would drop the rows still to come without a word); both are clear errors.
    void runningAgainDuringTheStreamIsRefused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("Open") << "open";
        QTest::newRow("ExecSQL") << "exec";
        QTest::newRow("ForEachRow") << "stream";
        QTest::newRow("another query, same connection") << "other";
    }
    void runningAgainDuringTheStreamIsRefused()
    {
        QFETCH(QString, what);
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx, 20);
        auto q = Items();
        q->ParamByName("ultimo").AsInteger(20);
        auto other = NewQuery("Data_Base");
        other->SQL() << "select count(*) from talvo_ven.t_stream";
        int handed = 0;
        try {
            q->ForEachRow([&] {
                if (++handed < 3) return;
                if (what == "open") q->Open();
                if (what == "exec") q->ExecSQL();
                if (what == "stream") q->ForEachRow([] {});
                if (what == "other") other->Open();
            });
            QFAIL("the second run went through");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains(what == "other" ? "outra consulta" : "já está"), qPrintable(e.Message()));
        }
        QCOMPARE(handed, 3);
        QVERIFY(!q->Active());
        other->Open();
        QCOMPARE(other->Fields(0).AsInteger(), 20);
        QCOMPARE(q->ForEachRow([] {}), 20);
    }

    // Several statements take effect whole or not at all, also when the caller's own code fails midway.
    void aFailingCallbackUndoesTheWholeBlock()
    {
        ErpdbFixture fx;
        fx.Database();
        MakeItems(fx, 5);
        auto q = NewQuery("Data_Base");
        q->SQL() << "insert into talvo_ven.t_stream (id, nome) values (999, 'novo');"
                 << "select id from talvo_ven.t_stream order by id";
        QVERIFY_THROWS_EXCEPTION(platform::app::Exception,
                                 q->ForEachRow([] { throw platform::app::Exception(QStringLiteral("disco cheio")); }));
        auto check = NewQuery("Data_Base");
        check->SQL() << "select count(*) from talvo_ven.t_stream where id = 999";
        check->Open();
        QCOMPARE(check->Fields(0).AsInteger(), 0);
        // No transaction is left open on the connection: a later block commits.
        QCOMPARE(q->ForEachRow([] {}), 6);
        check->Open();
        QCOMPARE(check->Fields(0).AsInteger(), 1);
    }

    void aStatementErrorReachesTheCaller()
    {
        ErpdbFixture fx;
        fx.Database();
        auto q = NewQuery("Data_Base");
        q->SQL() << "select nada from talvo_ven.nao_existe";
        int handed = 0;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->ForEachRow([&] { ++handed; }));
        QCOMPARE(handed, 0);
        QVERIFY(!q->Active());
    }
};

QTEST_MAIN(tst_QueryStream)
#include "tst_query_stream.moc"
