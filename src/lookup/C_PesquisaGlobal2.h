#pragma once
// Lookup dialog with word search: the grid-edition dialog's statement, filter and sort, with the
// search button in the search panel and no row count, no ROWID handling and no initial sort.
#include "lookup/GradePesquisa.h"
#include "lookup/PesquisaComum.h"
#include "lookup/PesquisaTela.h"
#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QVariant>

class TF_PesquisaGlobal2 : public platform::ui::TForm {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* AOwner = nullptr);

    // The value of column ResultField (1-based) of the confirmed row in the column's own type;
    // Null when cancelled or when the row's column is null.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);
    lookup::TComparacao Predicado(const QString& operador, const QString& valor);

    platform::ui::TPanel* Panel_ToolBar;
    platform::ui::TToolBar* ToolBar1;
    platform::ui::TSpeedButton* B_OK;
    platform::ui::TSpeedButton* B_Cancela;
    platform::ui::TToolButton* ToolButton1;
    platform::ui::TSpeedButton* B_Tabela;
    platform::ui::TPanel* Panel1;
    platform::ui::TComboBox* ComboBox1;
    platform::ui::TComboBox* ComboBox2;
    platform::ui::TEdit* Word_Search;
    platform::ui::TRadioButton* RadioMaiuscula;
    platform::ui::TRadioButton* RadioMinuscula;
    platform::ui::TRadioButton* RadioIdentico;
    platform::ui::TSpeedButton* B_Pesquisa;
    lookup::TGradePesquisa* DBGrid1;
    platform::db::TQuery* Query;
    platform::ui::TPopupMenu* PopupMenu1;
    platform::ui::TMenuItem* Pesquisar1;
    platform::ui::TMenuItem* OK1;
    platform::ui::TMenuItem* Cancela1;
    platform::ui::TPopupMenu* PopupMenu2;
    platform::ui::TMenuItem* Localizar1;

    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void DBGrid1TitleClick(const QString& FieldName);
    void DBGrid1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void B_PesquisaClick(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void OK1Click(QObject* Sender);
    void Cancela1Click(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void Word_SearchKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void FormShow(QObject* Sender);
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
