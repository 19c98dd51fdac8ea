#pragma once
#include "framework/C_Global_Form5.h"
#include "platform/i18n/Translation.h"

// Base of every report window: "&Visualiza", "&Imprime", "&Sair" (and the hidden "E&xportar",
// "&Envia") on the white tool bar, and the guard that runs the preview and print actions one at a
// time, after the focused field has been left.
//
// A descendant overrides B_VisualizaClick (calling the base first) and either overrides
// B_ImprimeClick or binds B_Imprime->OnClick to its own handler in its constructor; FormCreate
// captures whatever the most derived constructor bound.
class TF_Print_Form5 : public platform::ui::TForm {
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget* AOwner = nullptr, const QString& name = QStringLiteral("F_Print_Form5"));

    platform::ui::TPrintDialog* PrintDialog1;
    platform::ui::TPanel* Panel_ToolBar;
    platform::ui::TPanel* Panel_TopToolBar;
    platform::ui::TToolBar* ToolBar1;
    platform::ui::TSpeedButton* B_Sair;
    platform::ui::TSpeedButton* B_Imprime;
    platform::ui::TSpeedButton* B_Visualiza;
    platform::ui::TBevel* Bevel_Panel;
    platform::ui::TSpeedButton* B_Envia;
    platform::i18n::TsiLang* siLang_F_Print_Form5;
    platform::ui::TSpeedButton* B_Exportar;
    platform::ui::TToolButton* ToolButton1;

    bool BotaoClicado = false;
    platform::ui::TNotifyEvent EventoVisualizaFilho;
    platform::ui::TNotifyEvent EventoImprimeFilho;

    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormKeyPress(QObject* Sender, QChar& Key);
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    virtual void B_SairClick(QObject* Sender);
    virtual void ToolButton6Click(QObject* Sender);
    virtual void B_ConfiguraClick(QObject* Sender);

    // Shows `Report` in the preview window, modally, and releases the preview afterwards, also
    // when showing fails. The report engine installs the runner (PreviewRunner).
    virtual void Preview(QObject* Sender, QObject* Report);
    using TPreviewRunner = std::function<void(TF_Print_Form5* Owner, QObject* Sender, QObject* Report)>;
    static TPreviewRunner PreviewRunner;

protected:
    // The guarded actions that FormCreate puts on the two buttons.
    void GuardedVisualiza(QObject* Sender) { RunGuarded(EventoVisualizaFilho, Sender); }
    void GuardedImprime(QObject* Sender) { RunGuarded(EventoImprimeFilho, Sender); }
    void RunGuarded(const platform::ui::TNotifyEvent& handler, QObject* Sender);
};
