// The word-search lookup dialog: where it differs from the grid-edition dialog.
#include "KitPesquisa.h"
#include "lookup/C_PesquisaGlobal2.h"

using namespace kit;
using platform::app::Application;

// One shared dialog, opened through Open with each test's own statement and mode. init empties the
// search box, because the reused form keeps its text from one test to the next.
class TstPesquisaGlobal2 : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> fx;
    TF_PesquisaGlobal2* F = nullptr;

    QList<int> Codigos() const
    {
        QList<int> out;
        if (F->Query->Active())
            for (int r = 0; r < F->Query->RecordCount(); ++r) out << F->Query->ValueAt(r, 0).toInt();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fx = std::make_unique<ErpdbFixture>();
        fx->Database();
        CriaClientes(*fx);
        Application()->CreateForm(F_PesquisaGlobal2);
        F = F_PesquisaGlobal2;
    }
    void cleanupTestCase()
    {
        F->Free();
        F_PesquisaGlobal2 = nullptr;
        fx.reset();
    }
    void init() { F->Word_Search->clear(); }

    // The search mode starts as "Contendo" and the focus starts in the edit box. "d'agua" matches
    // only code 2, because ÁGUA LIMPA has no apostrophe.
    void contendoPrimeiroEUmaLinhaNaoFecha()
    {
        QuandoAberto(F, [&] {
            QCOMPARE(F->ComboBox2->Text(), QStringLiteral("Contendo"));
            QCOMPARE(QApplication::focusWidget(), F->Word_Search);
            Digita(QStringLiteral("d'agua"));
            Tecla(Qt::Key_Return);   // searches, then the grid takes the focus; one row does not confirm
            QVERIFY(F->isVisible());
            QCOMPARE(Codigos(), QList<int>{2});
            QCOMPARE(QApplication::focusWidget(), F->DBGrid1);
            Tecla(Qt::Key_Return);
        });
        // Here the first number, 2, returns the name column.
        QCOMPARE(F->Open(SqlClientes(), 2, 2, 1, pgWordSearch).toString(), QStringLiteral("D'AGUA COMERCIO"));
    }

    // Identical matching keeps the case, so lower-case "alfa" finds only 4 and not ALFA CARNES.
    // Enter pressed while the combo box has the focus still searches.
    void enterNoPainelPesquisa()
    {
        QuandoAberto(F, [&] {
            F->RadioIdentico->setFocus();
            QTest::mouseClick(F->RadioIdentico, Qt::LeftButton);
            F->Word_Search->setFocus();
            Digita(QStringLiteral("alfa"));
            F->ComboBox2->setFocus();
            Tecla(Qt::Key_Return);   // Enter anywhere in the panel searches
            QCOMPARE(Codigos(), QList<int>{4});
            // Case-sensitive matching: GLOB on the embedded engine, LIKE over the column's text on PostgreSQL.
            QCOMPARE(F->Query->SQL().Lines().at(4),
                     ErpdbFixture::OnPostgres() ? QStringLiteral("WHERE CAST(\"NOME\" AS TEXT) LIKE :PG_VALOR ")
                                                : QStringLiteral("WHERE \"NOME\" GLOB :PG_VALOR "));
            // Puts the default matching back for the later tests that share the dialog.
            F->RadioMaiuscula->SetChecked(true);
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(F->Open(SqlClientes(), 1, 2, 1, pgWordSearch).isNull());
    }

    // The grid keeps the ROWID column. Return on the first row returns 1 from the CODIGO column,
    // which the first number 2 selects.
    void rowidAparece()
    {
        QuandoAberto(F, [&] {
            QCOMPARE(F->DBGrid1->ColumnFieldNames(), (QStringList{"ROWID", "CODIGO"}));
            QCOMPARE(F->ComboBox1->count(), 2);
            QCOMPARE(F->ComboBox1->Text(), QStringLiteral("CODIGO"));
            F->DBGrid1->setFocus();
            Tecla(Qt::Key_Return);
        });
        const QVariant v = F->Open(QStringLiteral("select rowid \"ROWID\", codigo CODIGO from talvo_fin.pesq_cliente"), 2, 2, 4,
                                   pgWordSearch);
        QCOMPARE(v.toInt(), 1);
    }

    // Escape while the edit box has the focus cancels the dialog and also leaves the query closed.
    void escNoEditCancela()
    {
        QuandoAberto(F, [&] {
            QCOMPARE(QApplication::focusWidget(), F->Word_Search);
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(F->Open(SqlClientes(), 1, 2, 1, pgWordSearch).isNull());
        QVERIFY(!F->Query->Active());
    }

    // After the NOME sort, "r" matches 2 and 3, and they stay in name order: ALFA CARNES (3), then
    // D'AGUA COMERCIO (2). Pressing F3 twice must still leave exactly one WHERE line and one ORDER
    // BY line.
    void ordenaEPesquisaSemAcumular()
    {
        QuandoAberto(F, [&] {
            const int nome = F->DBGrid1->ColumnOfField(QStringLiteral("NOME"));
            QTest::mouseClick(F->DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {}, F->DBGrid1->TitlePoint(nome));
            F->Word_Search->setFocus();
            Digita(QStringLiteral("r"));
            Tecla(Qt::Key_F3);
            Tecla(Qt::Key_F3);
            QCOMPARE(Codigos(), (QList<int>{3, 2}));
            int wheres = 0, orders = 0;
            for (const QString& l : F->Query->SQL().Lines()) {
                wheres += l.startsWith(QLatin1String("WHERE "));
                orders += l.startsWith(QLatin1String("ORDER BY "));
            }
            QCOMPARE(wheres, 1);
            QCOMPARE(orders, 1);
            Tecla(Qt::Key_Escape);
        });
        F->Open(SqlClientes(), 1, 2, 1, pgWordSearch);
    }

    // In pgSingle mode the search panel is hidden and Pesquisar1 is disabled. Double-clicking the
    // second row confirms it and returns code 2.
    void singleSemPainel()
    {
        QuandoAberto(F, [&] {
            QVERIFY(!F->Panel1->isVisible());
            QVERIFY(!F->Pesquisar1->isEnabled());
            const QPoint p = F->DBGrid1->CellPoint(1, 0);
            QTest::mouseClick(F->DBGrid1->viewport(), Qt::LeftButton, {}, p);
            QTest::mouseDClick(F->DBGrid1->viewport(), Qt::LeftButton, {}, p);
        });
        QCOMPARE(F->Open(SqlClientes(), 1, 1, 1, pgSingle).toInt(), 2);
    }

    // The failed search reaches only the handler that ErrosDaAplicacao installs for this scope;
    // the dialog stays open with its query closed.
    void erroDeBancoNaPesquisa()
    {
        ErrosDaAplicacao erros;
        QuandoAberto(F, [&] {
            QTest::mouseClick(F->B_Pesquisa, Qt::LeftButton);
            QCOMPARE(erros.mensagens.size(), 1);
            QVERIFY(F->isVisible());
            QVERIFY(!F->Query->Active());
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(F->Open(SqlClientes(), 1, 2, 0, pgWordSearch).isNull());
    }
};

QTEST_MAIN(TstPesquisaGlobal2)
#include "tst_pesquisaglobal2.moc"
