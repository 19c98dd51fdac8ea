/*
 * Tests the numeric edit TNumEdit under pt-BR number formatting: how Value reads its text, how
 * SetValue and SetDecimals write it, which typed keys the filter takes or refuses with a beep
 * (counted with BeepCount), how the minus key toggles the sign, and the OnKeyPress hook that runs
 * before the filter. Further tests cover painting the value with thousands separators when
 * unfocused, the min/max check made on leaving the field, a typing limit set by the field's
 * visible width, refused pastes, and the select-all on the first click. The Fixture shows a form
 * with the edit and a second TEdit, so focus can move in and out of the number field.
 */
#include "framework/NumEdit.h"
#include "platform/app/Formatting.h"
#include "platform/ui/Forms.h"

#include <QClipboard>
#include <QLocale>
#include <QStyleOptionFrame>
#include <QtTest>

using namespace platform::app;
using namespace platform::ui;

namespace {
// The edit and the second field are created with the form as their parent; the form is shown at
// once so focus tests can wait for it to become active.
struct Fixture {
    TForm form{nullptr, "F_Host"};
    TNumEdit* num = new TNumEdit(&form, "edtNumero");
    TEdit* other = new TEdit(&form, "edtOutro");
    Fixture()
    {
        // The second field sits below the number field so the two never overlap.
        other->move(0, 40);
        form.resize(200, 100);
        form.Show();
        form.activateWindow();
    }
    bool focusNum()
    {
        // Fails if the window never becomes active or the edit has no focus within qWaitFor's
        // default wait; tab focus gives the focus-in text with everything selected.
        if (!QTest::qWaitForWindowActive(&form)) return false;
        num->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([&] { return num->hasFocus(); });
    }
    // Puts text into the field and places the caret, without going through the filter.
    void set(const QString& text, int caret)
    {
        num->setText(text);
        // Deselecting means typed keys are inserted at the caret instead of replacing a selection.
        num->deselect();
        num->setCursorPosition(caret);
    }
};
}   // namespace

class tst_NumEdit : public QObject {
    Q_OBJECT
private slots:
    // Runs once for all tests: comma decimals and point thousands.
    void initTestCase() { FormatSettings() = TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void valueReadsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Traces: "1.234,5" drops the point and reads the comma as decimal, giving 1234.5; in
        // "12,3,4" the second comma is skipped, giving 12.34; "5-" ignores a minus that is not
        // first; 400 nines overflow to plus or minus infinity.
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("lone minus") << "-" << 0.0;
        QTest::newRow("thousands and decimals") << "1.234,5" << 1234.5;
        QTest::newRow("second separator ignored") << "12,3,4" << 12.34;
        QTest::newRow("negative") << "-12,30" << -12.3;
        QTest::newRow("own name") << "edtNumero" << 0.0;
        QTest::newRow("minus not first") << "5-" << 5.0;
        QTest::newRow("too large for a number") << QString(400, u'9') << qInf();
        QTest::newRow("too large, negative") << u'-' + QString(400, u'9') << -qInf();
    }
    void valueReadsTheText()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // An unparented and unshown edit; setText skips the key filter, so only the parsing is
        // tested.
        TNumEdit e(nullptr, "edtNumero");
        e.setText(text);
        QCOMPARE(e.Value(), value);
    }

    void newEditReadsZeroAndSetValueWritesFixed()
    {
        TNumEdit e(nullptr, "edtNumero");
        QCOMPARE(e.Value(), 0.0);
        // With the default of two decimals, 1234.567 is rounded to "1234,57"; SetDecimals(0)
        // rewrites it as "1235", and Value follows the new text.
        e.SetValue(1234.567);
        QCOMPARE(e.text(), QString("1234,57"));
        e.SetDecimals(0);
        QCOMPARE(e.text(), QString("1235"));
        QCOMPARE(e.Value(), 1235.0);
    }

    void typing_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("start");   // text before typing; "*" = focus-in text, all selected
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("caretAfter");   // -1: not checked
        // Example rows: "12345" with the caret at 1, then ",", keeps only two digits after the
        // comma: "1,23" with the caret at 2; "-" on "12,30" adds the sign and moves the caret from
        // 3 to 4; at full decimals a further digit at the end is refused with one beep.
        QTest::newRow("1,50") << 2 << "*" << 0 << "1,50"
                              << "1,50" << 0 << 4;
        QTest::newRow("full point keeps decimal separator") << 2 << "*" << 0 << "1.5"
                                                            << "1,5" << 0 << -1;
        QTest::newRow("further digit at end beeps") << 2 << "1,50" << 4 << "7"
                                                    << "1,50" << 1 << 4;
        QTest::newRow("digit between decimals replaces last") << 2 << "1,50" << 3 << "7"
                                                              << "1,57" << 0 << 4;
        QTest::newRow("no decimals refuses comma") << 0 << "12" << 2 << ","
                                                   << "12" << 1 << -1;
        QTest::newRow("no decimals refuses point") << 0 << "12" << 2 << "."
                                                   << "12" << 1 << -1;
        QTest::newRow("letter refused") << 2 << "12" << 2 << "a"
                                        << "12" << 1 << -1;
        QTest::newRow("minus toggles on") << 2 << "12,30" << 3 << "-"
                                          << "-12,30" << 0 << 4;
        QTest::newRow("minus toggles off") << 2 << "-12,30" << 4 << "-"
                                           << "12,30" << 0 << 3;
        QTest::newRow("minus on zero does nothing") << 2 << "0,00" << 2 << "-"
                                                    << "0,00" << 0 << 2;
        QTest::newRow("minus in empty field types it") << 2 << "" << 0 << "-"
                                                       << "-" << 0 << -1;
        QTest::newRow("digit before minus beeps") << 0 << "-5" << 0 << "3"
                                                  << "-5" << 1 << -1;
        QTest::newRow("digit after minus allowed") << 0 << "-5" << 1 << "3"
                                                   << "-35" << 0 << -1;
        QTest::newRow("second separator jumps after the first") << 2 << "1,5" << 0 << ","
                                                                << "1,5" << 0 << 2;
        QTest::newRow("separator cuts to the decimal count") << 2 << "12345" << 1 << ","
                                                             << "1,23" << 0 << 2;
        QTest::newRow("backspace at full decimals") << 2 << "1,50" << 4 << "\b"
                                                    << "1,5" << 0 << -1;
    }
    void typing()
    {
        QFETCH(int, decimals);
        QFETCH(QString, start);
        QFETCH(int, caret);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(int, beeps);
        QFETCH(int, caretAfter);
        Fixture f;
        f.num->SetDecimals(decimals);
        QVERIFY(f.focusNum());
        // "*" keeps the focus-in text, fully selected, as the starting point.
        if (start != "*") f.set(start, caret);
        const int before = BeepCount();
        for (QChar k : keys) {
            // '\b' stands for Backspace, because that key has no Latin-1 character of its own
            // here; every other key is sent as its character.
            if (k == u'\b') QTest::keyClick(f.num, Qt::Key_Backspace);
            else QTest::keyClick(f.num, k.toLatin1());
        }
        QCOMPARE(f.num->text(), expected);
        // Beeps are counted as a difference from the count before typing.
        QCOMPARE(BeepCount() - before, beeps);
        if (caretAfter >= 0) QCOMPARE(f.num->cursorPosition(), caretAfter);
    }

    void minusTwiceGivesTheTextBack()
    {
        Fixture f;
        QVERIFY(f.focusNum());
        f.set("12,30", 5);
        QTest::keyClick(f.num, '-');
        QCOMPARE(f.num->text(), QString("-12,30"));
        QTest::keyClick(f.num, '-');
        QCOMPARE(f.num->text(), QString("12,30"));
    }

    void onKeyPressRunsBeforeTheFilter()
    {
        Fixture f;
        // The hook may change the key: 'x' becomes '7', and a null QChar drops the '9' without a
        // beep.
        f.num->OnKeyPress = [](QObject*, QChar& k) {
            if (k == u'x') k = u'7';
            if (k == u'9') k = QChar();
        };
        QVERIFY(f.focusNum());
        f.set("", 0);
        const int before = BeepCount();
        QTest::keyClicks(f.num, "x9");
        QCOMPARE(f.num->text(), QString("7"));
        QCOMPARE(BeepCount(), before);
    }

    void focusedPlainUnfocusedWithSeparators()
    {
        Fixture f;
        f.num->SetDecimals(0);
        f.num->SetValue(1234);
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        f.other->setFocus();
        QTRY_VERIFY(f.other->hasFocus());
        // Unfocused, the edit paints "1.234"; focused, its text is the plain "1234", fully
        // selected, and Value is the same both ways.
        QCOMPARE(f.num->PaintedText(), QString("1.234"));
        QCOMPARE(f.num->Value(), 1234.0);
        QVERIFY(f.focusNum());
        QCOMPARE(f.num->text(), QString("1234"));
        QCOMPARE(f.num->selectedText(), QString("1234"));
        QCOMPARE(f.num->Value(), 1234.0);
        // With the separator turned off, the painted text has no thousands point.
        f.num->SetShowSeparator(false);
        QCOMPARE(f.num->PaintedText(), QString("1234"));
    }

    void unfocusedPaintingShowsTheFormattedNumber()
    {
        Fixture f;
        f.num->SetDecimals(2);
        f.num->SetValue(1234567.5);
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        f.other->setFocus();
        QTRY_VERIFY(f.other->hasFocus());
        QCOMPARE(f.num->PaintedText(), QString("1.234.567,50"));
        // The painted pixels differ from a plain edit showing the raw text.
        QLineEdit plain;
        plain.setFont(f.num->font());
        plain.resize(f.num->size());
        plain.setAlignment(Qt::AlignRight);
        plain.setText(f.num->text());
        QVERIFY(f.num->grab().toImage() != plain.grab().toImage());
    }

    void rangeCheck_data()
    {
        QTest::addColumn<double>("minV");
        QTest::addColumn<double>("maxV");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("withHandler");
        // Traces: with both limits 0 there is no limit, so -99 passes; with min 1 and max 0 even 1
        // fails; 10 passes at max 10.
        QTest::newRow("above max keeps focus, beep") << 1.0 << 10.0 << 11.0 << false << false;
        QTest::newRow("above max calls OnOutOfRange") << 1.0 << 10.0 << 11.0 << false << true;
        QTest::newRow("inside passes") << 1.0 << 10.0 << 10.0 << true << false;
        QTest::newRow("both limits 0: anything") << 0.0 << 0.0 << -99.0 << true << false;
        QTest::newRow("min 1 max 0: everything fails") << 1.0 << 0.0 << 1.0 << false << false;
    }
    void rangeCheck()
    {
        QFETCH(double, minV);
        QFETCH(double, maxV);
        QFETCH(double, value);
        QFETCH(bool, passes);
        QFETCH(bool, withHandler);
        Fixture f;
        f.num->SetMinValue(minV);
        f.num->SetMaxValue(maxV);
        // exits, outs and enters count OnExit, OnOutOfRange and OnEnter calls.
        int exits = 0, outs = 0, enters = 0;
        f.num->OnExit = [&](QObject*) { ++exits; };
        f.num->OnEnter = [&](QObject*) { ++enters; };
        if (withHandler)
            f.num->OnOutOfRange = [&](QObject* s) {
                QCOMPARE(s, f.num);
                ++outs;
            };
        QVERIFY(f.focusNum());
        f.num->SetValue(value);
        const int beeps = BeepCount();
        // Tab runs the range check as focus tries to leave the field.
        QTest::keyClick(f.num, Qt::Key_Tab);
        if (passes) {
            QTRY_VERIFY(f.other->hasFocus());
            QCOMPARE(exits, 1);
        } else {
            // On failure focus stays, the whole text is selected, OnExit is not called, and either
            // the handler runs or a beep sounds, never both.
            QVERIFY(f.num->hasFocus());
            QCOMPARE(exits, 0);
            QCOMPARE(f.num->selectedText(), f.num->text());
            QCOMPARE(outs, withHandler ? 1 : 0);
            QCOMPARE(BeepCount() - beeps, withHandler ? 0 : 1);
        }
        // OnEnter runs once in every row, from the first focus alone; a failed check does not
        // enter the field again.
        QCOMPARE(enters, 1);
    }

    // Auto-scroll is off: the text never scrolls, so a field takes no more characters than it shows.
    // The code fields of the report window and the preview's page field, at their own sizes and fonts.
    void typingStopsAtTheFieldsWidth_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("minDigits");
        // Each row sets a field size, pixel size and weight, plus the fewest digits that must
        // still be accepted.
        QTest::newRow("code field") << QSize(77, 21) << 11 << false << 6;
        QTest::newRow("page field") << QSize(34, 24) << 13 << true << 3;
    }
    void typingStopsAtTheFieldsWidth()
    {
        QFETCH(QSize, size);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(int, minDigits);
        Fixture f;
        f.num->SetDecimals(0);
        f.num->resize(size);
        QFont font = f.num->font();
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        f.num->setFont(font);
        QVERIFY(f.focusNum());
        const int before = BeepCount();
        const int typed = 30;
        // Thirty '8's are typed; each one refused after the field is full adds one beep, so beeps
        // equal 30 minus the accepted length.
        for (int i = 0; i < typed; ++i) QTest::keyClick(f.num, '8');
        const QString t = f.num->text();
        QVERIFY2(t.size() >= minDigits, qPrintable(t));
        QCOMPARE(t, QString(t.size(), u'8'));
        QCOMPARE(BeepCount() - before, typed - t.size());
        // What was taken is wholly visible: it fits the edit's text area.
        QStyleOptionFrame opt;
        opt.initFrom(f.num);
        opt.lineWidth = f.num->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, f.num);
        // The text area is taken from the style the same way the line edit takes it, frame width
        // included.
        const QRect area = f.num->style()->subElementRect(QStyle::SE_LineEditContents, &opt, f.num);
        QVERIFY(f.num->fontMetrics().horizontalAdvance(t) <= area.width());
        // The accepted digits fit the text area, while two more digits would not.
        QVERIFY(f.num->fontMetrics().horizontalAdvance(t + QStringLiteral("88")) > area.width());
        // Deleting and typing again works up to the same length.
        QTest::keyClick(f.num, Qt::Key_Backspace);
        QTest::keyClick(f.num, '7');
        QCOMPARE(f.num->text(), t.left(t.size() - 1) + u'7');
    }

    // A paste that would not fit, or that no number can hold, is refused: the field keeps its
    // value (400 digits used to read as 0, which in a code field means "all companies").
    void pastingWhatDoesNotFitKeepsTheValue_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<double>("value");
        // Both oversized pastes leave the earlier value 5; "123" fits and is taken.
        QTest::newRow("400 digits") << QString(400, u'9') << 5.0;
        QTest::newRow("wider than the field") << QStringLiteral("123456789012345678901234567890") << 5.0;
        QTest::newRow("fits") << QStringLiteral("123") << 123.0;
    }
    void pastingWhatDoesNotFitKeepsTheValue()
    {
        QFETCH(QString, pasted);
        QFETCH(double, value);
        Fixture f;
        f.num->SetDecimals(0);
        // The same size as the "code field" row of the width test.
        f.num->resize(77, 21);
        f.num->SetValue(5);
        QVERIFY(f.focusNum());
        // The focus-in select-all covers "5", so each paste would replace it.
        QCOMPARE(f.num->selectedText(), QStringLiteral("5"));
        QGuiApplication::clipboard()->setText(pasted);
        // Three routes are checked: Ctrl+V, the edit's paste(), and a direct insert().
        QTest::keyClick(f.num, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.num->Value(), value);
        // The same through the edit's own paste (context menu) and a direct insert.
        f.num->selectAll();
        f.num->paste();
        QCOMPARE(f.num->Value(), value);
        f.num->selectAll();
        f.num->insert(pasted);
        QCOMPARE(f.num->Value(), value);
    }

    void firstClickSelectsAllLaterClicksPlaceTheCaret()
    {
        Fixture f;
        f.num->SetValue(12.5);
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        f.other->setFocus();
        QTRY_VERIFY(f.other->hasFocus());
        // The click lands inside the field, six pixels from its right edge; coming from the other
        // field, it selects all of "12,50".
        QTest::mouseClick(f.num, Qt::LeftButton, {}, QPoint(f.num->width() - 6, f.num->height() / 2));
        QVERIFY(f.num->hasFocus());
        QCOMPARE(f.num->selectedText(), QString("12,50"));
        // A click on the already focused field places the caret and clears the selection.
        QTest::mouseClick(f.num, Qt::LeftButton, {}, QPoint(f.num->width() - 6, f.num->height() / 2));
        QVERIFY(!f.num->hasSelectedText());
    }
};

QTEST_MAIN(tst_NumEdit)
#include "tst_numedit.moc"
