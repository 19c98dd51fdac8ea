#include "platform/db/Dialect.h"

namespace platform::db {

QString EngineName(TEngine e)
{
    switch (e) {
    case TEngine::Oracle: return QStringLiteral("Oracle");
    case TEngine::SQLite: return QStringLiteral("SQLite");
    case TEngine::PostgreSQL: return QStringLiteral("PostgreSQL");
    }
    return QString();
}

QString TStatement::Text(TEngine e) const
{
    if (e == TEngine::SQLite && !SQLite.isEmpty()) return SQLite;
    if (e == TEngine::PostgreSQL && !PostgreSQL.isEmpty()) return PostgreSQL;
    return Oracle;
}

TStatementCatalog& TStatementCatalog::Instance()
{
    static TStatementCatalog catalog;
    return catalog;
}

const TStatement& TStatementCatalog::Add(const TStatement& s)
{
    auto it = FEntries.insert(s.Oracle, s);
    return it.value();
}

std::optional<QString> TStatementCatalog::Find(const QString& oracleText, TEngine e) const
{
    if (e == TEngine::Oracle) return std::nullopt;
    auto it = FEntries.constFind(oracleText);
    if (it == FEntries.constEnd()) return std::nullopt;
    return it->Text(e);
}

QString TStatementCatalog::Translate(const QStringList& lines, TEngine e) const
{
    const QString whole = lines.join(u'\n');
    if (e == TEngine::Oracle || FEntries.isEmpty()) return whole;
    if (auto t = Find(whole, e)) return *t;
    QStringList out;
    out.reserve(lines.size());
    for (const QString& l : lines) {
        if (auto t = Find(l, e)) out << *t;
        else out << l;
    }
    return out.join(u'\n');
}

namespace {

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// Calls onCode(i) for every character that is SQL code (outside literals, quoted names, comments).
template <class F>
void ScanCode(const QString& sql, F&& onCode)
{
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            ++i;
            while (i < n) {
                if (sql.at(i) == q) {
                    if (i + 1 < n && sql.at(i + 1) == q) { i += 2; continue; }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            i = onCode(i);
        }
    }
}

} // namespace

std::vector<TParamRef> ScanParams(const QString& sql)
{
    std::vector<TParamRef> refs;
    const int n = sql.size();
    ScanCode(sql, [&](int i) {
        if (sql.at(i) != u':') return i + 1;
        if (i + 1 < n && (sql.at(i + 1) == u':' || sql.at(i + 1) == u'=')) return i + 2;
        if (i > 0 && sql.at(i - 1) == u':') return i + 1;
        int j = i + 1;
        while (j < n && IsNameChar(sql.at(j))) ++j;
        if (j == i + 1) return i + 1;
        refs.push_back({sql.mid(i + 1, j - i - 1), i, j - i});
        return j;
    });
    return refs;
}

QStringList ParamNames(const QString& sql)
{
    QStringList names;
    for (const TParamRef& r : ScanParams(sql)) {
        bool seen = false;
        for (const QString& n : names)
            if (n.compare(r.Name, Qt::CaseInsensitive) == 0) { seen = true; break; }
        if (!seen) names << r.Name;
    }
    return names;
}

QStringList SplitStatements(const QString& sql)
{
    QStringList out;
    int start = 0;
    ScanCode(sql, [&](int i) {
        if (sql.at(i) == u';') {
            out << sql.mid(start, i - start);
            start = i + 1;
        }
        return i + 1;
    });
    out << sql.mid(start);
    QStringList kept;
    for (const QString& s : out)
        if (!s.trimmed().isEmpty()) kept << s.trimmed();
    return kept;
}

bool IsAnonymousBlock(const QString& sql)
{
    const QString t = sql.trimmed();
    auto startsWord = [&](const QString& w) {
        return t.startsWith(w, Qt::CaseInsensitive) && (t.size() == w.size() || !IsNameChar(t.at(w.size())));
    };
    return startsWord(QStringLiteral("BEGIN")) || startsWord(QStringLiteral("DECLARE"));
}

} // namespace platform::db
