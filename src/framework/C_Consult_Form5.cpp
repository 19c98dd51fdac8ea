/*
 * Builds the consultation window's extra tool-bar buttons, and sorts a grid's query when a column
 * title is clicked. Sorting rewrites the SQL text from its ORDER BY marker on and reopens the
 * query. CliqueTitulo takes the query from the column's grid and passes its statement to
 * SortStatement, so the statement edit also works on its own.
 */
#include "framework/C_Consult_Form5.h"
#include "platform/app/Cursor.h"

using namespace platform::ui;
using platform::app::SetScreenCursor;
using platform::app::TCursor;

TF_Consult_Form5::TF_Consult_Form5(QWidget* AOwner, const QString& name) : TF_Single_Form5(AOwner, name)
{
    ToolButton1 = new TToolButton(ToolBar1, QStringLiteral("ToolButton1"), 8);
    ToolBar1->Place(ToolButton1, 66);
    // Left positions run B_Sair 1, ToolButton1 66, B_Localiza 74, b_detalhe 139, b_imprime 204,
    // b_grafico 269, and each button is 65 wide.
    b_detalhe = NewToolButton(ToolBar1, QStringLiteral("b_detalhe"), 139, QStringLiteral("&Detalhes"),
                              QStringLiteral("Exibir detalhes do item selecionado"), QStringLiteral("detalhe"));
    b_grafico = NewToolButton(ToolBar1, QStringLiteral("b_grafico"), 269, QStringLiteral("&Gráfico"),
                              QStringLiteral("Exibir o gráfico da consulta"), QStringLiteral("grafico"));
    b_grafico->hide();
    b_imprime = NewToolButton(ToolBar1, QStringLiteral("b_imprime"), 204, QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir os dados da consulta"), QStringLiteral("imprime"));
    PrintDialog1 = new TPrintDialog(this, QStringLiteral("PrintDialog1"));
    B_Localiza = NewToolButton(ToolBar1, QStringLiteral("B_Localiza"), 74, QStringLiteral("&Localizar"),
                               QStringLiteral("Localiza um registro"), QStringLiteral("localiza"));

    SetCaption(QStringLiteral("F_Consult_Form5"));
    // Replaces the hint "Fechar a tela" that TF_Single_Form5 gave this button.
    SetHint(B_Sair, QStringLiteral("Fechar a janela"));
    // Adds a maximize button to the flags TF_Single_Form5 set, which leave it out.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
}

// Only takes the focus off the current control, which runs that control's exit handling.
void TF_Consult_Form5::B_LocalizaClick(QObject*) { SetActiveControl(nullptr); }

void TF_Consult_Form5::SortStatement(platform::db::TStrings& sql, const QString& fieldName)
{
    static const QString kOrderMarker = QStringLiteral("/* Clausula ORDER BY */");
    // Line 0 never counts as a marker: 0 stands for "none found".
    int marker = 0;
    for (int i = 0; i < sql.Count(); ++i)
        if (sql[i].contains(kOrderMarker)) marker = i;
    if (marker != 0) {
        while (sql.Count() > marker) sql.Delete(sql.Count() - 1);
    } else {
        sql.Add(QStringLiteral("/* Clausula WHERE */"));
    }
    sql.Add(kOrderMarker);
    QString quoted = fieldName;
    // Embedded quotes are doubled, so a field a"b is written as ORDER BY "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    sql.Add(QStringLiteral("ORDER BY \"") + quoted + u'"');
}

void TF_Consult_Form5::CliqueTitulo(TColumn* Column)
{
    SetScreenCursor(TCursor::crHourGlass);
    // The destructor restores the default cursor on every exit, including the early return and a
    // failing Open.
    struct Restore {
        ~Restore() { SetScreenCursor(TCursor::crDefault); }
    } restore;

    platform::db::TQuery* q = Column->Grid()->DataSet();
    // For a grid with no dataset, the cursor change is the only effect.
    if (!q) return;
    SortStatement(q->SQL(), Column->FieldName());
    // Close then Open runs the edited statement again.
    q->Close();
    q->Open();
}
