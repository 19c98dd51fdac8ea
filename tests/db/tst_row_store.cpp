// The column store behind a query's buffered rows: every value reads back as the very variant the driver
// gave (type, value, a null text apart from an empty one), whatever mix a column holds, and a row of
// numbers and repeated texts takes a few bytes per value.
#include "platform/db/RowStore.h"

#include <QDateTime>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using platform::db::TRowStore;

namespace {

// Same type, same null-ness, same value; doubles bit for bit (a NaN, -0).
bool Identical(const QVariant& a, const QVariant& b, QString& why)
{
    // The type is compared first because QVariant's operator== converts between numeric types, so
    // an int 1 would otherwise match a qlonglong 1 and a change of kind would go unnoticed.
    if (a.metaType() != b.metaType()) {
        why = QStringLiteral("type %1, expected %2").arg(QString::fromLatin1(a.typeName()), QString::fromLatin1(b.typeName()));
        return false;
    }
    // A typed null and a valued variant of the same type differ only here; the later value checks
    // would not separate them.
    if (a.isNull() != b.isNull()) {
        why = QStringLiteral("null-ness differs");
        return false;
    }
    // Doubles are compared by their bytes because == says NaN differs from itself and says -0.0
    // equals 0.0; memcmp accepts the first and rejects the second, as the doubles row needs.
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        if (std::memcmp(&x, &y, sizeof x) != 0) {
            why = QStringLiteral("%1, expected %2").arg(x).arg(y);
            return false;
        }
        return true;
    }
    // QString's == treats a null text and an empty one as equal, so their null-ness is checked
    // apart.
    if (a.typeId() == QMetaType::QString && a.toString().isNull() != b.toString().isNull()) {
        why = QStringLiteral("a null text and an empty one");
        return false;
    }
    // QDateTime's == compares instants, so a UTC value and a local one for the same moment would
    // pass; the time spec is checked as well.
    if (a.typeId() == QMetaType::QDateTime && a.toDateTime().timeSpec() != b.toDateTime().timeSpec()) {
        why = QStringLiteral("time zone kind differs");
        return false;
    }
    // Every remaining type falls back to QVariant's own equality, with both values printed as text
    // in `why` on failure.
    if (a != b) {
        why = QStringLiteral("'%1', expected '%2'").arg(a.toString(), b.toString());
        return false;
    }
    return true;
}

}   // namespace

class tst_RowStore : public QObject {
    Q_OBJECT
private slots:
    // Each data row is one column of values, written into the middle column of a fresh store, one
    // value per row.
    void valuesReadBackAsGiven_data()
    {
        QTest::addColumn<QVariantList>("column");
        const QDate day(2026, 11, 30);
        const QTime time(13, 45, 10, 250);
        // The extremes check that 32-bit integers keep their full range and stay int rather than
        // widening.
        QTest::newRow("32-bit integers") << QVariantList{0, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
        QTest::newRow("64-bit integers") << QVariantList{qlonglong(0), std::numeric_limits<qlonglong>::min(),
                                                         std::numeric_limits<qlonglong>::max()};
        QTest::newRow("doubles") << QVariantList{0.1, -0.0, 1e308, std::numeric_limits<double>::quiet_NaN(),
                                                 -std::numeric_limits<double>::infinity()};
        // Repeated, null and empty texts alternate, so repeated texts must keep their values and a
        // null text must not collapse into an empty one.
        QTest::newRow("texts, repeated, null and empty") << QVariantList{QStringLiteral("Frigorífico Ôk"),
                                                                         QString(),
                                                                         QLatin1String(""),
                                                                         QStringLiteral("Frigorífico Ôk"),
                                                                         QStringLiteral("x"),
                                                                         QString(),
                                                                         QLatin1String("")};
        // These texts have the shape of a date, and one of them has an impossible month and time;
        // every one must still come back as the same QString, never as a date.
        QTest::newRow("date texts") << QVariantList{QStringLiteral("2026-11-01 00:00:00"), QStringLiteral("2026-11-01"),
                                                    QStringLiteral("0001-01-01 23:59:59"), QStringLiteral("2026-13-45 99:99:99")};
        // Each text misses the date shape by one detail (a T, a fraction, slashes, a letter, a
        // leading space) and must also read back unchanged.
        QTest::newRow("texts that look like dates but are not in the packed form")
            << QVariantList{QStringLiteral("2026-11-01T10:00:00"), QStringLiteral("2026-11-01 10:00:00.5"),
                            QStringLiteral("2026/11/01"), QStringLiteral("2026-11-0a"), QStringLiteral(" 2026-11-01")};
        // QDate and QTime values each keep their own type, including midnight and the spreadsheet
        // serial zero day.
        QTest::newRow("dates and times") << QVariantList{day, time, QTime(0, 0), QDate(1899, 12, 30)};
        // Local, UTC, a fixed offset of minus three hours and year 1: Identical also checks the
        // time spec, so each kind must survive.
        QTest::newRow("date-times") << QVariantList{QDateTime(day, time), QDateTime(day, time, Qt::UTC),
                                                    QDateTime(day, time, Qt::OffsetFromUTC, -3 * 3600),
                                                    QDateTime(QDate(1, 1, 1), QTime(0, 0))};
        // The byte array holds a zero byte, and float and uint must not turn into double or int;
        // the last value is an invalid QDateTime.
        QTest::newRow("other values kept as they are")
            << QVariantList{QByteArray("\x00\x01", 2), true, false, QVariant(1.5f), QVariant(uint(7)), QDateTime()};
        // Nulls of several types share the column with an untyped QVariant(), and Identical
        // requires each to keep its own type.
        QTest::newRow("nulls of the column's type and of others") << QVariantList{
            QVariant(QMetaType::fromType<QString>()), QStringLiteral("a"), QVariant(QMetaType::fromType<QString>()),
            QVariant(QMetaType::fromType<double>()),  QVariant(),          2};
        // Ten kinds in one column, including a typed null and a date-shaped text next to a real
        // date.
        QTest::newRow("every kind mixed in one column") << QVariantList{1,
                                                                        QStringLiteral("a"),
                                                                        2.5,
                                                                        QVariant(QMetaType::fromType<int>()),
                                                                        qlonglong(3),
                                                                        day,
                                                                        QStringLiteral("2026-11-01"),
                                                                        QDateTime(day, time),
                                                                        time,
                                                                        QByteArray("b")};
    }
    void valuesReadBackAsGiven()
    {
        QFETCH(QVariantList, column);
        // The column between two others, each value in a row of its own.
        TRowStore store;
        // Reset sets the column count; a row is then filled by one Append per column, in column
        // order, and closed with EndRow.
        store.Reset(3);
        for (int r = 0; r < column.size(); ++r) {
            store.Append(0, r);
            // The tested column sits between an int and a text column, so a value spilling into
            // its neighbours shows on columns 0 or 2.
            store.Append(1, column[r]);
            store.Append(2, QStringLiteral("linha %1").arg(r));
            store.EndRow();
        }
        // Seal comes after the last row, before the reads and the Set edits below.
        store.Seal();
        QCOMPARE(store.Rows(), column.size());
        QString why;
        for (int r = 0; r < column.size(); ++r) {
            // Identical fills `why` only when it fails, so the message always describes the
            // current row.
            QVERIFY2(Identical(store.Get(r, 1), column[r], why), qPrintable(QStringLiteral("row %1: %2").arg(r).arg(why)));
            QCOMPARE(store.Get(r, 0), QVariant(r));
            QCOMPARE(store.Get(r, 2), QVariant(QStringLiteral("linha %1").arg(r)));
        }

        // Overwritten in reverse order (cached edits): each cell takes the other's value and kind.
        for (int r = 0; r < column.size(); ++r) store.Set(r, 1, column[column.size() - 1 - r]);
        // After the reversed Set, row r must hold column[size - 1 - r]; with four values, row 0
        // holds value 3 and row 3 holds value 0, each with its own type.
        for (int r = 0; r < column.size(); ++r)
            QVERIFY2(Identical(store.Get(r, 1), column[column.size() - 1 - r], why),
                     qPrintable(QStringLiteral("edited row %1: %2").arg(r).arg(why)));
    }

    // Rows read once: dropped after each, the next ones read as well, a column may change its kind.
    void droppedRowsMakeRoomForTheNext()
    {
        TRowStore store;
        // Unlike the other tests, Reset is called here with a second argument of false.
        store.Reset(2, false);
        for (int r = 0; r < 10000; ++r) {
            // Column 0 is a double on even rows and an int on odd rows, so its kind changes on
            // every row.
            store.Append(0, r % 2 ? QVariant(r) : QVariant(double(r)));
            store.Append(1, QStringLiteral("texto %1").arg(r));
            store.EndRow();
            // Because each row is dropped after it is read, the store holds exactly one row, and
            // that row is always index 0.
            QCOMPARE(store.Rows(), 1);
            QCOMPARE(store.Get(0, 0), r % 2 ? QVariant(r) : QVariant(double(r)));
            QCOMPARE(store.Get(0, 1).toString(), QStringLiteral("texto %1").arg(r));
            store.DropRows();
        }
        QCOMPARE(store.Rows(), 0);
        // After 10 000 rows the store must stay under 64 KiB, so dropped rows may not leave their
        // storage growing.
        QVERIFY2(store.Bytes() < 64 * 1024, qPrintable(QString::number(store.Bytes())));
    }

    // 5 000 rows in many blocks: far more than a block, with null runs across block edges.
    void manyRows()
    {
        TRowStore store;
        store.Reset(2);
        const int n = 5000;
        for (int r = 0; r < n; ++r) {
            // Every seventh row (0, 7, 14, ...) is a qlonglong null; the other rows hold their own
            // index.
            store.Append(0, r % 7 == 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(r)));
            // Rows 4090 to 4199 hold a run of 110 null texts; the other rows cycle through 13
            // texts, "c0" to "c12".
            store.Append(1,
                         r >= 4090 && r < 4200 ? QVariant(QMetaType::fromType<QString>())
                                               : QVariant(QStringLiteral("c%1").arg(r % 13)));
            store.EndRow();
        }
        for (int r = 0; r < n; ++r) {
            // IsNull is checked on every row; Get is only compared where a value was written.
            QCOMPARE(store.IsNull(r, 0), r % 7 == 0);
            if (r % 7) QCOMPARE(store.Get(r, 0), QVariant(qlonglong(r)));
            const bool null = r >= 4090 && r < 4200;
            QCOMPARE(store.IsNull(r, 1), null);
            if (!null) QCOMPARE(store.Get(r, 1).toString(), QStringLiteral("c%1").arg(r % 13));
        }
    }

    // A freight-like row: codes, amounts, a date and texts that repeat (carriers, customers, cities).
    void aRowOfNumbersAndRepeatedTextsIsSmall()
    {
        TRowStore store;
        // 10 columns and 20 000 rows, with no nulls of an unexpected kind.
        const int cols = 10, n = 20000;
        store.Reset(cols);
        for (int r = 0; r < n; ++r) {
            store.Append(0, qlonglong(r));
            store.Append(1, r * 1.25);
            // One row in three (r % 3 == 0) is an integer, and the others are doubles, so the
            // column mixes two kinds.
            store.Append(2, r % 3 ? QVariant(r * 0.5) : QVariant(qlonglong(r)));
            // A date-shaped text whose day runs from 01 to 28, zero-padded to two digits by arg.
            store.Append(3, QStringLiteral("2026-11-%1 00:00:00").arg(1 + r % 28, 2, 10, QLatin1Char('0')));
            store.Append(4, QStringLiteral("%1 - Transportadora %1 Ltda").arg(r % 40));
            store.Append(5, QStringLiteral("Cliente %1 Comércio de Carnes").arg(r % 900));
            store.Append(6, QStringLiteral("Cidade %1 / SP").arg(r % 300));
            // Four rows in five hold a null text; the rest hold one of 97 codes.
            store.Append(7, r % 5 ? QVariant(QMetaType::fromType<QString>()) : QVariant(QStringLiteral("ABC-%1").arg(r % 97)));
            store.Append(8, 1);
            store.Append(9, QStringLiteral("0001-%1").arg(r % 40));
            store.EndRow();
        }
        store.Seal();
        const double perRow = double(store.Bytes()) / n;
        // The limit is 120 bytes per row, which is 12 bytes per value on average, with the
        // repeated texts cycling through 40, 900, 300, 97 and 40 distinct values.
        QVERIFY2(perRow < 12 * cols, qPrintable(QStringLiteral("%1 bytes per row").arg(perRow)));
    }
};

QTEST_MAIN(tst_RowStore)
#include "tst_row_store.moc"
