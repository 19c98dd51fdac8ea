/*
 * Reads single values from the "Data_Base" connection: the company name and logo, the database
 * account, the current company, the server time and a keyed lookup from any table. Each routine
 * creates a query with NewQuery, sets a TStatement holding one SQL text per engine (fixed here or
 * built at run time), opens it and reads a named or first field, and the query is released when
 * its unique_ptr leaves scope. LookupValue alone builds SQL from its arguments, so it checks the
 * names and binds the key. ReplaceAll is a string helper with no database use.
 */
#include "data/DatabaseHelpers.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Query.h"

#include <QRegularExpression>

using namespace platform::db;
using platform::app::EDatabaseError;

namespace {

const TStatement SqlCompanyName{QStringLiteral("select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"),
                                QString(), QString()};

// All three texts take the company the session has already set (SET_EMPRESA after connect) instead
// of a parameter.
const TStatement SqlCompanyLogo{
    QStringLiteral("SELECT LOGOTIPO FROM TALVO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = TALVO.PKG_TALVO.GET_EMPRESA"),
    QStringLiteral("SELECT LOGOTIPO FROM TALVO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = talvo_pkg_talvo_get_empresa()"),
    QStringLiteral("SELECT LOGOTIPO FROM TALVO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = talvo_pkg_talvo.get_empresa()")};

const TStatement SqlDbUser{QStringLiteral("select user \"USER\" from dual"), QStringLiteral("select db_user() \"USER\""),
                           // Oracle's USER is the account logged in (not a role set later), in upper case.
                           QStringLiteral("select upper(session_user) \"USER\"")};

const TStatement SqlCurrentCompany{QStringLiteral("select TALVO.PKG_TALVO.Get_Empresa EMPRESA from dual"),
                                   QStringLiteral("select talvo_pkg_talvo_get_empresa() EMPRESA"),
                                   QStringLiteral("select talvo_pkg_talvo.get_empresa() EMPRESA")};

const TStatement SqlServerDateTime{QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"),
                                   QStringLiteral("SELECT sysdate() \"Data\""),
                                   QStringLiteral("SELECT talvo.sysdate() \"Data\"")};

// A table or column name as the module's own code writes them: name or schema.name.
bool IsPlainName(const QString& s)
{
    // Compiled once. At most one dot is allowed, so "TALVO_FIS.EMPRESA" passes while "a.b.c", the
    // empty string and names with spaces, quotes or parentheses fail; $ and # may follow the first
    // character.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)?$"));
    return re.match(s).hasMatch();
}

QString KeyText(const QVariant& Key)
{
    // Doubles and floats go through the application's FloatToStr rather than QVariant::toString;
    // every other type, integers and strings included, uses toString.
    switch (Key.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: return platform::app::FloatToStr(Key.toDouble());
    default: return Key.toString();
    }
}

}   // namespace

QString GetCompanyName(double Codigo)
{
    // A code of 0 or -1 returns the all-companies label before any query is made.
    if (Codigo <= 0) return QStringLiteral("<Todas>");
    std::unique_ptr<TQuery> q = NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(SqlCompanyName);
    q->ParamByName(QStringLiteral("empresa")).AsFloat(Codigo);
    q->Open();
    return platform::app::UpperCase(q->FieldByName(QStringLiteral("NOME")).AsString());
}

std::unique_ptr<QImage> GetCompanyLogo()
{
    try {
        std::unique_ptr<TQuery> q = NewQuery(QStringLiteral("Data_Base"));
        q->SetStatement(SqlCompanyLogo);
        q->Open();
        // An empty result, a null LOGOTIPO, bytes QImage cannot decode or a decoded null image
        // each give nullptr; the catch below turns any query failure into nullptr too.
        if (q->IsEmpty()) return nullptr;
        TField& logo = q->FieldByName(QStringLiteral("LOGOTIPO"));
        if (logo.IsNull()) return nullptr;
        auto image = std::make_unique<QImage>();
        if (!image->loadFromData(logo.AsBytes()) || image->isNull()) return nullptr;
        return image;
    } catch (...) {
        // The report header simply stays without a logo.
        return nullptr;
    }
}

QString GetDbUser()
{
    std::unique_ptr<TQuery> q = NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(SqlDbUser);
    q->Open();
    return q->FieldByName(QStringLiteral("USER")).AsString();
}

QVariant LookupValue(const QString& Table, const QString& Column, const QString& KeyColumn, const QString& Condition,
                     const QVariant& Key)
{
    // These names are pasted into the SQL text, so each of the three must pass IsPlainName; the
    // first that fails raises EDatabaseError naming it, before any query exists.
    for (const QString* name : {&Table, &Column, &KeyColumn})
        if (!IsPlainName(*name))
            throw EDatabaseError(QStringLiteral("Nome de tabela ou coluna inválido na consulta: '%1'").arg(*name));

    const QString first = QStringLiteral("SELECT ") + Column + QStringLiteral(" FROM ") + Table + QStringLiteral(" WHERE ") +
        KeyColumn + QStringLiteral(" = :1");
    // A null Key gives an empty key, which later clears the parameter instead of binding text.
    const QString key = Key.isNull() ? QString() : KeyText(Key);
    // Oracle converts the text key to the key column's type. PostgreSQL does the same for a key that reads
    // as a number; any other key is compared with the column's text form, so it matches text columns as
    // before and finds nothing in a number column instead of failing on the conversion.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?[0-9]+([.][0-9]+)?\\s*$"));
    // Parsed as (empty or numeric) ? first : cast form. The key "42" or " -3.5 " keeps the plain
    // comparison, while "AB12" compares CAST(KeyColumn AS text) with the key.
    const QString pgFirst = key.isEmpty() || number.match(key).hasMatch() ? first
                                                                          : QStringLiteral("SELECT ") + Column +
            QStringLiteral(" FROM ") + Table + QStringLiteral(" WHERE CAST(") + KeyColumn + QStringLiteral(" AS text) = :1");
    TStatement s;
    s.Oracle = first;
    s.PostgreSQL = pgFirst;
    // Oracle takes Condition as written; the PostgreSQL text uses the catalog's translation when
    // there is one, else Condition itself, while the SQLite text is set only when the catalog
    // holds an entry.
    if (!Condition.isEmpty()) {
        s.Oracle += QStringLiteral("\nAND (") + Condition + u')';
        const QString sqlite = Catalog().Find(Condition, TEngine::SQLite).value_or(QString());
        const QString pg = Catalog().Find(Condition, TEngine::PostgreSQL).value_or(Condition);
        if (!sqlite.isEmpty()) s.SQLite = first + QStringLiteral("\nAND (") + sqlite + u')';
        s.PostgreSQL = pgFirst + QStringLiteral("\nAND (") + pg + u')';
    }

    std::unique_ptr<TQuery> q = NewQuery(QStringLiteral("data_base"));
    q->SetStatement(s);
    // The key is always a bound value: whatever it holds, it is only compared with the key column.
    if (key.isEmpty()) q->ParamByName(QStringLiteral("1")).Clear();
    else q->ParamByName(QStringLiteral("1")).AsString(key);
    q->Open();
    // No row gives a null QVariant; otherwise the first column's value, which may itself be null.
    if (q->IsEmpty()) return QVariant();
    return q->Fields(0).Value();
}

QVariant GetCurrentCompany()
{
    std::unique_ptr<TQuery> q = NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(SqlCurrentCompany);
    q->Open();
    return QVariant(q->FieldByName(QStringLiteral("EMPRESA")).AsInteger());
}

platform::app::TDateTime GetServerDateTime()
{
    std::unique_ptr<TQuery> q = NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(SqlServerDateTime);
    q->Open();
    // The value is copied out before Close, while the row is still current.
    const platform::app::TDateTime value = q->FieldByName(QStringLiteral("Data")).AsDateTime();
    q->Close();
    return value;
}

QString ReplaceAll(const QString& Source, const QString& Find, const QString& Replacement)
{
    // Without this guard indexOf would find an empty Find at from itself and from would never
    // advance, so the loop would not end.
    if (Find.isEmpty()) return Source;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Source.indexOf(Find, from, Qt::CaseSensitive);
        if (at < 0) {
            result += QStringView(Source).mid(from);
            return result;
        }
        result += QStringView(Source).mid(from, at - from);
        result += Replacement;
        // Searching resumes after the match, so matches never overlap: Source "aaa", Find "aa",
        // Replacement "b" gives "b" plus the leftover "a", that is "ba".
        from = at + Find.size();
    }
}
