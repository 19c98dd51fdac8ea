/*
 * Tests TDBGrid against a real query on a fresh ERP database. The tests cover columns built from
 * the query's fields, the current row kept in step with the record pointer, header clicks,
 * read-only behaviour, the checkbox column and custom cell colours. GridFixture builds a form that
 * owns the query, data source and grid, and fills talvo_ven.t_grade with three rows. It leaves the
 * query closed so each test chooses when to open it. Tests that click call show() first, because
 * cell positions come from the laid-out view.
 */
#include "platform/ui/DBGrid.h"
#include "platform/ui/Forms.h"
#include "support/ErpdbFixture.h"

#include <QHeaderView>
#include <QtTest>

using namespace platform::ui;
using platform::db::TQuery;

namespace {
// fx is declared first, so its database exists before the query is built. It is also destroyed
// after the form, so everything created with the form as owner goes away while the connection is
// still open.
struct GridFixture {
    ErpdbFixture fx;
    TForm form{nullptr, "F_Grade"};
    TQuery* q = new TQuery(&form);
    TDataSource* ds = new TDataSource(&form, "DS_Q", q);
    TDBGrid* grid = new TDBGrid(&form, "DBGrid1");
    explicit GridFixture(const QString& sql = "select sel, codigo, nome from talvo_ven.t_grade order by codigo")
    {
        // This creates the TDatabase named "Data_Base" that the query's SetDatabaseName refers to.
        fx.Database();
        // The sel values are 0, 1 and 0, so only the row with codigo 2 (grid row 1) starts
        // checked.
        fx.Exec("CREATE TABLE talvo_ven.t_grade (sel INTEGER, codigo INTEGER, nome VARCHAR(20));"
                "INSERT INTO talvo_ven.t_grade VALUES (0, 1, 'um');"
                "INSERT INTO talvo_ven.t_grade VALUES (1, 2, 'dois');"
                "INSERT INTO talvo_ven.t_grade VALUES (0, 3, 'tres');");
        q->SetDatabaseName("Data_Base");
        q->SQL() << sql;
        grid->setGeometry(0, 0, 400, 200);
        grid->SetDataSource(ds);
        form.resize(400, 200);
    }
    bool show()
    {
        form.Show();
        return QTest::qWaitForWindowActive(&form);
    }
    // This gives the cell's centre in viewport coordinates, which is what mouse events sent to
    // grid->viewport() need.
    QPoint cell(int row, int col) { return grid->visualRect(grid->Model()->index(row, col)).center(); }
};
}   // namespace

class tst_DBGrid : public QObject {
    Q_OBJECT
private slots:
    void columnsFollowTheQueryFields()
    {
        GridFixture g;
        // A closed query gives the grid no columns. Opening it adds one column per field, and
        // closing it removes them all again.
        QCOMPARE(g.grid->ColumnCount(), 0);
        g.q->Open();
        QCOMPARE(g.grid->ColumnCount(), 3);
        QCOMPARE(g.grid->Columns(1)->FieldName(), QString("codigo"));
        QCOMPARE(g.grid->Columns(1)->Field(), &g.q->FieldByName("codigo"));
        g.q->FieldByName("nome").SetDisplayLabel("Nome do item");
        QCOMPARE(g.grid->Model()->headerData(2, Qt::Horizontal).toString(), QString("Nome do item"));
        // A hidden field is no column of the grid.
        g.q->FieldByName("sel").SetVisible(false);
        QCOMPARE(g.grid->ColumnCount(), 2);
        QCOMPARE(g.grid->FieldCount(), 2);
        QCOMPARE(g.grid->Columns(0)->FieldName(), QString("codigo"));
        g.q->Close();
        QCOMPARE(g.grid->ColumnCount(), 0);
    }

    void currentRowFollowsTheQueryBothWays()
    {
        GridFixture g;
        g.q->Open();
        QVERIFY(g.show());
        // Moving the query to its last record selects grid row 2. Clicking grid row 1 then moves
        // the query to RecNo 2, because grid rows count from 0 and RecNo counts from 1.
        g.q->Last();
        QCOMPARE(g.grid->currentIndex().row(), 2);
        QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.cell(1, 2));
        QCOMPARE(g.q->RecNo(), 2);
        QCOMPARE(g.q->FieldByName("nome").AsString(), QString("dois"));
        // The click was in column 2, the nome column, so it becomes the selected field.
        QCOMPARE(g.grid->SelectedIndex(), 2);
        QCOMPARE(g.grid->SelectedField()->FieldName(), QString("nome"));
    }

    void titleClickReportsTheColumn()
    {
        GridFixture g;
        g.q->Open();
        QVERIFY(g.show());
        QString clicked;
        g.grid->OnTitleClick = [&](TColumn* c) { clicked = c->FieldName(); };
        QHeaderView* h = g.grid->horizontalHeader();
        // The click lands 4 pixels inside section 1, the codigo column. After the title click the
        // header font is bold.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 4, h->height() / 2));
        QCOMPARE(clicked, QString("codigo"));
        QVERIFY(h->font().bold());
    }

    void readOnlyGridDoesNotEdit()
    {
        GridFixture g;
        g.q->Open();
        QVERIFY(g.show());
        g.grid->setFocus();
        // A double-click, typed text and F2 are all tried. No editor appears, and the record still
        // holds "um".
        QTest::mouseDClick(g.grid->viewport(), Qt::LeftButton, {}, g.cell(0, 2));
        QTest::keyClicks(g.grid, "xyz");
        QTest::keyClick(g.grid, Qt::Key_F2);
        QVERIFY(!g.grid->indexWidget(g.grid->currentIndex()));
        QVERIFY(!g.grid->findChild<QLineEdit*>());
        QCOMPARE(g.q->FieldByName("nome").AsString(), QString("um"));
    }

    void checkBoxColumnTogglesTheRow()
    {
        GridFixture g;
        g.q->SetCachedUpdates(true);
        g.q->Open();
        // The field is named "SEL" here while the query returns "sel", and the checks below still
        // read the right values.
        g.grid->SetCheckBoxColumn("SEL");
        QVERIFY(g.show());
        QVERIFY(!g.grid->IsChecked(0));
        QVERIFY(g.grid->IsChecked(1));
        // Clicking column 0 of row 0 toggles the mark, writes 1 into sel and moves the query to
        // that record (RecNo 1). Space on the current row toggles it back.
        QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.cell(0, 0));
        QVERIFY(g.grid->IsChecked(0));
        QCOMPARE(g.q->RecNo(), 1);
        QCOMPARE(g.q->FieldByName("sel").AsInteger(), 1);
        g.grid->setFocus();
        QTest::keyClick(g.grid, Qt::Key_Space);
        QVERIFY(!g.grid->IsChecked(0));
        // A click elsewhere does not toggle.
        QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.cell(1, 2));
        QVERIFY(g.grid->IsChecked(1));
    }

    void customCellColoursArePainted()
    {
        GridFixture g;
        g.q->Open();
        g.grid->OnCustomDrawCell = [](TDBGrid* grid, int row, TColumn* col, TCellColors& c) {
            // Column 1 of the data set is codigo, so only grid row 2 (codigo 3) in the nome column
            // gets red with white text.
            if (grid->DataSet()->ValueAt(row, 1).toInt() == 3 && col->FieldName() == "nome") {
                c.Background = QColor(255, 0, 0);
                c.Text = Qt::white;
            }
        };
        QVERIFY(g.show());
        // CellColors runs the handler without painting. A cell the handler leaves alone has an
        // invalid background colour.
        QCOMPARE(g.grid->CellColors(2, 2).Background, QColor(255, 0, 0));
        QVERIFY(!g.grid->CellColors(0, 2).Background.isValid());
        // Row 2 is kept from being the current row, so the pixel check below does not depend on
        // how the current cell is drawn.
        g.grid->setCurrentIndex(g.grid->Model()->index(0, 0));
        const QImage img = g.grid->viewport()->grab().toImage();
        const QRect red = g.grid->visualRect(g.grid->Model()->index(2, 2));
        const QRect plain = g.grid->visualRect(g.grid->Model()->index(1, 2));
        // The sample point is 3 pixels inside the cell's right edge, off the text and off the grid
        // line.
        QCOMPARE(img.pixelColor(red.right() - 3, red.center().y()), QColor(255, 0, 0));
        QVERIFY(img.pixelColor(plain.right() - 3, plain.center().y()) != QColor(255, 0, 0));
    }
};

QTEST_MAIN(tst_DBGrid)
#include "tst_dbgrid.moc"
