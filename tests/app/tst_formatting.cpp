/*
 * Tests the number, date and text helpers against fixed locale settings. Numbers go through
 * FormatFloat's section formats, FormatFixed and FormatNumber, and through the parsers StrToFloat,
 * StrToInt and StrToDate, which throw EConvertError on text they reject. Dates are day counts, and
 * FormatDateTime takes such a count. The last tests check the rule that picks separators from the
 * system locale, and that the process-wide settings follow it, by starting this same binary again
 * under each environment.
 */
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"

#include <QLocale>
#include <QProcess>
#include <QtTest>

using namespace platform::app;

class tst_Formatting : public QObject {
    Q_OBJECT
    TFormatSettings br() { return TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    // br() and us() build settings from fixed locales, so every row gives the same text on any
    // machine.
    TFormatSettings us() { return TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }

private slots:
    // A format has up to three sections split by ';', for positive, negative and zero values, and
    // a negative section is written whole, with its sign or parentheses. ',' turns on grouping,
    // '.' places the decimals, and the output takes the settings' separators: #,0.00 on 1234.5
    // gives 1.234,50 in br and 1,234.50 in us.
    void formatFloat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("br thousands") << "br"
                                      << "#,0.00;-#,0.00" << 1234.5 << "1.234,50";
        QTest::newRow("br negative section") << "br"
                                             << "#,0.00;-#,0.00" << -1234.5 << "-1.234,50";
        QTest::newRow("br millions") << "br"
                                     << "#,0.00;-#,0.00" << 1234567.891 << "1.234.567,89";
        QTest::newRow("br parenthesised") << "br"
                                          << "#,0.000;(#,0.000)" << -3.0 << "(3,000)";
        QTest::newRow("br parenthesised positive") << "br"
                                                   << "#,0.000;(#,0.000)" << 12345.6789 << "12.345,679";
        QTest::newRow("br four decimals") << "br"
                                          << "#,0.0000;-#,0.0000" << 0.5 << "0,5000";
        QTest::newRow("br zero") << "br"
                                 << "#,0.00;-#,0.00" << 0.0 << "0,00";
        // The value is rounded before its section is picked: -0.001 becomes 0,00 and shows no
        // minus, and -0.0001 at three decimals shows no parentheses.
        QTest::newRow("br tiny negative is zero, no sign") << "br"
                                                           << "#,0.00;-#,0.00" << -0.001 << "0,00";
        QTest::newRow("br tiny negative parenthesised") << "br"
                                                        << "#,0.000;(#,0.000)" << -0.0001 << "0,000";
        // The double nearest 2.675 lies just below it, yet 2,68 is expected: the rounding treats
        // it as the half and goes away from zero, on both signs.
        QTest::newRow("half away from zero") << "br"
                                             << "0.00" << 2.675 << "2,68";
        QTest::newRow("half away from zero negative") << "br"
                                                      << "0.00" << -2.675 << "-2,68";
        // 0.1 + 0.2 is slightly above 0.3 as a double and must still print 0,30.
        QTest::newRow("float noise") << "br"
                                     << "#,0.00" << (0.1 + 0.2) << "0,30";
        // Rounding 999.999 to 1000.00 adds a digit, which must then be grouped: 1.000,00.
        QTest::newRow("carry into thousands") << "br"
                                              << "#,0.00" << 999.999 << "1.000,00";
        // With only one section, a negative value gets a minus before the positive pattern.
        QTest::newRow("no negative section adds minus") << "br"
                                                        << "#,0.00" << -5.5 << "-5,50";
        // Quoted text is copied as it stands, here as the whole zero section.
        QTest::newRow("zero section") << "br"
                                      << "#,0.00;-#,0.00;'zero'" << 0.0 << "zero";
        // '#' is an optional digit: 1.5 with 0.## keeps one decimal, and #.00 on 0.25 leaves no
        // digit before the comma.
        QTest::newRow("optional decimals") << "br"
                                           << "0.##" << 1.5 << "1,5";
        QTest::newRow("optional integer") << "br"
                                          << "#.00" << 0.25 << ",25";
        QTest::newRow("literal prefix") << "br"
                                        << "'R$ '#,0.00" << 10.0 << "R$ 10,00";
        QTest::newRow("us thousands") << "us"
                                      << "#,0.00;-#,0.00" << 1234.5 << "1,234.50";
        QTest::newRow("us parenthesised") << "us"
                                          << "#,0.000;(#,0.000)" << -1234.0 << "(1,234.000)";
        QTest::newRow("large value") << "br"
                                     << "#,0.00" << 123456789012.345 << "123.456.789.012,35";
    }
    void formatFloat()
    {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatFloat(format, value, locale == "br" ? br() : us()), expected);
    }

    // FormatFixed gives no grouping here and FormatNumber does; -1234.5 with no decimals rounds
    // away from zero to -1.235.
    void fixedAndNumber()
    {
        QCOMPARE(FormatFixed(1234.567, 2, br()), QString("1234,57"));
        QCOMPARE(FormatNumber(1234.567, 2, br()), QString("1.234,57"));
        QCOMPARE(FormatNumber(-1234.5, 0, br()), QString("-1.235"));
        QCOMPARE(FormatFixed(0.0, 3, us()), QString("0.000"));
    }

    // mm is the month in dd/mm/yyyy but minutes after hh (hh:mm gives 14:07); nn is minutes and a
    // single h is an unpadded hour.
    void formatDateTime_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << "dd/mm/yyyy" << QDateTime(QDate(2026, 3, 7), QTime(0, 0)) << "07/03/2026";
        QTest::newRow("date time h:nn") << "dd/mm/yyyy h:nn" << QDateTime(QDate(2026, 12, 15), QTime(9, 5)) << "15/12/2026 9:05";
        QTest::newRow("hh:mm reads minutes") << "hh:mm" << QDateTime(QDate(2026, 1, 1), QTime(14, 7)) << "14:07";
        QTest::newRow("seconds") << "hh:nn:ss" << QDateTime(QDate(2026, 1, 1), QTime(23, 59, 58)) << "23:59:58";
        QTest::newRow("quoted literal") << "dd 'de' mm" << QDateTime(QDate(2026, 1, 2), QTime(0, 0)) << "02 de 01";
    }
    void formatDateTime()
    {
        QFETCH(QString, format);
        QFETCH(QDateTime, when);
        QFETCH(QString, expected);
        // FormatDateTime takes a day count, so each row's QDateTime goes through ToDateTime first.
        QCOMPARE(FormatDateTime(format, ToDateTime(when), br()), expected);
    }

    void dateTimeRoundTrip()
    {
        // Day 0 is 30 Dec 1899, so 1 Jan 1900 is day 2. The time is the fraction of a day, so
        // 18:00 on day 46371 gives 46371 + 18/24 = 46371.75.
        QCOMPARE(ToDateTime(QDate(1899, 12, 30)), 0.0);
        QCOMPARE(ToDateTime(QDate(1900, 1, 1)), 2.0);
        QCOMPARE(EncodeDate(2026, 12, 15), 46371.0);
        // A calendar value: the same in every zone.
        const QDateTime dt(QDate(2026, 12, 15), QTime(18, 0), Qt::UTC);
        QCOMPARE(ToDateTime(dt), 46371.75);
        QCOMPARE(ToQDateTime(46371.75), dt);
        // Milliseconds survive the round trip through the day count.
        QCOMPARE(ToQDateTime(ToDateTime(QDateTime(QDate(2026, 5, 1), QTime(23, 59, 59, 999)))).time(), QTime(23, 59, 59, 999));
    }

    void strToDate()
    {
        // br reads day/month/year, so 01/02/2026 is 1 February; a day that does not exist and an
        // unfilled mask both throw.
        QCOMPARE(StrToDate("01/02/2026", br()), EncodeDate(2026, 2, 1));
        QCOMPARE(DateToStr(EncodeDate(2026, 2, 1), br()), QString("01/02/2026"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDate("31/02/2026", br()));
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDate("  /  /    ", br()));
    }

    void strToFloat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("comma decimal") << "12,5" << true << 12.5;
        QTest::newRow("blanks trimmed") << "  7 " << true << 7.0;
        QTest::newRow("negative") << "-3,25" << true << -3.25;
        // Only the settings' decimal comma is accepted: a point or a thousands separator makes the
        // text invalid rather than being skipped.
        QTest::newRow("point rejected in br") << "12.5" << false << 0.0;
        QTest::newRow("thousands rejected") << "1.234,5" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void strToFloat()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        if (ok) {
            QCOMPARE(StrToFloat(text, br()), value);
        } else {
            QVERIFY_THROWS_EXCEPTION(EConvertError, StrToFloat(text, br()));
        }
    }

    void strToInt()
    {
        // StrToInt trims blanks and rejects a decimal comma; StrToIntDef gives the default for
        // empty text instead of throwing.
        QCOMPARE(StrToInt(" 42 "), 42);
        QCOMPARE(StrToInt("-7"), -7);
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt("x"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt("1,5"));
        QCOMPARE(StrToIntDef("", 1), 1);
        try {
            StrToInt("x");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message(), QString("'x' is not a valid integer value"));
        }
    }

    // One rule for every program: the system's separators, the Brazilian ones when it names no locale.
    void systemRule_data()
    {
        // Systems that name no locale (C, POSIX) get the Brazilian separators, de_DE matches them
        // on its own, and only en_US differs; the short date is dd/mm/yyyy in every row.
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << QLocale::c() << "6.158,7800";
        QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << "6.158,7800";
        QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "6.158,7800";
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "6,158.7800";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "6.158,7800";
    }
    void systemRule()
    {
        QFETCH(QLocale, system);
        QFETCH(QString, expected);
        const TFormatSettings fs = TFormatSettings::ForSystem(system);
        QCOMPARE(FormatFloat("#,0.0000;-#,0.0000", 6158.78, fs), expected);
        QCOMPARE(fs.ShortDateFormat, QString("dd/mm/yyyy"));
    }

    // The process-wide settings are made by that rule from the environment the program starts in:
    // this test runs itself again under each environment and checks the settings there.
    void processSettingsFollowTheEnvironment_data()
    {
        QTest::addColumn<QString>("lang");   // empty: no LANG at all
        QTest::addColumn<QStringList>("more");   // further variables, NAME=value
        QTest::addColumn<QString>("expected");
        // Each row runs in a separate process, so the settings there are made from the row's
        // variables alone.
        QTest::newRow("no locale") << "" << QStringList() << "6.158,7800";
        QTest::newRow("C") << "C" << QStringList() << "6.158,7800";
        QTest::newRow("C.UTF-8") << "C.UTF-8" << QStringList() << "6.158,7800";
        QTest::newRow("POSIX") << "POSIX" << QStringList() << "6.158,7800";
        QTest::newRow("en_US") << "en_US.UTF-8" << QStringList() << "6,158.7800";
        QTest::newRow("pt_BR") << "pt_BR.UTF-8" << QStringList() << "6.158,7800";
        // LANGUAGE and LC_MESSAGES choose the messages' language, never the separators.
        QTest::newRow("C, LANGUAGE pt_BR") << "C.UTF-8" << QStringList{"LANGUAGE=pt_BR:pt"} << "6.158,7800";
        QTest::newRow("C, LANGUAGE es") << "C.UTF-8" << QStringList{"LANGUAGE=es"} << "6.158,7800";
        QTest::newRow("C, LANGUAGE en") << "C.UTF-8" << QStringList{"LANGUAGE=en"} << "6.158,7800";
        QTest::newRow("C, LC_MESSAGES en_US") << "C.UTF-8" << QStringList{"LC_MESSAGES=en_US.UTF-8"} << "6.158,7800";
        QTest::newRow("pt_BR, LANGUAGE en") << "pt_BR.UTF-8" << QStringList{"LANGUAGE=en_US:en"} << "6.158,7800";
        QTest::newRow("en_US, LANGUAGE pt_BR") << "en_US.UTF-8" << QStringList{"LANGUAGE=pt_BR"} << "6,158.7800";
        // LC_ALL wins over LC_NUMERIC, which wins over LANG, as in the C library's locale rules.
        QTest::newRow("LC_NUMERIC over LANG") << "en_US.UTF-8" << QStringList{"LC_NUMERIC=pt_BR.UTF-8"} << "6.158,7800";
        QTest::newRow("LC_ALL over LC_NUMERIC")
            << "pt_BR.UTF-8" << QStringList{"LC_NUMERIC=pt_BR.UTF-8", "LC_ALL=en_US.UTF-8"} << "6,158.7800";
        QTest::newRow("LC_ALL C") << "en_US.UTF-8" << QStringList{"LC_ALL=C", "LANGUAGE=en"} << "6.158,7800";
    }
    void processSettingsFollowTheEnvironment()
    {
        // Set only in the child started below, where it carries the expected text; the child just
        // formats with the process-wide settings and compares.
        if (qEnvironmentVariableIsSet("VEN124_EXPECT_NUMBER")) {
            // The child: the first use of the settings in this process.
            QCOMPARE(FormatFloat("#,0.0000;-#,0.0000", 6158.78), qEnvironmentVariable("VEN124_EXPECT_NUMBER"));
            return;
        }
        QFETCH(QString, lang);
        QFETCH(QStringList, more);
        QFETCH(QString, expected);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Drops every locale variable inherited from the test run, so only the row's own values
        // reach the child.
        for (const char* v : {"LANG", "LC_ALL", "LC_NUMERIC", "LC_MESSAGES", "LANGUAGE"}) env.remove(QString::fromLatin1(v));
        if (!lang.isEmpty()) env.insert(QStringLiteral("LANG"), lang);
        for (const QString& v : more) env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        env.insert(QStringLiteral("VEN124_EXPECT_NUMBER"), expected);
        QProcess child;
        child.setProcessEnvironment(env);
        // The child runs only this test function and this row, selected by name and data tag.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("processSettingsFollowTheEnvironment:") + QString::fromLatin1(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(60000));
        // A failing check in the child shows as a nonzero exit code, and the child's output
        // becomes the failure message here.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAllStandardOutput().constData());
    }

    void textHelpers()
    {
        // UpperCase changes only ASCII letters, so ç, ú and á stay lower case.
        QCOMPARE(UpperCase(QString::fromUtf8("açúcar d'água")), QString::fromUtf8("AçúCAR D'áGUA"));
        // Trim removes tabs, spaces and line ends from both sides, and text made only of blanks
        // becomes empty.
        QCOMPARE(Trim(QString("\t ab c \r\n")), QString("ab c"));
        QCOMPARE(Trim(QString("   ")), QString());
    }
};

QTEST_GUILESS_MAIN(tst_Formatting)
#include "tst_formatting.moc"
