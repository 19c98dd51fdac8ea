/*
 * Builds the white tool-bar strip that the module's windows start from, plus two helpers they
 * share: the Enter-as-Tab key rule and the tool-bar button factory. TF_Global_Form5 lays out the
 * strip and a separator. Descendants then place their buttons on ToolBar1 through NewToolButton.
 */
#include "framework/C_Global_Form5.h"
#include "platform/ui/Glyphs.h"

#include <QPlainTextEdit>
#include <QTextEdit>

using namespace platform::ui;

ToolBarStrip MakeToolBarStrip(QWidget* window)
{
    ToolBarStrip s{};
    s.Panel_ToolBar = new TPanel(window, QStringLiteral("Panel_ToolBar"));
    s.Panel_ToolBar->resize(window->width(), 37);
    s.Panel_ToolBar->SetColor(Qt::white);
    SetAlign(s.Panel_ToolBar, TAlign::alTop);

    s.Panel_TopToolBar = new TPanel(s.Panel_ToolBar, QStringLiteral("Panel_TopToolBar"));
    s.Panel_TopToolBar->resize(window->width(), 5);
    s.Panel_TopToolBar->SetColor(Qt::white);
    SetAlign(s.Panel_TopToolBar, TAlign::alTop);

    s.ToolBar1 = new TToolBar(s.Panel_ToolBar, QStringLiteral("ToolBar1"));
    s.ToolBar1->setGeometry(0, 5, window->width(), 30);
    s.ToolBar1->ButtonHeight = 26;
    s.ToolBar1->ButtonWidth = 70;
    SetAlign(s.ToolBar1, TAlign::alTop);

    s.Bevel_Panel = new TBevel(s.Panel_ToolBar, QStringLiteral("Bevel_Panel"));
    s.Bevel_Panel->resize(window->width(), 3);
    SetAlign(s.Bevel_Panel, TAlign::alBottom);
    return s;
}

TF_Global_Form5::TF_Global_Form5(QWidget* AOwner, const QString& name) : TForm(AOwner, name)
{
    SetCaption(QStringLiteral("<Inserir um Título>"));
    resize(398, 210);
    const ToolBarStrip s = MakeToolBarStrip(this);
    Panel_ToolBar = s.Panel_ToolBar;
    Panel_TopToolBar = s.Panel_TopToolBar;
    ToolBar1 = s.ToolBar1;
    Bevel_Panel = s.Bevel_Panel;
    Panel_Separator_1 = new TPanel(ToolBar1, QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->resize(1, 26);
    Panel_Separator_1->SetColor(Qt::white);
    ToolBar1->Place(Panel_Separator_1, 0);
    // White here; TF_Single_Form5 sets black afterwards.
    SetFontColor(this, Qt::white);
    SetClientSize(398, 210);
    SetBorderStyle(TBorderStyle::bsSingle);
}

void EnterKeyRule(TForm* form, QChar& Key)
{
    // Only Enter is handled; every other key passes through unchanged.
    if (Key != QChar(VK_RETURN)) return;
    QWidget* c = form->ActiveControl();
    if (auto* grid = dynamic_cast<TColumnSelector*>(c)) {
        // With three fields, index 0 goes to 1, 1 goes to 2 and 2 wraps to 0. Key is left as it
        // is, so the grid also gets the Enter.
        if (grid->SelectedIndex() < grid->FieldCount() - 1) grid->SetSelectedIndex(grid->SelectedIndex() + 1);
        else grid->SetSelectedIndex(0);
        return;
    }
    // Key is kept, so the multi-line field inserts its new line and the focus stays there.
    if (qobject_cast<QPlainTextEdit*>(c) || qobject_cast<QTextEdit*>(c)) return;
    // Clearing Key keeps the control from getting Enter; SelectNext(true) then moves the focus
    // forward as Tab would.
    Key = QChar();
    form->SelectNext(true);
}

TSpeedButton* NewToolButton(TToolBar* bar, const QString& name, int left, const QString& caption, const QString& hint,
                            const QString& glyph)
{
    auto* b = new TSpeedButton(bar, name);
    b->SetCaption(caption);
    SetHint(b, hint);
    b->SetGlyph(Glyph(glyph));
    // The 26 height matches the tool bar's ButtonHeight; left is the x position on the bar.
    b->resize(65, 26);
    bar->Place(b, left);
    return b;
}
