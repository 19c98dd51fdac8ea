#pragma once
#include "platform/report/Report.h"

#include <QPainter>
#include <QPicture>
#include <memory>
#include <vector>

class QPrinter;

namespace platform::report {

// Screen device: each page becomes a display list that a viewer paints at any zoom.
class TPictureSink : public TPageSink {
public:
    QPainter* BeginPage(int pageNo) override;
    void EndPage(int pageNo) override;
    int PageCount() const { return int(FPages.size()); }
    const QPicture* Page(int pageNo) const;   // 1-based
    void Clear() { FPages.clear(); }

private:
    std::vector<std::unique_ptr<QPicture>> FPages;
    QPainter FPainter;
};

// Writes the whole report to a PDF file; the file appears only once it is complete.
void PrintToPdf(TReport& report, const QString& fileName);
// Prints through the print dialog (when the report asks for it); cancelling is not an error.
// The report is laid out again at the printer's resolution; pageCount (when known) bounds the dialog's range.
void PrintToPrinter(TReport& report, int pageCount = 0, QWidget* dialogParent = nullptr);

} // namespace platform::report
