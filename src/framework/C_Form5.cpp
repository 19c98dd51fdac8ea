/*
 * Adds the Sair button and an Esc menu shortcut to the tool-bar window and gives it a resizable
 * dialog frame. The form's events are routed to virtual handlers that descendants override; most
 * of them are empty here.
 */
#include "framework/C_Form5.h"
#include "platform/app/Application.h"

using namespace platform::ui;

TF_Single_Form5::TF_Single_Form5(QWidget* AOwner, const QString& name) : TF_Global_Form5(AOwner, name)
{
    B_Sair = NewToolButton(ToolBar1, QStringLiteral("B_Sair"), 1, QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"),
                           QStringLiteral("sair"));
    PopupMenu3 = new TPopupMenu(this, QStringLiteral("PopupMenu3"));
    // Esc runs Sair1Click, which clicks B_Sair, so any handler a descendant binds to B_Sair also
    // runs on Esc.
    Sair1 = PopupMenu3->Add(QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));

    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetBorderStyle(TBorderStyle::bsSizeable);
    // Overrides the white font that TF_Global_Form5 set.
    SetFontColor(this, Qt::black);
    // The form sees key presses before the focused control does, which FormKeyPress needs in order
    // to apply EnterKeyRule.
    KeyPreview = true;
    SetPopupMenu(this, PopupMenu3);

    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnDestroy = [this](QObject* s) { FormDestroy(s); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    OnShow = [this](QObject* s) { FormShow(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
}

// Lets pending events be handled while the window is being created.
void TF_Single_Form5::FormCreate(QObject*) { platform::app::Application()->ProcessMessages(); }

void TF_Single_Form5::FormShow(QObject*) {}

void TF_Single_Form5::FormDestroy(QObject*) {}

void TF_Single_Form5::FormKeyPress(QObject*, QChar& Key) { EnterKeyRule(this, Key); }

void TF_Single_Form5::B_SairClick(QObject*) { Close(); }

void TF_Single_Form5::Sair1Click(QObject*) { B_Sair->Click(); }
