/*
 * Sends laid-out report pages to three outputs: a store that keeps each page's display list for a
 * viewer, a PDF file and a printer. Every output is a TPageSink that TGeneration feeds one page at
 * a time through AddPage. The printer and PDF sinks begin their painter on the first page they
 * draw and start a new device page for each later one. A failure to begin, to start a page or to
 * end the painter throws Exception with a message naming the file or printer.
 */
#include "platform/report/Devices.h"
#include "platform/app/Exceptions.h"
#include "platform/app/SafeFile.h"
#include "platform/report/PdfDevice.h"

#include <QApplication>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

using platform::app::Exception;

namespace platform::report {

namespace {

QPageLayout LayoutOf(const TReport& r)
{
    // FuzzyMatch lets a size close to a standard paper take that standard's id; margins are zero
    // because pages are laid out from the paper's corner.
    const QPageSize size(QSizeF(r.PaperWidth, r.PaperHeight), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, r.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// Draws straight on a paged device, skipping pages outside the chosen range.
class TDeviceSink : public TPageSink {
public:
    TDeviceSink(QPagedPaintDevice& dev, QPainter& p, int from, int to, const QString& what)
        : FDev(dev), FPainter(p), FFrom(from), FTo(to), FWhat(what)
    {}

    void AddPage(int pageNo, const TDisplayList& page) override
    {
        // Pages before the range are still generated, only not drawn.
        if (!InRange(pageNo)) return;
        // Beginning the painter already opens the first page, so newPage is called only for the
        // pages after it.
        if (!FPainter.isActive()) {
            if (!FPainter.begin(&FDev)) throw Exception(FWhat);
        } else if (!FDev.newPage()) {
            throw Exception(FWhat);
        }
        FPainter.save();
        // For example, a 600 dpi device has 600 / 25.4 ≈ 23.6 pixels a millimetre, and dividing by
        // LUPerMM gives pixels per logical unit; y uses its own dpi.
        const double scale = FDev.logicalDpiX() / 25.4 / LUPerMM;
        // The device's own origin may sit inside an unprintable edge: draw from the paper's corner.
        const QRectF paper = FDev.pageLayout().fullRectPixels(FDev.logicalDpiX());
        const QRectF paint = FDev.pageLayout().paintRectPixels(FDev.logicalDpiX());
        FPainter.translate(paper.left() - paint.left(), paper.top() - paint.top());
        FPainter.scale(scale, FDev.logicalDpiY() / 25.4 / LUPerMM);
        FPainter.setRenderHint(QPainter::Antialiasing, true);
        ++FPrinted;
        page.Draw(FPainter);
        FPainter.restore();
    }
    int Printed() const { return FPrinted; }
    // A bound of 0 or less is open; with From 3 and To 5, pages 1 and 2 are skipped, 3 to 5 drawn
    // and 6 is past the range.
    bool InRange(int n) const { return (FFrom <= 0 || n >= FFrom) && (FTo <= 0 || n <= FTo); }
    bool PastRange(int n) const { return FTo > 0 && n > FTo; }

private:
    QPagedPaintDevice& FDev;
    QPainter& FPainter;
    int FFrom, FTo;
    QString FWhat;
    int FPrinted = 0;
};

void Generate(TReport& report, TDeviceSink& sink)
{
    TGeneration gen(report);
    // Stops before page To + 1 is generated, so pages after the range are never laid out; with To
    // <= 0 it runs until NextPage returns false.
    int n = 0;
    while (!sink.PastRange(n + 1) && gen.NextPage(sink)) ++n;
}

// Pages straight into a PDF file, in logical units: the device's unit is the layout's.
class TPdfSink : public TPageSink {
public:
    TPdfSink(TPdfDevice& dev, QPainter& p, const QString& what) : FDev(dev), FPainter(p), FWhat(what) {}

    // The page number is ignored: every page is drawn, and without scaling, since the device
    // already counts in logical units.
    void AddPage(int, const TDisplayList& page) override
    {
        if (!FPainter.isActive()) {
            if (!FPainter.begin(&FDev)) throw Exception(FWhat);
        } else if (!FDev.NewPage()) {
            throw Exception(FWhat);
        }
        FPainter.save();
        FPainter.setRenderHint(QPainter::Antialiasing, true);
        page.Draw(FPainter);
        FPainter.restore();
    }

private:
    TPdfDevice& FDev;
    QPainter& FPainter;
    QString FWhat;
};

QWidget* DialogParent()
{
    // A modal window comes first so the dialog stacks above it.
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

}   // namespace

void TPageStore::AddPage(int, const TDisplayList& page)
{
    FPages.push_back(page);   // a copy holds exactly what the page needs
}

const TDisplayList* TPageStore::Page(int pageNo) const
{
    // Null for 0, negatives and numbers past the last page.
    return pageNo >= 1 && pageNo <= PageCount() ? &FPages[size_t(pageNo - 1)] : nullptr;
}

size_t TPageStore::Bytes() const
{
    // Counts the deque's slots and each list's own heap buffers.
    size_t n = FPages.size() * sizeof(TDisplayList);
    for (const TDisplayList& p : FPages) n += p.Bytes();
    return n;
}

void PrintToPdf(TReport& report, const QString& fileName)
{
    // A name of only spaces is rejected before any file is created.
    if (fileName.trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o nome do arquivo PDF."));
    // Written beside the target under a temporary name and renamed at the end, so a failed run leaves no half file.
    app::TSafeFile file(fileName, QStringLiteral("PDF"));
    file.Open();
    PrintToPdf(report, file);
    file.Commit();
}

void PrintToPdf(TReport& report, app::TSafeFile& file)
{
    const QString what = QStringLiteral("Não foi possível gerar o arquivo PDF \"%1\".").arg(file.Target());
    try {
        const bool landscape = report.Orientation == poLandscape;
        // In landscape, width and height are swapped so the device gets the page as it lies.
        TPdfDevice device(&file, landscape ? report.PaperHeight : report.PaperWidth,
                          landscape ? report.PaperWidth : report.PaperHeight);
        // An empty DocumentTitle falls back to DocumentName.
        device.SetTitle(report.DocumentTitle.isEmpty() ? report.DocumentName : report.DocumentTitle);
        device.SetAuthor(report.DocumentAuthor);
        device.SetSubject(report.DocumentSubject);
        device.SetCreator(QStringLiteral("VEN124"));
        QPainter painter;
        TPdfSink sink(device, painter, what);
        {
            TGeneration gen(report);
            while (gen.NextPage(sink)) {
                // When OnPageWritten returns true, the run stops with EAbort, and the commit in
                // the file-name overload is never reached.
                if (report.OnPageWritten && report.OnPageWritten()) throw app::EAbort();
            }
        }
        // An inactive painter means no page was produced, so there is nothing to end.
        if (painter.isActive() && !painter.end()) throw Exception(what);
    } catch (const Exception&) {
        // The painter only knows that a write failed; the file knows why (a full disk).
        if (file.WriteError()) throw Exception(file.ErrorMessage(app::FileErrorText(file.WriteError())));
        throw;
    }
}

namespace {

// Shows the print dialog when asked; false when the user cancels.
bool SetUpPrinter(TReport& report, QPrinter& printer, int pageCount, QWidget* parent)
{
    printer.setPageLayout(LayoutOf(report));
    // Full-page mode with the zero-margin layout makes the printer's coordinates cover the whole
    // paper.
    printer.setFullPage(true);
    printer.setDocName(report.DocumentName);
    if (!report.PrinterName.isEmpty()) printer.setPrinterName(report.PrinterName);
    // An output file name switches the printer to PDF output.
    if (!report.PrinterOutputFileName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(report.PrinterOutputFileName);
    }
    if (!report.ShowPrintDialog) return true;
    QPrintDialog dlg(&printer, parent);
    QAbstractPrintDialog::PrintDialogOptions opts = QAbstractPrintDialog::PrintPageRange;
    if (report.AllowPrintToFile) opts |= QAbstractPrintDialog::PrintToFile;
    dlg.setOptions(opts);
    // 9999 is the dialog's upper bound when the page count is unknown.
    dlg.setMinMax(1, pageCount > 0 ? pageCount : 9999);
    return dlg.exec() == QDialog::Accepted;
}

QString PrinterLabel(const QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty()) return printer.outputFileName();
    // An empty printer name means the default printer, labelled "padrão".
    return printer.printerName().isEmpty() ? QStringLiteral("padrão") : printer.printerName();
}

void CheckPrinterEnd(QPrinter& printer, QPainter& painter)
{
    if (painter.isActive() && !painter.end())
        throw Exception(QStringLiteral("Falha na impressão em \"%1\".").arg(PrinterLabel(printer)));
    // The printer can report an error only once the painter has ended, so its state is checked
    // after end.
    if (printer.printerState() == QPrinter::Error)
        throw Exception(QStringLiteral("Falha na impressão em \"%1\".").arg(PrinterLabel(printer)));
}

}   // namespace

void PrintToPrinter(TReport& report, int pageCount, QWidget* dialogParent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!SetUpPrinter(report, printer, pageCount, dialogParent ? dialogParent : DialogParent())) return;
    // A range applies only when the user chose one; otherwise 0 and 0 make the sink draw every
    // page.
    const bool range = printer.printRange() == QPrinter::PageRange;
    QPainter painter;
    TDeviceSink sink(printer, painter, range ? printer.fromPage() : 0, range ? printer.toPage() : 0,
                     QStringLiteral("Não foi possível iniciar a impressão em \"%1\".").arg(PrinterLabel(printer)));
    Generate(report, sink);
    CheckPrinterEnd(printer, painter);
}

}   // namespace platform::report
