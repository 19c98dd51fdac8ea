/*
 * Tests the behaviour that consultation windows inherit from TF_Consult_Form5: the default toolbar
 * layout, Enter moving focus between fields, Esc clicking the exit button or cancelling a modal
 * window, the locate button taking focus away, and sorting by a click on a grid column title. A
 * sort rewrites the query's SQL lines and reopens the query. TF_Consulta adds two edits, a memo
 * and a grid bound through a data source to a query over a three-row table that makeTable builds.
 * create() builds a window through the application and hands it to the test, so each test destroys
 * its own window.
 */
#include "framework/C_Consult_Form5.h"
#include "platform/app/Cursor.h"
#include "platform/app/Exceptions.h"
#include "platform/app/MessageBox.h"
#include "support/ErpdbFixture.h"

#include <QHeaderView>
#include <QtTest>

using namespace platform::app;
using namespace platform::ui;
using platform::db::TQuery;

namespace {
// A consultation window with two edits, a memo and a grid over a small table.
class TF_Consulta : public TF_Consult_Form5 {
public:
    // The widgets are created in the order edt1, edt2, Memo1, grid, and Qt chains focus in
    // creation order by default; the Enter tests rely on that order.
    explicit TF_Consulta(QWidget* owner = nullptr) : TF_Consult_Form5(owner, "F_Consulta")
    {
        resize(500, 400);
        edt1 = new TEdit(this, "edt1");
        edt1->setGeometry(10, 50, 100, 21);
        edt2 = new TEdit(this, "edt2");
        edt2->setGeometry(10, 80, 100, 21);
        Memo1 = new TMemo(this, "Memo1");
        Memo1->setGeometry(10, 110, 200, 60);
        Query1 = new TQuery(this);
        Query1->SetDatabaseName("Data_Base");
        DS_Query1 = new TDataSource(this, "DS_Query1", Query1);
        DBGrid1 = new TDBGrid(this, "DBGrid1");
        DBGrid1->setGeometry(10, 180, 480, 200);
        DBGrid1->SetDataSource(DS_Query1);
        // A real header click goes through CliqueTitulo, so the sort runs the same way as when the
        // test calls CliqueTitulo directly.
        DBGrid1->OnTitleClick = [this](TColumn* c) { CliqueTitulo(c); };
    }
    void CliqueTitulo(TColumn* Column) override
    {
        // BeforeOpen is set just before the base sort runs, so cursorDuringSort holds the screen
        // cursor at the moment the sorted query reopens.
        Query1->BeforeOpen = [this](QObject*) { cursorDuringSort = ScreenCursor(); };
        TF_Consult_Form5::CliqueTitulo(Column);
    }
    TEdit* edt1;
    TEdit* edt2;
    TMemo* Memo1;
    TQuery* Query1;
    TDataSource* DS_Query1;
    TDBGrid* DBGrid1;
    // Stays crDefault until a sort reopens the query.
    TCursor cursorDuringSort = TCursor::crDefault;
};

std::unique_ptr<TF_Consulta> create()
{
    TF_Consulta* f = nullptr;
    Application()->CreateForm(f);
    // Without RemoveComponent the application would also own the window; after it, the unique_ptr
    // is the only owner and the window dies when the test ends.
    Application()->RemoveComponent(f);
    return std::unique_ptr<TF_Consulta>(f);
}

bool showActive(TForm* f)
{
    f->Show();
    f->activateWindow();
    // Key clicks and focus checks need an active window, so tests check this result before going
    // on.
    return QTest::qWaitForWindowActive(f);
}

void makeTable(ErpdbFixture& fx)
{
    fx.Database();
    // Each column gives a different row when sorted: by nome the first row is codigo 3 (Alfa), by
    // cidade it is codigo 1 (city Alfa, nome Gama), and by codigo it is also nome Gama.
    fx.Exec("CREATE TABLE talvo_ven.t_cons (codigo INTEGER, nome VARCHAR(20), cidade VARCHAR(20));"
            "INSERT INTO talvo_ven.t_cons VALUES (2, 'Beta', 'Zeta');"
            "INSERT INTO talvo_ven.t_cons VALUES (1, 'Gama', 'Alfa');"
            "INSERT INTO talvo_ven.t_cons VALUES (3, 'Alfa', 'Mu');");
}
}   // namespace

class tst_BaseWindows : public QObject {
    Q_OBJECT
private slots:
    void singleWindowLayout()
    {
        auto f = create();
        QVERIFY(f->KeyPreview);
        QCOMPARE(f->B_Sair->Caption(), QString("&Sair"));
        QCOMPARE(f->B_Sair->toolTip(), QString("Fechar a janela"));
        QCOMPARE(PopupMenuOf(f.get()), f->PopupMenu3);
        QCOMPARE(f->Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(f->Caption(), QString("F_Consult_Form5"));
        QVERIFY(f->b_grafico->isHidden());
        // From B_Localiza onwards the buttons are 65 pixels apart: 74, 139, 204.
        QCOMPARE(f->B_Sair->x(), 1);
        QCOMPARE(f->ToolButton1->x(), 66);
        QCOMPARE(f->B_Localiza->x(), 74);
        QCOMPARE(f->b_detalhe->x(), 139);
        QCOMPARE(f->b_imprime->x(), 204);
    }

    void enterInAnEditMovesOnWithoutBeep()
    {
        auto f = create();
        QVERIFY(showActive(f.get()));
        f->edt1->setFocus();
        QTRY_VERIFY(f->edt1->hasFocus());
        int edtKeys = 0;
        // The counter stays at 0 only if the window takes Enter before the edit's own key handler
        // sees it.
        f->edt1->OnKeyPress = [&](QObject*, QChar&) { ++edtKeys; };
        const int beeps = BeepCount();
        QTest::keyClick(f->edt1, Qt::Key_Return);
        QTRY_VERIFY(f->edt2->hasFocus());
        QCOMPARE(edtKeys, 0);   // consumed by the window
        // An unchanged count shows that Enter made no beep.
        QCOMPARE(BeepCount(), beeps);
        QTest::keyClick(f->edt2, Qt::Key_Enter);   // keypad Enter too
        QTRY_VERIFY(f->Memo1->hasFocus());
    }

    void enterInAMultiLineFieldIsANewLine()
    {
        auto f = create();
        QVERIFY(showActive(f.get()));
        f->Memo1->setFocus();
        QTRY_VERIFY(f->Memo1->hasFocus());
        // In a memo, Enter is typed into the text instead of moving focus, so the text gets a
        // newline between "ab" and "cd".
        QTest::keyClicks(f->Memo1, "ab");
        QTest::keyClick(f->Memo1, Qt::Key_Return);
        QTest::keyClicks(f->Memo1, "cd");
        QVERIFY(f->Memo1->hasFocus());
        QCOMPARE(f->Memo1->Text(), QString("ab\ncd"));
    }

    void enterInAGridSelectsTheNextColumnAndWraps()
    {
        ErpdbFixture fx;
        makeTable(fx);
        auto f = create();
        f->Query1->SQL() << "select codigo, nome, cidade from talvo_ven.t_cons";
        f->Query1->Open();
        QCOMPARE(f->DBGrid1->FieldCount(), 3);
        QVERIFY(showActive(f.get()));
        f->DBGrid1->setFocus();
        QTRY_VERIFY(f->DBGrid1->hasFocus());
        QStringList gridKeys;
        // Unlike the edit, the grid still receives each Enter as character 13 in its own handler.
        f->DBGrid1->OnKeyPress = [&](QObject*, QChar& k) { gridKeys << QString::number(k.unicode()); };
        f->DBGrid1->SetSelectedIndex(0);
        QTest::keyClick(f->DBGrid1, Qt::Key_Return);
        QCOMPARE(f->DBGrid1->SelectedIndex(), 1);
        QTest::keyClick(f->DBGrid1, Qt::Key_Return);
        QCOMPARE(f->DBGrid1->SelectedIndex(), 2);
        QTest::keyClick(f->DBGrid1, Qt::Key_Return);
        // With three fields, Enter moves the selection 0 to 1 to 2 and then wraps back to 0.
        QCOMPARE(f->DBGrid1->SelectedIndex(), 0);
        QVERIFY(f->DBGrid1->hasFocus());
        QCOMPARE(gridKeys, (QStringList{"13", "13", "13"}));   // the grid still gets the key
    }

    void escClicksSairWhateverIsBound()
    {
        auto f = create();
        QVERIFY(showActive(f.get()));
        f->edt2->setFocus();
        QTRY_VERIFY(f->edt2->hasFocus());
        int custom = 0;
        // Esc runs whatever handler OnClick holds, with B_Sair as the sender; this one leaves the
        // window open.
        f->B_Sair->OnClick = [&](QObject* s) {
            QCOMPARE(s, f->B_Sair);
            ++custom;
        };
        QTest::keyClick(f->edt2, Qt::Key_Escape);
        QCOMPARE(custom, 1);
        QVERIFY(f->isVisible());
        // When the handler is rebound to B_SairClick, the same Esc closes the window.
        f->B_Sair->OnClick = [&](QObject* s) { f->B_SairClick(s); };
        QTest::keyClick(f->edt2, Qt::Key_Escape);
        QVERIFY(!f->isVisible());
    }

    void escInAModalWindowGivesCancel()
    {
        auto f = create();
        // ShowModal blocks, so the key is sent from a zero-delay timer that fires inside the modal
        // loop; if nothing has focus, the key goes to the form itself.
        QTimer::singleShot(0, f.get(), [&] {
            f->edt1->setFocus();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.get(), Qt::Key_Escape);
        });
        QCOMPARE(f->ShowModal(), int(mrCancel));
    }

    void localizaLeavesTheFocusedField()
    {
        auto f = create();
        int exits = 0;
        f->edt1->OnExit = [&](QObject*) { ++exits; };
        QVERIFY(showActive(f.get()));
        f->edt1->setFocus();
        QTRY_VERIFY(f->edt1->hasFocus());
        // Clicking B_Localiza must make edt1 fire OnExit once and leave no active control.
        QTest::mouseClick(f->B_Localiza, Qt::LeftButton);
        QCOMPARE(exits, 1);
        QCOMPARE(f->ActiveControl(), nullptr);
    }

    void sortByTitle_data()
    {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("firstNome");
        // Each data row gives the starting SQL lines, the column to click, the lines expected
        // afterwards, and the nome of the first row after the query reopens.
        const QString sel = "select codigo, nome, cidade from talvo_ven.t_cons";
        QTest::newRow("no marker: three lines appended")
            << QStringList{sel} << "nome"
            << QStringList{sel, "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"nome\""} << "Alfa";
        // Everything after the ORDER BY marker, including "-- fim", is replaced by a single new
        // ORDER BY line.
        QTest::newRow("marker with clause and further lines replaced")
            << QStringList{sel, "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY codigo", "-- fim"} << "cidade"
            << QStringList{sel, "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"cidade\""} << "Gama";
        // The marker counts only when it is on a later line, so here the three lines are appended
        // as if it were missing.
        QTest::newRow("marker on the first line counts as absent")
            << QStringList{"/* Clausula ORDER BY */ " + sel} << "codigo"
            << QStringList{"/* Clausula ORDER BY */ " + sel, "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                           "ORDER BY \"codigo\""}
            << "Gama";
    }
    void sortByTitle()
    {
        QFETCH(QStringList, sql);
        QFETCH(QString, column);
        QFETCH(QStringList, expected);
        QFETCH(QString, firstNome);
        ErpdbFixture fx;
        makeTable(fx);
        auto f = create();
        for (const QString& l : sql) f->Query1->SQL() << l;
        f->Query1->Open();
        QVERIFY(showActive(f.get()));
        TColumn* col = f->DBGrid1->ColumnByFieldName(column);
        // If the column is missing, the failure message lists the query's field names.
        QVERIFY2(col, qPrintable(f->Query1->FieldNames().join("|")));
        // A real click on the column title.
        QHeaderView* header = f->DBGrid1->horizontalHeader();
        // The click lands 5 pixels inside the left edge of the section, at half the header's
        // height.
        const QPoint at(header->sectionViewportPosition(col->Index()) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(f->Query1->SQL().Lines(), expected);
        QVERIFY(f->Query1->Active());
        // The hourglass was showing while the query reopened, and the cursor is back to default
        // afterwards.
        QCOMPARE(f->cursorDuringSort, TCursor::crHourGlass);
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
        if (!firstNome.isEmpty()) {
            f->Query1->First();
            QCOMPARE(f->Query1->FieldByName("nome").AsString(), firstNome);
        }
        // Clicking again replaces the last two lines; no second WHERE marker.
        col = f->DBGrid1->ColumnByFieldName(column);
        // Now the marker is on a later line, so a second sort replaces the ORDER BY line and
        // leaves the line count unchanged.
        f->CliqueTitulo(col);
        QCOMPARE(f->Query1->SQL().Lines(), expected);
    }

    void quoteInsideAFieldNameIsDoubled()
    {
        // (The SQLite driver strips quotes from result names, so this edit is checked on the text alone.)
        platform::db::TStrings sql{"select NOME \"A\"\"B\" from T"};
        // A quote inside the field name is doubled within the quoted identifier, so A"B becomes
        // "A""B".
        TF_Consult_Form5::SortStatement(sql, "A\"B");
        QCOMPARE(sql.Lines(),
                 (QStringList{"select NOME \"A\"\"B\" from T", "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                              "ORDER BY \"A\"\"B\""}));
        // Sorting again only swaps the last line, so the count stays at 4.
        TF_Consult_Form5::SortStatement(sql, "C");
        QCOMPARE(sql.Count(), 4);
        QCOMPARE(sql[3], QString("ORDER BY \"C\""));
    }

    void sortFailureRestoresTheCursorAndKeepsTheLines()
    {
        MessageBoxRecorder rec;
        ErpdbFixture fx;
        makeTable(fx);
        auto f = create();
        f->Query1->SQL() << "select codigo, nome from talvo_ven.t_cons";
        f->Query1->Open();
        QVERIFY(showActive(f.get()));
        // The table goes away under the open query: reopening fails with a database error.
        fx.Exec("DROP TABLE talvo_ven.t_cons;");
        QHeaderView* header = f->DBGrid1->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        // The error is shown in exactly one message box, and its text names the table.
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
        // The SQL keeps the ORDER BY edit made before the reopen failed, and the screen cursor is
        // restored.
        QCOMPARE(f->Query1->SQL().Lines().last(), QString("ORDER BY \"nome\""));
        QCOMPARE(f->Query1->SQL().Lines().at(1), QString("/* Clausula WHERE */"));
        QVERIFY(rec.shown[0].text.contains("t_cons"));
        Q_UNUSED(rec);
    }
};

QTEST_MAIN(tst_BaseWindows)
#include "tst_base_windows.moc"
