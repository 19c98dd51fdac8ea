#pragma once
// Classic lookup dialog: the caller writes the statement into `Query` (with a :WordSearch parameter
// when the search panel is used), sets ResultField and WordSearch and calls Open.
#include "lookup/GradePesquisa.h"
#include "lookup/JanelaPesquisa.h"

#include <QVariant>
#include <QVariantList>

class TF_PesquisaGlobal : public lookup::TJanelaPesquisa {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* AOwner = nullptr);

    int ResultField = 1;
    bool WordSearch = false;

    // Field ResultField (1-based) of the confirmed row in its own type; Null when cancelled.
    QVariant Open();
    // Field `index` (1-based) of the last confirmed row; Null outside the row.
    QVariant GetResults(int index) const;

    platform::ui::TToolBar* ToolBar1;
    platform::ui::TLabel* Label1;
    platform::ui::TRadioButton* RadioButton1;
    platform::ui::TRadioButton* RadioButton2;
    platform::ui::TRadioButton* RadioButton3;
    platform::ui::TSpeedButton* B_Pesquisa;
    lookup::TGradePesquisa* DBGrid1;
    platform::ui::TMenuItem* Pesquisar2;

    void FormShow(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void DBGrid1TitleClick(const QString& FieldName);
    void B_PesquisaClick(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void Pesquisar2Click(QObject* Sender);

private:
    // The LIKE pattern of the typed text for the checked search mode.
    QString Padrao() const;
    void PreparaPesquisa();
    QVariantList Results;
};

// Sorts the grid's query by a column, ascending and descending in turn, keeping the statement's
// WHERE and its parameter values. A failed re-query puts the previous statement back.
void OrdenaGridPorColuna(lookup::TGradePesquisa* Grid, const QString& FieldName);

extern TF_PesquisaGlobal* F_PesquisaGlobal;
