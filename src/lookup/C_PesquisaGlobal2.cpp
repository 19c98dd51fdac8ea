/*
 * Builds and runs a modal lookup dialog over a caller's SELECT. The constructor lays out the
 * toolbar, the filter panel, the search button and a grid bound to Query, then wires every event
 * through lambdas. Open wraps the statement in an outer SELECT followed by the WHERE and ORDER BY
 * markers that AplicaFiltro and TrocaOrdem later rewrite, shows the search panel only for
 * pgWordSearch, and reads the result column from the current row after the modal loop. The search
 * button, Enter in the text box and both menu items all end in B_PesquisaClick, while Enter or a
 * double-click in the grid confirms through B_OK.
 */
#include "lookup/C_PesquisaGlobal2.h"

#include "platform/app/Cursor.h"

#include <QScopeGuard>

using namespace platform::ui;
using platform::app::CursorGuard;
using platform::app::TCursor;
using platform::db::TQuery;

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* AOwner)
    : TJanelaPesquisaFiltro(AOwner, QStringLiteral("F_PesquisaGlobal2"), 705, 440)
{
    ToolBar1 = lookup::ToolBarDe(Panel_ToolBar, QStringLiteral("ToolBar1"));
    CriaOkCancela(ToolBar1, 76);
    ToolButton1 = new TToolButton(ToolBar1, QStringLiteral("ToolButton1"));
    ToolBar1->Place(ToolButton1, 152);
    CriaTabela(ToolBar1, 160, 76);

    CriaPainel1(51);
    CriaFiltro(lookup::Comparacoes2(),
               {QRect(8, 4, 180, 21), QRect(192, 4, 96, 21), QRect(292, 4, 400, 21), QRect(8, 30, 100, 17),
                QRect(112, 30, 100, 17), QRect(216, 30, 100, 17)});
    B_Pesquisa = new TSpeedButton(Panel1, QStringLiteral("B_Pesquisa"));
    B_Pesquisa->SetCaption(QStringLiteral("&Pesquisar"));
    B_Pesquisa->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Pesquisa->SetGlyph(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Pesquisa->setGeometry(320, 27, 90, 22);

    CriaConsulta();
    DBGrid1 = new lookup::TGradePesquisa(this, QStringLiteral("DBGrid1"));
    SetAlign(DBGrid1, TAlign::alClient);
    DBGrid1->SetDataSet(Query);

    CriaMenu(QStringLiteral("&Pesquisar"));
    SetPopupMenu(this, PopupMenu1);
    SetPopupMenu(DBGrid1, PopupMenu1);
    // The whole search panel searches on Enter; Esc there reaches the window's menu.
    Localizar1 = CriaMenuDoPainel(QStringLiteral("Localizar1"), QStringLiteral("&Localizar"));
    SetPopupMenu(Panel1, PopupMenu2);

    // Tab runs through the filter controls in panel order and ends in the grid.
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioIdentico);
    setTabOrder(RadioIdentico, DBGrid1);

    LigaOkCancela();
    DBGrid1->OnDblClick = [this](QObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](const QString& f) { DBGrid1TitleClick(f); };
    DBGrid1->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { DBGrid1KeyDown(s, k, m); };
    B_Pesquisa->OnClick = [this](QObject* s) { B_PesquisaClick(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    Word_Search->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Word_SearchKeyDown(s, k, m); };
    OnShow = [this](QObject* s) { FormShow(s); };
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style)
{
    // The guard closes the query on every exit, also when Open or ShowModal throws; the returned
    // value is taken before the guard runs.
    auto fecha = qScopeGuard([this] { Query->Close(); });

    Query->Close();
    Query->SQL().Clear();
    // The outer SELECT lets the filter and the sort be written after the markers, whatever the
    // caller's statement contains.
    Query->SQL() << QStringLiteral("SELECT * FROM (") << SQL << QStringLiteral(")") << lookup::MarcadorWhere
                 << lookup::MarcadorOrderBy;
    Query->Open();

    if (Style == pgWordSearch) {
        B_Pesquisa->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        ComboBox1->addItems(Query->FieldNames());
        // DefaultField and DefaultOperator are 1-based, so a DefaultField of 3 asks for combo item
        // 2.
        ComboBox1->SetItemIndex(lookup::IndiceValido(ComboBox1, DefaultField - 1));
        ComboBox2->SetItemIndex(lookup::IndiceValido(ComboBox2, DefaultOperator - 1));
    } else {
        B_Pesquisa->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
    }

    QVariant resultado;
    // The column is read from the row under the grid cursor while the query is still open; Cancel
    // leaves resultado Null.
    if (ShowModal() == mrOk) resultado = Query->Fields(ResultField - 1).Value();
    return resultado;
}

void TF_PesquisaGlobal2::DBGrid1DblClick(QObject*) { B_OK->Click(); }

void TF_PesquisaGlobal2::DBGrid1TitleClick(const QString& FieldName)
{
    CursorGuard ampulheta(TCursor::crHourGlass);
    Query->Close();
    // The statement is edited only while the query is closed, and then reopened in the new order.
    lookup::TrocaOrdem(Query->SQL(), FieldName);
    Query->Open();
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) B_OK->Click();
}

// Filters and shows what was found; the user always chooses the row.
void TF_PesquisaGlobal2::B_PesquisaClick(QObject*)
{
    CursorGuard ampulheta(TCursor::crHourGlass);
    // AplicaFiltro builds the condition from the chosen column, the operator, the typed text and
    // the case mode, and Open then runs it.
    lookup::AplicaFiltro(*Query, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(), ModoCaixa());
    Query->Open();
}

void TF_PesquisaGlobal2::Pesquisar1Click(QObject*) { B_Pesquisa->Click(); }

void TF_PesquisaGlobal2::Localizar1Click(QObject*)
{
    B_Pesquisa->Click();
    // Focus moves to the grid after the search, so arrow keys and Enter act on the rows found.
    DBGrid1->setFocus();
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) B_Pesquisa->Click();
}

void TF_PesquisaGlobal2::FormShow(QObject*)
{
    // Word_Search cannot take focus when Open has hidden the panel for a style other than word
    // search.
    if (Word_Search->CanFocus()) Word_Search->setFocus();
}
