#pragma once
#include "framework/NumEdit.h"
#include "platform/report/Report.h"
#include "platform/report/Viewer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

// "Visualização": shows a prepared report page by page, with paging, zoom and printing.
class TF_Preview : public platform::ui::TForm {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* AOwner = nullptr);

    platform::report::TViewer* ppViewer1;
    platform::report::TThumbnails* ppThumbnails;
    platform::ui::TPanel* Panel1;
    platform::ui::TLabel* L_Status;
    platform::ui::TToolBar* ToolBar1;
    platform::ui::TSpeedButton* B_Imprime;
    platform::ui::TSpeedButton* B_Exportar;
    platform::ui::TToolButton* ToolButton7;
    platform::ui::TSpeedButton* B_Sair;
    platform::ui::TPanel* Panel4;
    platform::ui::TPanel* Panel2;
    platform::ui::TSpeedButton* SpeedButton3;
    platform::ui::TSpeedButton* SpeedButton4;
    platform::ui::TSpeedButton* SpeedButton5;
    platform::ui::TSpeedButton* SpeedButton6;
    TNumEdit* NumEdit1;
    platform::ui::TLabel* Label2;
    platform::ui::TPanel* Panel3;
    platform::ui::TLabel* Label3;
    platform::ui::TPopupMenu* PopupMenu1;
    platform::ui::TMenuItem* Imprime1;
    platform::ui::TMenuItem* Irparapgina1;
    platform::ui::TMenuItem* Zoom1;
    platform::ui::TMenuItem* Sair1;
    platform::ui::TComboBox* AdrockComboBox1;

    bool Executed = false;

    // Shows the report modally; returns when the window closes. Frees neither the report nor the window.
    void Execute(platform::report::TReport* Report);

    virtual void FormShow(QObject* Sender);
    virtual void NumEdit1Enter(QObject* Sender);
    virtual void NumEdit1Exit(QObject* Sender);
    virtual void NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    virtual void ppViewer1PageChange(QObject* Sender);
    virtual void ppViewer1StatusChange(QObject* Sender);
    virtual void SpeedButton3Click(QObject* Sender);
    virtual void SpeedButton4Click(QObject* Sender);
    virtual void SpeedButton5Click(QObject* Sender);
    virtual void SpeedButton6Click(QObject* Sender);
    virtual void AdrockComboBox1Change(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    // The export dialog for the report on show: its rows as a workbook, or the report as a PDF file.
    virtual void B_ExportarClick(QObject* Sender);
    virtual void B_SairClick(QObject* Sender);
    virtual void Imprime1Click(QObject* Sender);
    virtual void Sair1Click(QObject* Sender);
    virtual void Irparapgina1Click(QObject* Sender);
    virtual void Zoom1Click(QObject* Sender);
};

extern TF_Preview* F_Preview;
