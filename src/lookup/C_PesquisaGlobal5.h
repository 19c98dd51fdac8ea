#pragma once
// Lookup dialog, grid edition: runs a caller's SELECT inside an outer query, lets the user filter
// by one column and sort by a title, and returns one column of the confirmed row.
#include "lookup/GradePesquisa.h"
#include "lookup/JanelaPesquisa.h"

#include <QVariant>

class TF_PesquisaGlobal5 : public lookup::TJanelaPesquisaFiltro {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* AOwner = nullptr);

    // The value of column ResultField (1-based, hidden ROWID columns included) of the confirmed
    // row, in the column's own type; Null when cancelled or when the row's column is null.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField = QString());

    platform::ui::TToolBar* ToolBar2;
    platform::ui::TToolButton* ToolButton2;
    platform::ui::TPanel* Panel2;
    platform::ui::TSpeedButton* B_Localiza;
    lookup::TGradePesquisa* DBGrid1;
    platform::ui::TMenuItem* Localizar1;

    void DBGrid1DblClick(QObject* Sender);
    void DBGrid1TitleClick(const QString& FieldName);
    void B_LocalizaClick(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void Word_SearchChange(QObject* Sender);
    void Word_SearchKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void FormShow(QObject* Sender);
    void QueryAfterOpen(QObject* Sender);
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
