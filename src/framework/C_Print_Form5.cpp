/*
 * Base report window with view, print, send and export buttons on the shared tool-bar strip. It
 * also holds the routines descendants call to preview a report, export a query to a spreadsheet or
 * a report to PDF, and open the resulting file. FormCreate saves the view and print handlers bound
 * at creation and rebinds the buttons to guarded wrappers; RunGuarded keeps a second click from
 * starting while an action runs. Preview goes through PreviewRunner when one is set, otherwise
 * through a TF_Preview created and freed for each call. Export failures reach the caller as
 * exceptions, except in exportar_excel2, which turns them into one message.
 */
#include "framework/C_Print_Form5.h"
#include "data/U_Datamodule_Library.h"
#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/app/Application.h"
#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Query.h"
#include "platform/report/Report.h"
#include "platform/ui/Glyphs.h"
#include "platform/xlsx/Desktop.h"
#include "platform/xlsx/SpreadsheetApplication.h"

#include <QRegularExpression>
#include <QTime>

#include <sys/stat.h>

using namespace platform::ui;
using platform::app::Abort;
using platform::app::MessageBox;
using platform::app::MessageDlg;
using platform::app::TMsgDlgType;
using platform::db::TField;
using platform::db::TFieldType;
using platform::db::TQuery;

TF_Print_Form5* F_Print_Form5 = nullptr;

// Empty by default; when set, Preview hands every report to it instead of opening TF_Preview.
TF_Print_Form5::TPreviewRunner TF_Print_Form5::PreviewRunner;

TF_Print_Form5::TF_Print_Form5(QWidget* AOwner, const QString& name) : TForm(AOwner, name)
{
    resize(481, 199);
    PrintDialog1 = new TPrintDialog(this, QStringLiteral("PrintDialog1"));
    PrintDialog1->AllowPageNumbers = true;

    const ToolBarStrip s = MakeToolBarStrip(this);
    Panel_ToolBar = s.Panel_ToolBar;
    Panel_TopToolBar = s.Panel_TopToolBar;
    ToolBar1 = s.ToolBar1;
    Bevel_Panel = s.Bevel_Panel;

    // Left positions are B_Visualiza 0, B_Imprime 65, B_Exportar 130, B_Envia 195, B_Sair 260 and
    // ToolButton1 325; B_Envia and B_Exportar start hidden.
    B_Sair = NewToolButton(ToolBar1, QStringLiteral("B_Sair"), 260, QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                           QStringLiteral("sair"));
    B_Imprime = NewToolButton(ToolBar1, QStringLiteral("B_Imprime"), 65, QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"), QStringLiteral("imprime"));
    B_Visualiza = NewToolButton(ToolBar1, QStringLiteral("B_Visualiza"), 0, QStringLiteral("&Visualiza"),
                                QStringLiteral("Exibir o relatório em vídeo"), QStringLiteral("visualiza"));
    B_Envia = NewToolButton(ToolBar1, QStringLiteral("B_Envia"), 195, QStringLiteral("&Envia"), QStringLiteral("Enviar E-mail"),
                            QStringLiteral("envia"));
    B_Envia->hide();
    siLang_F_Print_Form5 = new platform::i18n::TsiLang(this, QStringLiteral("siLang_F_Print_Form5"));
    B_Exportar = NewToolButton(ToolBar1, QStringLiteral("B_Exportar"), 130, QStringLiteral("E&xportar"),
                               QStringLiteral("Exportar"), QStringLiteral("exportar"));
    B_Exportar->hide();
    ToolButton1 = new TToolButton(ToolBar1, QStringLiteral("ToolButton1"), 8);
    ToolBar1->Place(ToolButton1, 325);
    XLS = new platform::xlsx::TSpreadsheetWriter(this, QStringLiteral("XLS"));

    // The language table of this window (Portuguese source texts; Spanish and English in translations/).
    auto* t = siLang_F_Print_Form5;
    // The dispatcher is attached only when the data module exists; the captions and hints below
    // are registered either way.
    if (DataModule_Library) t->SetLangDispatcher(DataModule_Library->siLangDispatcher_Main);
    t->Caption(this, "TF_Print_Form5", "Relatorio");
    t->Caption(B_Visualiza, "TF_Print_Form5", "&Visualiza");
    t->Caption(B_Imprime, "TF_Print_Form5", "&Imprime");
    t->Caption(B_Envia, "TF_Print_Form5", "&Envia");
    t->Caption(B_Sair, "TF_Print_Form5", "&Sair");
    t->Hint(B_Visualiza, "TF_Print_Form5", "Exibir o relatório em vídeo");
    t->Hint(B_Imprime, "TF_Print_Form5", "Imprimir o relatório");
    t->Hint(B_Envia, "TF_Print_Form5", "Enviar E-mail");
    t->Hint(B_Sair, "TF_Print_Form5", "Fechar a janela");

    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetFontColor(this, Qt::black);
    SetClientSize(481, 199);
    SetBorderStyle(TBorderStyle::bsSingle);
    // Lets FormKeyPress see keys before the focused control does.
    KeyPreview = true;

    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    OnShow = [this](QObject* s) { FormShow(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
}

void TF_Print_Form5::FormCreate(QObject*)
{
    platform::app::Application()->ProcessMessages();
    // Saves whatever handlers are bound when OnCreate fires, including any a descendant's
    // constructor set, then points the buttons at the guarded wrappers. Rebinding the buttons
    // after this replaces the guard.
    EventoVisualizaFilho = B_Visualiza->OnClick;
    EventoImprimeFilho = B_Imprime->OnClick;
    B_Visualiza->OnClick = [this](QObject* s) { GuardedVisualiza(s); };
    B_Imprime->OnClick = [this](QObject* s) { GuardedImprime(s); };
    // The guard starts clear for each created window.
    BotaoClicado = false;
}

void TF_Print_Form5::RunGuarded(const TNotifyEvent& handler, QObject* Sender)
{
    // Leaving the focused field first runs its exit handling; its failure ends the action here.
    SetActiveControl(nullptr);
    // A click while an action is still running ends in Abort before the guard below exists. The
    // running action's flag therefore stays set until that action finishes.
    if (BotaoClicado) Abort();
    BotaoClicado = true;
    // The destructor clears the flag on every exit, including a handler that throws, so one
    // failure does not lock the buttons.
    struct Reset {
        TF_Print_Form5* f;
        ~Reset() { f->BotaoClicado = false; }
    } reset{this};
    // A copy: the handler may rebind the buttons while it runs.
    const TNotifyEvent h = handler;
    // An empty saved handler does nothing.
    if (h) h(Sender);
}

void TF_Print_Form5::FormShow(QObject*) {}

void TF_Print_Form5::FormKeyPress(QObject*, QChar& Key) { EnterKeyRule(this, Key); }

void TF_Print_Form5::B_VisualizaClick(QObject*) {}

void TF_Print_Form5::B_ImprimeClick(QObject*) {}

void TF_Print_Form5::B_SairClick(QObject*) { Close(); }

// Behaves the same as B_SairClick.
void TF_Print_Form5::ToolButton6Click(QObject*) { Close(); }

void TF_Print_Form5::B_ConfiguraClick(QObject*)
{
    // The answer does not matter: the dialog only sets the printer up.
    PrintDialog1->Execute();
}

void TF_Print_Form5::Preview(QObject* Sender, QObject* Report)
{
    // The runner replaces the whole preview; nothing below it runs.
    if (PreviewRunner) {
        PreviewRunner(this, Sender, Report);
        return;
    }
    auto* report = qobject_cast<platform::report::TReport*>(Report);
    // Any other report object, including null, fails here with a message.
    if (!report) throw platform::app::Exception(QStringLiteral("A visualização de relatórios não está disponível."));
    // CreateForm fills the global F_Preview; the local copy is the one that gets freed.
    platform::app::Application()->CreateForm<TF_Preview>(F_Preview);
    TF_Preview* preview = F_Preview;
    try {
        preview->Execute(report);
    } catch (...) {
        // The global is cleared only while it still names this window, so a window created
        // meanwhile keeps its pointer. The preview is then freed and the error passed on.
        if (F_Preview == preview) F_Preview = nullptr;
        preview->Free();
        throw;
    }
    if (F_Preview == preview) F_Preview = nullptr;
    preview->Free();
}

// ---- data export

namespace {

// True when `caminho` may be written: no file there, or the user agrees to replace it.
bool MayOverwrite(const QString& caminho)
{
    struct stat st {};
    // lstat does not follow links, so a link with no target still counts as an existing file. Any
    // lstat failure counts as no file.
    if (::lstat(platform::app::EncodeName(caminho).constData(), &st) != 0) return true;
    // Only the Yes answer allows the write.
    return MessageDlg(QStringLiteral("O Arquivo informado já existe. \nDeseja sobrescrever o arquivo existente?"),
                      TMsgDlgType::mtWarning, platform::app::mbYes | platform::app::mbNo) == platform::app::mrYes;
}

void ExportedMessage()
{
    MessageDlg(QStringLiteral("Relatório exportado com sucesso"), TMsgDlgType::mtInformation, platform::app::mbOK);
}

// Texts too long for a cell were cut: the user hears how many.
void CutCellsWarning(int cells)
{
    // A count of zero or less shows nothing.
    if (cells <= 0) return;
    MessageBox(platform::xlsx::TWorkbookWriter::CutCellsText(cells), QStringLiteral(".:: Advertência ::."),
               TMsgDlgType::mtWarning, platform::app::mbOK);
}

// The database layer types a time of day as a date-time but keeps the time alone ("08:30:00", or a
// QTime), which reads as no date; such a value is exported as its text, as any other time would be.
bool TimeOfDayText(const TField& f, QString& text)
{
    // Only date and date-time fields are checked; all others return false and leave text
    // untouched.
    if (f.DataType() != TFieldType::ftDate && f.DataType() != TFieldType::ftDateTime) return false;
    const TQuery* q = f.DataSet();
    // Without an open query on a current row there is no raw value to inspect.
    if (!q || !q->Active() || q->CurrentRow() < 0) return false;
    const QVariant& v = q->RawValue(q->CurrentRow(), f.Index());
    if (v.typeId() == QMetaType::QTime) {
        text = v.toTime().toString(QStringLiteral("HH:mm:ss"));
        return true;
    }
    // Matches times such as 8:30, 08:30:00 or 08:30:00.25, and nothing with a date part.
    static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d+)?)?$"));
    if (v.typeId() == QMetaType::QString && time.match(v.toString()).hasMatch()) {
        text = v.toString();
        return true;
    }
    return false;
}

[[noreturn]] void NothingToExport() { throw platform::app::Exception(QStringLiteral("Não há dados para exportar.")); }

}   // namespace

void TF_Print_Form5::exportar_relatorio(TQuery* Q_Registro, platform::report::TReport* ppRelatorio, int NumeroTotalColunas)
{
    AbrirExportacao(Q_Registro, ppRelatorio, NumeroTotalColunas);
}

void TF_Print_Form5::AbrirExportacao(TQuery* Q_Registro, platform::report::TReport* ppRelatorio, int NumeroTotalColunas)
{
    // CreateForm sets the global F_RelatorioExportar. The guard below frees this dialog when the
    // call ends, also on an exception, and clears the global only if it still names this dialog.
    platform::app::Application()->CreateForm(F_RelatorioExportar);
    TF_RelatorioExportar* dialog = F_RelatorioExportar;
    struct Release {
        TF_RelatorioExportar* d;
        ~Release()
        {
            if (F_RelatorioExportar == d) F_RelatorioExportar = nullptr;
            d->Free();
        }
    } release{dialog};
    // Set before ShowModal so the values are in place while the dialog is open.
    dialog->Q_Registro = Q_Registro;
    dialog->ppRelatorio = ppRelatorio;
    dialog->NumeroTotalColunas = NumeroTotalColunas;
    dialog->ShowModal();
}

void TF_Print_Form5::WriteFieldCell(int row, int col, const TField& field)
{
    switch (field.DataType()) {
    // Every cell goes to sheet 0 at the given row and column.
    case TFieldType::ftFloat: XLS->WriteNumber(0, row, col, field.AsFloat()); break;
    case TFieldType::ftInteger: XLS->WriteInteger(0, row, col, field.AsLargeInt()); break;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        // No date is an empty cell: day zero would read as 30/12/1899.
        if (field.IsNull()) break;
        QString time;
        // A time of day is written as its text; any other value is written as a date-time.
        if (TimeOfDayText(field, time)) XLS->WriteText(0, row, col, time);
        else XLS->WriteDateTime(0, row, col, field.AsDateTime());
        break;
    }
    // Other types are written as the field's display text.
    default: XLS->WriteText(0, row, col, field.DisplayText()); break;
    }
}

void TF_Print_Form5::exportar_excel2(TQuery* Q_Registro, const QString& caminho)
{
    // Stays null on success; any failure below stores its text here and skips the rest of the try.
    QString reason;
    try {
        if (!Q_Registro) NothingToExport();
        // Row 1 holds the names; asked before anything is written.
        if (Q_Registro->Active() && Q_Registro->RecordCount() > platform::xlsx::TWorkbookWriter::MaxRows - 1)
            throw platform::app::Exception(QStringLiteral("a planilha aceita no máximo 1 048 575 linhas"));
        // Clearing sheet 0 first drops anything left by an earlier export through the same writer.
        XLS->ClearSheet(0);
        XLS->SetFilename(caminho);
        XLS->AddSheet();
        XLS->SetSheetName(0, QStringLiteral("Relatório"));
        // Headers go in row 0 and the n-th record goes in row n.
        Q_Registro->First();
        const int fields = Q_Registro->FieldCount();
        for (int k = 0; k < fields; ++k) XLS->WriteText(0, 0, k, Q_Registro->Fields(k).DisplayLabel());
        int r = 0;
        while (!Q_Registro->Eof()) {
            ++r;
            // Also stops a query whose count was not checked above or grew past it. With MaxRows
            // M, the last allowed record lands in row M - 1.
            if (r >= platform::xlsx::TWorkbookWriter::MaxRows)
                throw platform::app::Exception(QStringLiteral("a planilha aceita no máximo 1 048 575 linhas"));
            for (int k = 0; k < fields; ++k) WriteFieldCell(r, k, Q_Registro->Fields(k));
            Q_Registro->Next();
        }
        XLS->Save();
        // The warning and the question follow only a successful Save.
        CutCellsWarning(XLS->CutCells());
        // abrir_planilha shows its own warning and never throws, so a file that fails to open does
        // not count as an export error.
        if (MessageBox(QStringLiteral("Exportação concluída! \nDeseja visualizar a planilha?"),
                       QStringLiteral(".:: Processo Concluído ::."), TMsgDlgType::mtConfirmation,
                       platform::app::mbYes | platform::app::mbNo) == platform::app::mrYes)
            abrir_planilha(XLS->Filename());
    } catch (const platform::app::Exception& e) {
        reason = e.Message();
    } catch (const std::exception& e) {
        reason = platform::app::StdExceptionText(e);
    } catch (...) {
        reason = QStringLiteral("erro desconhecido");
    }
    // Success ends here with no message.
    if (reason.isNull()) return;
    // The routine's one message, with the reason on a second line; a workbook half written is dropped with its
    // temporary file.
    XLS->Abandon();
    // The message call is wrapped so this routine never throws to its caller.
    try {
        MessageDlg(
            QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.") +
                u'\n' + reason,
            TMsgDlgType::mtInformation, platform::app::mbOK);
    } catch (...) {}
}

void TF_Print_Form5::exportar_excel(TQuery* Q_Registro, const QString& caminho, int NumeroTotalColunas)
{
    // Unlike in exportar_excel2, failures here reach the caller as exceptions.
    if (!Q_Registro) NothingToExport();
    // Asked before anything else: a column past the last field could only fail halfway.
    if (NumeroTotalColunas < 0 || NumeroTotalColunas > Q_Registro->FieldCount())
        throw platform::app::Exception(QStringLiteral("Não é possível exportar %1 colunas: a consulta tem %2 campos.")
                                           .arg(NumeroTotalColunas)
                                           .arg(Q_Registro->FieldCount()));
    // A refused overwrite ends silently, before the spreadsheet program starts.
    if (!MayOverwrite(caminho)) return;

    platform::xlsx::TSpreadsheetApplication excel;   // quits when it goes, also on failure
    excel.NewWorkbook(platform::xlsx::TSpreadsheetApplication::xlWBATWorksheet);
    // Zero means every field of the query.
    if (NumeroTotalColunas == 0) NumeroTotalColunas = Q_Registro->FieldCount();
    // Widens a column only when it is narrower than the text plus nothing. A 4-letter header in a
    // 2-wide column becomes 7 wide; in an 8-wide column it stays 8.
    auto grow = [&excel](int col, int length, int extra) {
        if (excel.ColumnWidth(col) < length) excel.SetColumnWidth(col, length + extra);
    };
    {
        setCursor(Qt::WaitCursor);
        // The wait cursor is removed on every exit from this block, also when a cell write throws.
        struct RestoreCursor {
            QWidget* w;
            ~RestoreCursor() { w->unsetCursor(); }
        } restore{this};
        // Rows and columns here start at 1: headers go in row 1 and record j goes in row j + 1.
        int j = 1;
        Q_Registro->First();
        while (!Q_Registro->Eof()) {
            for (int i = 1; i <= NumeroTotalColunas; ++i) {
                const TField& f = Q_Registro->Fields(i - 1);
                // Headers are written while the first record is filled in, so an empty query saves
                // a workbook with no header row.
                if (j == 1) {
                    const QString name = f.DisplayLabel();
                    grow(i, int(name.size()), 3);
                    excel.SetText(1, i, name);
                }
                QString text;
                if (!TimeOfDayText(f, text)) text = f.AsString();
                // Null values do not widen the column.
                if (!f.IsNull()) grow(i, int(text.size()), 10);
                double number = 0;
                platform::app::TDateTime day = 0;
                // Text that parses as a number is written from AsFloat, and text that parses as a
                // date from AsDateTime; the parsed value itself is not used.
                if (platform::app::TryStrToFloat(text, number)) excel.SetNumber(j + 1, i, f.AsFloat());
                else if (platform::app::TryStrToDate(text, day)) excel.SetDate(j + 1, i, f.AsDateTime());
                else excel.SetText(j + 1, i, text);
            }
            ++j;
            Q_Registro->Next();
        }
    }
    excel.SaveAs(caminho);
    // The cut count is read before Quit ends the program, and the messages come after it.
    const int cut = excel.CutCells();
    excel.Quit();
    CutCellsWarning(cut);
    ExportedMessage();
}

void TF_Print_Form5::exportar_pdf(platform::report::TReport* ppRelatorio, const QString& caminho)
{
    if (!ppRelatorio) NothingToExport();
    if (!MayOverwrite(caminho)) return;
    // The report keeps these settings afterwards.
    ppRelatorio->DeviceType = platform::report::dtPDFFile;
    ppRelatorio->TextFileName = caminho;
    ppRelatorio->ShowPrintDialog = false;
    // Prints straight to the file with no printer dialog.
    ppRelatorio->Print();
    ExportedMessage();
}

void TF_Print_Form5::abrir_planilha_excel(const QString& caminho)
{
    platform::xlsx::TOpenedBy by;
    // Remembers the program that opened the file.
    if (!platform::xlsx::OpenWithDesktop(caminho, &by))
        throw platform::app::Exception(QStringLiteral("Nenhum aplicativo do ambiente abriu \"%1\".").arg(caminho));
    ExcelApp = by.program;
}

void TF_Print_Form5::abrir_planilha_openoffice(const QString& caminho)
{
    platform::xlsx::TOpenedBy by;
    // Keeps the program, process id and document URL that the opener reports.
    if (!platform::xlsx::OpenWithOfficeCalc(caminho, &by))
        throw platform::app::Exception(QStringLiteral("O LibreOffice não abriu \"%1\".").arg(caminho));
    OpenOffice = by.program;
    OpenDesktop = by.pid;
    DocOpenOffice = by.url;
}

void TF_Print_Form5::abrir_planilha(const QString& caminho)
{
    // Tries the desktop's default program first, then OpenWithOfficeCalc. Any failure of either is
    // swallowed, and the user is warned only when both fail.
    try {
        abrir_planilha_excel(caminho);
        return;
    } catch (...) {}
    try {
        abrir_planilha_openoffice(caminho);
        return;
    } catch (...) {}
    // A failure of the warning itself is also swallowed, so this routine never throws.
    try {
        MessageBox(QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\nVerifique se algum destes "
                                  "softwares estão instalado!"),
                   QStringLiteral(".:: Advertência ::."), TMsgDlgType::mtWarning, platform::app::mbOK);
    } catch (...) {}
}
