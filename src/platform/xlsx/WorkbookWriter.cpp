/*
 * Writes xlsx through libxlsxwriter in constant-memory mode, into the temporary file of a
 * TSafeFile that Commit renames over the target. The Write calls convert values, pass them to the
 * library, and turn its return codes into EXlsxError messages that name the file. Finish closes
 * the library workbook and flushes the file. Commit then puts the file in place. On failure,
 * Discard frees the library workbook and the safe file. FBook is null once Finish or Discard has
 * run, and every call checks it.
 */
#include "platform/xlsx/WorkbookWriter.h"

#include "platform/app/FileNames.h"
#include "platform/app/OutputText.h"
#include "platform/app/SafeFile.h"

#include <QFile>

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace platform::xlsx {

namespace {

// The library prints its errors on stderr besides returning them; the user gets our message, with the
// system's reason, and not the library's lines.
class TQuietStderr {
public:
    TQuietStderr()
    {
        // Flushing first sends text already buffered to the real stderr before it is redirected.
        std::fflush(stderr);
        // The saved descriptor is numbered 3 or higher and is not inherited by child processes.
        FSaved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // stderr is redirected only when it could be saved, so the destructor has something to
        // restore.
        if (FSaved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~TQuietStderr()
    {
        if (FSaved < 0) return;
        // Output the library left in the buffer goes to /dev/null, not to the restored stderr.
        std::fflush(stderr);
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
    }
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;

private:
    int FSaved = -1;
};

}   // namespace

TWorkbookWriter::TWorkbookWriter(const QString& path)
{
    try {
        // Errors from the safe file are turned into EXlsxError so that callers catch one type.
        FFile = std::make_unique<app::TSafeFile>(path, QStringLiteral("XLSX"));
        FFile->Open();
        FTarget = FFile->Target();
    } catch (const app::Exception& e) {
        FFile.reset();
        throw EXlsxError(e.Message());
    }
    lxw_workbook_options options{};
    // In constant-memory mode the library writes each row out once a later row begins, so memory
    // does not grow with the row count.
    options.constant_memory = LXW_TRUE;
    // The library opens the file by name: it writes into the safe file's temporary.
    const QByteArray local = app::EncodeName(FFile->TemporaryName());
    int err = 0;
    {
        const TQuietStderr quiet;
        // errno is cleared so that an old value is not reported, and it is read inside the block,
        // before the destructor's fflush and dup2 can change it.
        errno = 0;
        FBook = workbook_new_opt(local.constData(), &options);
        err = errno;
    }
    // A null workbook with no errno is reported as lack of memory.
    if (!FBook) Fail(err ? app::FileErrorText(err) : QStringLiteral("memória insuficiente"));
    // The formats are made once per workbook and shared by every cell that uses them.
    FBold = workbook_add_format(FBook);
    format_set_bold(FBold);
    FDate = workbook_add_format(FBook);
    format_set_num_format(FDate, "dd/mm/yyyy");
    FDateTime = workbook_add_format(FBook);
    format_set_num_format(FDateTime, "dd/mm/yyyy hh:mm:ss");
}

TWorkbookWriter::~TWorkbookWriter() { Discard(); }

void TWorkbookWriter::Discard()
{
    // lxw_workbook_free releases the workbook without writing the file.
    if (FBook) {
        lxw_workbook_free(FBook);
        FBook = nullptr;
    }
    FFile.reset();   // without Commit() the temporary goes, the target stays
}

void TWorkbookWriter::Fail(const QString& reason) const { throw EXlsxError(FFile->ErrorMessage(reason)); }

int TWorkbookWriter::AddSheet(const QString& name)
{
    if (!FBook) Fail(QStringLiteral("o arquivo já foi fechado."));
    const QByteArray utf8 = name.toUtf8();
    // An empty name passes null, so the library picks its default sheet name.
    lxw_worksheet* ws = workbook_add_worksheet(FBook, name.isEmpty() ? nullptr : utf8.constData());
    // The library returns null for a name it rejects, an invalid or repeated one among them.
    if (!ws) Fail(QStringLiteral("nome de planilha inválido ou repetido: \"%1\".").arg(name));
    FSheets.push_back(ws);
    return int(FSheets.size()) - 1;
}

lxw_worksheet* TWorkbookWriter::Sheet(int sheet) const
{
    if (!FBook) Fail(QStringLiteral("o arquivo já foi fechado."));
    if (sheet < 0 || sheet >= int(FSheets.size())) Fail(QStringLiteral("a planilha %1 não existe.").arg(sheet + 1));
    return FSheets[size_t(sheet)];
}

void TWorkbookWriter::Check(int rc, int row, int col) const
{
    if (rc == LXW_NO_ERROR) return;
    // The library uses this code both outside the grid and for a row earlier than the current one.
    // Inside the bounds, the row is taken as already written; writing row 4 after row 5 reports
    // "linha 5" (1-based).
    if (rc == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) {
        if (row < 0 || row >= MaxRows) Fail(QStringLiteral("uma planilha comporta no máximo %1 linhas.").arg(MaxRows));
        if (col < 0 || col >= MaxColumns) Fail(QStringLiteral("uma planilha comporta no máximo %1 colunas.").arg(MaxColumns));
        Fail(QStringLiteral("a linha %1 já foi gravada.").arg(row + 1));
    }
    Fail(QString::fromUtf8(lxw_strerror(lxw_error(rc))));
}

void TWorkbookWriter::WriteText(int sheet, int row, int col, const QString& text, bool bold)
{
    lxw_worksheet* ws = Sheet(sheet);
    QString t = app::VisibleText(text);
    // Lengths count UTF-16 units. A 40000-unit text keeps 32764 units plus the 3-unit marker,
    // making 32767.
    if (t.size() > MaxTextLength) {
        const QString marker = QString::fromUtf16(CutMarker);
        t.truncate(MaxTextLength - marker.size());
        // If the cut falls inside a surrogate pair, its first half goes too, so the cell holds
        // 32766 units.
        if (t.back().isHighSurrogate()) t.chop(1);
        t += marker;
        ++FCutCells;
    }
    // The UTF-8 bytes stay alive until the library call returns.
    const QByteArray utf8 = t.toUtf8();
    Check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), utf8.constData(), bold ? FBold : nullptr), row, col);
}

void TWorkbookWriter::WriteNumber(int sheet, int row, int col, double value)
{
    lxw_worksheet* ws = Sheet(sheet);
    // A cell holds no infinity or NaN; such a value is shown as the text a user would read.
    if (!std::isfinite(value)) {
        WriteText(sheet, row, col,
                  std::isnan(value) ? QStringLiteral("NaN")
                      : value > 0   ? QStringLiteral("INF")
                                    : QStringLiteral("-INF"));
        return;
    }
    Check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), value, nullptr), row, col);
}

void TWorkbookWriter::WriteInteger(int sheet, int row, int col, qint64 value) { WriteNumber(sheet, row, col, double(value)); }

double TWorkbookWriter::ExcelSerial(platform::app::TDateTime value)
{
    // Spreadsheets count 29/02/1900 as a day; day counts from 30/12/1899 don't.
    return value >= 1 && value < 61 ? value - 1 : value;
}

void TWorkbookWriter::WriteDateTime(int sheet, int row, int col, platform::app::TDateTime value)
{
    lxw_worksheet* ws = Sheet(sheet);
    if (!std::isfinite(value)) {
        WriteNumber(sheet, row, col, value);
        return;
    }
    // A value within half a second of a whole day gets the date-only format. 45000.000003 shows as
    // a date; 45000.5 also shows the time.
    const bool wholeDay = std::fabs(value - std::round(value)) < 0.5 / 86400.0;
    // The format is chosen from the raw day count, and the serial is written. For example, 60.75
    // is written as 59.75, while 61 stays 61.
    Check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), ExcelSerial(value), wholeDay ? FDate : FDateTime), row, col);
}

QString TWorkbookWriter::CutCellsText(int cells)
{
    const QString marker = QString::fromUtf16(CutMarker);
    // One cell takes the singular sentence; any other count takes the plural one.
    if (cells == 1)
        return QStringLiteral("1 célula tinha mais de %1 caracteres, o máximo de uma célula da planilha, e foi cortada "
                              "(o texto termina em \"%2\").")
            .arg(MaxTextLength)
            .arg(marker);
    return QStringLiteral("%1 células tinham mais de %2 caracteres, o máximo de uma célula da planilha, e foram cortadas "
                          "(o texto termina em \"%3\").")
        .arg(cells)
        .arg(MaxTextLength)
        .arg(marker);
}

void TWorkbookWriter::SetColumnWidth(int sheet, int col, double characters)
{
    lxw_worksheet* ws = Sheet(sheet);
    // Row 0 goes to Check because no row is involved here.
    Check(worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), std::min(characters, MaxColumnWidth), nullptr), 0, col);
}

// Freezing at `rows` keeps that many top rows in view, so 1 freezes the first row.
void TWorkbookWriter::FreezeTopRows(int sheet, int rows) { worksheet_freeze_panes(Sheet(sheet), lxw_row_t(rows), 0); }

void TWorkbookWriter::Finish()
{
    if (!FBook) Fail(QStringLiteral("o arquivo já foi fechado."));
    lxw_error rc = LXW_NO_ERROR;
    int err = 0;
    {
        const TQuietStderr quiet;
        errno = 0;
        rc = workbook_close(FBook);
        // errno is read inside the block, before restoring stderr can overwrite it.
        err = errno;
    }
    // workbook_close releases the workbook whether it succeeds or fails, so FBook must be cleared
    // before Discard runs.
    FBook = nullptr;
    if (rc != LXW_NO_ERROR) {
        // The library's file errors keep the system's reason in errno (a full disk among them).
        const bool fileError = rc == LXW_ERROR_CREATING_XLSX_FILE || rc == LXW_ERROR_CREATING_TMPFILE ||
            rc == LXW_ERROR_READING_TMPFILE || rc == LXW_ERROR_ZIP_FILE_OPERATION || rc == LXW_ERROR_ZIP_FILE_ADD ||
            rc == LXW_ERROR_ZIP_CLOSE;
        // errno gives the reason only for file errors, and only when it is nonzero; otherwise the
        // library's own text is used.
        const QString reason = fileError && err ? app::FileErrorText(err) : QString::fromUtf8(lxw_strerror(rc));
        // The message is built before Discard because Discard releases the safe file that the
        // message comes from.
        const QString message = FFile->ErrorMessage(reason);
        Discard();
        throw EXlsxError(message);
    }
    try {
        FFile->Flush();
    } catch (const app::Exception& e) {
        Discard();
        throw EXlsxError(e.Message());
    }
    // Marking it finished lets Commit skip a second Finish.
    FFinished = true;
}

void TWorkbookWriter::Commit()
{
    // If Finish failed earlier, FFile is gone and Commit reports that the workbook was discarded.
    if (!FFinished) Finish();
    if (!FFile) throw EXlsxError(QStringLiteral("A planilha já foi descartada."));
    try {
        FFile->Commit();
    } catch (const app::Exception& e) {
        throw EXlsxError(e.Message());
    }
    // The flag is set only once the rename into place succeeds.
    FCommitted = true;
}

}   // namespace platform::xlsx
