// The classic lookup dialog: the caller's own statement with a :WordSearch pattern, results of the
// whole row, and the alternating sort that rewrites the statement text.
#include "KitPesquisa.h"
#include "lookup/C_PesquisaGlobal.h"

using namespace kit;
using platform::app::Application;

// All slots share one dialog and one fixture built in initTestCase, so whatever a test changes on
// F (statement text, WordSearch, ResultField, the checked radio button) is still there for the
// next test; each test therefore rewrites the statement itself and puts back the radio button it
// changed.
class TstPesquisaGlobal : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> fx;
    TF_PesquisaGlobal* F = nullptr;

    // Takes the first column of every loaded record, and returns an empty list when the query is
    // closed.
    QList<int> Codigos() const
    {
        QList<int> out;
        if (F->Query->Active())
            for (int r = 0; r < F->Query->RecordCount(); ++r) out << F->Query->ValueAt(r, 0).toInt();
        return out;
    }
    // Closes the query before replacing its text, then writes two lines: the fixed select and the
    // filter. Passing an empty string leaves a statement with no :WordSearch parameter.
    void Sql(const QString& where = QStringLiteral("where upper(nome) like :WordSearch"))
    {
        F->Query->Close();
        F->Query->SQL().Clear();
        F->Query->SQL() << QStringLiteral("select codigo CODIGO, nome NOME, cidade CIDADE from talvo_fin.pesq_cliente") << where;
    }
    // Finds the column by field name, not by a fixed index, so the click follows the column even
    // after a sort.
    void ClicaTitulo(const QString& campo)
    {
        const int c = F->DBGrid1->ColumnOfField(campo);
        QTest::mouseClick(F->DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {}, F->DBGrid1->TitlePoint(c));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fx = std::make_unique<ErpdbFixture>();
        fx->Database();
        CriaClientes(*fx);
        Application()->CreateForm(F_PesquisaGlobal);
        F = F_PesquisaGlobal;
    }
    void cleanupTestCase()
    {
        // The form is freed before the fixture is reset, and the global is cleared so nothing
        // keeps a pointer to the freed form.
        F->Free();
        F_PesquisaGlobal = nullptr;
        fx.reset();
    }

    void pesquisaEResultados()
    {
        Sql();
        F->WordSearch = true;
        F->ResultField = 2;
        // Leftover text, to show that opening the dialog clears the search box.
        F->Word_Search->setText(QStringLiteral("sobra da chamada anterior"));
        QuandoAberto(F, [&] {
            QCOMPARE(F->Word_Search->Text(), QString());
            QCOMPARE(Codigos().size(), 6);   // the empty pattern shows every row
            // RadioButton2 turns " alfa " into the parameter "ALFA%": trimmed, upper-cased and
            // matched only at the start, so it finds 3 (ALFA CARNES) and 4 (alfa minus).
            QTest::mouseClick(F->RadioButton2, Qt::LeftButton);
            F->Word_Search->setFocus();
            Digita(QStringLiteral(" alfa "));
            Tecla(Qt::Key_Return);   // the panel's Enter searches, then focuses the grid
            QCOMPARE(Codigos(), (QList<int>{3, 4}));
            QCOMPARE(F->Query->ParamByName(QStringLiteral("WordSearch")).AsString(), QStringLiteral("ALFA%"));
            QCOMPARE(QApplication::focusWidget(), F->DBGrid1);
            // Selects the second result row, code 4, which the Open result below confirms.
            QTest::mouseClick(F->DBGrid1->viewport(), Qt::LeftButton, {}, F->DBGrid1->CellPoint(1, 0));
            Tecla(Qt::Key_Return);
        });
        QCOMPARE(F->Open().toString(), QStringLiteral("alfa minus"));
        // With ResultField 2 the name column came back. Column 1 is code 4, column 3 is null
        // because customer 4 has no city, and column 4 does not exist in the three-column
        // statement, so it gives an invalid QVariant.
        QCOMPARE(F->GetResults(1).toInt(), 4);
        QVERIFY(F->GetResults(3).isNull());
        QVERIFY(!F->GetResults(4).isValid());

        QuandoAberto(F, [&] {
            F->DBGrid1->setFocus();
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(F->Open().isNull());
        // Escape returns null, yet GetResults still holds the row confirmed in the previous
        // opening.
        QCOMPARE(F->GetResults(2).toString(), QStringLiteral("alfa minus"));   // the last confirmed row
        F->RadioButton1->SetChecked(true);
    }

    // "e" becomes "%E%", which matches 2, 3, 12 and 13. Sorting by NOME ascending gives ALFA
    // CARNES (3), BETA 50% OFF (12), BETA_X (13), D'AGUA COMERCIO (2); the second click reverses
    // that order and the third restores it.
    void ordenaAlternandoMantendoParametros()
    {
        Sql();
        F->WordSearch = true;
        F->ResultField = 1;
        QuandoAberto(F, [&] {
            F->Word_Search->setFocus();
            Digita(QStringLiteral("e"));
            QTest::mouseClick(F->B_Pesquisa, Qt::LeftButton);
            QCOMPARE(Codigos(), (QList<int>{2, 3, 12, 13}));
            ClicaTitulo(QStringLiteral("NOME"));
            QCOMPARE(Codigos(), (QList<int>{3, 12, 13, 2}));
            QVERIFY(F->Query->SQL().Text().contains(QLatin1String("where upper(nome) like :WordSearch order by \"NOME\" ASC")));
            ClicaTitulo(QStringLiteral("NOME"));
            QCOMPARE(Codigos(), (QList<int>{2, 13, 12, 3}));
            ClicaTitulo(QStringLiteral("NOME"));
            QCOMPARE(Codigos(), (QList<int>{3, 12, 13, 2}));
            ClicaTitulo(QStringLiteral("CODIGO"));
            QCOMPARE(Codigos(), (QList<int>{2, 3, 12, 13}));
            // After four sorts the statement is still one line with one order by, so each sort
            // replaces the previous one instead of adding to it, and the bound parameter survives.
            QCOMPARE(F->Query->SQL().Count(), 1);
            QCOMPARE(F->Query->SQL().Text().count(QLatin1String("order by")), 1);
            QCOMPARE(F->Query->ParamByName(QStringLiteral("WordSearch")).AsString(), QStringLiteral("%E%"));
            F->DBGrid1->setFocus();
            Tecla(Qt::Key_Escape);
        });
        F->Open();
    }

    void erroNoFiltroRestaura()
    {
        // Records each message box in shown; the checks below read that list.
        platform::app::MessageBoxRecorder caixas;
        F->Query->Close();
        F->Query->SQL().Clear();
        F->Query->SQL() << QStringLiteral("select codigo CODIGO, nome NOME, 'nowhere' LUGAR from talvo_fin.pesq_cliente")
                        << QStringLiteral("where codigo > :lim");
        // A parameter the caller set before Open; the failed sort must keep it, and the query must
        // stay open.
        F->Query->ParamByName(QStringLiteral("lim")).AsInteger(3);
        F->WordSearch = false;
        QuandoAberto(F, [&] {
            QCOMPARE(QApplication::focusWidget(), F->DBGrid1);
            // With WordSearch off, the grid has the focus from the start, and lim 3 keeps the
            // codes above 3.
            QCOMPARE(Codigos(), (QList<int>{4, 12, 13}));
            const QStringList antes = F->Query->SQL().Lines();
            ClicaTitulo(QStringLiteral("NOME"));   // the literal "where" splits the text in the wrong place
            QCOMPARE(caixas.shown.size(), 1);
            QCOMPARE(caixas.shown.first().text, QStringLiteral("Erro no filtro!"));
            QCOMPARE(caixas.shown.first().icon, platform::app::TMsgDlgType::mtError);
            QCOMPARE(F->Query->SQL().Lines(), antes);
            QVERIFY(F->Query->Active());
            QCOMPARE(Codigos(), (QList<int>{4, 12, 13}));
            QVERIFY(F->isVisible());
            Tecla(Qt::Key_Escape);
        });
        F->Open();
        // With WordSearch off, the search panel stays hidden.
        QVERIFY(!F->Panel1->isVisible());
    }

    void semParametroFalhaNoOpen()
    {
        // WordSearch on without a :WordSearch parameter makes Open throw before showing anything,
        // so no QuandoAberto timer is armed.
        Sql(QString());
        F->WordSearch = true;
        QVERIFY_THROWS_EXCEPTION(platform::app::EDatabaseError, F->Open());
        QVERIFY(!F->isVisible());
    }
};

QTEST_MAIN(TstPesquisaGlobal)
#include "tst_pesquisaglobal.moc"
