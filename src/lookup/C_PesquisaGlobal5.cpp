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

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* AOwner) : TForm(AOwner, QStringLiteral("F_PesquisaGlobal5"))
{
    SetCaption(QStringLiteral("Pesquisa "));
    SetClientSize(540, 438);

    Panel_ToolBar = lookup::BarraDeFerramentas(this, QStringLiteral("Panel_ToolBar"));
    ToolBar2 = lookup::ToolBarDe(Panel_ToolBar, QStringLiteral("ToolBar2"));
    B_OK = lookup::BotaoDaBarra(ToolBar2, QStringLiteral("B_OK"), QStringLiteral("&OK"), 0);
    B_Cancela = lookup::BotaoDaBarra(ToolBar2, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), 65);
    ToolButton2 = new TToolButton(ToolBar2, QStringLiteral("ToolButton2"));
    ToolBar2->Place(ToolButton2, 130);
    Panel2 = new TPanel(ToolBar2, QStringLiteral("Panel2"));
    Panel2->resize(1, 26);
    ToolBar2->Place(Panel2, 138);
    B_Localiza = lookup::BotaoDaBarra(ToolBar2, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"), 139);
    SetHint(B_Localiza, QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    B_Tabela = lookup::BotaoDaBarra(ToolBar2, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), 204);
    B_Tabela->hide();

    Panel1 = new TPanel(this, QStringLiteral("Panel1"));
    Panel1->resize(540, 54);
    SetAlign(Panel1, TAlign::alTop);
    ComboBox1 = new TComboBox(Panel1, QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(8, 4, 150, 21);
    ComboBox2 = new TComboBox(Panel1, QStringLiteral("ComboBox2"));
    ComboBox2->setGeometry(162, 4, 96, 21);
    ComboBox2->addItems(lookup::Comparacoes5());
    Word_Search = new TEdit(Panel1, QStringLiteral("Word_Search"));
    Word_Search->setGeometry(8, 29, 250, 21);
    RadioMaiuscula = new TRadioButton(Panel1, QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->SetCaption(QStringLiteral("&Maiúsculas"));
    RadioMaiuscula->setGeometry(270, 2, 120, 17);
    RadioMaiuscula->SetChecked(true);
    RadioMinuscula = new TRadioButton(Panel1, QStringLiteral("RadioMinuscula"));
    RadioMinuscula->SetCaption(QStringLiteral("Mi&núsculas"));
    RadioMinuscula->setGeometry(270, 18, 120, 17);
    RadioIdentico = new TRadioButton(Panel1, QStringLiteral("RadioIdentico"));
    RadioIdentico->SetCaption(QStringLiteral("&Idêntico"));
    RadioIdentico->setGeometry(270, 34, 120, 17);

    Query = lookup::ConsultaDaJanela(this);
    DBGrid1 = new lookup::TGradePesquisa(this, QStringLiteral("DBGrid1"));
    SetAlign(DBGrid1, TAlign::alClient);
    DBGrid1->SetDataSet(Query);

    PopupMenu1 = lookup::MenuDaJanela(this, QStringLiteral("&Localizar"), Pesquisar1, OK1, Cancela1);
    SetPopupMenu(this, PopupMenu1);
    SetPopupMenu(DBGrid1, PopupMenu1);
    PopupMenu2 = new TPopupMenu(this, QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->Add(QStringLiteral("Localizar1"), QStringLiteral("Localizar"), QKeySequence(Qt::Key_Return));
    SetPopupMenu(Word_Search, PopupMenu2);

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioIdentico);
    setTabOrder(RadioIdentico, DBGrid1);
    Word_Search->setFocus();

    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    DBGrid1->OnDblClick = [this](QObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](const QString& f) { DBGrid1TitleClick(f); };
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    OK1->OnClick = [this](QObject* s) { OK1Click(s); };
    Cancela1->OnClick = [this](QObject* s) { Cancela1Click(s); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    Word_Search->OnChange = [this](QObject* s) { Word_SearchChange(s); };
    Word_Search->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Word_SearchKeyDown(s, k, m); };
    OnShow = [this](QObject* s) { FormShow(s); };
    Query->AfterOpen = [this](QObject* s) { QueryAfterOpen(s); };
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField)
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
            if (nome.toUpper() == QLatin1String("ROWID")) rowid = i;
        }
        // Positions count the ROWID column even though the list ends up without it.
        int escolhido = lookup::IndiceValido(ComboBox1, DefaultField - 1);
        if (rowid >= 0) {
            ComboBox1->removeItem(rowid);
            if (escolhido == rowid) escolhido = -1;
            else if (escolhido > rowid) --escolhido;
        }
        ComboBox1->SetItemIndex(escolhido);
        ComboBox2->SetItemIndex(lookup::IndiceValido(ComboBox2, DefaultOperator - 1));
        Tag = 1;
    } else {
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        Tag = 0;
    }

    QVariant resultado;
    if (ShowModal() == mrOk) resultado = Query->Fields(ResultField - 1).Value();
    return resultado;
}

lookup::TComparacao TF_PesquisaGlobal5::Predicado(const QString& operador, const QString& valor)
{
    return lookup::Predicado(operador, valor);
}

lookup::TModoCaixa TF_PesquisaGlobal5::ModoCaixa() const
{
    return lookup::ModoDosRadios(RadioMaiuscula, RadioMinuscula);
}

void TF_PesquisaGlobal5::B_OKClick(QObject*) { SetModalResult(mrOk); }

void TF_PesquisaGlobal5::B_CancelaClick(QObject*) { SetModalResult(mrCancel); }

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
        CursorGuard ampulheta(TCursor::crHourGlass);
        lookup::AplicaFiltro(*Query, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(), ModoCaixa());
        Query->Open();
    }
    if (Query->IsEmpty()) return;
    // Two rows or more: the user chooses; the caller of the search goes no further.
    Query->First();
    if (Query->RecordCount() >= 2) Abort();
    B_OK->Click();
}

void TF_PesquisaGlobal5::Pesquisar1Click(QObject*) { B_Localiza->Click(); }

void TF_PesquisaGlobal5::OK1Click(QObject*) { B_OK->Click(); }

void TF_PesquisaGlobal5::Cancela1Click(QObject*) { B_Cancela->Click(); }

void TF_PesquisaGlobal5::Localizar1Click(QObject*)
{
    B_Localiza->Click();
    DBGrid1->setFocus();
}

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

void TF_PesquisaGlobal5::QueryAfterOpen(QObject*)
{
    lookup::EscondeRowid(*Query);
}
