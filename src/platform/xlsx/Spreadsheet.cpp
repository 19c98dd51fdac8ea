/*
 * Keeps the sheet names of a workbook and opens a TWorkbookWriter only when the first cell is
 * written, naming its sheets from that list. Each Write call checks the index and passes the cell
 * to that writer. Save commits the writer and lets it go, so the next cell starts a new file.
 * While a writer exists, sheets can't be added or renamed; a new file name or ClearSheet drops it.
 */
#include "platform/xlsx/Spreadsheet.h"

namespace platform::xlsx {

TSpreadsheetWriter::TSpreadsheetWriter(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

TSpreadsheetWriter::~TSpreadsheetWriter() = default;

void TSpreadsheetWriter::SetFilename(const QString& fileName)
{
    // Setting the same name again keeps an export that is already streaming. A different name
    // drops the writer, along with everything written for the old name.
    if (fileName != FFilename) FWriter.reset();
    FFilename = fileName;
}

void TSpreadsheetWriter::CheckIndex(int index) const
{
    // The message counts sheets from 1, so index 2 is reported as sheet 3.
    if (index < 0 || index >= FSheets.size()) throw EXlsxError(QStringLiteral("A planilha %1 não existe.").arg(index + 1));
}

QString TSpreadsheetWriter::SheetName(int index) const
{
    CheckIndex(index);
    return FSheets.at(index);
}

int TSpreadsheetWriter::AddSheet()
{
    if (FWriter) throw EXlsxError(QStringLiteral("Não se pode acrescentar planilhas durante a gravação."));
    // The search starts at the count plus one and skips taken names, ignoring case. With "Sheet1"
    // and "sheet3" present, n starts at 3, finds "sheet3" taken, and the new sheet is "Sheet4".
    int n = int(FSheets.size()) + 1;
    while (FSheets.contains(QStringLiteral("Sheet%1").arg(n), Qt::CaseInsensitive)) ++n;
    FSheets << QStringLiteral("Sheet%1").arg(n);
    return int(FSheets.size()) - 1;
}

void TSpreadsheetWriter::SetSheetName(int index, const QString& name)
{
    CheckIndex(index);
    if (FWriter) throw EXlsxError(QStringLiteral("Não se pode renomear planilhas durante a gravação."));
    FSheets[index] = name;
}

void TSpreadsheetWriter::ClearSheet(int index)
{
    // Any valid index drops the streamed cells of every sheet, not only the one named.
    CheckIndex(index);
    // Nothing of a sheet outlives a save; only a workbook still being written holds cells.
    FWriter.reset();
}

TWorkbookWriter& TSpreadsheetWriter::Writer()
{
    if (!FWriter) {
        // The writer takes the file name and sheet names as they are now. This is why AddSheet and
        // SetSheetName refuse while it exists.
        auto w = std::make_unique<TWorkbookWriter>(FFilename);
        for (const QString& name : std::as_const(FSheets)) w->AddSheet(name);
        FWriter = std::move(w);
    }
    return *FWriter;
}

void TSpreadsheetWriter::WriteText(int sheet, int row, int col, const QString& text)
{
    CheckIndex(sheet);
    Writer().WriteText(sheet, row, col, text);
}

void TSpreadsheetWriter::WriteNumber(int sheet, int row, int col, double value)
{
    CheckIndex(sheet);
    Writer().WriteNumber(sheet, row, col, value);
}

void TSpreadsheetWriter::WriteInteger(int sheet, int row, int col, qint64 value)
{
    CheckIndex(sheet);
    Writer().WriteInteger(sheet, row, col, value);
}

void TSpreadsheetWriter::WriteDateTime(int sheet, int row, int col, platform::app::TDateTime value)
{
    CheckIndex(sheet);
    Writer().WriteDateTime(sheet, row, col, value);
}

void TSpreadsheetWriter::Save()
{
    // Save with no cell written still goes through Writer(), so it writes a workbook whose sheets
    // are empty.
    TWorkbookWriter& w = Writer();
    // Whatever happens, the next export starts a new file.
    std::unique_ptr<TWorkbookWriter> done = std::move(FWriter);
    // `done` keeps the writer alive until Save returns, whether Commit succeeds or throws.
    // FCutCells is zeroed first, so a failed Commit leaves 0 rather than the count from an earlier
    // save.
    FCutCells = 0;
    w.Commit();
    FCutCells = w.CutCells();
}

}   // namespace platform::xlsx
