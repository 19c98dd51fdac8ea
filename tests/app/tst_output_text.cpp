// Database text as the outputs write it: control characters shown, formulas recognised.
#include "platform/app/DateTime.h"
#include "platform/app/Formatting.h"
#include "platform/app/OutputText.h"

#include <QtTest>

using namespace platform::app;

// Data-driven test: each `_data` slot fills a table whose rows the slot of the same name without
// the suffix runs once, fetching the columns by name.
class tst_OutputText : public QObject {
    Q_OBJECT
private slots:
    void visibleText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Frigorífico Ôk"
                               << "Frigorífico Ôk";
        // The NUL goes in through QChar(0) and concatenation, because a C string literal would end
        // at it; it shows as "^@", the caret form of code 0.
        QTest::newRow("NUL inside") << QString("ab") + QChar(0) + "cd" << QString("ab^@cd");
        // Caret form puts '^' before the character 64 above the control code, so ESC (27) becomes
        // "^[" (91) and the escape sequence loses its effect on a terminal.
        QTest::newRow("terminal colour") << "\x1b[31mvermelho\x1b[0m"
                                         << "^[[31mvermelho^[[0m";
        QTest::newRow("bell and backspace") << "a\x07\x08"
                                            << "a^G^H";
        // DEL (127) has no character 64 above it in that sense and shows as "^?".
        QTest::newRow("DEL") << "a\x7f"
                             << "a^?";
        // A C1 control gets "M-" and then the caret form of its value less 0x80: 0x9b minus 0x80
        // is 0x1b, ESC, so the row expects "M-^[".
        QTest::newRow("C1 CSI") << QString("a") + QChar(0x9b) + "2J" << QString("aM-^[2J");
        QTest::newRow("unit separator") << QString("a") + QChar(0x1f) << QString("a^_");
        // Tab, carriage return and line feed are expected to pass through unchanged, unlike every
        // other C0 code in these rows.
        QTest::newRow("tab and line breaks stay") << "a\tb\r\nc"
                                                  << "a\tb\r\nc";
        QTest::newRow("empty") << ""
                               << "";
    }
    void visibleText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VisibleText(text), shown);
    }

    void readsAsFormula_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("formula");
        // Ordinary data that begins with a sign.
        QTest::newRow("dash") << "-" << false;
        // These rows begin with a sign yet expect false: a lone sign, a number in any of these
        // spellings, a mail-like word, or a call missing its closing parenthesis.
        QTest::newRow("weight") << "-5 kg" << false;
        QTest::newRow("account") << "4549-" << false;
        QTest::newRow("phone") << "+55 11 9999-9999" << false;
        QTest::newRow("negative number") << "-12.5" << false;
        QTest::newRow("decimal comma") << "-1,5" << false;
        QTest::newRow("percent") << "-5%" << false;
        QTest::newRow("exponent") << "-1e5" << false;
        QTest::newRow("mail") << "-foo@bar" << false;
        QTest::newRow("signs only") << "+-" << false;
        QTest::newRow("at alone") << "@" << false;
        QTest::newRow("tab then word") << "\ttab" << false;
        QTest::newRow("unfinished call") << "-SUM(" << false;
        // An equals sign counts only at the start; inside the text it is ordinary data.
        QTest::newRow("equals inside") << "a=b" << false;
        // What a spreadsheet evaluates.
        QTest::newRow("equals") << "=1+1" << true;
        QTest::newRow("hyperlink") << "=HYPERLINK(\"http://x\",\"y\")" << true;
        // Compare "-12.5": a second operator after the first number turns the text into an
        // expression.
        QTest::newRow("sum of numbers") << "-3-4" << true;
        QTest::newRow("plus") << "+1+2" << true;
        QTest::newRow("spaced") << "-1 + 2" << true;
        QTest::newRow("at function") << "@SUM(A1)" << true;
        QTest::newRow("reference") << "+A1" << true;
        QTest::newRow("absolute reference") << "-$A$1" << true;
        QTest::newRow("range") << "-A1:B2" << true;
        QTest::newRow("other sheet") << "-Plan1!A1" << true;
        // A bare word after a sign is expected to be a formula, and a space between two words
        // counts as the intersection operator.
        QTest::newRow("name") << "-abc" << true;
        QTest::newRow("two names intersect") << "-Ana Maria" << true;
        QTest::newRow("double minus") << "--1" << true;
        QTest::newRow("brackets") << "-(1)" << true;
        QTest::newRow("string") << "-\"x\"" << true;
        // Leading tabs and carriage returns are expected to be skipped before the first character
        // is looked at, while "\ttab" has no sign after its tab.
        QTest::newRow("after blanks") << "\t=1+1" << true;
        QTest::newRow("after line break") << "\r=1+1" << true;
    }
    void readsAsFormula()
    {
        QFETCH(QString, text);
        QFETCH(bool, formula);
        QCOMPARE(ReadsAsFormula(text), formula);
    }

    // A calendar value never depends on the local zone: in America/Sao_Paulo 2018-11-04 had no midnight.
    void calendarValues_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::newRow("DST start 2018") << QDate(2018, 11, 4) << QTime(0, 0);
        QTest::newRow("DST start 2016") << QDate(2016, 10, 16) << QTime(0, 0);
        QTest::newRow("DST end eve") << QDate(2018, 2, 17) << QTime(23, 59, 59);
        QTest::newRow("DST end") << QDate(2018, 2, 18) << QTime(0, 0);
    }
    void calendarValues()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        // The value is built from the date plus a time-of-day fraction, so no local QDateTime
        // takes part; it must survive the trip to QDateTime and back unchanged.
        const TDateTime v = ToDateTime(date) + EncodeTime(time.hour(), time.minute(), time.second());
        const QDateTime dt = ToQDateTime(v);
        QVERIFY(dt.isValid());
        QCOMPARE(dt.date(), date);
        QCOMPARE(dt.time(), time);
        QCOMPARE(ToDateTime(dt), v);
        // In the FormatDateTime pattern "mm" is the month and "nn" the minutes, while Qt uses "MM"
        // and "mm"; the expected text is built with Qt's codes.
        QCOMPARE(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), v),
                 date.toString("dd/MM/yyyy ") + time.toString("HH:mm:ss"));
        // A driver's local date-time of that moment keeps its fields even where the zone has no such time.
        QCOMPARE(CalendarDateTime(QDateTime(date, time)), QDateTime(date, time, Qt::UTC));
    }
};

QTEST_MAIN(tst_OutputText)
#include "tst_output_text.moc"
