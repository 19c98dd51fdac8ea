/*
 * Chooses the SQL text for each engine and rewrites Oracle SQL for PostgreSQL. The catalog keys
 * statements by their Oracle text. Translate looks up the whole statement, then each line, and
 * passes the PostgreSQL result through PostgresForm. ScanParams, ParamNames and SplitStatements
 * share ScanCode, which skips literals, quoted names and comments. PostgresForm and
 * PostgresFieldNames work on the token list from Tokenize instead. PostgresFieldNames gives the
 * lower-case result column names back the spelling they have in the statement's text.
 */
#include "platform/db/Dialect.h"

namespace platform::db {

QString EngineName(TEngine e)
{
    // An enum value not listed here falls through to an empty name.
    switch (e) {
    case TEngine::Oracle: return QStringLiteral("Oracle");
    case TEngine::SQLite: return QStringLiteral("SQLite");
    case TEngine::PostgreSQL: return QStringLiteral("PostgreSQL");
    }
    return QString();
}

QString TStatement::Text(TEngine e) const
{
    // SQLite falls back to the Oracle text when no SQLite text was given. PostgreSQL derives its
    // text when none is stored, and every other engine gets the Oracle text.
    if (e == TEngine::SQLite && !SQLite.isEmpty()) return SQLite;
    if (e == TEngine::PostgreSQL) return PostgreSQL.isEmpty() ? PostgresForm(Oracle) : PostgreSQL;
    return Oracle;
}

TStatementCatalog& TStatementCatalog::Instance()
{
    static TStatementCatalog catalog;
    return catalog;
}

const TStatement& TStatementCatalog::Add(const TStatement& s)
{
    // Copies of the texts: a module's literals live in its own library, which the host may unload and load
    // again while the catalog stays.
    const auto owned = [](const QString& text) { return QString(text.constData(), text.size()); };
    const TStatement copy{owned(s.Oracle), owned(s.SQLite), owned(s.PostgreSQL)};
    auto it = FEntries.insert(copy.Oracle, copy);
    // Worked out once here instead of at every open.
    if (it->PostgreSQL.isEmpty()) it->PostgreSQL = PostgresForm(it->Oracle);
    return it.value();
}

std::optional<QString> TStatementCatalog::Find(const QString& oracleText, TEngine e) const
{
    // Oracle needs no lookup: the key is already its text, so callers keep what they have.
    if (e == TEngine::Oracle) return std::nullopt;
    auto it = FEntries.constFind(oracleText);
    if (it == FEntries.constEnd()) return std::nullopt;
    return it->Text(e);
}

QString TStatementCatalog::Translate(const QStringList& lines, TEngine e) const
{
    // For example, {"SELECT 1", "FROM DUAL"} is first looked up as one statement. If it is found,
    // that text is returned as stored. Otherwise each line is looked up, and lines not found are
    // kept as they are.
    const QString whole = lines.join(u'\n');
    if (e == TEngine::Oracle) return whole;
    if (auto t = Find(whole, e)) return *t;
    QStringList out;
    out.reserve(lines.size());
    for (const QString& l : lines) {
        if (auto t = Find(l, e)) out << *t;
        else out << l;
    }
    // Every line goes through the token rewrite, including lines already replaced from the
    // catalog.
    if (e == TEngine::PostgreSQL) return PostgresForm(out.join(u'\n'));
    return out.join(u'\n');
}

namespace {

// Letters and digits, plus "_", "$" and "#", as Oracle names allow.
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// Calls onCode(i) for every character that is SQL code (outside literals, quoted names, comments).
template <class F>
void ScanCode(const QString& sql, F&& onCode)
{
    // A doubled quote inside a literal or quoted name is an escaped quote. An unterminated literal
    // or block comment runs to the end of the text. onCode returns the next index to scan, so a
    // caller can consume several characters at once.
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            ++i;
            while (i < n) {
                if (sql.at(i) == q) {
                    if (i + 1 < n && sql.at(i + 1) == q) {
                        i += 2;
                        continue;
                    }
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

}   // namespace

std::vector<TParamRef> ScanParams(const QString& sql)
{
    std::vector<TParamRef> refs;
    const int n = sql.size();
    ScanCode(sql, [&](int i) {
        // For example, "a = :Cod AND b::int" yields one reference, "Cod", with the colon's index
        // and a length of 4. "::" is a cast, and ":=" is an assignment.
        if (sql.at(i) != u':') return i + 1;
        if (i + 1 < n && (sql.at(i + 1) == u':' || sql.at(i + 1) == u'=')) return i + 2;
        // A colon right after another, as the third one in ":::x", is not a parameter.
        if (i > 0 && sql.at(i - 1) == u':') return i + 1;
        int j = i + 1;
        while (j < n && IsNameChar(sql.at(j))) ++j;
        // A lone colon, such as one followed by a space, is not a parameter.
        if (j == i + 1) return i + 1;
        refs.push_back({sql.mid(i + 1, j - i - 1), i, j - i});
        return j;
    });
    return refs;
}

QStringList ParamNames(const QString& sql)
{
    // Names are compared without regard to case and kept in order of first appearance, with the
    // first spelling. For example, ":A, :b, :a" gives {"A", "b"}.
    QStringList names;
    for (const TParamRef& r : ScanParams(sql)) {
        bool seen = false;
        for (const QString& n : names)
            if (n.compare(r.Name, Qt::CaseInsensitive) == 0) {
                seen = true;
                break;
            }
        if (!seen) names << r.Name;
    }
    return names;
}

QStringList SplitStatements(const QString& sql)
{
    QStringList out;
    int start = 0;
    ScanCode(sql, [&](int i) {
        // Only semicolons outside literals and comments split, so "x = ';'" stays whole.
        if (sql.at(i) == u';') {
            out << sql.mid(start, i - start);
            start = i + 1;
        }
        return i + 1;
    });
    out << sql.mid(start);
    QStringList kept;
    // Pieces are trimmed and blank ones dropped, so "a; ;b;" gives {"a", "b"}.
    for (const QString& s : out)
        if (!s.trimmed().isEmpty()) kept << s.trimmed();
    return kept;
}

bool IsAnonymousBlock(const QString& sql)
{
    const QString t = sql.trimmed();
    auto startsWord = [&](const QString& w) {
        // The keyword must stand as a whole word: "begin" counts, "BEGINNING" or "DECLARE_X" does
        // not.
        return t.startsWith(w, Qt::CaseInsensitive) && (t.size() == w.size() || !IsNameChar(t.at(w.size())));
    };
    return startsWord(QStringLiteral("BEGIN")) || startsWord(QStringLiteral("DECLARE"));
}

}   // namespace platform::db

// ---------------------------------------------------------------- PostgreSQL's reading of Oracle text

namespace platform::db {

namespace {

struct TToken {
    // Digits are name characters, so numbers come out as Word tokens, and "1.5" becomes Word,
    // Other, Word.
    enum Kind { Space, Comment, Literal, Quoted, Word, Other } K;
    QString Text;
};

// Every character falls into exactly one token, so joining the token texts gives back the input.
// PostgresForm rebuilds its output on that basis.
std::vector<TToken> Tokenize(const QString& sql)
{
    std::vector<TToken> out;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const int start = i;
        TToken::Kind kind;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace()) ++i;
            kind = TToken::Space;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n') ++i;
            kind = TToken::Comment;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            kind = TToken::Comment;
        } else if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            i = std::min(i + 1, n);
            kind = c == u'\'' ? TToken::Literal : TToken::Quoted;
        } else if (IsNameChar(c)) {
            while (i < n && IsNameChar(sql.at(i))) ++i;
            kind = TToken::Word;
        } else {
            ++i;
            kind = TToken::Other;
        }
        out.push_back({kind, sql.mid(start, i - start)});
    }
    return out;
}

bool IsCode(const TToken& t) { return t.K != TToken::Space && t.K != TToken::Comment; }

int NextCode(const std::vector<TToken>& t, int from)
{
    // Both searches return -1 when no code token is left. IsWord treats -1 as no match, so calls
    // can be chained without checks.
    for (int i = from; i < static_cast<int>(t.size()); ++i)
        if (IsCode(t[i])) return i;
    return -1;
}

int PrevCode(const std::vector<TToken>& t, int from)
{
    for (int i = from; i >= 0; --i)
        if (IsCode(t[i])) return i;
    return -1;
}

bool IsWord(const std::vector<TToken>& t, int i, const char* word)
{
    return i >= 0 && t[i].K == TToken::Word && t[i].Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Words that may follow a derived table and are not its name.
bool EndsDerivedTable(const TToken& t)
{
    // A non-word that follows, such as ",", ")" or a missing token, also means the table has no
    // name. Any word not in the list is taken as its alias.
    if (t.K != TToken::Word) return true;
    static const QStringList words{"WHERE", "ORDER", "GROUP",  "HAVING", "UNION", "INTERSECT", "EXCEPT",  "MINUS",
                                   "JOIN",  "INNER", "LEFT",   "RIGHT",  "FULL",  "CROSS",     "NATURAL", "ON",
                                   "USING", "LIMIT", "OFFSET", "FETCH",  "FOR",   "WINDOW",    "CONNECT", "START"};
    return words.contains(t.Text.toUpper());
}

}   // namespace

QString PostgresForm(const QString& sql)
{
    // Insertions are gathered in before and after for each token, and renames are made on the
    // token's text. The output is assembled once at the end, so no edit shifts the indices used by
    // another pass.
    std::vector<TToken> t = Tokenize(sql);
    const int n = static_cast<int>(t.size());
    std::vector<QString> after(n);   // text inserted after a token
    std::vector<QString> before(n);
    int aliases = 0;
    // Parallel stacks, one entry for each "(" still open. A parenthesis is a derived table when
    // FROM or JOIN precedes it and SELECT or WITH starts its contents.
    std::vector<int> opens;
    std::vector<bool> derived;
    for (int i = 0; i < n; ++i) {
        if (t[i].K != TToken::Other) continue;
        if (t[i].Text == u"(") {
            const int p = PrevCode(t, i - 1);
            const int q = NextCode(t, i + 1);
            opens.push_back(i);
            derived.push_back((IsWord(t, p, "FROM") || IsWord(t, p, "JOIN")) && (IsWord(t, q, "SELECT") || IsWord(t, q, "WITH")));
        } else if (t[i].Text == u")" && !opens.empty()) {
            const bool isDerived = derived.back();
            opens.pop_back();
            derived.pop_back();
            if (!isDerived) continue;
            // PostgreSQL (before 16) wants every derived table named; Oracle does not.
            const int q = NextCode(t, i + 1);
            const bool named = q >= 0 && (t[q].K == TToken::Quoted || IsWord(t, q, "AS") || !EndsDerivedTable(t[q]));
            // The counter spans the whole statement, so each alias is distinct. For example, "FROM
            // (SELECT 1 FROM dual) WHERE" gets an alias ending in 1 inserted after the ")".
            if (!named) after[i] += QStringLiteral(" ven124_q%1").arg(++aliases);
        }
    }
    // Upper/Lower and LIKE over a quoted column: Oracle compares the column's text form whatever its type;
    // PostgreSQL has these only for text, so the column is read as text (a no-op for text columns).
    for (int i = 0; i < n; ++i) {
        if (t[i].K != TToken::Quoted) continue;
        const int p = PrevCode(t, i - 1);
        const int pp = PrevCode(t, p - 1);
        const int q = NextCode(t, i + 1);
        // Only a quoted name that is the sole argument counts: UPPER("NOME") becomes
        // UPPER(CAST("NOME" AS text)), while UPPER("A" || "B") is left alone.
        const bool inCaseFunction = p >= 0 && t[p].Text == u"(" && (IsWord(t, pp, "UPPER") || IsWord(t, pp, "LOWER")) && q >= 0 &&
            t[q].Text == u")";
        const int q2 = IsWord(t, q, "NOT") ? NextCode(t, q + 1) : q;
        // A quoted name right after "." is not cast, so t."COL" LIKE stays as written, while "COL"
        // LIKE and "COL" NOT LIKE are cast.
        const bool beforeLike = IsWord(t, q2, "LIKE") && !(p >= 0 && t[p].Text == u".");
        if (inCaseFunction || beforeLike) {
            before[i] += QStringLiteral("CAST(");
            // " AS text)" goes ahead of whatever after already holds for this token.
            after[i] = QStringLiteral(" AS text)") + after[i];
        }
    }
    // Oracle's row address; PostgreSQL's counterpart is the tuple id (no Oracle table has a column of that name).
    for (int i = 0; i < n; ++i) {
        const int p = PrevCode(t, i - 1);
        // Only an unquoted ROWID is replaced, and not when it follows a colon, so a bind parameter
        // named ROWID keeps its name.
        if (IsWord(t, i, "ROWID") && !(p >= 0 && t[p].Text == u":")) t[i].Text = QStringLiteral("ctid");
    }
    // A quoted name in upper case is Oracle's unquoted name; PostgreSQL's counterpart is in lower case.
    for (int i = 0; i < n; ++i) {
        if (t[i].K != TToken::Quoted) continue;
        const QString inner = t[i].Text.mid(1, t[i].Text.size() - 2);
        // The name must be all upper case and contain at least one cased letter: "NOME" qualifies,
        // but "Nome" and "123" do not.
        if (inner != inner.toUpper() || inner == inner.toLower()) continue;
        bool plain = !inner.isEmpty() && !inner.at(0).isDigit();
        // Names with a space, "$" or "#", or a leading digit, keep their quotes and case.
        for (QChar c : inner) plain = plain && IsNameChar(c) && c != u'$' && c != u'#';
        if (plain) t[i].Text = u'"' + inner.toLower() + u'"';
    }
    QString out;
    out.reserve(sql.size() + 32);
    for (int i = 0; i < n; ++i) out += before[i] + t[i].Text + after[i];
    return out;
}

QStringList PostgresFieldNames(const QStringList& names, const QString& sql)
{
    // For each result column name, this looks for how the SQL text spells it. An alias in a select
    // list wins, then the first spelling anywhere, then the name as given.
    const std::vector<TToken> t = Tokenize(sql);
    const int n = static_cast<int>(t.size());
    // Only a select list names result columns: mark the tokens between a SELECT and its FROM.
    std::vector<bool> inSelectList(n, false);
    // A stack of the parenthesis depth of each SELECT whose list is open. A FROM at the same depth
    // closes that list. A ")" closes any SELECT opened deeper, which ends a subquery inside a
    // select list.
    std::vector<int> selectDepths;
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        if (t[i].Text == u"(") ++depth;
        else if (t[i].Text == u")") {
            --depth;
            while (!selectDepths.empty() && selectDepths.back() > depth) selectDepths.pop_back();
        } else if (IsWord(t, i, "SELECT")) selectDepths.push_back(depth);
        else if (IsWord(t, i, "FROM") && !selectDepths.empty() && selectDepths.back() == depth) selectDepths.pop_back();
        // The SELECT token itself counts as inside its list, and the FROM that closes it does not.
        inSelectList[i] = !selectDepths.empty();
    }
    // Keywords that a following word can come after without being an alias.
    static const QStringList notExpressions{"SELECT",
                                            "DISTINCT",
                                            "UNIQUE",
                                            "ALL",
                                            "AND",
                                            "OR",
                                            "NOT",
                                            "WHEN",
                                            "THEN",
                                            "ELSE",
                                            "CASE",
                                            "IN",
                                            "IS",
                                            "LIKE",
                                            "BETWEEN",
                                            "ESCAPE",
                                            "NULL",
                                            "PRIOR",
                                            "CONNECT_BY_ROOT",
                                            "OVER",
                                            "PARTITION",
                                            "BY",
                                            "ORDER"};
    const auto spell = [&](const QString& name) -> QString {
        // A name that already has capitals is returned as it is.
        if (name.isEmpty() || name != name.toLower()) return name;
        // The tuple id stands for Oracle's ROWID, which Oracle names in upper case.
        if (name == u"ctid")
            for (int i = 0; i < n; ++i)
                if (IsWord(t, i, "ROWID")) return QStringLiteral("ROWID");
        // A column alias names the result column, so its spelling wins over the column it renames ("nome NOME").
        QString first;
        for (int i = 0; i < n; ++i) {
            QString spelling;
            if (t[i].K == TToken::Word) spelling = t[i].Text;
            else if (t[i].K == TToken::Quoted) spelling = t[i].Text.mid(1, t[i].Text.size() - 2);
            if (spelling.compare(name, Qt::CaseInsensitive) != 0) continue;
            if (first.isEmpty()) first = spelling;
            const int p = PrevCode(t, i - 1);
            // For example, with "SELECT nome NOME FROM t" and name "nome", the first match,
            // "nome", follows SELECT and is no alias. The second, "NOME", follows a plain word, so
            // "NOME" is returned.
            if (p < 0 || !inSelectList[i]) continue;
            const int pp = PrevCode(t, p - 1);
            // "CAST(x AS type)": the type is no alias.
            const bool castType = IsWord(t, p, "AS") && [&] {
                int d = 0;
                // This walks back, counting parentheses, to the "(" that encloses the AS. If CAST
                // precedes that "(", the word is a type: in CAST(cod AS NUMBER), NUMBER is no
                // alias.
                for (int k = pp; k >= 0; --k) {
                    if (t[k].Text == u")") ++d;
                    else if (t[k].Text == u"(" && d-- == 0) return IsWord(t, PrevCode(t, k - 1), "CAST");
                }
                return false;
            }();
            const bool afterExpression = t[p].K == TToken::Quoted || t[p].K == TToken::Literal || t[p].Text == u")" ||
                (t[p].K == TToken::Word && !notExpressions.contains(t[p].Text.toUpper()));
            const bool alias = IsWord(t, p, "AS") ? !castType : afterExpression;
            if (alias) return spelling;
        }
        // With no alias found, the first spelling in the text is used. If the name never appears,
        // it is returned unchanged.
        return first.isEmpty() ? name : first;
    };
    QStringList out;
    out.reserve(names.size());
    for (const QString& name : names) out << spell(name);
    return out;
}

// The single-name form of PostgresFieldNames: a one-element list, whose only result is returned.
QString PostgresFieldName(const QString& name, const QString& sql) { return PostgresFieldNames({name}, sql).constFirst(); }

}   // namespace platform::db
