#pragma once
#include "platform/xlsx/WorkbookWriter.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace platform::xlsx {

// The spreadsheet writer component of a window: a workbook of named sheets, saved as xlsx under
// Filename. It lives as long as its owner, and so do its sheets: each export may add one.
//
// Cells are not kept: the first cell written opens the file (beside Filename, under a temporary
// name) with the sheets as they are named at that moment, and rows stream into it; Save() puts the
// file in place. So sheets are added and named before the first cell of an export, and a sheet's
// rows are written top to bottom.
class TSpreadsheetWriter : public QObject {
    Q_OBJECT
public:
    explicit TSpreadsheetWriter(QObject* owner = nullptr, const QString& name = QStringLiteral("XLS"));
    ~TSpreadsheetWriter() override;

    QString Filename() const { return FFilename; }
    // A new name drops a workbook still being written for the old one.
    void SetFilename(const QString& fileName);

    int SheetCount() const { return int(FSheets.size()); }
    QString SheetName(int index) const;
    // Adds a sheet at the end with the default name ("Sheet" and its number) and returns its index.
    int AddSheet();
    void SetSheetName(int index, const QString& name);
    // Empties a sheet: its cells, columns, rows and settings. What was being written is dropped.
    void ClearSheet(int index);

    void WriteText(int sheet, int row, int col, const QString& text);
    void WriteNumber(int sheet, int row, int col, double value);
    void WriteInteger(int sheet, int row, int col, qint64 value);
    void WriteDateTime(int sheet, int row, int col, platform::app::TDateTime value);

    // Writes the workbook to Filename (an existing file is replaced).
    void Save();
    // Text cells that the last Save() had to cut (see TWorkbookWriter::MaxTextLength).
    int CutCells() const { return FCutCells; }
    // Drops the workbook being written; Filename is left as it was.
    void Abandon() { FWriter.reset(); }
    bool Writing() const { return FWriter != nullptr; }

private:
    TWorkbookWriter& Writer();
    void CheckIndex(int index) const;

    QString FFilename;
    QStringList FSheets{QStringLiteral("Sheet1")};
    std::unique_ptr<TWorkbookWriter> FWriter;
    int FCutCells = 0;
};

}   // namespace platform::xlsx
