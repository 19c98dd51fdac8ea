/*
 * Builds the export dialog on top of the consult form: a format list (Excel or PDF), a path field
 * with a browse button, and the search button relabelled as Save, with the detail and print
 * buttons hidden. FormCreate makes a hidden print form to serve as the exporter, and FormDestroy
 * frees it. Saving checks the path, then hands Q_Registro to the workbook export or ppRelatorio to
 * the PDF export.
 */
#include "framework/U_RelatorioExportar.h"
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/ui/Glyphs.h"

#include <QStyle>

using namespace platform::ui;
using platform::app::TMsgDlgType;

TF_RelatorioExportar* F_RelatorioExportar = nullptr;

TF_RelatorioExportar::TF_RelatorioExportar(QWidget* AOwner) : TF_Consult_Form5(AOwner, QStringLiteral("F_RelatorioExportar"))
{
    cxComboFormaExportar = new TComboBox(this, QStringLiteral("cxComboFormaExportar"));
    cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    cxComboFormaExportar->setGeometry(75, 74, 219, 21);
    SaveDialog1 = new TSaveDialog(this, QStringLiteral("SaveDialog1"));
    SaveDialog1->DefaultExt = QStringLiteral("xlsx");
    caminho = new TEdit(this, QStringLiteral("caminho"));
    caminho->setGeometry(75, 104, 331, 21);
    b_arquivo = new TSpeedButton(this, QStringLiteral("b_arquivo"));
    b_arquivo->SetBounds(412, 103, 20, 22);
    b_arquivo->setAutoRaise(true);
    b_arquivo->SetGlyph(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Label11 = new TLabel(this, QStringLiteral("Label11"), QStringLiteral("Caminho"));
    Label1 = new TLabel(this, QStringLiteral("Label1"), QStringLiteral("Formato"));
    for (TLabel* l : {Label11, Label1}) {
        l->adjustSize();
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    Label11->move(23, 108);
    Label1->move(24, 78);
    setTabOrder(cxComboFormaExportar, caminho);

    SetCaption(QStringLiteral("Exportar"));
    B_Localiza->SetCaption(QStringLiteral("&Salvar"));
    B_Localiza->SetGlyph(Glyph(QStringLiteral("salvar")));
    SetHint(B_Localiza, QStringLiteral("Salvar"));
    b_detalhe->hide();
    b_imprime->hide();
    SetClientSize(489, 168);

    b_arquivo->OnClick = [this](QObject* s) { b_arquivoClick(s); };
}

void TF_RelatorioExportar::FormCreate(QObject* Sender)
{
    TF_Consult_Form5::FormCreate(Sender);
    // The print form is created through the application and kept as this dialog's exporter,
    // hidden, since it is used only for its export routines.
    platform::app::Application()->CreateForm(F_Print_Form5);
    FExportador = F_Print_Form5;
    FExportador->hide();
}

void TF_RelatorioExportar::FormShow(QObject* Sender)
{
    TF_Consult_Form5::FormShow(Sender);
    cxComboFormaExportar->SetItemIndex(0);
}

void TF_RelatorioExportar::FormDestroy(QObject* Sender)
{
    // The exporter is freed after the base's cleanup.
    TF_Consult_Form5::FormDestroy(Sender);
    if (FExportador) {
        TF_Print_Form5* f = FExportador;
        // The global is cleared only while it still points to this exporter, so nothing reaches
        // the freed form through it.
        if (F_Print_Form5 == f) F_Print_Form5 = nullptr;
        f->Free();
    }
}

void TF_RelatorioExportar::b_arquivoClick(QObject*)
{
    // The extension a bare name gets, and the files offered, follow the format about to be saved.
    const bool pdf = cxComboFormaExportar->ItemIndex() == 1;
    SaveDialog1->DefaultExt = pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    SaveDialog1->Filter = pdf ? QStringLiteral("Documento PDF (*.pdf)") : QStringLiteral("Planilha Excel (*.xlsx)");
    // The path changes only when the user confirms; cancelling keeps what was typed.
    if (SaveDialog1->Execute()) caminho->SetText(SaveDialog1->FileName);
}

// Gives the PDF route a .pdf name, ignoring case: "rel.pdf" stays as it is, "rel.XLSX" loses its
// five-character extension and becomes "rel.pdf", and "rel" becomes "rel.pdf".
QString TF_RelatorioExportar::PdfFileName(const QString& path)
{
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) return path;
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) return path.chopped(5) + QStringLiteral(".pdf");
    return path + QStringLiteral(".pdf");
}

void TF_RelatorioExportar::B_LocalizaClick(QObject* Sender)
{
    TF_Consult_Form5::B_LocalizaClick(Sender);
    const QString path = caminho->Text();
    // A blank path, including one of only spaces, is refused with a message, the focus goes back
    // to the path field, and nothing is written.
    if (path.trimmed().isEmpty()) {
        platform::app::MessageDlg(QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"),
                                  TMsgDlgType::mtInformation, platform::app::mbOK);
        SetActiveControl(caminho);
        return;
    }
    if (!FExportador) throw platform::app::Exception(QStringLiteral("A exportação não está disponível."));
    // Index 0 is Excel: the workbook uses the path exactly as typed, while the PDF export gets the
    // renamed path.
    if (cxComboFormaExportar->ItemIndex() == 0) FExportador->exportar_excel2(Q_Registro, path);
    else FExportador->exportar_pdf(ppRelatorio, PdfFileName(path));
}
