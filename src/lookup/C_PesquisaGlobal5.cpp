/*
 * Builds and runs the grid-edition lookup dialog. The constructor lays out the toolbar with
 * Localizar, the filter panel and a grid on Query, and wires the events. Open wraps the caller's
 * SELECT with the WHERE and ORDER BY markers and can append a first ORDER BY. It fills the column
 * list without ROWID and records in Tag whether the search panel is in use, which FormShow reads
 * to place focus. Every reopen of the query passes through QueryAfterOpen, and a search that finds
 * exactly one row confirms that row at once.
 */
#include "lookup/C_PesquisaGlobal5.h"

#include "platform/app/Cursor.h"
#include "platform/app/Formatting.h"

#include <QScopeGuard>

using namespace platform::ui;
using platform::app::Abort;
using platform::app::CursorGuard;
using platform::app::TCursor;
using platform::db::TQuery;

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* AOwner)
    : TJanelaPesquisaFiltro(AOwner, QStringLiteral("F_PesquisaGlobal5"), 540, 438)
{
    ToolBar2 = lookup::ToolBarDe(Panel_ToolBar, QStringLiteral("ToolBar2"));
    CriaOkCancela(ToolBar2, 65);
    ToolButton2 = new TToolButton(ToolBar2, QStringLiteral("ToolButton2"));
    ToolBar2->Place(ToolButton2, 130);
    Panel2 = new TPanel(ToolBar2, QStringLiteral("Panel2"));
    Panel2->resize(1, 26);
    ToolBar2->Place(Panel2, 138);
    B_Localiza = lookup::BotaoDaBarra(ToolBar2, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"), 139);
    SetHint(B_Localiza, QStringLiteral("Localiza um registro"));
    // Word_SearchChange enables it again once the text box holds any text.
    B_Localiza->setEnabled(false);
    CriaTabela(ToolBar2, 204, 65);

    CriaPainel1(54);
    CriaFiltro(lookup::Comparacoes5(),
               {QRect(8, 4, 150, 21), QRect(162, 4, 96, 21), QRect(8, 29, 250, 21), QRect(270, 2, 120, 17),
                QRect(270, 18, 120, 17), QRect(270, 34, 120, 17)});

    CriaConsulta();
    DBGrid1 = new lookup::TGradePesquisa(this, QStringLiteral("DBGrid1"));
    SetAlign(DBGrid1, TAlign::alClient);
    DBGrid1->SetDataSet(Query);

    CriaMenu(QStringLiteral("&Localizar"));
    SetPopupMenu(this, PopupMenu1);
    SetPopupMenu(DBGrid1, PopupMenu1);
    Localizar1 = CriaMenuDoPainel(QStringLiteral("Localizar1"), QStringLiteral("Localizar"));
    SetPopupMenu(Word_Search, PopupMenu2);

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioIdentico);
    setTabOrder(RadioIdentico, DBGrid1);
    // FormShow sets the focus again on each showing, choosing by Tag.
    Word_Search->setFocus();

    LigaOkCancela();
    DBGrid1->OnDblClick = [this](QObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](const QString& f) { DBGrid1TitleClick(f); };
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    Word_Search->OnChange = [this](QObject* s) { Word_SearchChange(s); };
    Word_Search->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Word_SearchKeyDown(s, k, m); };
    OnShow = [this](QObject* s) { FormShow(s); };
    Query->AfterOpen = [this](QObject* s) { QueryAfterOpen(s); };
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                                  const QString& OrderField)
{
    // Every call ends with the query closed, whatever happens on the way.
    auto fecha = qScopeGuard([this] { Query->Close(); });

    Query->Close();
    Query->SQL().Clear();
    Query->SQL() << QStringLiteral("SELECT * FROM (") << SQL << QStringLiteral(")") << lookup::MarcadorWhere
                 << lookup::MarcadorOrderBy;
    if (!OrderField.isEmpty())
        Query->SQL() << QStringLiteral("ORDER BY ") + lookup::NomeEntreAspas(platform::app::Trim(OrderField));
    Query->Open();

    if (Style == pgWordSearch) {
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        int rowid = -1;
        for (int i = 0; i < Query->FieldCount(); ++i) {
            const QString nome = Query->Fields(i).FieldName();
            ComboBox1->addItem(nome);
            // The match ignores case; if several columns are named ROWID, the last one is kept in
            // rowid.
            if (nome.toUpper() == QLatin1String("ROWID")) rowid = i;
        }
        // Positions count the ROWID column even though the list ends up without it.
        int escolhido = lookup::IndiceValido(ComboBox1, DefaultField - 1);
        // Example: fields A, ROWID, B, C with DefaultField 4 give index 3; ROWID at position 1 is
        // removed and 3 becomes 2, which is still C. A DefaultField of 2 points at ROWID itself
        // and leaves nothing selected.
        if (rowid >= 0) {
            ComboBox1->removeItem(rowid);
            if (escolhido == rowid) escolhido = -1;
            else if (escolhido > rowid) --escolhido;
        }
        ComboBox1->SetItemIndex(escolhido);
        ComboBox2->SetItemIndex(lookup::IndiceValido(ComboBox2, DefaultOperator - 1));
        // Tag 1 sends the first focus to the text box, and Tag 0 sends it to the grid.
        Tag = 1;
    } else {
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        Tag = 0;
    }

    QVariant resultado;
    // ResultField counts over all query fields, ROWID included, not over the combo list.
    if (ShowModal() == mrOk) resultado = Query->Fields(ResultField - 1).Value();
    return resultado;
}

void TF_PesquisaGlobal5::DBGrid1DblClick(QObject*) { B_OK->Click(); }

void TF_PesquisaGlobal5::DBGrid1TitleClick(const QString& FieldName)
{
    CursorGuard ampulheta(TCursor::crHourGlass);
    Query->Close();
    lookup::TrocaOrdem(Query->SQL(), FieldName);
    Query->Open();
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject*)
{
    {
        // The braces end the hourglass before OK is clicked and the dialog closes.
        CursorGuard ampulheta(TCursor::crHourGlass);
        lookup::AplicaFiltro(*Query, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(), ModoCaixa());
        Query->Open();
    }
    // When no row is found, the dialog stays open with an empty grid for another try.
    if (Query->IsEmpty()) return;
    // Two rows or more: the user chooses; the caller of the search goes no further.
    Query->First();
    if (Query->RecordCount() >= 2) Abort();
    // Only a search with exactly one row gets here, and First has made that row current, so it is
    // confirmed without a click.
    B_OK->Click();
}

void TF_PesquisaGlobal5::Pesquisar1Click(QObject*) { B_Localiza->Click(); }

void TF_PesquisaGlobal5::Localizar1Click(QObject*)
{
    B_Localiza->Click();
    DBGrid1->setFocus();
}

// Localizar is enabled only while the text box is not empty.
void TF_PesquisaGlobal5::Word_SearchChange(QObject*) { B_Localiza->setEnabled(!Word_Search->Text().isEmpty()); }

void TF_PesquisaGlobal5::Word_SearchKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) B_Localiza->Click();
}

void TF_PesquisaGlobal5::FormShow(QObject*)
{
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

// Runs after every open, so a ROWID column stays out of sight after sorting and filtering too.
void TF_PesquisaGlobal5::QueryAfterOpen(QObject*) { lookup::EscondeRowid(*Query); }
