// The grid-edition lookup dialog driven as a user drives it: keys, clicks, the close box.
#include "KitPesquisa.h"
#include "lookup/C_PesquisaGlobal5.h"

#include "platform/app/Cursor.h"

using namespace kit;
using platform::app::Application;

// Runs the single-select lookup form through its slots. Each slot first passes the user's actions
// to QuandoAberto as a lambda, then calls Open, and checks the value Open returns. The same form
// object is created once and reused by every slot, so any state a slot leaves on the form is seen
// by the next slot.
class TstPesquisaGlobal5 : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> fx;
    // This is a non-owning copy of the global form pointer. It is usable only between initTestCase
    // and cleanupTestCase.
    TF_PesquisaGlobal5* F = nullptr;

    // Lists column 0, the code, of every record of the dialog's query in record order. It returns
    // an empty list when the query is closed, so a check made after a failed or cancelled search
    // reads nothing.
    QList<int> CodigosNaGrade() const
    {
        QList<int> out;
        if (!F->Query->Active()) return out;
        for (int r = 0; r < F->Query->RecordCount(); ++r) out << F->Query->ValueAt(r, 0).toInt();
        return out;
    }
    // The defaults are result field 1 (the code), default field 2, operator 1 ("Iniciado", judging
    // by the rows of comparacoes_data) and the word-search style, with no order field. Field
    // numbers are 1-based positions in the select list.
    QVariant AbreClientes(int resultField = 1, int defaultField = 2, int defaultOperator = 1, pgStyle style = pgWordSearch,
                          const QString& orderField = QString())
    {
        return F->Open(SqlClientes(), resultField, defaultField, defaultOperator, style, orderField);
    }
    // Counts the lines of the dialog's statement that start with the given prefix, adding 1 for
    // each match. A result of 1 shows that a filter or sort line was replaced rather than
    // appended.
    int Linhas(const QString& marcaInicial) const
    {
        int n = 0;
        for (const QString& l : F->Query->SQL().Lines()) n += l.startsWith(marcaInicial);
        return n;
    }

private Q_SLOTS:
    // Builds the fixture, the database and the client table once, then creates the one form that
    // every slot shares.
    void initTestCase()
    {
        fx = std::make_unique<ErpdbFixture>();
        fx->Database();
        CriaClientes(*fx);
        Application()->CreateForm(F_PesquisaGlobal5);
        F = F_PesquisaGlobal5;
        QVERIFY(F);
    }
    // The global is set to null right after Free so that nothing refers to the freed form. The
    // fixture is dropped last.
    void cleanupTestCase()
    {
        F->Free();
        F_PesquisaGlobal5 = nullptr;
        fx.reset();
    }
    // Runs before each slot. It clears the search text and sets upper-case mode so that neither
    // leaks from one test into the next.
    void init()
    {
        F->Word_Search->clear();
        F->RadioMaiuscula->SetChecked(true);
    }

    // Operator 3 is "Contendo". The apostrophe reaches the database as part of the bound value,
    // not as SQL text, so the one row it matches (code 2) is returned.
    void umaLinhaConfirmaSozinha()
    {
        // The quote is searched as text; Enter in the edit box searches and the one row closes the dialog.
        QuandoAberto(F, [&] {
            // In the word-search style the dialog opens with the focus in the search box.
            QCOMPARE(QApplication::focusWidget(), F->Word_Search);
            QCOMPARE(F->ComboBox2->Text(), QStringLiteral("Contendo"));
            Digita(QStringLiteral("d'agua"));
            Tecla(Qt::Key_Return);
        });
        const QVariant v = AbreClientes(1, 2, 3);
        QCOMPARE(v.toInt(), 2);
        // Closing the dialog also closes its query.
        QVERIFY(!F->Query->Active());
    }

    // A search that finds two rows leaves the dialog open. The grid row the user then picks
    // becomes the result.
    void duasLinhasFicamNaPrimeira()
    {
        // Records every message box shown during the slot. The end of the slot checks that none
        // appeared.
        platform::app::MessageBoxRecorder caixas;
        QuandoAberto(F, [&] {
            Digita(QStringLiteral("alfa"));
            Tecla(Qt::Key_Return);
            QVERIFY(F->isVisible());
            QCOMPARE(CodigosNaGrade(), (QList<int>{3, 4}));
            QCOMPARE(F->Query->RecNo(), 1);
            QCOMPARE(QApplication::focusWidget(), F->Word_Search);   // the silent end skips the focus move
            // Row 1 of the grid is the second record, code 4. Clicking it moves both the focus and
            // the current record there.
            QTest::mouseClick(F->DBGrid1->viewport(), Qt::LeftButton, {}, F->DBGrid1->CellPoint(1, 0));
            QCOMPARE(QApplication::focusWidget(), F->DBGrid1);
            Tecla(Qt::Key_Return);   // in the grid Enter confirms
        });
        // "alfa" with "Iniciado" in upper-case mode becomes the pattern ALFA%, which matches codes
        // 3 and 4. Enter in the grid returns 4.
        QCOMPARE(AbreClientes(1, 2, 1).toInt(), 4);
        QVERIFY(caixas.shown.isEmpty());
    }

    // A search that finds nothing keeps the dialog open with an active, empty query. Confirming it
    // then returns no value.
    void nenhumaLinhaFicaVazia()
    {
        QuandoAberto(F, [&] {
            Digita(QStringLiteral("zzz"));
            Tecla(Qt::Key_F3);
            QVERIFY(F->isVisible());
            QVERIFY(F->Query->Active());
            QVERIFY(F->Query->IsEmpty());
            Tecla(Qt::Key_Return);   // Enter in the edit box: searches again, then the focus goes to the grid
            QCOMPARE(QApplication::focusWidget(), F->DBGrid1);
            QVERIFY(F->isVisible());
            Tecla(Qt::Key_Return);   // confirming an empty grid returns Null
        });
        const QVariant v = AbreClientes();
        // Either an invalid or a null QVariant counts as "no value".
        QVERIFY(v.isValid() == false || v.isNull());
    }

    // Each row gives the default field, the operator number, the case radio button, the typed text
    // and the sorted codes expected. For example, upper-case mode turns "alfa" into ALFA and finds
    // codes 3 and 4, while identical mode keeps it lower case and finds only 4.
    void comparacoes_data()
    {
        QTest::addColumn<int>("campo");   // DefaultField
        QTest::addColumn<int>("operador");   // DefaultOperator
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QList<int>>("codigos");
        const QString mai = "RadioMaiuscula", min = "RadioMinuscula", ide = "RadioIdentico";
        QTest::newRow("iniciado maiusculas") << 2 << 1 << mai << "alfa" << QList<int>{3, 4};
        QTest::newRow("iniciado identico") << 2 << 1 << ide << "alfa" << QList<int>{4};
        QTest::newRow("finalizado minusculas") << 2 << 2 << min << "MINUS" << QList<int>{4};
        // Upper-case mode changes only ASCII letters, so "água" becomes "áGUA" and finds nothing,
        // while "Água" becomes "ÁGUA" and finds code 1.
        QTest::newRow("contendo acento mantido") << 2 << 3 << mai << "água" << QList<int>{};
        QTest::newRow("contendo acento maiusculo") << 2 << 3 << mai << "Água" << QList<int>{1};
        QTest::newRow("sao minusculo nao acha SAO") << 3 << 1 << mai << "são" << QList<int>{};
        QTest::newRow("SAO acha") << 3 << 1 << ide << "SÃO" << QList<int>{1, 2};
        // The user's underscore is kept as a LIKE wildcard: "beta_" becomes BETA_%, which matches
        // codes 12 and 13.
        QTest::newRow("curinga do usuario") << 2 << 1 << mai << "beta_" << QList<int>{12, 13};
        QTest::newRow("percentual do usuario") << 2 << 3 << ide << "50%" << QList<int>{12};
        QTest::newRow("igual") << 2 << 4 << ide << "ALFA CARNES" << QList<int>{3};
        QTest::newRow("menor numero") << 1 << 5 << ide << "3" << QList<int>{1, 2};
        QTest::newRow("menor igual") << 1 << 6 << ide << "3" << QList<int>{1, 2, 3};
        QTest::newRow("maior") << 1 << 7 << ide << "4" << QList<int>{12, 13};
        QTest::newRow("maior igual") << 1 << 8 << ide << "12" << QList<int>{12, 13};
        QTest::newRow("diferente") << 3 << 9 << ide << "CURITIBA" << QList<int>{1, 2, 13};
        // "Contendo" with empty text becomes the pattern %%. This matches every non-null value of
        // field 3, and rows where that field is null drop out because LIKE never matches null.
        QTest::newRow("vazio acha nao nulos") << 3 << 3 << mai << "" << QList<int>{1, 2, 3, 12, 13};
        // The text is trimmed before the comparison, so "  LONDRINA  " is compared with "=" as
        // LONDRINA.
        QTest::newRow("brancos em volta") << 3 << 4 << ide << "  LONDRINA  " << QList<int>{13};
    }
    // If the search finds exactly one row, the dialog confirms by itself and Open returns that
    // code, so the code is taken from v. Otherwise the grid is read and Escape makes Open return
    // null. Both paths are sorted so the comparison does not depend on grid order.
    void comparacoes()
    {
        QFETCH(int, campo);
        QFETCH(int, operador);
        QFETCH(QString, radio);
        QFETCH(QString, texto);
        QFETCH(QList<int>, codigos);
        QList<int> achados;
        QuandoAberto(F, [&] {
            QTest::mouseClick(F->findChild<QRadioButton*>(radio), Qt::LeftButton);
            // Clicking the radio button moves the focus to it, so the focus is put back on the
            // search box before typing.
            F->Word_Search->setFocus();
            Digita(texto);
            Tecla(Qt::Key_F3);
            if (F->isVisible()) {
                achados = CodigosNaGrade();
                Tecla(Qt::Key_Escape);
            }
        });
        const QVariant v = AbreClientes(1, campo, operador);
        if (!v.isNull()) achados = {v.toInt()};
        std::sort(achados.begin(), achados.end());
        QCOMPARE(achados, codigos);
    }

    // Clicking a header sorts by that column and a search keeps the sort. Each header click and
    // each search replaces its own line after its marker. After two searches and three header
    // clicks the statement still holds exactly one WHERE line and one ORDER BY line, with the
    // ORDER BY line last.
    void ordenarEPesquisarSemAcumular()
    {
        QuandoAberto(F, [&] {
            const int nome = F->DBGrid1->ColumnOfField(QStringLiteral("NOME"));
            QTest::mouseClick(F->DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {}, F->DBGrid1->TitlePoint(nome));
            // Clicking the NOME header orders the six client rows by name.
            QCOMPARE(CodigosNaGrade(), (QList<int>{3, 12, 13, 2, 4, 1}));
            F->Word_Search->setFocus();
            Digita(QStringLiteral("r"));
            Tecla(Qt::Key_F3);   // Contendo R: keeps the sort
            // "r" with "Contendo" in upper-case mode becomes %R%. Only codes 3 and 2 match, and
            // they stay in name order.
            QCOMPARE(CodigosNaGrade(), (QList<int>{3, 2}));
            F->Word_Search->setFocus();
            // The text is still "r", so this second search repeats the first one.
            Tecla(Qt::Key_F3);
            const int codigo = F->DBGrid1->ColumnOfField(QStringLiteral("Código"));
            QTest::mouseClick(F->DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {}, F->DBGrid1->TitlePoint(codigo));
            QCOMPARE(CodigosNaGrade(), (QList<int>{2, 3}));   // the filter stays
            QTest::mouseClick(F->DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {}, F->DBGrid1->TitlePoint(codigo));
            QCOMPARE(Linhas(QStringLiteral("WHERE ")), 1);
            QCOMPARE(Linhas(QStringLiteral("ORDER BY ")), 1);
            QCOMPARE(Linhas(lookup::MarcadorWhere), 1);
            QCOMPARE(Linhas(lookup::MarcadorOrderBy), 1);
            QCOMPARE(F->Query->SQL().Lines().last(), QStringLiteral("ORDER BY \"Código\""));
            // The screen cursor is back to the default once the search ends.
            QCOMPARE(platform::app::ScreenCursor(), platform::app::TCursor::crDefault);
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(AbreClientes(1, 2, 3).isNull());

        // The next call starts without filter or sort but shows the last text, selected.
        QuandoAberto(F, [&] {
            // The next Open starts from the bare statement again. That is five lines: the wrapped
            // select and the two markers, as in Base of tst_statement.
            QCOMPARE(F->Query->SQL().Count(), 5);
            QCOMPARE(CodigosNaGrade().size(), 6);
            // The text of the previous call is kept and selected, so typing replaces it. Because
            // the text is not empty, B_Localiza is enabled.
            QCOMPARE(F->Word_Search->selectedText(), QStringLiteral("r"));
            QVERIFY(F->B_Localiza->isEnabled());
            Tecla(Qt::Key_Escape);
        });
        AbreClientes();
    }

    // Every column is as wide as its data, up to a cap (a long text does not push the others out of
    // sight); a column the user widened keeps its width through a search.
    void colunasDoTamanhoDosDados()
    {
        // One obs value is 200 characters long. It is used to check the width cap, which is two
        // thirds of the form width.
        fx->Exec("CREATE TABLE talvo_fin.pesq_larga (codigo INTEGER, nome VARCHAR(60), obs VARCHAR(300));"
                 "INSERT INTO talvo_fin.pesq_larga VALUES (1, 'TRANSPORTADORA RODOVIARIA DO SUL LTDA', 'curta');"
                 "INSERT INTO talvo_fin.pesq_larga VALUES (2, 'ALFA LOGISTICA E ARMAZENS GERAIS S/A', '" +
                 QString(200, u'x') +
                 "');"
                 "INSERT INTO talvo_fin.pesq_larga VALUES (3, 'TRANSPORTES ALFA', 'curta');");
        QuandoAberto(F, [&] {
            lookup::TGradePesquisa* g = F->DBGrid1;
            const QFontMetrics fm(g->font());
            const int codigo = g->ColumnOfField(QStringLiteral("CODIGO"));
            const int nome = g->ColumnOfField(QStringLiteral("NOME"));
            const int obs = g->ColumnOfField(QStringLiteral("OBS"));
            QVERIFY(g->columnWidth(nome) > fm.horizontalAdvance(QStringLiteral("TRANSPORTADORA RODOVIARIA DO SUL LTDA")));
            QVERIFY(g->columnWidth(codigo) >= QFontMetrics(g->horizontalHeader()->font()).horizontalAdvance("CODIGO"));
            QVERIFY(g->columnWidth(codigo) < g->columnWidth(nome));
            QVERIFY(g->columnWidth(obs) < fm.horizontalAdvance(QString(200, u'x')));
            QVERIFY(g->columnWidth(obs) <= F->width() * 2 / 3);
            // The user widens the CODIGO column to 150. The search that follows must keep this
            // width and the width of NOME.
            g->horizontalHeader()->resizeSection(codigo, 150);
            const int larguraNome = g->columnWidth(nome);
            F->Word_Search->setFocus();
            Digita(QStringLiteral("alfa"));
            Tecla(Qt::Key_F3);
            QCOMPARE(F->Query->RecordCount(), 2);
            QCOMPARE(g->columnWidth(codigo), 150);
            QCOMPARE(g->columnWidth(nome), larguraNome);
            Tecla(Qt::Key_Escape);
        });
        F->Open(QStringLiteral("select codigo CODIGO, nome NOME, obs OBS from talvo_fin.pesq_larga"), 1, 2, 3, pgWordSearch,
                QString());
        // The table is dropped afterwards so that later slots see only the client data.
        fx->Exec("DROP TABLE talvo_fin.pesq_larga");
    }

    // The order field is trimmed and quoted: "  NOME " becomes ORDER BY "NOME". This puts code 3
    // first, as in the name-sorted list above.
    void orderFieldInicial()
    {
        QuandoAberto(F, [&] {
            QCOMPARE(F->Query->SQL().Lines().last(), QStringLiteral("ORDER BY \"NOME\""));
            QCOMPARE(CodigosNaGrade().first(), 3);
            Tecla(Qt::Key_Escape);
        });
        AbreClientes(1, 2, 1, pgWordSearch, QStringLiteral("  NOME "));
    }

    // ROWID is hidden from the grid and from the field combo box, yet the 1-based field numbers
    // still count it.
    void rowidEscondidoMasContado()
    {
        const QString sql = QStringLiteral("select rowid \"ROWID\", codigo CODIGO, nome NOME from talvo_fin.pesq_cliente "
                                           "where codigo < 4");
        QuandoAberto(F, [&] {
            QCOMPARE(F->DBGrid1->ColumnFieldNames(), (QStringList{"CODIGO", "NOME"}));
            QCOMPARE(F->ComboBox1->count(), 2);
            QCOMPARE(F->ComboBox1->Text(), QStringLiteral("NOME"));   // DefaultField 3 counts ROWID
            Digita(QStringLiteral("alfa"));
            Tecla(Qt::Key_Return);
        });
        // Result field 2 is CODIGO. Within codigo < 4, ALFA% matches only code 3, so Enter in the
        // search box confirms that row.
        QCOMPARE(F->Open(sql, 2, 3, 1, pgWordSearch).toInt(), 3);   // ResultField 2 counts ROWID too
    }

    // Field and operator numbers of 0, past the end of the list, or negative leave both combo
    // boxes with no selection.
    void foraDasListas_data()
    {
        QTest::addColumn<int>("campo");
        QTest::addColumn<int>("operador");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("alem") << 5 << 10;
        QTest::newRow("negativo") << -1 << -3;
    }
    void foraDasListas()
    {
        QFETCH(int, campo);
        QFETCH(int, operador);
        QuandoAberto(F, [&] {
            QCOMPARE(F->ComboBox1->ItemIndex(), -1);
            QCOMPARE(F->ComboBox2->ItemIndex(), -1);
            // The field list still offers all four client columns.
            QCOMPARE(F->ComboBox1->count(), 4);
            Tecla(Qt::Key_Escape);
        });
        AbreClientes(1, campo, operador);
    }

    // The four ways to cancel are the cancel button, Escape with the grid focused, the window's
    // close box, and Escape in the search box.
    void cancelarDevolveNull_data()
    {
        QTest::addColumn<int>("modo");
        QTest::newRow("botao") << 0;
        QTest::newRow("esc") << 1;
        QTest::newRow("caixa de fechar") << 2;
        QTest::newRow("esc no edit") << 3;
    }
    void cancelarDevolveNull()
    {
        QFETCH(int, modo);
        QuandoAberto(F, [&] {
            F->DBGrid1->setFocus();
            if (modo == 0) QTest::mouseClick(F->B_Cancela, Qt::LeftButton);
            else if (modo == 1) Tecla(Qt::Key_Escape);
            else if (modo == 2) F->close();
            else {
                F->Word_Search->setFocus();
                Tecla(Qt::Key_Escape);
            }
        });
        QVERIFY(AbreClientes().isNull());
        QVERIFY(!F->Query->Active());
    }

    // Operator 0 leaves the comparison empty. The line then reads " :PG_VALOR ", as in the "vazio"
    // row of tst_statement, and the database rejects it. The error is reported once, the dialog
    // stays open and the grid is emptied.
    void erroDeBancoNaPesquisa()
    {
        ErrosDaAplicacao erros;
        QuandoAberto(F, [&] {
            Digita(QStringLiteral("x"));
            Tecla(Qt::Key_F3);   // no comparison chosen: the database rejects the statement
            QCOMPARE(erros.mensagens.size(), 1);
            QVERIFY(F->isVisible());
            QVERIFY(!F->Query->Active());
            QCOMPARE(F->DBGrid1->model()->rowCount(), 0);
            QCOMPARE(platform::app::ScreenCursor(), platform::app::TCursor::crDefault);
            // Picking the first operator builds a valid filter, which replaces the failed line, so
            // no second error is reported.
            F->ComboBox2->SetItemIndex(0);
            Tecla(Qt::Key_F3);   // the next search replaces the failed line
            QCOMPARE(erros.mensagens.size(), 1);
            QVERIFY(F->Query->Active());
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(AbreClientes(1, 2, 0).isNull());
    }

    // After a failed search the query is closed. Clicking OK then makes Open raise EDatabaseError
    // to the caller, and the dialog ends up hidden.
    void confirmarDepoisDoErroFalhaNoChamador()
    {
        ErrosDaAplicacao erros;
        QuandoAberto(F, [&] {
            Tecla(Qt::Key_F3);
            QCOMPARE(erros.mensagens.size(), 1);
            QTest::mouseClick(F->B_OK, Qt::LeftButton);
        });
        QVERIFY_THROWS_EXCEPTION(platform::app::EDatabaseError, AbreClientes(1, 2, 0));
        QVERIFY(!F->isVisible());
    }

    // The zero-interval timer polls the form's visibility whenever the event loop is idle. Open
    // must raise the error for the invalid SQL without ever showing the dialog.
    void sqlInvalidoSobeDoOpen()
    {
        bool mostrou = false;
        QTimer espia;
        connect(&espia, &QTimer::timeout, this, [&] { mostrou = mostrou || F->isVisible(); });
        espia.start(0);
        QVERIFY_THROWS_EXCEPTION(platform::app::EDatabaseError,
                                 F->Open(QStringLiteral("select * from tabela_que_nao_existe"), 1, 1, 1, pgWordSearch));
        QVERIFY(!mostrou);
        QVERIFY(!F->Query->Active());
    }

    // In the single style the search panel and B_Localiza are hidden, the focus starts on the grid
    // and F3 leaves the statement as it was. A double click on grid row 2, which is code 3,
    // confirms it. Result field 2 is the name, "ALFA CARNES".
    void estiloSingle()
    {
        QuandoAberto(F, [&] {
            QVERIFY(!F->Panel1->isVisible());
            QVERIFY(!F->B_Localiza->isVisible());
            QCOMPARE(F->Tag, 0);
            QCOMPARE(QApplication::focusWidget(), F->DBGrid1);
            Tecla(Qt::Key_F3);   // inert
            QCOMPARE(F->Query->SQL().Count(), 5);
            const QPoint p = F->DBGrid1->CellPoint(2, 1);
            QTest::mouseClick(F->DBGrid1->viewport(), Qt::LeftButton, {}, p);
            QTest::mouseDClick(F->DBGrid1->viewport(), Qt::LeftButton, {}, p);
        });
        QCOMPARE(AbreClientes(2, 1, 1, pgSingle).toString(), QStringLiteral("ALFA CARNES"));
    }

    // Each row gives a result column, a grid row, and the value expected in the column's own type:
    // a number as qlonglong, a date as a UTC QDateTime, and a null field as an empty QVariant.
    void resultadoNoTipoDaColuna_data()
    {
        QTest::addColumn<int>("coluna");
        QTest::addColumn<int>("linha");
        QTest::addColumn<QVariant>("esperado");
        QTest::newRow("numero") << 1 << 0 << QVariant(qlonglong(1));
        QTest::newRow("texto") << 2 << 1 << QVariant(QStringLiteral("D'AGUA COMERCIO"));
        QTest::newRow("data") << 4 << 0 << QVariant(QDateTime(QDate(2026, 1, 5), QTime(0, 0), Qt::UTC));
        QTest::newRow("nulo") << 3 << 3 << QVariant();
    }
    void resultadoNoTipoDaColuna()
    {
        QFETCH(int, coluna);
        QFETCH(int, linha);
        QFETCH(QVariant, esperado);
        QuandoAberto(F, [&] {
            QTest::mouseClick(F->DBGrid1->viewport(), Qt::LeftButton, {}, F->DBGrid1->CellPoint(linha, 0));
            Tecla(Qt::Key_Return);
        });
        const QVariant v = AbreClientes(coluna, 2, 1, pgSingle);
        // Whether the value is null is compared first. Type and value are compared only for
        // non-null results, so a null result does not have to match the type of an empty QVariant.
        QCOMPARE(v.isNull(), esperado.isNull());
        if (!esperado.isNull()) {
            QCOMPARE(v.metaType(), esperado.metaType());
            QCOMPARE(v, esperado);
        }
    }

    // B_Localiza follows the search text and is enabled only while the text is not empty. A lone
    // space already counts as text.
    void botaoLocalizaSegueOTexto()
    {
        QuandoAberto(F, [&] {
            QVERIFY(!F->B_Localiza->isEnabled());
            Digita(QStringLiteral(" "));
            QVERIFY(F->B_Localiza->isEnabled());
            Tecla(Qt::Key_Backspace);
            QVERIFY(!F->B_Localiza->isEnabled());
            Tecla(Qt::Key_Escape);
        });
        AbreClientes();
    }
};

QTEST_MAIN(TstPesquisaGlobal5)
#include "tst_pesquisaglobal5.moc"
