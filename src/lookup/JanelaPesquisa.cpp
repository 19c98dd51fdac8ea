/*
 * Implements the set-up steps shared by the lookup dialogs and the OK and Cancela handlers. The
 * constructor sets the caption and size and adds the tool-bar strip; each dialog then calls the
 * Cria helpers in its own order. CriaPainel1 has to come before CriaWordSearch and CriaFiltro,
 * which put their controls in Panel1. LigaOkCancela needs the buttons from CriaOkCancela and the
 * items from CriaMenu. The buttons set the modal result, and the menu items click the buttons, so
 * both routes end in the same handler.
 */
#include "lookup/JanelaPesquisa.h"

namespace lookup {

using namespace platform::ui;

TJanelaPesquisa::TJanelaPesquisa(QWidget* AOwner, const QString& name, int clientWidth, int clientHeight) : TForm(AOwner, name)
{
    SetCaption(QStringLiteral("Pesquisa "));
    SetClientSize(clientWidth, clientHeight);
    Panel_ToolBar = BarraDeFerramentas(this, QStringLiteral("Panel_ToolBar"));
}

void TJanelaPesquisa::CriaOkCancela(TToolBar* barra, int largura)
{
    B_OK = BotaoDaBarra(barra, QStringLiteral("B_OK"), QStringLiteral("&OK"), 0, largura);
    // Cancela starts where OK ends. With a width of 65, OK sits at 0 and Cancela at 65.
    B_Cancela = BotaoDaBarra(barra, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), largura, largura);
}

void TJanelaPesquisa::CriaTabela(TToolBar* barra, int left, int largura)
{
    B_Tabela = BotaoDaBarra(barra, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), left, largura);
    B_Tabela->hide();
}

void TJanelaPesquisa::CriaPainel1(int altura)
{
    Panel1 = new TPanel(this, QStringLiteral("Panel1"));
    // Given the window's width first; the top alignment then places it below the strip aligned
    // earlier.
    Panel1->resize(width(), altura);
    SetAlign(Panel1, TAlign::alTop);
}

void TJanelaPesquisa::CriaWordSearch(const QRect& lugar)
{
    Word_Search = new TEdit(Panel1, QStringLiteral("Word_Search"));
    Word_Search->setGeometry(lugar);
}

void TJanelaPesquisa::CriaConsulta() { Query = ConsultaDaJanela(this); }

void TJanelaPesquisa::CriaMenu(const QString& pesquisar)
{
    // MenuDaJanela fills Pesquisar1, OK1 and Cancela1 through its reference parameters.
    PopupMenu1 = MenuDaJanela(this, pesquisar, Pesquisar1, OK1, Cancela1);
}

TMenuItem* TJanelaPesquisa::CriaMenuDoPainel(const QString& item, const QString& caption)
{
    PopupMenu2 = new TPopupMenu(this, QStringLiteral("PopupMenu2"));
    // The item is returned so the caller can attach its own handler; Enter is its shortcut.
    return PopupMenu2->Add(item, caption, QKeySequence(Qt::Key_Return));
}

void TJanelaPesquisa::LigaOkCancela()
{
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    OK1->OnClick = [this](QObject* s) { OK1Click(s); };
    Cancela1->OnClick = [this](QObject* s) { Cancela1Click(s); };
}

void TJanelaPesquisa::B_OKClick(QObject*) { SetModalResult(mrOk); }

void TJanelaPesquisa::B_CancelaClick(QObject*) { SetModalResult(mrCancel); }

// Clicking the button, rather than setting the result here, keeps any handler on B_OK in the path.
void TJanelaPesquisa::OK1Click(QObject*) { B_OK->Click(); }

void TJanelaPesquisa::Cancela1Click(QObject*) { B_Cancela->Click(); }

void TJanelaPesquisaFiltro::CriaFiltro(const QStringList& comparacoes, const TLugares& lugares)
{
    ComboBox1 = new TComboBox(Panel1, QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(lugares.Colunas);
    ComboBox2 = new TComboBox(Panel1, QStringLiteral("ComboBox2"));
    ComboBox2->setGeometry(lugares.Comparacoes);
    ComboBox2->addItems(comparacoes);
    CriaWordSearch(lugares.Texto);
    RadioMaiuscula = new TRadioButton(Panel1, QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->SetCaption(QStringLiteral("&Maiúsculas"));
    RadioMaiuscula->setGeometry(lugares.Maiuscula);
    // With Maiúsculas checked from the start, ModoCaixa answers Maiusculas until the user picks
    // another button.
    RadioMaiuscula->SetChecked(true);
    RadioMinuscula = new TRadioButton(Panel1, QStringLiteral("RadioMinuscula"));
    RadioMinuscula->SetCaption(QStringLiteral("Mi&núsculas"));
    RadioMinuscula->setGeometry(lugares.Minuscula);
    RadioIdentico = new TRadioButton(Panel1, QStringLiteral("RadioIdentico"));
    RadioIdentico->SetCaption(QStringLiteral("&Idêntico"));
    RadioIdentico->setGeometry(lugares.Identico);
}

TComparacao TJanelaPesquisaFiltro::Predicado(const QString& operador, const QString& valor)
{
    return lookup::Predicado(operador, valor);
}

// RadioIdentico is never read: Identico is the answer whenever neither of the other two is
// checked.
TModoCaixa TJanelaPesquisaFiltro::ModoCaixa() const { return ModoDosRadios(RadioMaiuscula, RadioMinuscula); }

}   // namespace lookup
