#pragma once
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"

#include <QString>
#include <memory>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace platform::app {
class TSafeFile;
}

namespace platform::xlsx {

// A workbook that could not be written; the text names the file and the reason.
class EXlsxError : public platform::app::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EXlsxError"; }
};

// Streams an xlsx workbook to `path`: cells go out row by row as they are written (a row is final
// once a later row of its sheet is written), so the row count does not grow the memory used.
// The workbook goes through the safe output file: written beside the target without a visible name and
// renamed over it by Commit(); a writer destroyed without Commit() leaves the target as it was.
//
//   TWorkbookWriter w(path);
//   const int s = w.AddSheet("Relatório");
//   w.WriteText(s, 0, 0, "Nota", true);     // row 0 is the first row
//   w.WriteDateTime(s, 1, 0, day);          // a date cell ("dd/mm/yyyy", with the time when it has one)
//   w.FreezeTopRows(s, 1);
//   w.Commit();
class TWorkbookWriter {
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr int MaxTextLength = 32767;   // longer text is cut to what a cell can hold, marked CutMarker
    static constexpr double MaxColumnWidth = 255;   // characters
    static constexpr char16_t CutMarker[] = u"[…]";

    explicit TWorkbookWriter(const QString& path);
    ~TWorkbookWriter();
    TWorkbookWriter(const TWorkbookWriter&) = delete;
    TWorkbookWriter& operator=(const TWorkbookWriter&) = delete;

    // The file the workbook will replace or create (a link's target when `path` is a symbolic link).
    const QString& Path() const { return FTarget; }

    // Adds a sheet at the end and returns its index; an empty name takes the default "SheetN".
    int AddSheet(const QString& name = {});
    int SheetCount() const { return int(FSheets.size()); }

    void WriteText(int sheet, int row, int col, const QString& text, bool bold = false);
    void WriteNumber(int sheet, int row, int col, double value);
    void WriteInteger(int sheet, int row, int col, qint64 value);
    void WriteDateTime(int sheet, int row, int col, platform::app::TDateTime value);
    // Wider than MaxColumnWidth is MaxColumnWidth.
    void SetColumnWidth(int sheet, int col, double characters);
    void FreezeTopRows(int sheet, int rows);
    // Text cells cut to MaxTextLength so far, and what the user is told about them.
    int CutCells() const { return FCutCells; }
    static QString CutCellsText(int cells);

    // Finishes the file beside the target: what can fail for lack of space fails here.
    void Finish();
    // Finishes the file (when Finish() was not called) and puts it in place of the target.
    void Commit();
    bool Committed() const { return FCommitted; }

    // The serial number a spreadsheet gives the day-count `value` (they differ before 1 March 1900).
    static double ExcelSerial(platform::app::TDateTime value);

private:
    lxw_worksheet* Sheet(int sheet) const;
    void Check(int rc, int row, int col) const;
    [[noreturn]] void Fail(const QString& reason) const;
    void Discard();

    std::unique_ptr<platform::app::TSafeFile> FFile;
    QString FTarget;
    lxw_workbook* FBook = nullptr;
    lxw_format* FBold = nullptr;
    lxw_format* FDate = nullptr;
    lxw_format* FDateTime = nullptr;
    std::vector<lxw_worksheet*> FSheets;
    bool FFinished = false;
    bool FCommitted = false;
    int FCutCells = 0;
};

}   // namespace platform::xlsx
