#pragma once
#include <QString>
#include <QStringList>

namespace platform::db {

// A list of text lines as the original platform kept SQL texts and parameter lists.
// Every change bumps Version(), which lets a query notice that its statement was edited.
class TStrings {
public:
    TStrings() = default;
    TStrings(std::initializer_list<QString> lines) : FLines(lines) {}

    int Add(const QString& line)
    {
        FLines.append(line);
        ++FVersion;
        return FLines.size() - 1;
    }
    TStrings& operator<<(const QString& line)
    {
        Add(line);
        return *this;
    }
    void AddStrings(const QStringList& lines)
    {
        FLines.append(lines);
        ++FVersion;
    }
    void Insert(int index, const QString& line);
    void Delete(int index);
    void Clear()
    {
        FLines.clear();
        ++FVersion;
    }
    void Assign(const TStrings& other)
    {
        FLines = other.FLines;
        ++FVersion;
    }
    int Count() const { return FLines.size(); }
    bool IsEmpty() const { return FLines.isEmpty(); }
    int IndexOf(const QString& line) const { return FLines.indexOf(line); }

    const QString& operator[](int index) const;
    QString& operator[](int index);   // writable: counts as a change
    QString Strings(int index) const { return (*this)[index]; }
    void SetStrings(int index, const QString& line) { (*this)[index] = line; }

    // Each line followed by CR LF, as the original's Text property; SetText splits on CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString& text);
    // The lines joined by LF without a trailing break: what a statement sends.
    QString Joined() const { return FLines.join(u'\n'); }

    // name=value lines. Names match without regard to case; the first line with a name wins.
    int IndexOfName(const QString& name) const;
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    QString Values(const QString& name) const;   // empty when missing
    bool HasName(const QString& name) const { return IndexOfName(name) >= 0; }
    void SetValue(const QString& name, const QString& value);   // replaces the first, appends when missing

    const QStringList& Lines() const { return FLines; }
    quint64 Version() const { return FVersion; }

private:
    QStringList FLines;
    quint64 FVersion = 0;
};

}   // namespace platform::db
