#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform::db {

enum class TEngine { Oracle, SQLite, PostgreSQL };

QString EngineName(TEngine e);

// One statement of the module: the Oracle text (the reference, sent letter for letter on Oracle)
// and, only where Oracle's form does not run elsewhere, the text for another engine.
// An alternative may hold several statements separated by ';' (the stand-in of an anonymous block);
// they run in order on one connection and every ":name" keeps its meaning.
struct TStatement {
    QString Oracle;
    QString SQLite;   // empty: the Oracle text serves
    QString PostgreSQL;   // empty: the Oracle text serves

    QString Text(TEngine e) const;
    QStringList OracleLines() const { return Oracle.split(u'\n'); }
};

// Process-wide catalog of the statements whose Oracle text needs another form elsewhere.
// A query looks its whole text up first, then each of its lines (a caller's text kept as one
// line inside a larger statement).
class TStatementCatalog {
public:
    static TStatementCatalog& Instance();
    const TStatement& Add(const TStatement& s);
    std::optional<QString> Find(const QString& oracleText, TEngine e) const;
    // The text a statement becomes on an engine: whole-text entry, else entry per line, else unchanged.
    QString Translate(const QStringList& lines, TEngine e) const;

private:
    QHash<QString, TStatement> FEntries;
};

inline TStatementCatalog& Catalog() { return TStatementCatalog::Instance(); }

// PostgreSQL's form of Oracle text that has no catalog entry of its own (statements built at run time):
// a derived table without a name gets one, Upper/Lower/LIKE over a quoted column read the column as
// text, as Oracle's implicit conversion does, and ROWID becomes the tuple id. Text that already runs on
// PostgreSQL comes back unchanged.
QString PostgresForm(const QString& sql);
// The name of a result column as the statement spells it: PostgreSQL folds unquoted names to lower case
// where Oracle folds them to upper case, so a folded name takes the spelling of the alias that gives it in
// `sql`, or else of its first mention (quoted or not).
QString PostgresFieldName(const QString& name, const QString& sql);
// The same for every result column of one statement, reading the statement once.
QStringList PostgresFieldNames(const QStringList& names, const QString& sql);

// A ":name" found in a statement (outside literals, quoted names, comments, "::" and ":=").
struct TParamRef {
    QString Name;   // as written, without the colon
    int Pos = 0;   // index of the colon
    int Length = 0;   // colon included
};
std::vector<TParamRef> ScanParams(const QString& sql);
// Distinct names in order of first appearance, compared without regard to case.
QStringList ParamNames(const QString& sql);
// Splits at ';' outside literals and comments; blank pieces are dropped.
QStringList SplitStatements(const QString& sql);
// True for an Oracle anonymous block ("BEGIN ..." or "DECLARE ...").
bool IsAnonymousBlock(const QString& sql);

}   // namespace platform::db
