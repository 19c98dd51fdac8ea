/*
 * Holds free helpers for the layout and controls the lookup dialogs share. They build the white
 * top strip and the tool bar inside it, the tool-bar buttons, the dialog's query and its menu.
 * They also give the two orders of the comparison list. Others read a combo index or the case
 * buttons and hide ROWID fields of an open query.
 */
#include "lookup/PesquisaTela.h"

#include "platform/db/Query.h"
#include "platform/ui/Menus.h"

namespace lookup {

using namespace platform::ui;

TPanel* BarraDeFerramentas(QWidget* janela, const QString& nome)
{
    auto* barra = new TPanel(janela, nome);
    barra->SetColor(Qt::white);
    barra->resize(janela->width(), 37);
    SetAlign(barra, TAlign::alTop);
    return barra;
}

TToolBar* ToolBarDe(TPanel* barra, const QString& nome)
{
    // A 5-pixel margin above the buttons.
    auto* margem = new QWidget(barra);
    // Created before the tool bar so that, both aligned to the top, the margin sits above it.
    margem->resize(barra->width(), 5);
    SetAlign(margem, TAlign::alTop);
    auto* tb = new TToolBar(barra, nome);
    tb->resize(barra->width(), 30);
    SetAlign(tb, TAlign::alTop);
    // Matches the 26-pixel height BotaoDaBarra gives each button.
    tb->ButtonHeight = 26;
    return tb;
}

TSpeedButton* BotaoDaBarra(TToolBar* barra, const QString& nome, const QString& caption, int left, int width)
{
    auto* b = new TSpeedButton(barra, nome);
    b->SetCaption(caption);
    b->resize(width, 26);
    // Place puts the button at its given left within the bar.
    barra->Place(b, left);
    return b;
}

platform::db::TQuery* ConsultaDaJanela(QObject* janela)
{
    auto* q = new platform::db::TQuery(janela);
    q->setObjectName(QStringLiteral("Query"));
    // MotorDe later finds the engine through this database name.
    q->SetDatabaseName(QStringLiteral("Data_Base"));
    return q;
}

TPopupMenu* MenuDaJanela(QWidget* janela, const QString& pesquisar, TMenuItem*& Pesquisar1, TMenuItem*& OK1, TMenuItem*& Cancela1)
{
    auto* menu = new TPopupMenu(janela, QStringLiteral("PopupMenu1"));
    Pesquisar1 = menu->Add(QStringLiteral("Pesquisar1"), pesquisar, QKeySequence(Qt::Key_F3));
    menu->AddSeparator(QStringLiteral("N1"));
    OK1 = menu->Add(QStringLiteral("OK1"), QStringLiteral("OK"), QKeySequence(Qt::Key_Return));
    Cancela1 = menu->Add(QStringLiteral("Cancela1"), QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    return menu;
}

QStringList Comparacoes5()
{
    // Both lists hold the same nine entries in a different order. A combo index therefore means
    // different comparisons in the two dialogs: index 0 is Iniciado here and Contendo in
    // Comparacoes2.
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

QStringList Comparacoes2()
{
    return {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
            QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
}

// For example, with 9 entries, index 9 or -2 gives -1.
int IndiceValido(const TComboBox* lista, int indice) { return indice >= 0 && indice < lista->count() ? indice : -1; }

TModoCaixa ModoDosRadios(const TRadioButton* maiuscula, const TRadioButton* minuscula)
{
    // Maiúsculas wins if both buttons report checked.
    if (maiuscula->Checked()) return TModoCaixa::Maiusculas;
    if (minuscula->Checked()) return TModoCaixa::Minusculas;
    return TModoCaixa::Identico;
}

void EscondeRowid(platform::db::TQuery& query)
{
    for (int i = 0; i < query.FieldCount(); ++i)
        if (query.Fields(i).FieldName().toUpper() == QLatin1String("ROWID")) query.Fields(i).SetVisible(false);
}

}   // namespace lookup
