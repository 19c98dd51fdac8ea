// The multi-select lookup dialog: parameter record, ticks in the local cache, the active-flag panel.
#include "KitPesquisa.h"
#include "lookup/C_PesquisaGlobal5Report.h"

using namespace kit;
using platform::app::Application;

// Tests the multi-select form. As in the grid tests, the actions go to QuandoAberto before Open,
// and the search is set up through the form's parametrosPesquisa record before each call. Open
// returns std::nullopt on cancel or failure and a list of codes as text on confirm.
class TstPesquisaGlobal5Report : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> fx;
    // This is a non-owning copy of the global form pointer, valid from initTestCase until
    // cleanupTestCase.
    TF_PesquisaGlobal5Report* F = nullptr;

    // Sets up a multi-select search. Column 0, SEL, starts at 0 (not ticked) for every row. The
    // optional where text is appended after the FROM clause; the select text ends in a space that
    // separates the two.
    void Multipla(const QString& where = QString())
    {
        F->parametrosPesquisa.Sql = QStringLiteral("select 0 SEL, codigo CODIGO, nome NOME, ativo ATIVO "
                                                   "from talvo_fin.pesq_cliente ") +
            where;
        F->parametrosPesquisa.utilizaMultiplasSelecao = true;
        F->parametrosPesquisa.DefaultField = 2;   // NOME, counted without SEL and ATIVO
    }
    // The tick box sits in column 0. The click lands 10 pixels from the left edge of the cell, at
    // its vertical center.
    void ClicaTick(int row)
    {
        auto* v = F->cxGrid1DBTableView1;
        const QRect r = v->visualRect(v->model()->index(row, 0));
        // The check indicator sits at the left of the cell.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    }
    // Returns the CODIGO (column 1) of every record whose SEL (column 0) is 1, in record order.
    QList<int> Marcados() const
    {
        QList<int> out;
        for (int r = 0; r < F->Query->RecordCount(); ++r)
            if (F->Query->ValueAt(r, 0).toInt() == 1) out << F->Query->ValueAt(r, 1).toInt();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fx = std::make_unique<ErpdbFixture>();
        fx->Database();
        CriaClientes(*fx);
        Application()->CreateForm(F_PesquisaGlobal5Report);
        F = F_PesquisaGlobal5Report;
        QCOMPARE(F->parametrosPesquisa.DefaultField.toInt(), 2);   // reset by the creation handler
    }
    void cleanupTestCase()
    {
        F->Free();
        F_PesquisaGlobal5Report = nullptr;
        fx.reset();
    }
    // Only the search text is cleared here. Each slot fills parametrosPesquisa itself.
    void init() { F->Word_Search->clear(); }

    // When the statement yields a single row, Open returns it at once without showing the dialog,
    // as a one-item list holding the code as text. It also clears Sql.
    void umaLinhaNaAberturaConfirmaSozinha()
    {
        F->parametrosPesquisa.Sql = QStringLiteral(
            "select codigo CODIGO, nome NOME from talvo_fin.pesq_cliente where codigo = 2");
        const auto lista = F->Open();
        QVERIFY(lista.has_value());
        QCOMPARE(*lista, QStringList{"2"});
        QVERIFY(F->parametrosPesquisa.Sql.isEmpty());
        QVERIFY(!F->isVisible());
    }

    // Only active rows are listed: codes 1, 2, 4 and 13 in that order. Ticking row 0 picks code 1,
    // and the double click on row 2 adds code 4 and confirms.
    void variosMarcadosEDuploClique()
    {
        Multipla();
        QuandoAberto(F, [&] {
            QVERIFY(F->pnlMultiplasSelecao->isVisible());
            QVERIFY(F->pnlAtivo->isVisible());
            QVERIFY(F->grdColunSelecionado->Visible());
            QCOMPARE(F->ComboBox1->count(), 2);
            QCOMPARE(F->ComboBox1->Text(), QStringLiteral("NOME"));
            // The active-only filter is the last line of the statement.
            QCOMPARE(F->Query->SQL().Lines().last(), QStringLiteral(" AND ATIVO = 1 "));
            QCOMPARE(F->Query->RecordCount(), 4);   // active rows only
            ClicaTick(0);
            QCOMPARE(Marcados(), QList<int>{1});
            // Double click on the third row ticks it and confirms.
            const QPoint p = F->cxGrid1DBTableView1->CellPoint(2, 2);
            QTest::mouseClick(F->cxGrid1DBTableView1->viewport(), Qt::LeftButton, {}, p);
            QTest::mouseDClick(F->cxGrid1DBTableView1->viewport(), Qt::LeftButton, {}, p);
        });
        const auto lista = F->Open();
        QVERIFY(lista.has_value());
        QCOMPARE(*lista, (QStringList{"1", "4"}));
        // The multi-select flag is cleared after the call, so each call has to set it again.
        QVERIFY(!F->parametrosPesquisa.utilizaMultiplasSelecao);
    }

    // Select all keeps the current record where it was, at 2. After everything is unticked, row 1
    // (code 2) is ticked, and inverting then leaves codes 1, 4 and 13.
    void marcarTodosNenhumInverter()
    {
        Multipla();
        QuandoAberto(F, [&] {
            F->Query->SetRecNo(2);
            QTest::mouseClick(F->b_SelecionarTodos, Qt::LeftButton);
            QCOMPARE(Marcados(), (QList<int>{1, 2, 4, 13}));
            QCOMPARE(F->Query->RecNo(), 2);
            QTest::mouseClick(F->b_DesmarcarTodos, Qt::LeftButton);
            QCOMPARE(Marcados(), QList<int>{});
            ClicaTick(1);
            QTest::mouseClick(F->b_InverterSelecao, Qt::LeftButton);
            QCOMPARE(Marcados(), (QList<int>{1, 4, 13}));
            QTest::mouseClick(F->B_OK, Qt::LeftButton);
        });
        QCOMPARE(*F->Open(), (QStringList{"1", "4", "13"}));
    }

    // Confirming with nothing ticked returns an empty list rather than std::nullopt, which is how
    // a confirm is told apart from a cancel.
    void nenhumMarcadoListaVazia()
    {
        Multipla();
        QuandoAberto(F, [&] { QTest::mouseClick(F->B_OK, Qt::LeftButton); });
        const auto lista = F->Open();
        QVERIFY(lista.has_value());
        QVERIFY(lista->isEmpty());
    }

    void uma_linha_multipla_mesmo_sem_tick()
    {
        Multipla();
        QuandoAberto(F, [&] {
            F->Word_Search->setFocus();
            Digita(QStringLiteral("d'agua"));
            Tecla(Qt::Key_Return);   // one row: confirmed, ticked or not
        });
        QCOMPARE(*F->Open(), QStringList{"2"});
    }

    // A new search reloads the rows with SEL back at 0, so every tick is lost. Escape then makes
    // Open return std::nullopt.
    void novaPesquisaPerdeTicks()
    {
        Multipla();
        QuandoAberto(F, [&] {
            ClicaTick(0);
            ClicaTick(1);
            QCOMPARE(Marcados().size(), 2);
            F->Word_Search->setFocus();
            Tecla(Qt::Key_F3);
            QCOMPARE(Marcados(), QList<int>{});
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(!F->Open().has_value());
        QVERIFY(F->parametrosPesquisa.Sql.isEmpty());   // reset by the closing
    }

    // The Ativo box starts ticked and the Inativo box unticked. Both ticked drops the filter line
    // and shows all 6 rows; Inativo alone shows 2 rows. Unticking both only shows the message and
    // leaves the last result in place.
    void situacoes()
    {
        platform::app::MessageBoxRecorder caixas;
        Multipla();
        QuandoAberto(F, [&] {
            QTest::mouseClick(F->chkInativos, Qt::LeftButton);   // both: every row
            QCOMPARE(F->Query->RecordCount(), 6);
            QCOMPARE(F->Query->SQL().Lines().last(), QString());
            QTest::mouseClick(F->chkAtivos, Qt::LeftButton);   // inactive only
            QCOMPARE(F->Query->RecordCount(), 2);
            // Inactive rows are drawn in red, the focused row in white on navy.
            auto* v = F->cxGrid1DBTableView1;
            // Record 1 is grid row 0, so this makes row 0 the focused row, painted with the focus
            // colors. Row 1 is an inactive row and is drawn in red.
            F->Query->SetRecNo(1);
            QCOMPARE(v->model()->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
            QCOMPARE(v->model()->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(10, 36, 106));
            QTest::mouseClick(F->chkInativos, Qt::LeftButton);   // neither: message, no search
            QCOMPARE(caixas.shown.size(), 1);
            QCOMPARE(caixas.shown.first().text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
            QCOMPARE(caixas.shown.first().icon, platform::app::TMsgDlgType::mtInformation);
            QCOMPARE(F->Query->RecordCount(), 2);
            Tecla(Qt::Key_Escape);
        });
        // This Open runs the first lambda. The second lambda waits for the Open at the end of the
        // slot, which Multipla prepares again.
        F->Open();
        QuandoAberto(F, [&] {
            QVERIFY(F->chkAtivos->Checked());   // reset at every showing
            QVERIFY(!F->chkInativos->Checked());
            Tecla(Qt::Key_Escape);
        });
        Multipla();
        F->Open();
    }

    // The panel is shown because a column name contains ATIVO, but the filter names ATIVO itself,
    // which this select lacks, so the search fails and the query stays closed.
    void ativoDentroDeOutraPalavra()
    {
        ErrosDaAplicacao erros;
        F->parametrosPesquisa.Sql = QStringLiteral("select codigo CODIGO, nome NOME, 'x' NATIVO from talvo_fin.pesq_cliente");
        QuandoAberto(F, [&] {
            QVERIFY(F->pnlAtivo->isVisible());
            QVERIFY(!erros.mensagens.isEmpty());   // no ATIVO column: the search fails
            QVERIFY(!F->Query->Active());
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(!F->Open().has_value());
    }

    // With six columns, six of the grid's eleven columns are shown and auto width is off. With
    // three columns, three are shown and auto width is on. Without a SEL column, the selection
    // column stays hidden.
    void colunasVisiveisPorChamada()
    {
        F->parametrosPesquisa.Sql = QStringLiteral("select codigo A, nome B, cidade C, cadastro D, codigo E, nome F "
                                                   "from talvo_fin.pesq_cliente");
        QuandoAberto(F, [&] {
            int visiveis = 0;
            for (int c = 0; c < 11; ++c) visiveis += F->cxGrid1DBTableView1->Coluna(c)->Visible();
            QCOMPARE(visiveis, 6);
            QVERIFY(!F->grdColunSelecionado->Visible());
            QVERIFY(!F->cxGrid1DBTableView1->ColumnAutoWidth());
            // Fitted by the rule of every lookup grid: the longest name shows whole.
            const QFontMetrics fm(F->cxGrid1DBTableView1->font());
            QVERIFY(F->cxGrid1DBTableView1->columnWidth(2) > fm.horizontalAdvance(QStringLiteral("D'AGUA COMERCIO")));
            QVERIFY(F->cxGrid1DBTableView1->columnWidth(2) <= F->width() * 2 / 3);
            Tecla(Qt::Key_Escape);
        });
        F->Open();
        F->parametrosPesquisa.Sql = QStringLiteral("select codigo A, nome B, cidade C from talvo_fin.pesq_cliente");
        QuandoAberto(F, [&] {
            int visiveis = 0;
            for (int c = 0; c < 11; ++c) visiveis += F->cxGrid1DBTableView1->Coluna(c)->Visible();
            QCOMPARE(visiveis, 3);
            QVERIFY(F->cxGrid1DBTableView1->ColumnAutoWidth());
            QCOMPARE(F->cxGrid1DBTableView1->Texto(0, 2), QStringLiteral("ÁGUA LIMPA LTDA"));
            Tecla(Qt::Key_Escape);
        });
        F->Open();
    }

    // If Open fails on bad SQL, it returns std::nullopt without a message box and without showing
    // the dialog. It also sets DefaultOperator back to 3.
    void falhaNoOpenSemLista()
    {
        platform::app::MessageBoxRecorder caixas;
        F->parametrosPesquisa.Sql = QStringLiteral("select * from nao_existe");
        F->parametrosPesquisa.DefaultOperator = 1;
        QVERIFY(!F->Open().has_value());
        QCOMPARE(F->parametrosPesquisa.DefaultOperator.toInt(), 3);
        QVERIFY(caixas.shown.isEmpty());
        QVERIFY(!F->isVisible());
    }
};

QTEST_MAIN(TstPesquisaGlobal5Report)
#include "tst_pesquisaglobal5report.moc"
