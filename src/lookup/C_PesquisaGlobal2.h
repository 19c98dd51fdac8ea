#pragma once
// Lookup dialog with word search: the grid-edition dialog's statement, filter and sort, with the
// search button in the search panel and no row count, no ROWID handling and no initial sort.
#include "lookup/GradePesquisa.h"
#include "lookup/JanelaPesquisa.h"

#include <QVariant>

class TF_PesquisaGlobal2 : public lookup::TJanelaPesquisaFiltro {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* AOwner = nullptr);

    // The value of column ResultField (1-based) of the confirmed row in the column's own type;
    // Null when cancelled or when the row's column is null.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

    platform::ui::TToolBar* ToolBar1;
    platform::ui::TToolButton* ToolButton1;
    platform::ui::TSpeedButton* B_Pesquisa;
    lookup::TGradePesquisa* DBGrid1;
    platform::ui::TMenuItem* Localizar1;

    void DBGrid1DblClick(QObject* Sender);
    void DBGrid1TitleClick(const QString& FieldName);
    void DBGrid1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void B_PesquisaClick(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void Word_SearchKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void FormShow(QObject* Sender);
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
