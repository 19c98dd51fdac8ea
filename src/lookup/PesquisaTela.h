#pragma once
// Pieces of layout and reading of controls that the lookup dialogs have in common.
#include "lookup/PesquisaComum.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

namespace platform::db {
class TQuery;
}

namespace lookup {

// The white strip across the top of the window, 37 high, and a tool bar inside it.
platform::ui::TPanel* BarraDeFerramentas(QWidget* janela, const QString& nome);
platform::ui::TToolBar* ToolBarDe(platform::ui::TPanel* barra, const QString& nome);
// A flat tool-bar button with a navy bold caption, placed at its design-time left.
platform::ui::TSpeedButton* BotaoDaBarra(platform::ui::TToolBar* barra, const QString& nome, const QString& caption, int left,
                                         int width = 65);

// The dialog's query, "Query", on the module's shared database "Data_Base".
platform::db::TQuery* ConsultaDaJanela(QObject* janela);
// The window's menu "PopupMenu1": the search item on F3 (`pesquisar` is its caption), a separator, OK on
// Enter and Cancela on Esc.
platform::ui::TPopupMenu* MenuDaJanela(QWidget* janela, const QString& pesquisar, platform::ui::TMenuItem*& Pesquisar1,
                                       platform::ui::TMenuItem*& OK1, platform::ui::TMenuItem*& Cancela1);

// The comparisons in the order of the grid-edition dialog ("Iniciado" first) and of the word-search
// dialog ("Contendo" first).
QStringList Comparacoes5();
QStringList Comparacoes2();

// `indice` when the list has such an entry, -1 (no selection) otherwise.
int IndiceValido(const platform::ui::TComboBox* lista, int indice);
// The case mode of the checked radio button; neither of the two means "as typed".
TModoCaixa ModoDosRadios(const platform::ui::TRadioButton* maiuscula, const platform::ui::TRadioButton* minuscula);
// Hides every ROWID column of an open query; it still counts in the positions callers give.
void EscondeRowid(platform::db::TQuery& query);

}   // namespace lookup
