#pragma once
#include "platform/ui/Forms.h"

// Layout-only base of the module's single windows: the white tool-bar strip at the top.
class TF_Global_Form5 : public platform::ui::TForm {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* AOwner = nullptr, const QString& name = QStringLiteral("F_Global_Form5"));

    platform::ui::TPanel* Panel_ToolBar;
    platform::ui::TPanel* Panel_TopToolBar;
    platform::ui::TToolBar* ToolBar1;
    platform::ui::TBevel* Bevel_Panel;
    platform::ui::TPanel* Panel_Separator_1;
};

// Builds the white tool-bar strip shared by the module's windows (panel, top margin, tool bar, bottom line).
struct ToolBarStrip {
    platform::ui::TPanel* Panel_ToolBar;
    platform::ui::TPanel* Panel_TopToolBar;
    platform::ui::TToolBar* ToolBar1;
    platform::ui::TBevel* Bevel_Panel;
};
ToolBarStrip MakeToolBarStrip(QWidget* window);

// Enter acts like Tab, except in a data grid (next column, wrapping to the first; the grid still
// gets the key) and in a multi-line text field (a new line).
void EnterKeyRule(platform::ui::TForm* form, QChar& Key);

// Speed button of the module's tool bars: flat, bold navy caption under its glyph, hint shown.
platform::ui::TSpeedButton* NewToolButton(platform::ui::TToolBar* bar, const QString& name, int left, const QString& caption,
                                          const QString& hint, const QString& glyph);
