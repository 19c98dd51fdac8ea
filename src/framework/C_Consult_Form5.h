#pragma once
#include "framework/C_Form5.h"
#include "platform/ui/DBGrid.h"

// Consultation window: search, detail, print and chart buttons, and sorting a data grid by
// clicking a column title (a descendant binds its grid's OnTitleClick to CliqueTitulo).
class TF_Consult_Form5 : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget* AOwner = nullptr, const QString& name = QStringLiteral("F_Consult_Form5"));

    platform::ui::TToolButton* ToolButton1;
    platform::ui::TSpeedButton* b_detalhe;
    platform::ui::TSpeedButton* b_grafico;
    platform::ui::TSpeedButton* b_imprime;
    platform::ui::TPrintDialog* PrintDialog1;
    platform::ui::TSpeedButton* B_Localiza;

    virtual void B_LocalizaClick(QObject* Sender);
    // Sorts the grid's query by the clicked column: replaces everything from the statement's
    // "/* Clausula ORDER BY */" marker on with a new marker and ORDER BY line, and reopens it.
    virtual void CliqueTitulo(platform::ui::TColumn* Column);
    // The statement edit CliqueTitulo makes, on its own.
    static void SortStatement(platform::db::TStrings& sql, const QString& fieldName);
};
