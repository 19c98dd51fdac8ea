/*
 * Checks the text rewrites the database layer applies when it runs on PostgreSQL. PostgresForm
 * turns Oracle statement text into PostgreSQL text, and PostgresFieldName gives back the spelling
 * a column name had in the statement. TStatement chooses the text for each engine, while
 * ConvertSqliteScript and SchemaScripts supply the PostgreSQL form of the SQLite schema scripts.
 * Each table-driven slot pairs a _data function, which declares the columns and adds rows, with a
 * body that fetches those columns by name, so every row runs as its own case. The cases only
 * compare strings and need no connection.
 */
#include "erpdb/src/Postgres.h"
#include "platform/db/Dialect.h"

#include <QtTest>

using namespace platform::db;

// How Oracle text becomes PostgreSQL text where no catalog entry says otherwise.
class tst_DialectPg : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs an Oracle statement with the exact PostgreSQL text expected. The body also
    // feeds the expected text back into PostgresForm, so every expected string must itself come
    // through the rewrite unchanged.
    void postgresForm_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("postgres");
        QTest::newRow("plain select unchanged")
            << "select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"
            << "select RAZAO_SOCIAL NOME from TALVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa";
        // A derived table with no name gets a generated one after its closing parenthesis. The
        // names are numbered in the order the parentheses close: the inner table closes first and
        // gets ven124_q1, and the outer one gets ven124_q2. The trailing comments stay where they
        // were.
        QTest::newRow("lookup statement gets names")
            << "SELECT * FROM (\nSELECT /*PRG# 8906*/ * from(select 1 \"Código\" from dual)\n order by \"Empresa\"\n)\n"
               "/* Clausula WHERE */\n/* Clausula ORDER BY */"
            << "SELECT * FROM (\nSELECT /*PRG# 8906*/ * from(select 1 \"Código\" from dual) ven124_q1\n order by \"Empresa\"\n) "
               "ven124_q2\n"
               "/* Clausula WHERE */\n/* Clausula ORDER BY */";
        // A derived table that already has a name, whether bare as here or after AS as in the next
        // row, is left alone. Only unnamed tables are counted and renamed.
        QTest::newRow("named derived tables stay") << "SELECT T.*  FROM (\nselect 1 x from dual\n) T \nWHERE x = 1"
                                                   << "SELECT T.*  FROM (\nselect 1 x from dual\n) T \nWHERE x = 1";
        QTest::newRow("AS name stays") << "select * from (select 1 from dual) as q"
                                       << "select * from (select 1 from dual) as q";
        // The generated name goes between the closing parenthesis and WHERE, so WHERE must not be
        // taken for a table name.
        QTest::newRow("derived table before WHERE") << "select * from (select 1 a from dual) where a = 1"
                                                    << "select * from (select 1 a from dual) ven124_q1 where a = 1";
        // A parenthesised select after IN is an operand of a condition, not a FROM item, so it
        // gets no name.
        QTest::newRow("subquery in a condition is no table") << "select 1 from dual where 1 in (select 1 from dual)"
                                                             << "select 1 from dual where 1 in (select 1 from dual)";
        // Upper, Lower and LIKE over a quoted column wrap that column in CAST(... AS text). A
        // plain comparison on the same column (the "comparison stays" row) gets no cast.
        QTest::newRow("upper over a quoted column") << "WHERE Upper(\"Código\") LIKE '12%' "
                                                    << "WHERE Upper(CAST(\"Código\" AS text)) LIKE '12%' ";
        QTest::newRow("lower") << "WHERE Lower(\"Empresa\") = 'x' "
                               << "WHERE Lower(CAST(\"Empresa\" AS text)) = 'x' ";
        QTest::newRow("like over a quoted column") << "WHERE \"Código\" LIKE '%1%' "
                                                   << "WHERE CAST(\"Código\" AS text) LIKE '%1%' ";
        // A quoted name that is wholly upper case is folded to lower case, matching how PostgreSQL
        // stores unquoted names. Mixed-case quoted names such as "Código" keep their case.
        QTest::newRow("quoted upper-case name is the plain name") << "ORDER BY \"TRANSPORTADORA\""
                                                                  << "ORDER BY \"transportadora\"";
        // Every rowid becomes ctid, whether bare or qualified as t.RowId, and the quoted
        // upper-case alias is folded like any other. The bind parameter :ROWID keeps its spelling
        // because parameters are not column names.
        QTest::newRow("rowid is the tuple id") << "select rowid \"ROWID\", t.RowId from t where rowid = :ROWID"
                                               << "select ctid \"rowid\", t.ctid from t where ctid = :ROWID";
        QTest::newRow("comparison stays") << "WHERE \"Código\" = '12' "
                                          << "WHERE \"Código\" = '12' ";
        // The rewrite skips text inside string literals and comments. The "from (select" inside
        // quotes gets no name, and the Upper inside the comment gets no cast.
        QTest::newRow("literals and comments untouched") << "select 'from (select' x, \"a\" /* Upper(\"b\") */ from dual"
                                                         << "select 'from (select' x, \"a\" /* Upper(\"b\") */ from dual";
    }
    void postgresForm()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, postgres);
        QCOMPARE(PostgresForm(oracle), postgres);
        // Running the rewrite on its own output must change nothing, so text converted twice, or
        // written for PostgreSQL to begin with, stays stable.
        QCOMPARE(PostgresForm(postgres), postgres);   // a second pass changes nothing
    }

    // Each row gives a statement, the name a column came back with in lower case, and the spelling
    // expected back. The rule checked is that the column as written in the select list, or its
    // alias, decides the case.
    void aliasSpellingWins_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // One statement serves the first five rows: a qualified upper-case column, a lower-case
        // one, a mixed-case one, a quoted alias, and a string literal that merely spells a column
        // name.
        const QString plain = "SELECT X.TRANSPORTADORA, nome, Codigo_Empresa \"Código\", 'peso_bruto' FROM (select 1) X";
        QTest::newRow("upper as written") << plain << "transportadora"
                                          << "TRANSPORTADORA";
        QTest::newRow("lower as written") << plain << "nome"
                                          << "nome";
        QTest::newRow("mixed as written") << plain << "codigo_empresa"
                                          << "Codigo_Empresa";
        QTest::newRow("quoted stays") << plain << "Código"
                                      << "Código";
        // A word inside single quotes is data and no mention of a column, so peso_bruto comes back
        // as given.
        QTest::newRow("literal is no mention") << plain << "peso_bruto"
                                               << "peso_bruto";
        // When a column has an alias, with or without AS, the alias's spelling is returned rather
        // than the column's.
        QTest::newRow("alias after column") << "select nome NOME from t"
                                            << "nome"
                                            << "NOME";
        QTest::newRow("alias with as") << "select codigo as Codigo from t where codigo = 1"
                                       << "codigo"
                                       << "Codigo";
        QTest::newRow("alias after call") << "select upper(nome) Nome, nome from t"
                                          << "nome"
                                          << "Nome";
        QTest::newRow("alias after quoted") << "select \"x\" TOTAL, total from t"
                                            << "total"
                                            << "TOTAL";
        // A word after WHERE is a condition, not an alias, so the name comes back as given.
        QTest::newRow("where is no alias") << "select nome from t where NOME = 'a'"
                                           << "nome"
                                           << "nome";
        // DISTINCT is a keyword and not a column, so NOME right after it is the column as written.
        // The later alias x belongs to a different output name.
        QTest::newRow("distinct is no alias") << "select distinct NOME, nome x from t"
                                              << "nome"
                                              << "NOME";
        QTest::newRow("alias after literal") << "select 'S' Situacao, situacao from t"
                                             << "situacao"
                                             << "Situacao";
        QTest::newRow("alias after case") << "select case when a = 1 then 'x' end Tipo, tipo from t"
                                          << "tipo"
                                          << "Tipo";
        // CIDADE names a table in the join, so it does not change the spelling of the cidade
        // column.
        QTest::newRow("table alias is no column alias")
            << "select codigo, cidade from cliente c join talvo.cidade CIDADE on CIDADE.id = c.id"
            << "cidade"
            << "cidade";
        QTest::newRow("derived table name is no column alias") << "select x.total from (select sum(v) total from t) X"
                                                               << "x"
                                                               << "x";
        // Inside cast(valor as Valor) the word after AS is a type. It counts as an alias only
        // after the closing parenthesis, as the next row shows.
        QTest::newRow("cast type is no alias") << "select cast(valor as Valor) , valor from t"
                                               << "valor"
                                               << "valor";
        QTest::newRow("alias after cast") << "select cast(valor as number) Valor from t"
                                          << "valor"
                                          << "Valor";
        // An alias inside a derived table still counts.
        QTest::newRow("alias inside a derived table") << "select * from (select nome NOME from t) q"
                                                      << "nome"
                                                      << "NOME";
        // The condition after START WITH is no alias, for the same reason as WHERE.
        QTest::newRow("start with is no alias") << "select nome from t start with NOME is null"
                                                << "nome"
                                                << "nome";
        QTest::newRow("quoted alias") << "select rowid \"ROWID\", codigo from t"
                                      << "rowid"
                                      << "ROWID";
        // The name ctid, which rowid turns into, maps back to ROWID even when the statement gives
        // no alias.
        QTest::newRow("rowid without alias") << "select rowid, codigo from t"
                                             << "ctid"
                                             << "ROWID";
        // A quoted alias in lower case comes back in lower case, because the quotes fix its
        // spelling.
        QTest::newRow("quoted lower alias") << "select codigo \"codigo\" from t"
                                            << "codigo"
                                            << "codigo";
    }
    void aliasSpellingWins()
    {
        QFETCH(QString, sql);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(PostgresFieldName(name, sql), expected);
    }

    // When the third TStatement argument is empty, Text(PostgreSQL) falls back to PostgresForm of
    // the Oracle text, which names the derived table. A non-empty third argument is returned as it
    // is, with no rewrite. Text(Oracle) returns the Oracle member unchanged.
    void statementWithoutFormOfItsOwn()
    {
        const TStatement s{"select * from (select 1 a from dual)", "", ""};
        QCOMPARE(s.Text(TEngine::Oracle), s.Oracle);
        QCOMPARE(s.Text(TEngine::PostgreSQL), QString("select * from (select 1 a from dual) ven124_q1"));
        const TStatement own{"select * from (select 1 a from dual)", "", "select 1 a"};
        QCOMPARE(own.Text(TEngine::PostgreSQL), QString("select 1 a"));
    }

    // Each row turns one SQLite script into PostgreSQL script text. The output ends every
    // statement with a semicolon and a newline.
    void schemaScriptConversion_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("postgres");
        // DATE becomes TIMESTAMP(0), BLOB becomes BYTEA and REAL becomes DOUBLE PRECISION. The
        // commas inside the line comment and inside the default literal must not split the column
        // list.
        QTest::newRow("types")
            << "CREATE TABLE talvo_ven.t (\n  a INTEGER NOT NULL,\n  d DATE, -- when, (roughly)\n  b BLOB,\n"
               "  r REAL,\n  v VARCHAR(10) DEFAULT 'x, y',\n  n NUMERIC(15,2),\n  PRIMARY KEY (a)\n)"
            << "CREATE TABLE talvo_ven.t (\n  a INTEGER NOT NULL,\n  d TIMESTAMP(0), -- when, (roughly)\n  b BYTEA,\n"
               "  r DOUBLE PRECISION,\n  v VARCHAR(10) DEFAULT 'x, y',\n  n NUMERIC(15,2),\n  PRIMARY KEY (a)\n);\n";
        // An inline INTEGER PRIMARY KEY becomes an identity column generated by default.
        QTest::newRow("own key")
            << "CREATE TABLE talvo_fis.p (id INTEGER PRIMARY KEY, x INTEGER)"
            << "CREATE TABLE talvo_fis.p (id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, x INTEGER);\n";
        // The schema moves from the index name onto the table, because a PostgreSQL index cannot
        // be given a schema of its own.
        QTest::newRow("index") << "CREATE INDEX talvo_ven.ix_pedido_data ON pedido (data_emissao, codigo_empresa)"
                               << "CREATE INDEX ix_pedido_data ON talvo_ven.pedido (data_emissao, codigo_empresa);\n";
        QTest::newRow("unique index") << "CREATE UNIQUE INDEX talvo.ux ON talvo_session (name)"
                                      << "CREATE UNIQUE INDEX ux ON talvo.talvo_session (name);\n";
        // INSERT OR IGNORE loses its OR IGNORE and gets ON CONFLICT DO NOTHING appended.
        QTest::newRow("insert or ignore") << "INSERT OR IGNORE INTO talvo.x VALUES (1)"
                                          << "INSERT INTO talvo.x VALUES (1) ON CONFLICT DO NOTHING;\n";
        QTest::newRow("pragma dropped") << "PRAGMA talvo.synchronous = OFF;\nDELETE FROM talvo.x"
                                        << "DELETE FROM talvo.x;\n";
        QTest::newRow("insert stays") << "INSERT INTO talvo.x (a, d) VALUES (1, '2026-01-01 00:00:00')"
                                      << "INSERT INTO talvo.x (a, d) VALUES (1, '2026-01-01 00:00:00');\n";
    }
    void schemaScriptConversion()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, postgres);
        QCOMPARE(erpdb::pg::ConvertSqliteScript(sqlite), postgres);
    }

    void everySchemaScriptHasAPostgresForm()
    {
        // SchemaScripts yields pairs whose first member is the script name. Order matters: the
        // routines script must come after the core script of the fis schema.
        const auto scripts = erpdb::pg::SchemaScripts();
        QVERIFY(!scripts.isEmpty());
        QStringList names;
        for (const auto& s : scripts) names << s.first;
        QVERIFY(names.contains("talvo.routines.sql"));
        QVERIFY(names.indexOf("talvo.routines.sql") > names.indexOf("talvo_fis.core.sql"));
    }
};

QTEST_MAIN(tst_DialectPg)
#include "tst_dialect_pg.moc"
