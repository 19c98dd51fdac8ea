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
void PrintToPrinter(TReport& report);
// Prints pages already laid out (a viewer's); pageCount pages read through `page`.
void PrintPictures(TReport& report, const TPictureSink& pages, QWidget* dialogParent);

} // namespace platform::report
