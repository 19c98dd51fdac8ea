#include "lookup/C_PesquisaGlobal2.h"

#include "platform/app/Cursor.h"

#include <QScopeGuard>

using namespace platform::ui;
using platform::app::CursorGuard;
using platform::app::TCursor;
using platform::db::TQuery;

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* AOwner) : TForm(AOwner, QStringLiteral("F_PesquisaGlobal2"))
{
    SetCaption(QStringLiteral("Pesquisa "));
    SetClientSize(705, 440);

    Panel_ToolBar = lookup::BarraDeFerramentas(this, QStringLiteral("Panel_ToolBar"));
    ToolBar1 = lookup::ToolBarDe(Panel_ToolBar, QStringLiteral("ToolBar1"));
    B_OK = lookup::BotaoDaBarra(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"), 0, 76);
    B_Cancela = lookup::BotaoDaBarra(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), 76, 76);
    ToolButton1 = new TToolButton(ToolBar1, QStringLiteral("ToolButton1"));
    ToolBar1->Place(ToolButton1, 152);
    B_Tabela = lookup::BotaoDaBarra(ToolBar1, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), 160, 76);
    B_Tabela->hide();

    Panel1 = new TPanel(this, QStringLiteral("Panel1"));
    Panel1->resize(705, 51);
    SetAlign(Panel1, TAlign::alTop);
    ComboBox1 = new TComboBox(Panel1, QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(8, 4, 180, 21);
    ComboBox2 = new TComboBox(Panel1, QStringLiteral("ComboBox2"));
    ComboBox2->setGeometry(192, 4, 96, 21);
    ComboBox2->addItems(lookup::Comparacoes2());
    Word_Search = new TEdit(Panel1, QStringLiteral("Word_Search"));
    Word_Search->setGeometry(292, 4, 400, 21);
    RadioMaiuscula = new TRadioButton(Panel1, QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->SetCaption(QStringLiteral("&Maiúsculas"));
    RadioMaiuscula->setGeometry(8, 30, 100, 17);
    RadioMaiuscula->SetChecked(true);
    RadioMinuscula = new TRadioButton(Panel1, QStringLiteral("RadioMinuscula"));
    RadioMinuscula->SetCaption(QStringLiteral("Mi&núsculas"));
    RadioMinuscula->setGeometry(112, 30, 100, 17);
    RadioIdentico = new TRadioButton(Panel1, QStringLiteral("RadioIdentico"));
    RadioIdentico->SetCaption(QStringLiteral("&Idêntico"));
    RadioIdentico->setGeometry(216, 30, 100, 17);
    B_Pesquisa = new TSpeedButton(Panel1, QStringLiteral("B_Pesquisa"));
    B_Pesquisa->SetCaption(QStringLiteral("&Pesquisar"));
    B_Pesquisa->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Pesquisa->SetGlyph(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Pesquisa->setGeometry(320, 27, 90, 22);

    Query = lookup::ConsultaDaJanela(this);
    DBGrid1 = new lookup::TGradePesquisa(this, QStringLiteral("DBGrid1"));
    SetAlign(DBGrid1, TAlign::alClient);
    DBGrid1->SetDataSet(Query);

    PopupMenu1 = lookup::MenuDaJanela(this, QStringLiteral("&Pesquisar"), Pesquisar1, OK1, Cancela1);
    SetPopupMenu(this, PopupMenu1);
    SetPopupMenu(DBGrid1, PopupMenu1);
    // The whole search panel searches on Enter; Esc there reaches the window's menu.
    PopupMenu2 = new TPopupMenu(this, QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->Add(QStringLiteral("Localizar1"), QStringLiteral("&Localizar"), QKeySequence(Qt::Key_Return));
    SetPopupMenu(Panel1, PopupMenu2);

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioIdentico);
    setTabOrder(RadioIdentico, DBGrid1);

    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    DBGrid1->OnDblClick = [this](QObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](const QString& f) { DBGrid1TitleClick(f); };
    DBGrid1->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { DBGrid1KeyDown(s, k, m); };
    B_Pesquisa->OnClick = [this](QObject* s) { B_PesquisaClick(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    OK1->OnClick = [this](QObject* s) { OK1Click(s); };
    Cancela1->OnClick = [this](QObject* s) { Cancela1Click(s); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    Word_Search->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Word_SearchKeyDown(s, k, m); };
    OnShow = [this](QObject* s) { FormShow(s); };
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style)
{
    auto fecha = qScopeGuard([this] { Query->Close(); });

    Query->Close();
    Query->SQL().Clear();
    Query->SQL() << QStringLiteral("SELECT * FROM (") << SQL << QStringLiteral(")") << lookup::MarcadorWhere
                 << lookup::MarcadorOrderBy;
    Query->Open();

    if (Style == pgWordSearch) {
        B_Pesquisa->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        ComboBox1->addItems(Query->FieldNames());
        ComboBox1->SetItemIndex(lookup::IndiceValido(ComboBox1, DefaultField - 1));
        ComboBox2->SetItemIndex(lookup::IndiceValido(ComboBox2, DefaultOperator - 1));
    } else {
        B_Pesquisa->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
    }

    QVariant resultado;
    if (ShowModal() == mrOk) resultado = Query->Fields(ResultField - 1).Value();
    return resultado;
}

lookup::TComparacao TF_PesquisaGlobal2::Predicado(const QString& operador, const QString& valor)
{
    return lookup::Predicado(operador, valor);
}

void TF_PesquisaGlobal2::B_OKClick(QObject*) { SetModalResult(mrOk); }

void TF_PesquisaGlobal2::B_CancelaClick(QObject*) { SetModalResult(mrCancel); }

void TF_PesquisaGlobal2::DBGrid1DblClick(QObject*) { B_OK->Click(); }

void TF_PesquisaGlobal2::DBGrid1TitleClick(const QString& FieldName)
{
    CursorGuard ampulheta(TCursor::crHourGlass);
    Query->Close();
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
    lookup::AplicaFiltro(*Query, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(),
                         lookup::ModoDosRadios(RadioMaiuscula, RadioMinuscula));
    Query->Open();
}

void TF_PesquisaGlobal2::Pesquisar1Click(QObject*) { B_Pesquisa->Click(); }

void TF_PesquisaGlobal2::OK1Click(QObject*) { B_OK->Click(); }

void TF_PesquisaGlobal2::Cancela1Click(QObject*) { B_Cancela->Click(); }

void TF_PesquisaGlobal2::Localizar1Click(QObject*)
{
    B_Pesquisa->Click();
    DBGrid1->setFocus();
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) B_Pesquisa->Click();
}

void TF_PesquisaGlobal2::FormShow(QObject*)
{
    if (Word_Search->CanFocus()) Word_Search->setFocus();
}
