/*
 * Reads a workbook back in two independent ways so that tests can compare them: ReadXlsx runs the
 * external `unzip` program on each part and walks the styles, shared strings, workbook and sheet
 * XML in that order, because cell values need the first two. ReadWithCalc has LibreOffice convert
 * the files and reads the result. Both fill the same XlsxBook of XlsxSheet maps keyed by 1-based
 * (row, column), with XlsxCell values built by Text, Number and Date. Dates are serial day numbers
 * in both. A book whose `ok` is false holds whatever was read before the failure.
 */
#pragma once
// Reads back what an xlsx workbook holds: sheet names, and each cell's kind ("text", "number",
// "date") and value, by unzipping the parts and reading their XML.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariant>
#include <QXmlStreamReader>

struct XlsxCell {
    QString kind;   // "text", "number" or "date"
    QVariant value;   // QString for text, double otherwise
    // Kinds must match; texts compare as strings, and numbers and dates compare within 1e-9, so a
    // serial computed through floating point still matches.
    bool operator==(const XlsxCell& o) const
    {
        if (kind != o.kind) return false;
        if (kind == QLatin1String("text")) return value.toString() == o.value.toString();
        return qAbs(value.toDouble() - o.value.toDouble()) < 1e-9;
    }
};

inline QDebug operator<<(QDebug d, const XlsxCell& c) { return d << c.kind << c.value; }
// QTest prints a failed QCOMPARE with this function and frees the qstrdup copy itself.
inline char* toString(const XlsxCell& c)
{
    return qstrdup(QStringLiteral("%1(%2)").arg(c.kind, c.value.toString()).toUtf8().constData());
}

inline XlsxCell Text(const QString& s) { return {QStringLiteral("text"), s}; }
inline XlsxCell Number(double v) { return {QStringLiteral("number"), v}; }
inline XlsxCell Date(double serial) { return {QStringLiteral("date"), serial}; }

struct XlsxSheet {
    // The QMap keeps the cells ordered by row, then by column.
    QMap<QPair<int, int>, XlsxCell> cells;   // (row, column), both from 1
    QMap<int, double> widths;   // column from 1 -> width as stored
    // Returns the highest row that holds a cell, 0 for an empty sheet; empty rows below it are
    // counted.
    int rowCount() const
    {
        int n = 0;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) n = qMax(n, it.key().first);
        return n;
    }
    // The cell, or an empty text when nothing was written there.
    XlsxCell at(int row, int col) const { return cells.value({row, col}, Text(QString())); }
};

struct XlsxBook {
    bool ok = false;
    // Only ReadWithCalc counts these, once per repeated cell.
    int formulas = 0;   // cells that Calc evaluated (read by Calc only)
    QStringList sheetNames;
    QList<XlsxSheet> sheets;
};

inline QByteArray XlsxPart(const QString& path, const QString& part)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, part});
    // Gives an empty array when the part is missing, unzip fails or 60 s pass; the XML reader then
    // finds nothing, or reports an error.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// "BC12" -> (12, 55)
inline QPair<int, int> XlsxRef(const QString& ref)
{
    int col = 0, i = 0;
    // Letters are read as bijective base 26: for BC, B = 2 and C = 3 give 2 * 26 + 3 = 55, and the
    // digits after them give row 12; a reference with no letters gets column 0.
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    return {ref.mid(i).toInt(), col};
}

inline XlsxBook ReadXlsx(const QString& path)
{
    XlsxBook book;
    // Styles: which cell formats show dates.
    QList<bool> dateStyle;
    {
        // Custom format codes by id, used below for the xf entries that refer to them.
        QMap<int, QString> codes;
        QXmlStreamReader x(XlsxPart(path, QStringLiteral("xl/styles.xml")));
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt"))
                codes[x.attributes().value("numFmtId").toInt()] = x.attributes().value("formatCode").toString();
            else if (x.isStartElement() && x.name() == QLatin1String("cellXfs")) inCellXfs = true;
            else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value("numFmtId").toInt();
                const QString code = codes.value(id);
                // One flag per xf, in cellXfs order, because a cell's s attribute is that
                // position; built-in ids 14 to 22 count as dates, and so does any custom code
                // containing d or y, such as "dd/mm/yyyy" but not "0.00".
                dateStyle << ((id >= 14 && id <= 22) || code.contains(QRegularExpression("[dy]")));
            }
        }
    }
    QStringList shared;
    {
        const QByteArray sst = XlsxPart(path, QStringLiteral("xl/sharedStrings.xml"));
        QXmlStreamReader x(sst);
        while (!x.atEnd()) {
            x.readNext();
            // Each si starts a new entry, and every t inside it is appended, so rich-text runs
            // join into one string at the index that cells use.
            if (x.isStartElement() && x.name() == QLatin1String("si")) shared << QString();
            if (x.isStartElement() && x.name() == QLatin1String("t")) shared.last() += x.readElementText();
        }
    }
    {
        QXmlStreamReader x(XlsxPart(path, QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet"))
                book.sheetNames << x.attributes().value("name").toString();
        }
        // No readable workbook or no sheet returns a book with `ok` false and no sheets.
        if (x.hasError() || book.sheetNames.isEmpty()) return book;
    }
    for (int s = 1; s <= book.sheetNames.size(); ++s) {
        XlsxSheet sheet;
        // Sheets are read as sheet1.xml, sheet2.xml, ... by their position in the workbook's list.
        QXmlStreamReader x(XlsxPart(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(s)));
        QPair<int, int> ref;
        QString type;
        int style = 0;
        // The reference, type and style of the last c element apply to the v or is element that
        // follows it.
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("col")) {
                const int min = x.attributes().value("min").toInt(), max = x.attributes().value("max").toInt();
                // A col element covers columns min to max, and each of them gets the same width.
                for (int c = min; c <= max; ++c) sheet.widths[c] = x.attributes().value("width").toDouble();
            } else if (x.name() == QLatin1String("c")) {
                ref = XlsxRef(x.attributes().value("r").toString());
                type = x.attributes().value("t").toString();
                style = x.attributes().value("s").toInt();
            } else if (x.name() == QLatin1String("v")) {
                const QString v = x.readElementText();
                // t="s" is an index into the shared strings, t="str" is literal text, and anything
                // else is a number, marked as a date when its style's flag is set.
                if (type == QLatin1String("s")) sheet.cells[ref] = Text(shared.value(v.toInt()));
                else if (type == QLatin1String("str")) sheet.cells[ref] = Text(v);
                else
                    sheet.cells[ref] = {dateStyle.value(style) ? QStringLiteral("date") : QStringLiteral("number"), v.toDouble()};
            } else if (x.name() == QLatin1String("is")) {
                QString t;
                // An inline string's t parts are joined until its closing is tag.
                while (!(x.isEndElement() && x.name() == QLatin1String("is")) && !x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement() && x.name() == QLatin1String("t")) t += x.readElementText();
                }
                sheet.cells[ref] = Text(t);
            }
        }
        // An XML error stops reading: the sheets read so far stay and `ok` remains false.
        if (x.hasError()) return book;
        book.sheets << sheet;
    }
    book.ok = true;
    return book;
}

// The same workbooks as LibreOffice Calc reads them: each is converted to a flat OpenDocument
// spreadsheet by a headless Calc, whose cells say their own type. Empty when no Calc is installed;
// `ok` false when Calc could not read a file. One Calc start for all the files.
inline QString CalcProgram()
{
    // The first name found on PATH wins.
    for (const char* name : {"soffice", "libreoffice", "localc"}) {
        const QString p = QStandardPaths::findExecutable(QLatin1String(name));
        if (!p.isEmpty()) return p;
    }
    return {};
}

// `infilter` names Calc's import filter and its options (for CSV: "CSV:44,34,76,1", comma-separated UTF-8).
inline QList<XlsxBook> ReadWithCalc(const QStringList& paths, const QString& infilter = QString())
{
    QList<XlsxBook> books;
    const QString calc = CalcProgram();
    // The temporary directory holds Calc's profile and its output, and it is removed when the
    // function returns.
    QTemporaryDir work;
    if (calc.isEmpty() || !work.isValid()) return books;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A separate user profile inside the temporary directory keeps this run from using the user's
    // own LibreOffice profile.
    p.start(calc,
            QStringList{QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                        QStringLiteral("--headless"), QStringLiteral("--norestore")} +
                (infilter.isEmpty() ? QStringList() : QStringList{QStringLiteral("--infilter=") + infilter}) +
                QStringList{QStringLiteral("--convert-to"), QStringLiteral("fods"), QStringLiteral("--outdir"),
                            work.filePath(QStringLiteral("out"))} +
                paths);
    // Only a normal exit within 180 s is required; whether each file converted is known only from
    // its output file.
    const bool ran = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit;
    for (const QString& path : paths) {
        XlsxBook book;
        // Calc names each output after the input's base name with the .fods suffix.
        QFile f(work.filePath(QStringLiteral("out/") + QFileInfo(path).completeBaseName() + QStringLiteral(".fods")));
        // A failed file still gets a default book with `ok` false, so the list stays aligned with
        // `paths`.
        if (!ran || !f.open(QIODevice::ReadOnly)) {
            books << book;
            continue;
        }
        QXmlStreamReader x(&f);
        XlsxSheet* sheet = nullptr;
        int row = 0, col = 0;
        while (!x.atEnd()) {
            x.readNext();
            // Each table is a sheet, and its row counter starts again from 0.
            if (x.isStartElement() && x.qualifiedName() == QLatin1String("table:table")) {
                book.sheetNames << x.attributes().value(QStringLiteral("table:name")).toString();
                book.sheets << XlsxSheet();
                sheet = &book.sheets.last();
                row = 0;
            } else if (sheet && x.isStartElement() && x.qualifiedName() == QLatin1String("table:table-row")) {
                ++row;
                col = 0;
                const int repeat = x.attributes().value(QStringLiteral("table:number-rows-repeated")).toInt();
                // A row repeated 5 times after row 3 spans rows 4 to 8, and the counter lands on
                // 8, so the next row is 9.
                if (repeat > 1) row += repeat - 1;   // repeated rows are empty ones
            } else if (sheet && x.isStartElement() &&
                       (x.qualifiedName() == QLatin1String("table:table-cell") ||
                        x.qualifiedName() == QLatin1String("table:covered-table-cell"))) {
                const auto a = x.attributes();
                // A cell may stand for several identical columns, and a missing attribute counts
                // as 1.
                const int repeat = qMax(1, a.value(QStringLiteral("table:number-columns-repeated")).toInt());
                const QString type = a.value(QStringLiteral("office:value-type")).toString();
                if (a.hasAttribute(QStringLiteral("table:formula"))) book.formulas += repeat;
                XlsxCell cell;
                // Currency and percentage are read as plain numbers, like float.
                if (type == QLatin1String("float") || type == QLatin1String("currency") || type == QLatin1String("percentage"))
                    cell = Number(a.value(QStringLiteral("office:value")).toDouble());
                else if (type == QLatin1String("date")) {
                    const QDateTime at = QDateTime::fromString(a.value(QStringLiteral("office:date-value")).toString(),
                                                               Qt::ISODateWithMs);
                    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
                    // Its fields as a calendar value: a local midnight does not exist on some days.
                    const QDateTime utc(at.date(), at.time(), QTimeZone::utc());
                    // A serial is the number of days since the 1899-12-30 midnight, counting
                    // fractions: noon on the following day gives 1.5.
                    cell = Date(zero.msecsTo(utc) / 86400000.0);
                } else if (type == QLatin1String("string")) {
                    QString t;
                    // Reads up to the end of the cell, joining its paragraphs with line feeds.
                    while (!(x.isEndElement() && x.qualifiedName() == QLatin1String("table:table-cell")) && !x.atEnd()) {
                        x.readNext();
                        if (x.isStartElement() && x.qualifiedName() == QLatin1String("text:p")) {
                            if (!t.isEmpty()) t += u'\n';
                            t += x.readElementText(QXmlStreamReader::IncludeChildElements);
                        }
                    }
                    cell = Text(t);
                }
                // A cell with no value type, an empty one, stores nothing but still moves the
                // column on by its repeat count.
                if (!type.isEmpty())
                    for (int k = 1; k <= repeat; ++k) sheet->cells[{row, col + k}] = cell;
                col += repeat;
            }
        }
        // `ok` needs the whole file to parse and at least one table.
        book.ok = !x.hasError() && !book.sheetNames.isEmpty();
        books << book;
    }
    return books;
}
