#pragma once
#include "framework/C_Consult_Form5.h"
#include "framework/C_Print_Form5.h"
#include "platform/ui/SaveDialog.h"

#include <QPointer>

namespace platform::db {
class TQuery;
}
namespace platform::report {
class TReport;
}

// "Exportar": saves a report's query rows as a workbook ("Excel") or the report itself as a PDF
// file ("PDF") through a hidden report window base of its own. It stays open after each save.
class TF_RelatorioExportar : public TF_Consult_Form5 {
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget* AOwner = nullptr);

    platform::ui::TComboBox* cxComboFormaExportar;
    platform::ui::TSaveDialog* SaveDialog1;
    platform::ui::TEdit* caminho;
    platform::ui::TSpeedButton* b_arquivo;
    platform::ui::TLabel* Label11;
    platform::ui::TLabel* Label1;
    // Set by the opener before the dialog shows; not owned.
    platform::db::TQuery* Q_Registro = nullptr;
    platform::report::TReport* ppRelatorio = nullptr;
    int NumeroTotalColunas = 0;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    virtual void b_arquivoClick(QObject* Sender);
    void B_LocalizaClick(QObject* Sender) override;

    // The file the PDF route writes for the path typed or chosen: ".pdf" added, or put in place of
    // an ".xlsx" the save dialog may have given it.
    static QString PdfFileName(const QString& path);

private:
    QPointer<TF_Print_Form5> FExportador;   // the hidden instance this dialog made
};

extern TF_RelatorioExportar* F_RelatorioExportar;
