#pragma once
#include "framework/C_Global_Form5.h"
#include "platform/i18n/Translation.h"
#include "platform/xlsx/Spreadsheet.h"

#include <QVariant>

namespace platform::db {
class TQuery;
class TField;
}
namespace platform::report {
class TReport;
}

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
    platform::xlsx::TSpreadsheetWriter* XLS;

    bool BotaoClicado = false;
    platform::ui::TNotifyEvent EventoVisualizaFilho;
    platform::ui::TNotifyEvent EventoImprimeFilho;
    // What abrir_planilha started to show a file (null until then): ExcelApp the desktop's opener,
    // OpenOffice the office program, OpenDesktop its process id, DocOpenOffice the document's URL.
    QVariant ExcelApp;
    QVariant OpenOffice;
    QVariant OpenDesktop;
    QVariant DocOpenOffice;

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

    // Data export. The query routines read the open query from its first row and leave it past the
    // last; exportar_pdf prints the report, which must be ready to print.
    void exportar_relatorio(platform::db::TQuery* Q_Registro, platform::report::TReport* ppRelatorio, int NumeroTotalColunas);
    // The same dialog for a caller that is not a report window (the preview).
    static void AbrirExportacao(platform::db::TQuery* Q_Registro, platform::report::TReport* ppRelatorio, int NumeroTotalColunas);
    // The rows as a workbook written by XLS; every failure ends in one message and leaves no file.
    void exportar_excel2(platform::db::TQuery* Q_Registro, const QString& caminho);
    // The rows through the spreadsheet application, the cell type read from each value's text;
    // NumeroTotalColunas 0 exports every field.
    void exportar_excel(platform::db::TQuery* Q_Registro, const QString& caminho, int NumeroTotalColunas);
    void exportar_pdf(platform::report::TReport* ppRelatorio, const QString& caminho);

protected:
    // Shows a produced file in the desktop's application for it, else in LibreOffice Calc, else
    // warns; never raises.
    void abrir_planilha(const QString& caminho);
    void abrir_planilha_excel(const QString& caminho);
    void abrir_planilha_openoffice(const QString& caminho);
    void WriteFieldCell(int row, int col, const platform::db::TField& field);
    // The guarded actions that FormCreate puts on the two buttons.
    void GuardedVisualiza(QObject* Sender) { RunGuarded(EventoVisualizaFilho, Sender); }
    void GuardedImprime(QObject* Sender) { RunGuarded(EventoImprimeFilho, Sender); }
    void RunGuarded(const platform::ui::TNotifyEvent& handler, QObject* Sender);
};

extern TF_Print_Form5* F_Print_Form5;
