/*
 * Acts as a one-sheet workbook addressed by 1-based row and column. NewWorkbook must come first.
 * Cells are held per row in FRows. When a new lowest row is set, rows more than OpenRows above it
 * are written to a temporary spool file and become final. SaveAs replays the spool, then the rows
 * still in memory, into a new TWorkbookWriter in ascending row order, shifting to 0-based
 * coordinates, and commits it. Quit drops all of this state.
 */
#include "platform/xlsx/SpreadsheetApplication.h"

#include <QDataStream>
#include <QDir>

#include <algorithm>

namespace platform::xlsx {

TSpreadsheetApplication::TSpreadsheetApplication() = default;

// Closing on destruction releases the spool file.
TSpreadsheetApplication::~TSpreadsheetApplication() { Quit(); }

void TSpreadsheetApplication::NewWorkbook(int templateKind)
{
    if (templateKind != xlWBATWorksheet)
        throw EXlsxError(QStringLiteral("Modelo de pasta de trabalho não suportado: %1.").arg(templateKind));
    // Any earlier workbook's rows, widths and spool go before the new one opens.
    Quit();
    // QTemporaryFile replaces the XXXXXX with a unique suffix and removes the file when it is
    // destroyed.
    FSpool = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/ven124-planilha-XXXXXX"));
    if (!FSpool->open())
        throw EXlsxError(QStringLiteral("Não foi possível criar a pasta de trabalho: %1").arg(FSpool->errorString()));
    FSpoolStream = std::make_unique<QDataStream>(FSpool.get());
    // FOpen is set only once the spool is open, so a failed open leaves no workbook.
    FOpen = true;
}

void TSpreadsheetApplication::Quit()
{
    FOpen = false;
    FRows.clear();
    FWidths.clear();
    FLowest = FFinal = 0;
    FSpoolStream.reset();
    FSpool.reset();
}

void TSpreadsheetApplication::Set(int row, int col, Cell cell)
{
    if (!FOpen) throw EXlsxError(QStringLiteral("Nenhuma pasta de trabalho aberta."));
    if (row < 1 || row > TWorkbookWriter::MaxRows || col < 1 || col > TWorkbookWriter::MaxColumns)
        throw EXlsxError(QStringLiteral("Célula fora da planilha: linha %1, coluna %2.").arg(row).arg(col));
    // A row at or above FFinal is already in the spool and can't be changed.
    if (row <= FFinal) throw EXlsxError(QStringLiteral("A linha %1 da planilha já foi gravada.").arg(row));
    // Setting the same cell twice keeps only the last value.
    FRows[row][col] = std::move(cell);
    if (row > FLowest) {
        FLowest = row;
        // Example: the first cell set is at row 100. Rows below 36 are spooled and FFinal becomes
        // at least 35. Setting row 35 then throws, while rows 36 to 100 stay open.
        SpoolRowsAbove(FLowest - OpenRows);
    }
}

void TSpreadsheetApplication::SpoolRowsAbove(int row)
{
    QDataStream& out = *FSpoolStream;
    // The map is ordered by row, so begin() is always the highest open row.
    while (!FRows.empty() && FRows.begin()->first < row) {
        const auto& [r, cells] = *FRows.begin();
        for (const auto& [c, cell] : cells) {
            // Each record is row, column and kind, followed by the text or the number. Dates go in
            // as numbers and are told apart only by their kind.
            out << qint32(r) << qint32(c) << quint8(cell.kind);
            if (cell.kind == Kind::Text) out << cell.text;
            else out << cell.number;
        }
        FFinal = r;
        FRows.erase(FRows.begin());
    }
    // The stream status is checked once, after the whole batch.
    if (out.status() != QDataStream::Ok || FSpool->error() != QFileDevice::NoError)
        throw EXlsxError(QStringLiteral("Não foi possível gravar a pasta de trabalho: %1").arg(FSpool->errorString()));
    // Rows above `row` that were never set also become final, so they can't be set later.
    if (row - 1 > FFinal) FFinal = row - 1;
}

void TSpreadsheetApplication::SetText(int row, int col, const QString& text) { Set(row, col, {Kind::Text, 0, text}); }

void TSpreadsheetApplication::SetNumber(int row, int col, double value) { Set(row, col, {Kind::Number, value, {}}); }

void TSpreadsheetApplication::SetDate(int row, int col, platform::app::TDateTime value)
{
    Set(row, col, {Kind::Date, value, {}});
}

double TSpreadsheetApplication::ColumnWidth(int col) const
{
    const auto it = FWidths.find(col);
    // A column never set reports DefaultColumnWidth.
    return it == FWidths.end() ? DefaultColumnWidth : it->second;
}

void TSpreadsheetApplication::SetColumnWidth(int col, double characters)
{
    if (!FOpen) throw EXlsxError(QStringLiteral("Nenhuma pasta de trabalho aberta."));
    if (col < 1 || col > TWorkbookWriter::MaxColumns) throw EXlsxError(QStringLiteral("Coluna fora da planilha: %1.").arg(col));
    // Widths are capped at MaxColumnWidth before they are stored.
    FWidths[col] = std::min(characters, TWorkbookWriter::MaxColumnWidth);
}

void TSpreadsheetApplication::SaveAs(const QString& path)
{
    if (!FOpen) throw EXlsxError(QStringLiteral("Nenhuma pasta de trabalho aberta."));
    // Each SaveAs writes a separate file from the same open workbook, so it can be called again.
    TWorkbookWriter w(path);
    const int sheet = w.AddSheet();
    // Column widths go in before any cell, with the column shifted to 0-based.
    for (const auto& [col, width] : FWidths) w.SetColumnWidth(sheet, col - 1, width);
    auto put = [&](int r, int c, const Cell& cell) {
        switch (cell.kind) {
        case Kind::Text: w.WriteText(sheet, r - 1, c - 1, cell.text); break;
        case Kind::Number: w.WriteNumber(sheet, r - 1, c - 1, cell.number); break;
        case Kind::Date: w.WriteDateTime(sheet, r - 1, c - 1, cell.number); break;
        }
    };
    // The spool is read through a second stream on the same device, starting from the beginning.
    FSpoolStream->device()->seek(0);
    QDataStream in(FSpool.get());
    // The size is taken before the loop so that the reading stops at the last spooled record.
    const qint64 end = FSpool->size();
    while (FSpool->pos() < end) {
        qint32 r = 0, c = 0;
        quint8 kind = 0;
        Cell cell;
        in >> r >> c >> kind;
        cell.kind = Kind(kind);
        if (cell.kind == Kind::Text) in >> cell.text;
        else in >> cell.number;
        if (in.status() != QDataStream::Ok)
            throw EXlsxError(QStringLiteral("Não foi possível ler a pasta de trabalho: %1").arg(FSpool->errorString()));
        put(r, c, cell);
    }
    // Every spooled row is above every open row, so the writer receives rows in ascending order,
    // as its streaming needs.
    for (const auto& [r, cells] : FRows)
        for (const auto& [c, cell] : cells) put(r, c, cell);
    // Moving back to the end makes later spooled rows append after the existing records.
    FSpool->seek(end);
    FCutCells = 0;
    w.Commit();
    FCutCells = w.CutCells();
}

}   // namespace platform::xlsx
