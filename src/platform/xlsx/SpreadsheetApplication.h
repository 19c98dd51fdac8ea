#pragma once
#include "platform/xlsx/WorkbookWriter.h"

#include <QTemporaryFile>
#include <map>
#include <memory>

class QDataStream;

namespace platform::xlsx {

// Stands in for a spreadsheet application driven by automation: a new workbook of one sheet, cells
// and column widths set by their 1-based row and column, save-as, quit. It writes through the same
// workbook writer as the writer component.
//
// Cells may be set in any order within the 64 rows above the lowest row set so far; rows further up
// are final and move to a spool file, so a long export does not grow the memory. Setting a cell in a
// final row is an error.
class TSpreadsheetApplication {
public:
    static constexpr int xlWBATWorksheet = -4167;   // template of a workbook with a single sheet
    static constexpr double DefaultColumnWidth = 8.43;
    static constexpr int OpenRows = 64;

    TSpreadsheetApplication();
    ~TSpreadsheetApplication();
    TSpreadsheetApplication(const TSpreadsheetApplication&) = delete;
    TSpreadsheetApplication& operator=(const TSpreadsheetApplication&) = delete;

    // A new, empty workbook; only the single-sheet template is known.
    void NewWorkbook(int templateKind = xlWBATWorksheet);
    bool HasWorkbook() const { return FOpen; }

    void SetText(int row, int col, const QString& text);
    void SetNumber(int row, int col, double value);
    void SetDate(int row, int col, platform::app::TDateTime value);

    // Width in characters (DefaultColumnWidth until set).
    double ColumnWidth(int col) const;
    void SetColumnWidth(int col, double characters);

    // Writes the workbook to `path` (replacing a file there); the workbook stays open.
    void SaveAs(const QString& path);
    // Text cells that the last SaveAs() had to cut (see TWorkbookWriter::MaxTextLength).
    int CutCells() const { return FCutCells; }
    // Closes the workbook without saving.
    void Quit();

private:
    enum class Kind : quint8 { Text, Number, Date };
    struct Cell {
        Kind kind = Kind::Text;
        double number = 0;
        QString text;
    };
    void Set(int row, int col, Cell cell);
    void SpoolRowsAbove(int row);

    bool FOpen = false;
    std::map<int, std::map<int, Cell>> FRows;   // rows still open
    int FLowest = 0;   // lowest row set so far
    int FFinal = 0;   // rows up to this one are in the spool
    std::map<int, double> FWidths;
    int FCutCells = 0;
    std::unique_ptr<QTemporaryFile> FSpool;
    std::unique_ptr<QDataStream> FSpoolStream;
};

}   // namespace platform::xlsx
