// A statement sent on PostgreSQL's client handle (so that its wait can be stopped) reads as Qt's driver
// reads it: the same record, the same values and types (nulls, dates, numbers, texts, bytes), the same
// parameter literals, counts and errors. Both ways run the same statements side by side; in Sao Paulo's
// zone too (the _tz twin), where some days had no local midnight.
#include "platform/db/FieldValues.h"
#include "platform/db/PgStatement.h"
#include "support/ErpdbFixture.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QtTest>

using namespace platform::db;

namespace {

// Turns a value into one comparable line: the type name, a bar, then the value. A null gives
// "type|null". Date-times spell out date, time to the millisecond, timeSpec, validity and offset,
// with the offset 0 when invalid. Doubles use 17 digits, so any difference in bits shows. Bytes
// are written in hex, for example QVariant(1.5) gives "double|1.5".
QString Describe(const QVariant& v)
{
    QString s = QString::fromLatin1(v.typeName()) + u'|';
    if (v.isNull()) return s + QStringLiteral("null");
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return s +
            QStringLiteral("%1 %2 timeSpec=%3 valid=%4 offset=%5")
                .arg(dt.date().toString(Qt::ISODate), dt.time().toString(Qt::ISODateWithMs))
                .arg(int(dt.timeSpec()))
                .arg(dt.isValid())
                .arg(dt.isValid() ? dt.offsetFromUtc() : 0);
    }
    if (v.typeId() == QMetaType::Double) return s + QString::number(v.toDouble(), 'g', 17);
    if (v.typeId() == QMetaType::QByteArray) return s + QString::fromLatin1(v.toByteArray().toHex());
    return s + v.toString();
}

// The server's words without the statement's own name and the caret under it (the two ways name their
// prepared statements differently).
QString ServerWords(QString text)
{
    // Generated statement names such as ven124_stmt_3fa become <stmt>. The caret line, a newline
    // then spaces then ^, is removed from the server text.
    static const QRegularExpression name(QStringLiteral("(qpsqlpstmt|ven124_stmt)_[0-9a-f]+"));
    static const QRegularExpression caret(QStringLiteral("\\n *\\^"));
    return text.replace(name, QStringLiteral("<stmt>")).remove(caret);
}

struct Outcome {
    QStringList Lines;
    void Add(const QString& s) { Lines << s; }
};

// Records one run in a fixed order: the exec result, IsSelect and RowsAffected, then one line per
// field with its type name, oid and length, then one line per row. Both ways pass through the same
// code, so their lines can be compared directly.
template <class TWay>
void Collect(TWay& q, Outcome& out)
{
    const bool ran = q.Exec();
    out.Add(QStringLiteral("exec=%1 select=%2 affected=%3").arg(ran).arg(q.IsSelect()).arg(q.RowsAffected()));
    const QSqlRecord rec = q.Record();
    for (int c = 0; c < rec.count(); ++c) {
        const QSqlField f = rec.field(c);
        out.Add(QStringLiteral("field %1 type=%2 oid=%3 length=%4")
                    .arg(f.name(), f.metaType().name())
                    .arg(f.typeID())
                    .arg(f.length()));
    }
    while (q.Next()) {
        QStringList row;
        for (int c = 0; c < rec.count(); ++c) row << Describe(q.Value(c));
        out.Add(row.join(QStringLiteral(" ; ")));
    }
    const QSqlError e = q.LastError();
    // The error comes after the rows already read. So a statement that fails part way shows both
    // its rows and its error.
    if (e.isValid()) out.Add(QStringLiteral("error %1: %2").arg(e.nativeErrorCode(), ServerWords(e.databaseText())));
}

// Qt's driver, through the calls a query run makes.
struct TDriverWay {
    QSqlQuery Q;
    // Forward-only, so rows are fetched once, in order, without the query caching them.
    explicit TDriverWay(const QSqlDatabase& db) : Q(db) { Q.setForwardOnly(true); }
    bool Prepare(const QString& sql) { return Q.prepare(sql); }
    void BindNext(const QVariant& v) { Q.addBindValue(v); }
    bool Exec() { return Q.exec(); }
    bool IsSelect() const { return Q.isSelect(); }
    int RowsAffected() { return Q.numRowsAffected(); }
    QSqlRecord Record() const { return Q.record(); }
    bool Next() { return Q.next(); }
    QVariant Value(int c) { return Q.value(c); }
    QSqlError LastError() const { return Q.lastError(); }
};

// Prepares, binds the values in list order, and collects the run. A failed prepare gives a single
// "prepare error" line and nothing is bound.
template <class TWay>
QStringList Run(TWay& way, QString sql, const QVariantList& values, bool dollars)
{
    Outcome out;
    // For the client way each '?' becomes the next numbered marker. For example "id <= ? AND v =
    // ?" becomes "id <= $1 AND v = $2".
    for (int n = 1; dollars && sql.contains(u'?'); ++n) sql.replace(sql.indexOf(u'?'), 1, u'$' + QString::number(n));
    if (!way.Prepare(sql)) {
        const QSqlError e = way.LastError();
        out.Add(QStringLiteral("prepare error %1: %2").arg(e.nativeErrorCode(), ServerWords(e.databaseText())));
        return out.Lines;
    }
    for (const QVariant& v : values) way.BindNext(v);
    Collect(way, out);
    return out.Lines;
}

// Row 1 holds edge values: integer maximum, a large negative bigint, 1e-300, and a quote and a
// backslash in the varchar. Row 2 holds NaN, Infinity and empty strings. Row 3 sets only id, so
// every other column reads null.
const char* kTable =
    "CREATE TABLE talvo_ven.t_tipos (id integer, b boolean, s smallint, i integer, l bigint, n numeric(12,3), nn numeric,"
    " r real, d double precision, dia date, hora time, ts timestamp, tz timestamptz, bytes bytea, v varchar(20),"
    " c char(5), x text, bits bit(3));"
    "INSERT INTO talvo_ven.t_tipos VALUES (1, true, -7, 2147483647, -9000000000, 1234.5, 0.1, 1.5, 1e-300,"
    " '2018-11-04', '23:59:59.5', '2018-11-04 00:00:00', '2018-11-04 00:30:00+00', '\\x00ff27', 'O''Brien \\ x',"
    " 'ab', 'ção', B'101');"
    "INSERT INTO talvo_ven.t_tipos VALUES (2, false, 0, 0, 9000000000, -0.001, 123456789.123456789, 'NaN',"
    " 'Infinity', '1899-12-30', '00:00', '2026-11-30 23:59:59', '2026-11-30 23:59:59.123-03', '', '', '', '', B'000');"
    "INSERT INTO talvo_ven.t_tipos (id) VALUES (3);";

}   // namespace

class tst_ClientStatement : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> fx;

private slots:
    void initTestCase()
    {
        // The test is skipped on other engines, and so are all later cases.
        if (!ErpdbFixture::OnPostgres()) QSKIP("the client handle's way is PostgreSQL's");
        fx = std::make_unique<ErpdbFixture>();
        // Straight to the server: the fixture's script conversion would make the date column a time stamp.
        QSqlQuery q(Session().Connection(fx->Handle()));
        // The script is split on ';' into single statements, and the empty piece after the last
        // ';' is dropped.
        for (const QString& st : QString::fromUtf8(kTable).split(u';', Qt::SkipEmptyParts))
            QVERIFY2(q.exec(st), qPrintable(q.lastError().text()));
    }
    void cleanupTestCase() { fx.reset(); }

    void readsAsTheDriverReads_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        // A null typed as text, for the "CAST(? AS text) IS NULL" branch.
        const QVariant nullText{QMetaType::fromType<QString>()};
        QTest::newRow("every type, nulls") << "SELECT * FROM talvo_ven.t_tipos ORDER BY id" << QVariantList{};
        QTest::newRow("parameters as the driver writes them")
            << "SELECT id, v, ts FROM talvo_ven.t_tipos WHERE id <= ? AND (v = ? OR CAST(? AS text) IS NULL) AND ts >= CAST(? AS "
               "timestamp) AND n <> ?"
            << QVariantList{2.0, QStringLiteral("O'Brien \\ x"), nullText, QStringLiteral("2018-11-04 00:00:00"), 7};
        QTest::newRow("text parameters in the select list") << "SELECT CAST(? AS text) a, CAST(? AS numeric) b, CAST(? AS text) c"
                                                            << QVariantList{QStringLiteral("d'água"), 1.5, QString()};
        QTest::newRow("no row") << "SELECT id FROM talvo_ven.t_tipos WHERE id > ?" << QVariantList{10.0};
        QTest::newRow("rows counted") << "UPDATE talvo_ven.t_tipos SET x = x WHERE id < ?" << QVariantList{3.0};
        // Both ways refuse to prepare an untyped marker, as aGoodPrepareClearsTheError shows. So
        // only the prepare error line is compared here.
        QTest::newRow("untyped parameter") << "SELECT ? IS NULL" << QVariantList{1.0};
        QTest::newRow("syntax") << "SELEC 1" << QVariantList{};
        QTest::newRow("no such table") << "SELECT * FROM talvo_ven.nada" << QVariantList{};
        QTest::newRow("fails when run") << "SELECT 1 / (id - id) FROM talvo_ven.t_tipos" << QVariantList{};
        // With x = 1 and 2 the values are 5 and 10. At x = 3 the divisor is zero, so the failure
        // comes after rows that may already have been read.
        QTest::newRow("fails after some rows") << "SELECT 10 / (3 - x) FROM generate_series(1, 5) x" << QVariantList{};
    }
    void readsAsTheDriverReads()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        const QSqlDatabase db = Session().Connection(fx->Handle());
        QStringList driver, client;
        {
            TDriverWay way(db);
            // Each way lives in its own scope, so its query is gone before the other way runs the
            // same statement.
            driver = Run(way, sql, values, false);
        }
        {
            TPgStatement way(db, TPgStatement::ClientHandle(db), {});
            client = Run(way, sql, values, true);
        }
        // An empty result from both ways would compare equal. This check keeps that from passing.
        QVERIFY(!driver.isEmpty());
        QCOMPARE(client, driver);
    }

    // What a query keeps of a cell is the calendar value of what the driver reads, the time stamps it reads
    // straight from the text included: in Sao Paulo (the _tz twin) too, on a day without a local midnight
    // and in the hour that came twice.
    void calendarCellsAsFromTheDriversValue_data()
    {
        QTest::addColumn<QString>("value");
        for (const char* v : {"2026-11-30 23:59:59", "2026-11-30 23:59:59.999999", "2026-11-30 23:59:59.0005",
                              "2018-11-04 00:00:00", "2018-11-04 00:30:00.25", "2019-02-16 23:30:00", "1899-12-30 00:00:00",
                              "0001-01-01 00:00:00", "0044-03-15 12:00:00 BC", "12026-01-01 00:00:00", "infinity", "-infinity"})
            QTest::newRow(v) << QString::fromLatin1(v);
    }
    void calendarCellsAsFromTheDriversValue()
    {
        QFETCH(QString, value);
        const QSqlDatabase db = Session().Connection(fx->Handle());
        // Each value is cast through timestamp into each type. The infinities are tried only as
        // timestamp and are skipped for timestamptz and date.
        for (const char* type : {"timestamp", "timestamptz", "date"}) {
            if (qstrcmp(type, "timestamp") != 0 && value.contains(QLatin1String("infinity"))) continue;
            TPgStatement q(db, TPgStatement::ClientHandle(db), {});
            QVERIFY(q.Prepare(QStringLiteral("SELECT CAST(CAST($1 AS timestamp) AS %1)").arg(QLatin1String(type))));
            q.BindNext(value);
            QVERIFY2(q.Exec(), qPrintable(q.LastError().text()));
            QVERIFY(q.Next());
            // The calendar cell must describe exactly as CalendarValue of what the driver reads
            // for the same cell.
            QCOMPARE(Describe(q.CalendarCell(0)), Describe(CalendarValue(q.Value(0))));
        }
    }

    // A failed prepare leaves no error behind once the next one succeeds (the cast retry relies on it).
    void aGoodPrepareClearsTheError()
    {
        const QSqlDatabase db = Session().Connection(fx->Handle());
        TDriverWay driver(db);
        TPgStatement client(db, TPgStatement::ClientHandle(db), {});
        QVERIFY(!driver.Prepare("SELECT ? IS NULL"));
        QVERIFY(!client.Prepare("SELECT $1 IS NULL"));
        QVERIFY(driver.Prepare("SELECT CAST(? AS text) IS NULL"));
        QVERIFY(client.Prepare("SELECT CAST($1 AS text) IS NULL"));
        QCOMPARE(client.LastError().isValid(), driver.LastError().isValid());
        driver.BindNext(QStringLiteral("x"));
        client.BindNext(QStringLiteral("x"));
        QVERIFY(driver.Exec());
        QVERIFY(client.Exec());
        QCOMPARE(client.LastError().isValid(), driver.LastError().isValid());
        QVERIFY(!client.LastError().isValid());
    }

    // A default-constructed connection has no client handle, so the call returns an empty handle.
    void otherConnectionsHaveNoClientHandle() { QVERIFY(!TPgStatement::ClientHandle(QSqlDatabase())); }
};

QTEST_MAIN(tst_ClientStatement)
#include "tst_client_statement.moc"
