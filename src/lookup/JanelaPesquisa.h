#pragma once
// The base of the four lookup dialogs: the members they all have and the steps of set-up they share.
// Each dialog still lays itself out in its own order, with its own sizes and places.
#include "lookup/PesquisaComum.h"
#include "lookup/PesquisaTela.h"
#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QRect>
#include <QStringList>

namespace lookup {

// What every lookup dialog has: the tool-bar strip with OK, Cancela and the hidden Tabela, the search
// panel Panel1 with its text field, the query, the window's menu and the search panel's menu.
class TJanelaPesquisa : public platform::ui::TForm {
    Q_OBJECT
public:
    platform::ui::TPanel* Panel_ToolBar;
    platform::ui::TSpeedButton* B_OK = nullptr;
    platform::ui::TSpeedButton* B_Cancela = nullptr;
    platform::ui::TSpeedButton* B_Tabela = nullptr;
    platform::ui::TPanel* Panel1 = nullptr;
    platform::ui::TEdit* Word_Search = nullptr;
    platform::db::TQuery* Query = nullptr;
    platform::ui::TPopupMenu* PopupMenu1 = nullptr;
    platform::ui::TMenuItem* Pesquisar1 = nullptr;
    platform::ui::TMenuItem* OK1 = nullptr;
    platform::ui::TMenuItem* Cancela1 = nullptr;
    platform::ui::TPopupMenu* PopupMenu2 = nullptr;

    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    void OK1Click(QObject* Sender);
    void Cancela1Click(QObject* Sender);

protected:
    // The caption "Pesquisa ", the client size and the white strip "Panel_ToolBar" at the top.
    TJanelaPesquisa(QWidget* AOwner, const QString& name, int clientWidth, int clientHeight);
    // OK and Cancela at the start of the tool bar, `largura` wide each.
    void CriaOkCancela(platform::ui::TToolBar* barra, int largura);
    // Tabela, hidden: no caller offers it.
    void CriaTabela(platform::ui::TToolBar* barra, int left, int largura);
    // "Panel1" across the window under the tool bar.
    void CriaPainel1(int altura);
    void CriaWordSearch(const QRect& lugar);
    // "Query" on "Data_Base".
    void CriaConsulta();
    // "PopupMenu1" with its search item captioned `pesquisar`.
    void CriaMenu(const QString& pesquisar);
    // "PopupMenu2" with its one item, on Enter.
    platform::ui::TMenuItem* CriaMenuDoPainel(const QString& item, const QString& caption);
    // OK, Cancela and their menu items to the handlers above.
    void LigaOkCancela();
};

// The three dialogs that filter by one chosen column: the list of columns, the comparisons and the
// three case buttons beside the text field.
class TJanelaPesquisaFiltro : public TJanelaPesquisa {
    Q_OBJECT
public:
    platform::ui::TComboBox* ComboBox1 = nullptr;
    platform::ui::TComboBox* ComboBox2 = nullptr;
    platform::ui::TRadioButton* RadioMaiuscula = nullptr;
    platform::ui::TRadioButton* RadioMinuscula = nullptr;
    platform::ui::TRadioButton* RadioIdentico = nullptr;

    // The comparison part of the filter line, and the value it binds.
    TComparacao Predicado(const QString& operador, const QString& valor);

protected:
    using TJanelaPesquisa::TJanelaPesquisa;
    // Where the filter's controls sit in Panel1.
    struct TLugares {
        QRect Colunas, Comparacoes, Texto, Maiuscula, Minuscula, Identico;
    };
    // ComboBox1, ComboBox2 with `comparacoes`, Word_Search and the case buttons, "Maiúsculas" checked.
    void CriaFiltro(const QStringList& comparacoes, const TLugares& lugares);
    TModoCaixa ModoCaixa() const;
};

}   // namespace lookup
