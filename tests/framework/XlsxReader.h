#pragma once
// Reads back what an xlsx workbook holds: sheet names, and each cell's kind ("text", "number",
// "date") and value, by unzipping the parts and reading their XML.
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>

struct XlsxCell {
    QString kind;      // "text", "number" or "date"
    QVariant value;    // QString for text, double otherwise
    bool operator==(const XlsxCell& o) const
    {
        if (kind != o.kind) return false;
        if (kind == QLatin1String("text")) return value.toString() == o.value.toString();
        return qAbs(value.toDouble() - o.value.toDouble()) < 1e-9;
    }
};

inline QDebug operator<<(QDebug d, const XlsxCell& c) { return d << c.kind << c.value; }
inline char* toString(const XlsxCell& c)
{
    return qstrdup(QStringLiteral("%1(%2)").arg(c.kind, c.value.toString()).toUtf8().constData());
}

inline XlsxCell Text(const QString& s) { return {QStringLiteral("text"), s}; }
inline XlsxCell Number(double v) { return {QStringLiteral("number"), v}; }
inline XlsxCell Date(double serial) { return {QStringLiteral("date"), serial}; }

struct XlsxSheet {
    QMap<QPair<int, int>, XlsxCell> cells;   // (row, column), both from 1
    QMap<int, double> widths;                // column from 1 -> width as stored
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
    QStringList sheetNames;
    QList<XlsxSheet> sheets;
};

inline QByteArray XlsxPart(const QString& path, const QString& part)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, part});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// "BC12" -> (12, 55)
inline QPair<int, int> XlsxRef(const QString& ref)
{
    int col = 0, i = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    return {ref.mid(i).toInt(), col};
}

inline XlsxBook ReadXlsx(const QString& path)
{
    XlsxBook book;
    // Styles: which cell formats show dates.
    QList<bool> dateStyle;
    {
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
            if (x.isStartElement() && x.name() == QLatin1String("si")) shared << QString();
            if (x.isStartElement() && x.name() == QLatin1String("t")) shared.last() += x.readElementText();
        }
    }
    {
        QXmlStreamReader x(XlsxPart(path, QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) book.sheetNames << x.attributes().value("name").toString();
        }
        if (x.hasError() || book.sheetNames.isEmpty()) return book;
    }
    for (int s = 1; s <= book.sheetNames.size(); ++s) {
        XlsxSheet sheet;
        QXmlStreamReader x(XlsxPart(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(s)));
        QPair<int, int> ref;
        QString type;
        int style = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("col")) {
                const int min = x.attributes().value("min").toInt(), max = x.attributes().value("max").toInt();
                for (int c = min; c <= max; ++c) sheet.widths[c] = x.attributes().value("width").toDouble();
            } else if (x.name() == QLatin1String("c")) {
                ref = XlsxRef(x.attributes().value("r").toString());
                type = x.attributes().value("t").toString();
                style = x.attributes().value("s").toInt();
            } else if (x.name() == QLatin1String("v")) {
                const QString v = x.readElementText();
                if (type == QLatin1String("s")) sheet.cells[ref] = Text(shared.value(v.toInt()));
                else if (type == QLatin1String("str")) sheet.cells[ref] = Text(v);
                else sheet.cells[ref] = {dateStyle.value(style) ? QStringLiteral("date") : QStringLiteral("number"), v.toDouble()};
            } else if (x.name() == QLatin1String("is")) {
                QString t;
                while (!(x.isEndElement() && x.name() == QLatin1String("is")) && !x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement() && x.name() == QLatin1String("t")) t += x.readElementText();
                }
                sheet.cells[ref] = Text(t);
            }
        }
        if (x.hasError()) return book;
        book.sheets << sheet;
    }
    book.ok = true;
    return book;
}
