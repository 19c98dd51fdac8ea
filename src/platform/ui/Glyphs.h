#pragma once
#include <QIcon>

namespace platform::ui {

// The tool-bar glyphs of the module, drawn in code so they stay one consistent set:
// "visualiza", "imprime", "sair", "exportar", "envia", "localiza", "detalhe", "grafico",
// "configura", "ok", "cancela", "salvar", "calendario", and the paging arrows "primeira", "anterior", "proxima", "ultima".
// An unknown name gives an empty icon.
QIcon Glyph(const QString& name);

}   // namespace platform::ui
