#pragma once
#include "platform/report/Report.h"

#include <deque>

class QPrinter;

namespace platform::app {
class TSafeFile;
}

namespace platform::report {

// Screen device: keeps every page's display list, which a viewer paints at any zoom.
class TPageStore : public TPageSink {
public:
    void AddPage(int pageNo, const TDisplayList& page) override;
    int PageCount() const { return int(FPages.size()); }
    const TDisplayList* Page(int pageNo) const;   // 1-based
    void Clear() { FPages.clear(); }
    // Heap bytes the pages hold.
    size_t Bytes() const;

private:
    std::deque<TDisplayList> FPages;   // a page stays where it is while more are added
};

// Writes the whole report to a PDF file; the file appears only once it is complete.
void PrintToPdf(TReport& report, const QString& fileName);
// Writes the whole report into `file`, opened and not yet committed: the caller puts it in place.
void PrintToPdf(TReport& report, app::TSafeFile& file);
// Prints through the print dialog (when the report asks for it); cancelling is not an error.
// The report is laid out again at the printer's resolution; pageCount (when known) bounds the dialog's range.
void PrintToPrinter(TReport& report, int pageCount = 0, QWidget* dialogParent = nullptr);

}   // namespace platform::report
