/*
 * Runs a lookup dialog for reports, driven by parametrosPesquisa, which the caller fills before
 * Open; the parameters go back to their defaults after OK, on a cancelled close and when Open
 * fails. The statement is wrapped as a derived table T with the WHERE and ORDER BY markers.
 * B_LocalizaClick rebuilds it on each search, adds the column filter and, when an active-flag
 * column is known, an active or inactive condition. Open maps the query's fields onto eleven fixed
 * view columns, and in multiple-selection mode the rows ticked in SEL decide which values come
 * back as strings.
 */
#include "lookup/C_PesquisaGlobal5Report.h"

#include "platform/app/Cursor.h"
#include "platform/app/MessageBox.h"

#include <QStyle>

using namespace platform::ui;
using platform::app::Abort;
using platform::app::CursorGuard;
using platform::app::TCursor;
using platform::db::TQuery;

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {
const QString SqlInicio = QStringLiteral("SELECT T.*  FROM (");
const QString SqlFim = QStringLiteral(") T ");
// Eleven view columns: the check-box column, nine data columns and the hidden active-flag column,
// as the constructor builds them.
constexpr int ColunasDaVisao = 11;
}   // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* AOwner)
    : TJanelaPesquisaFiltro(AOwner, QStringLiteral("F_PesquisaGlobal5Report"), 526, 380)
{
    ToolBar2 = lookup::ToolBarDe(Panel_ToolBar, QStringLiteral("ToolBar2"));
    CriaOkCancela(ToolBar2, 65);
    ToolButton2 = new TToolButton(ToolBar2, QStringLiteral("ToolButton2"));
    ToolBar2->Place(ToolButton2, 130);
    B_Localiza = lookup::BotaoDaBarra(ToolBar2, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"), 138);
    SetHint(B_Localiza, QStringLiteral("Localiza um registro"));
    // Word_SearchChange enables it once text is typed.
    B_Localiza->setEnabled(false);
    CriaTabela(ToolBar2, 203, 65);

    CriaPainel1(78);
    CriaFiltro(lookup::Comparacoes5(),
               {QRect(8, 4, 150, 21), QRect(162, 4, 96, 21), QRect(8, 29, 380, 21), QRect(400, 4, 120, 17),
                QRect(400, 22, 120, 17), QRect(400, 40, 120, 17)});
    pnlAtivo = new TPanel(Panel1, QStringLiteral("pnlAtivo"));
    pnlAtivo->setGeometry(8, 53, 250, 22);
    chkAtivos = new TCheckBox(pnlAtivo, QStringLiteral("chkAtivos"));
    chkAtivos->SetCaption(QStringLiteral("Ativos"));
    chkAtivos->setGeometry(4, 2, 80, 17);
    // Only active rows are shown at first; FormShow sets this pair again on each showing.
    chkAtivos->SetChecked(true);
    chkInativos = new TCheckBox(pnlAtivo, QStringLiteral("chkInativos"));
    chkInativos->SetCaption(QStringLiteral("Inativos"));
    chkInativos->setGeometry(90, 2, 80, 17);

    pnlMultiplasSelecao = new TPanel(this, QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->resize(526, 30);
    SetAlign(pnlMultiplasSelecao, TAlign::alBottom);
    auto botao = [this](const QString& nome, const QString& dica, QStyle::StandardPixmap glifo, int left) {
        auto* b = new TSpeedButton(pnlMultiplasSelecao, nome);
        SetHint(b, dica);
        b->SetGlyph(style()->standardIcon(glifo));
        b->setIconSize(QSize(16, 16));
        b->setGeometry(left, 2, 28, 26);
        return b;
    };
    b_SelecionarTodos = botao(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"),
                              QStyle::SP_DialogApplyButton, 4);
    b_DesmarcarTodos = botao(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"),
                             QStyle::SP_DialogDiscardButton, 34);
    b_InverterSelecao = botao(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"), QStyle::SP_BrowserReload,
                              64);

    CriaConsulta();
    // Ticks edit the local cache only; nothing is ever written back.
    Query->SetCachedUpdates(true);
    QStringList colunas{QStringLiteral("grdColunSelecionado")};
    // The data columns are numbered 2 to 10, so with the first and last names the list holds
    // exactly ColunasDaVisao entries.
    for (int i = 2; i <= 10; ++i) colunas << QStringLiteral("cxGrid1DBTableView1Column%1").arg(i);
    colunas << QStringLiteral("grdAtivo");
    cxGrid1DBTableView1 = new lookup::TVisaoTabela(this, QStringLiteral("cxGrid1DBTableView1"), colunas);
    SetAlign(cxGrid1DBTableView1, TAlign::alClient);
    cxGrid1DBTableView1->SetDataSet(Query);
    grdColunSelecionado = cxGrid1DBTableView1->Coluna(0);
    grdColunSelecionado->CheckBox = true;
    // The check-box column is made editable so that rows can be ticked in the grid.
    grdColunSelecionado->ReadOnly = false;
    cxGrid1DBTableView1->setColumnWidth(0, 41);
    cxGrid1DBTableView1->Coluna(1)->MinWidth = 50;
    // This is index 10, the last column; Open gives it the active-flag field and the cell painter
    // reads it.
    grdAtivo = cxGrid1DBTableView1->Coluna(ColunasDaVisao - 1);
    grdAtivo->SetVisible(false);

    CriaMenu(QStringLiteral("&Localizar"));
    SetPopupMenu(this, PopupMenu1);
    Localizar1 = CriaMenuDoPainel(QStringLiteral("Localizar1"), QStringLiteral("Localizar"));
    SetPopupMenu(Word_Search, PopupMenu2);

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioIdentico);
    setTabOrder(RadioIdentico, chkAtivos);
    setTabOrder(chkAtivos, chkInativos);
    // After the text box and the case buttons, Tab passes through the two situation boxes before
    // reaching the grid.
    setTabOrder(chkInativos, cxGrid1DBTableView1);

    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnShow = [this](QObject* s) { FormShow(s); };
    OnCloseQuery = [this](QObject* s, bool& c) { FormCloseQuery(s, c); };
    LigaOkCancela();
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    chkAtivos->OnClick = [this](QObject* s) { chkAtivosClick(s); };
    chkInativos->OnClick = [this](QObject* s) { chkInativosClick(s); };
    Word_Search->OnChange = [this](QObject* s) { Word_SearchChange(s); };
    Word_Search->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Word_SearchKeyDown(s, k, m); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    cxGrid1DBTableView1->OnDblClick = [this](QObject* s) { cxGrid1DBTableView1DblClick(s); };
    cxGrid1DBTableView1->OnCustomDrawCell = [this](int r, int c, bool f, lookup::TCoresCelula& cores) {
        cxGrid1DBTableView1CustomDrawCell(r, c, f, cores);
    };
    b_SelecionarTodos->OnClick = [this](QObject* s) { b_SelecionarTodosClick(s); };
    b_DesmarcarTodos->OnClick = [this](QObject* s) { b_DesmarcarTodosClick(s); };
    b_InverterSelecao->OnClick = [this](QObject* s) { b_InverterSelecaoClick(s); };
}

void TF_PesquisaGlobal5Report::LimpaParametros()
{
    // Defaults are 1-based positions that Open lowers by one, so DefaultField 2 asks for combo
    // item 1 and DefaultOperator 3 asks for item 2.
    parametrosPesquisa.utilizaMultiplasSelecao = false;
    parametrosPesquisa.nomeCampoAtivo.clear();
    parametrosPesquisa.ResultField = 1;
    parametrosPesquisa.DefaultField = 2;
    parametrosPesquisa.DefaultOperator = 3;
    parametrosPesquisa.Style = pgWordSearch;
    parametrosPesquisa.Sql.clear();
}

void TF_PesquisaGlobal5Report::MontaConsulta()
{
    Query->Close();
    Query->SQL().Clear();
    // The statement is rebuilt from the stored text each time, so the filter and situation lines
    // of an earlier search never pile up.
    Query->SQL() << SqlInicio << parametrosPesquisa.Sql << SqlFim << lookup::MarcadorWhere << lookup::MarcadorOrderBy;
    Query->Open();
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::optional<QStringList> resultado;
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        const bool multipla = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multipla);
        grdColunSelecionado->SetVisible(multipla);

        // A statement mentioning ATIVO anywhere is taken to carry the active flag under that name.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
        if (!p.nomeCampoAtivo.isEmpty()) grdAtivo->FieldName = p.nomeCampoAtivo;

        // The query must be open before the loop below reads its field names.
        MontaConsulta();
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);

        ComboBox1->clear();
        int posAtivo = -1, posSel = -1;
        // In multiple mode field i feeds view column i, so the first field fills the check-box
        // column; otherwise fields start at column 1. Example: in single mode a tenth field (i 9)
        // lands in column 10, and an eleventh throws.
        const int deslocamento = multipla ? 0 : 1;
        for (int i = 0; i < Query->FieldCount(); ++i) {
            const QString nome = Query->Fields(i).FieldName();
            ComboBox1->addItem(nome);
            // The name is upper-cased before the comparison, so only an upper-case nomeCampoAtivo,
            // like the automatic ATIVO, is found.
            if (nome.toUpper() == p.nomeCampoAtivo) posAtivo = i;
            if (multipla && nome.toUpper() == QLatin1String("SEL")) posSel = i;
            if (i + deslocamento >= ColunasDaVisao)
                throw platform::app::Exception(QStringLiteral("Colunas demais para a grade: %1").arg(Query->FieldCount()));
            cxGrid1DBTableView1->Coluna(i + deslocamento)->FieldName = nome;
        }
        if (posAtivo >= 0) {
            ComboBox1->removeItem(posAtivo);
            // Removing the active field moves a later SEL one place down, so posSel still points
            // at SEL for the removal below.
            if (posSel > posAtivo) --posSel;
        }
        const int n = ComboBox1->count() + deslocamento;
        // Data columns 1 to 9 are shown only up to the number of listed fields. Example: single
        // mode with A, B, ATIVO leaves two items, so n is 3 and columns 1 and 2 show.
        for (int c = 1; c < ColunasDaVisao - 1; ++c) cxGrid1DBTableView1->Coluna(c)->SetVisible(c < n);
        if (multipla) grdColunSelecionado->Caption = QLatin1String("");
        // SEL is still in the list here, so it counts toward the more-than-three test that
        // switches to best-fit widths.
        if (ComboBox1->count() > 3) {
            cxGrid1DBTableView1->SetColumnAutoWidth(false);
            cxGrid1DBTableView1->ApplyBestFit();
        } else {
            cxGrid1DBTableView1->SetColumnAutoWidth(true);
        }
        if (posSel >= 0) ComboBox1->removeItem(posSel);
        cxGrid1DBTableView1->Refresh();

        ComboBox1->SetItemIndex(lookup::IndiceValido(ComboBox1, p.DefaultField.toInt() - 1));
        ComboBox2->SetItemIndex(lookup::IndiceValido(ComboBox2, p.DefaultOperator.toInt() - 1));
        Tag = 1;

        // After OK the list exists even if filling it fails part way; the parameters are then
        // reset, so the next Open needs them set again.
        if (ShowModal() == mrOk) {
            resultado.emplace();
            try {
                PreencheResultado(*resultado);
            } catch (...) {
                // The list keeps what was added before the failure.
            }
            LimpaParametros();
        }
        Query->Close();
    } catch (...) {
        // Any failure while preparing or showing also resets the parameters and closes the query;
        // resultado is empty unless OK had already been reached.
        LimpaParametros();
        Query->Close();
        if (resultado) return resultado;
        return std::nullopt;
    }
    return resultado;
}

void TF_PesquisaGlobal5Report::PreencheResultado(QStringList& lista)
{
    const int campo = parametrosPesquisa.ResultField.toInt();
    if (!parametrosPesquisa.utilizaMultiplasSelecao) {
        // Single mode reads ResultField, 1-based, from the current row.
        lista << Query->Fields(campo - 1).AsString();
        return;
    }
    if (Query->RecordCount() == 1) {
        // Multiple mode reads one place further, past the leading field in the check-box column; a
        // lone row is returned whether it is ticked or not.
        lista << Query->Fields(campo).AsString();
        return;
    }
    Query->First();
    // Otherwise every row whose SEL is 1 is returned, in query order; if no row is ticked, the
    // list is empty.
    while (!Query->Eof()) {
        if (Query->FieldByName(QStringLiteral("SEL")).AsInteger() == 1) lista << Query->Fields(campo).AsString();
        Query->Next();
    }
}

// The parameters start at their defaults before the first Open.
void TF_PesquisaGlobal5Report::FormCreate(QObject*) { LimpaParametros(); }

void TF_PesquisaGlobal5Report::FormShow(QObject*)
{
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        cxGrid1DBTableView1->setFocus();
    }
    // Each showing starts from active rows only and searches at once, so the grid is filled and a
    // single match is confirmed straight away.
    chkInativos->SetChecked(false);
    chkAtivos->SetChecked(true);
    B_LocalizaClick(this);
}

void TF_PesquisaGlobal5Report::FormCloseQuery(QObject*, bool& CanClose)
{
    // A close by anything but OK resets the parameters here; after OK, Open resets them itself.
    if (ModalResult() != mrOk) LimpaParametros();
    CanClose = true;
}

void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject*)
{
    const bool comAtivo = !pnlAtivo->isHidden();
    // The search is refused while both situation boxes are clear.
    if (comAtivo && !chkAtivos->Checked() && !chkInativos->Checked()) {
        platform::app::MessageDlg(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                                  platform::app::TMsgDlgType::mtInformation, platform::app::mbOK);
        return;
    }
    MontaConsulta();
    {
        CursorGuard ampulheta(TCursor::crHourGlass);
        lookup::AplicaFiltro(*Query, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(), ModoCaixa());
        if (comAtivo) {
            const QString& nome = parametrosPesquisa.nomeCampoAtivo;
            // With only one box checked, a condition on the active field is added, 1 for active
            // and 0 for inactive; with both checked an empty line is added and all rows show.
            if (chkAtivos->Checked() && !chkInativos->Checked())
                Query->SQL().Add(QStringLiteral(" AND ") + nome + QStringLiteral(" = 1 "));
            else if (chkInativos->Checked() && !chkAtivos->Checked())
                Query->SQL().Add(QStringLiteral(" AND ") + nome + QStringLiteral(" = 0 "));
            else Query->SQL().Add(QString());
        }
        // The query is closed and reopened so that the statement with the added line is the one
        // that runs.
        Query->Close();
        Query->Open();
    }
    // When nothing matches, the dialog stays open; with two or more rows Abort leaves the choice
    // to the user, and only a single row reaches OK.
    if (Query->IsEmpty()) return;
    Query->First();
    if (Query->RecordCount() >= 2) Abort();
    B_OK->Click();
}

// Ticking either situation box runs the search again at once.
void TF_PesquisaGlobal5Report::chkAtivosClick(QObject*) { B_LocalizaClick(chkAtivos); }

void TF_PesquisaGlobal5Report::chkInativosClick(QObject*) { B_LocalizaClick(chkInativos); }

void TF_PesquisaGlobal5Report::Word_SearchChange(QObject*) { B_Localiza->setEnabled(!Word_Search->Text().isEmpty()); }

void TF_PesquisaGlobal5Report::Word_SearchKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) B_Localiza->Click();
}

void TF_PesquisaGlobal5Report::Localizar1Click(QObject*)
{
    B_Localiza->Click();
    cxGrid1DBTableView1->setFocus();
}

void TF_PesquisaGlobal5Report::Pesquisar1Click(QObject*) { B_Localiza->Click(); }

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject*)
{
    if (Query->IsEmpty()) return;
    // In multiple mode a double-click ticks the current row before confirming, so that row is
    // returned even if it was not ticked.
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        Query->Edit();
        Query->FieldByName(QStringLiteral("SEL")).SetValue(1);
        Query->Post();
    }
    B_OK->Click();
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(int Row, int, bool Focused, lookup::TCoresCelula& Cores)
{
    if (Focused) {
        Cores.Texto = Qt::white;
        Cores.Fundo = QColor(10, 36, 106);
        return;
    }
    // Without the situation panel every row is painted black; otherwise a row whose active-cell
    // text is not 1 turns red, and focused cells take white on dark blue above.
    const bool ativo = pnlAtivo->isHidden() || cxGrid1DBTableView1->Texto(Row, grdAtivo->Index()) == QLatin1String("1");
    Cores.Texto = ativo ? QColor(Qt::black) : QColor(Qt::red);
}

void TF_PesquisaGlobal5Report::MarcaLinhas(TMarca marca)
{
    if (Query->IsEmpty()) return;
    // The current record is saved and restored around the walk over records 1 to RecordCount, each
    // of which is edited and posted to the cache.
    const int atual = Query->RecNo();
    for (int r = 1; r <= Query->RecordCount(); ++r) {
        if (!Query->Active()) Query->Open();
        Query->SetRecNo(r);
        platform::db::TField& sel = Query->FieldByName(QStringLiteral("SEL"));
        Query->Edit();
        switch (marca) {
        case TMarca::Todos: sel.SetValue(1); break;
        case TMarca::Nenhum: sel.SetValue(0); break;
        // Inverte turns 0 into 1 and any other value into 0.
        case TMarca::Inverte: sel.SetValue(sel.AsInteger() == 0 ? 1 : 0); break;
        }
        Query->Post();
    }
    Query->SetRecNo(atual);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject*) { MarcaLinhas(TMarca::Todos); }

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject*) { MarcaLinhas(TMarca::Nenhum); }

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject*) { MarcaLinhas(TMarca::Inverte); }
