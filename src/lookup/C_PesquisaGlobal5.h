#pragma once
// Lookup dialog, grid edition: runs a caller's SELECT inside an outer query, lets the user filter
// by one column and sort by a title, and returns one column of the confirmed row.
#include "lookup/PesquisaComum.h"
#include "lookup/GradePesquisa.h"
#include "lookup/PesquisaTela.h"
#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QVariant>

class TF_PesquisaGlobal5 : public platform::ui::TForm {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* AOwner = nullptr);

    // The value of column ResultField (1-based, hidden ROWID columns included) of the confirmed
    // row, in the column's own type; Null when cancelled or when the row's column is null.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField = QString());
    // The comparison part of the filter line, and the value it binds.
    lookup::TComparacao Predicado(const QString& operador, const QString& valor);

    platform::ui::TPanel* Panel_ToolBar;
    platform::ui::TToolBar* ToolBar2;
    platform::ui::TSpeedButton* B_OK;
    platform::ui::TSpeedButton* B_Cancela;
    platform::ui::TToolButton* ToolButton2;
    platform::ui::TPanel* Panel2;
    platform::ui::TSpeedButton* B_Localiza;
    platform::ui::TSpeedButton* B_Tabela;
    platform::ui::TPanel* Panel1;
    platform::ui::TComboBox* ComboBox1;
    platform::ui::TComboBox* ComboBox2;
    platform::ui::TEdit* Word_Search;
    platform::ui::TRadioButton* RadioMaiuscula;
    platform::ui::TRadioButton* RadioMinuscula;
    platform::ui::TRadioButton* RadioIdentico;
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
    void B_LocalizaClick(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void OK1Click(QObject* Sender);
    void Cancela1Click(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void Word_SearchChange(QObject* Sender);
    void Word_SearchKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void FormShow(QObject* Sender);
    void QueryAfterOpen(QObject* Sender);

private:
    lookup::TModoCaixa ModoCaixa() const;
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
