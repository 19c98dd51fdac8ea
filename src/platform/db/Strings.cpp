/*
 * Keeps a list of lines with bounds-checked access and a version counter that every change, and
 * every writable element access, advances. Out-of-range indexes throw app::Exception through
 * IndexError; the name=value helpers find a line by the text before its first '='.
 */
#include "platform/db/Strings.h"
#include "platform/app/Exceptions.h"

namespace platform::db {

namespace {
[[noreturn]] void IndexError(int index) { throw app::Exception(QStringLiteral("List index out of bounds (%1)").arg(index)); }
}   // namespace

void TStrings::Insert(int index, const QString& line)
{
    // index may equal Count(), which appends.
    if (index < 0 || index > FLines.size()) IndexError(index);
    FLines.insert(index, line);
    ++FVersion;
}

void TStrings::Delete(int index)
{
    if (index < 0 || index >= FLines.size()) IndexError(index);
    FLines.removeAt(index);
    ++FVersion;
}

const QString& TStrings::operator[](int index) const
{
    if (index < 0 || index >= FLines.size()) IndexError(index);
    return FLines.at(index);
}

QString& TStrings::operator[](int index)
{
    if (index < 0 || index >= FLines.size()) IndexError(index);
    // Bumped on every writable access, even one that only reads.
    ++FVersion;
    return FLines[index];
}

// Every line gets its break, so an empty list gives an empty text and any other ends in CR LF.
QString TStrings::Text() const
{
    QString out;
    for (const QString& l : FLines) {
        out += l;
        out += QStringLiteral("\r\n");
    }
    return out;
}

void TStrings::SetText(const QString& text)
{
    FLines.clear();
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            FLines.append(text.mid(start, i - start));
            // CR LF counts as one break: "a\r\nb" gives two lines, "a\n\nb" three with an empty
            // middle one.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
            start = i + 1;
        }
    }
    // A trailing break adds no empty last line, so SetText(Text()) gives the same lines back.
    if (start < n) FLines.append(text.mid(start));
    ++FVersion;
}

int TStrings::IndexOfName(const QString& name) const
{
    for (int i = 0; i < FLines.size(); ++i) {
        const QString& l = FLines.at(i);
        const int eq = l.indexOf(u'=');
        // Lines without '=' are skipped; the name is everything before the first '='.
        if (eq >= 0 && QStringView(l).left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString TStrings::Names(int index) const
{
    const QString& l = (*this)[index];
    const int eq = l.indexOf(u'=');
    return eq >= 0 ? l.left(eq) : QString();
}

QString TStrings::ValueFromIndex(int index) const
{
    const QString& l = (*this)[index];
    const int eq = l.indexOf(u'=');
    return eq >= 0 ? l.mid(eq + 1) : QString();
}

QString TStrings::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStrings::SetValue(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    if (i >= 0) {
        // The whole line is rewritten with the name as given here, so its case may change.
        FLines[i] = name + u'=' + value;
        ++FVersion;
    } else {
        Add(name + u'=' + value);
    }
}

}   // namespace platform::db
