// Statement editing shared by the lookup dialogs: filter and sort lines between the markers,
// the comparison, the case modes and the free-text sort of the classic dialog.
#include "lookup/PesquisaComum.h"

#include <QtTest>

using namespace lookup;
using platform::db::TEngine;
using platform::db::TStrings;

// Tests the statement helpers as pure functions on strings and TStrings. No window is needed,
// which is why the test uses QTEST_GUILESS_MAIN.
class TstStatement : public QObject {
    Q_OBJECT

    static TStrings Base()
    {
        return {QStringLiteral("SELECT * FROM ("), QStringLiteral("select 1 X from dual"), QStringLiteral(")"), MarcadorWhere,
                MarcadorOrderBy};
    }

private Q_SLOTS:
    // Each row gives the operator text, the typed value, the expected predicate text and the
    // expected bound value. "Contendo", "Iniciado" and "Finalizado" become LIKE, with % added
    // around the value, after it, or before it. Any other operator text passes through as written,
    // and the name match is case-sensitive.
    void predicado_data()
    {
        QTest::addColumn<QString>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("ligado");
        QTest::newRow("contendo") << "Contendo"
                                  << "ab"
                                  << "LIKE :PG_VALOR "
                                  << "%ab%";
        // The value is trimmed first, so " ab\t" with "Iniciado" is bound as ab%.
        QTest::newRow("iniciado") << "Iniciado"
                                  << " ab\t"
                                  << "LIKE :PG_VALOR "
                                  << "ab%";
        QTest::newRow("finalizado") << "Finalizado"
                                    << "ab"
                                    << "LIKE :PG_VALOR "
                                    << "%ab";
        QTest::newRow("igual") << "="
                               << "D'AGUA"
                               << "= :PG_VALOR "
                               << "D'AGUA";
        QTest::newRow("diferente") << "<>"
                                   << "1"
                                   << "<> :PG_VALOR "
                                   << "1";
        QTest::newRow("maior-igual") << ">="
                                     << "1"
                                     << ">= :PG_VALOR "
                                     << "1";
        QTest::newRow("vazio") << ""
                               << "x"
                               << " :PG_VALOR "
                               << "x";
        QTest::newRow("caixa conta") << "contendo"
                                     << "x"
                                     << "contendo :PG_VALOR "
                                     << "x";
        // The user's own % and _ are not escaped: "a_b%" with "Contendo" becomes %a_b%%.
        QTest::newRow("curingas") << "Contendo"
                                  << "a_b%"
                                  << "LIKE :PG_VALOR "
                                  << "%a_b%%";
    }
    void predicado()
    {
        QFETCH(QString, operador);
        QFETCH(QString, valor);
        QFETCH(QString, texto);
        QFETCH(QString, ligado);
        const TComparacao c = Predicado(operador, valor);
        QCOMPARE(c.Texto, texto);
        QCOMPARE(c.Valor, ligado);
    }

    // Each row gives the engine, the case mode, the operator, the value, the expected WHERE line
    // and the expected bound value. Upper-case mode wraps the quoted column in Upper and changes
    // only the ASCII letters of the value: "são" becomes SãO. Lower-case mode does the same with
    // Lower, so "ÁGUA B" becomes %Água b%.
    void filtro_data()
    {
        QTest::addColumn<int>("motor");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("linha");
        QTest::addColumn<QString>("ligado");
        const int ora = int(TEngine::Oracle), lite = int(TEngine::SQLite), pg = int(TEngine::PostgreSQL);
        const int mai = int(TModoCaixa::Maiusculas), min = int(TModoCaixa::Minusculas), ide = int(TModoCaixa::Identico);
        QTest::newRow("oracle maiusculas") << ora << mai << "Iniciado"
                                           << "12"
                                           << "WHERE Upper(\"Código\") LIKE :PG_VALOR "
                                           << "12%";
        QTest::newRow("acentos ficam") << ora << mai << "="
                                       << "são"
                                       << "WHERE Upper(\"Código\") = :PG_VALOR "
                                       << "SãO";
        QTest::newRow("minusculas") << ora << min << "Contendo"
                                    << "ÁGUA B"
                                    << "WHERE Lower(\"Código\") LIKE :PG_VALOR "
                                    << "%Água b%";
        QTest::newRow("identico") << ora << ide << "<"
                                  << "Ab"
                                  << "WHERE \"Código\" < :PG_VALOR "
                                  << "Ab";
        // On SQLite, identical-mode LIKE becomes GLOB with its own wildcards. The literal *, ? and
        // [ are put in brackets, _ becomes ? and % becomes *, so "a*b?[c]_%" with "Contendo"
        // becomes *a[*]b[?][[]c]?**.
        QTest::newRow("sqlite like") << lite << ide << "Contendo"
                                     << "a*b?[c]_%"
                                     << "WHERE \"Código\" GLOB :PG_VALOR "
                                     << "*a[*]b[?][[]c]?**";
        QTest::newRow("sqlite igual") << lite << mai << "="
                                      << "x"
                                      << "WHERE Upper(\"Código\") = :PG_VALOR "
                                      << "X";
        // On PostgreSQL the column is cast to TEXT for LIKE and for Upper/Lower, but identical
        // mode with "=" compares it uncast.
        QTest::newRow("pg like") << pg << ide << "Finalizado"
                                 << "1"
                                 << "WHERE CAST(\"Código\" AS TEXT) LIKE :PG_VALOR "
                                 << "%1";
        QTest::newRow("pg upper") << pg << mai << "="
                                  << "a"
                                  << "WHERE Upper(CAST(\"Código\" AS TEXT)) = :PG_VALOR "
                                  << "A";
        QTest::newRow("pg igual") << pg << ide << "="
                                  << "7"
                                  << "WHERE \"Código\" = :PG_VALOR "
                                  << "7";
    }
    void filtro()
    {
        QFETCH(int, motor);
        QFETCH(int, modo);
        QFETCH(QString, operador);
        QFETCH(QString, valor);
        QFETCH(QString, linha);
        QFETCH(QString, ligado);
        const TFiltro f = MontaFiltro(TEngine(motor), QStringLiteral("Código"), operador, valor, TModoCaixa(modo));
        QCOMPARE(f.Linha, linha);
        QCOMPARE(f.Valor, ligado);
    }

    // A double quote inside the name is doubled, and the whole name is wrapped in quotes.
    void nomeComAspas() { QCOMPARE(NomeEntreAspas(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\"")); }

    // However filter and order changes alternate, the latest filter sits alone after the where
    // marker and the latest order sits alone after the order marker, as ORDER BY with the quoted
    // field.
    void filtroEOrdemNaoSeAcumulam()
    {
        TStrings sql = Base();
        TrocaFiltro(sql, QStringLiteral("WHERE 1"));
        TrocaOrdem(sql, QStringLiteral("X"));
        TrocaFiltro(sql, QStringLiteral("WHERE 2"));
        TrocaOrdem(sql, QStringLiteral("Y"));
        TrocaFiltro(sql, QStringLiteral("WHERE 3"));
        const QStringList esperado{QStringLiteral("SELECT * FROM ("),
                                   QStringLiteral("select 1 X from dual"),
                                   QStringLiteral(")"),
                                   MarcadorWhere,
                                   QStringLiteral("WHERE 3"),
                                   MarcadorOrderBy,
                                   QStringLiteral("ORDER BY \"Y\"")};
        QCOMPARE(sql.Lines(), esperado);
    }

    // Setting the same order twice still gives six lines. A filter added afterwards is placed
    // between the two markers, ahead of the order line.
    void ordemAntesDoFiltro()
    {
        TStrings sql = Base();
        TrocaOrdem(sql, QStringLiteral("X"));
        TrocaOrdem(sql, QStringLiteral("X"));
        QCOMPARE(sql.Count(), 6);
        TrocaFiltro(sql, QStringLiteral("WHERE 1"));
        QCOMPARE(sql.Lines().mid(3),
                 (QStringList{MarcadorWhere, QStringLiteral("WHERE 1"), MarcadorOrderBy, QStringLiteral("ORDER BY \"X\"")}));
    }

    // Returns the index of the last line containing the text, or 0 when no line contains it.
    void marcadores()
    {
        TStrings sql = Base();
        QCOMPARE(UltimaLinhaCom(sql, MarcadorWhere), 3);
        QCOMPARE(UltimaLinhaCom(sql, MarcadorOrderBy), 4);
        QCOMPARE(UltimaLinhaCom(sql, QStringLiteral("nada")), 0);
    }

    // Each row gives the free text, the field clicked and the text expected back. The sort is
    // appended as order by "field" ASC, followed by a marker comment. Clicking the same marked
    // field again toggles between ASC and DESC, and a different field starts again at ASC.
    void ordenaTexto_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("novo");
        QTest::newRow("sem clausulas") << "select * from t\r\n"
                                       << "NOME"
                                       << "select * from t\r\n order by \"NOME\" ASC /* ORDER ASC */";
        // The CRLF is dropped, a space is put before the where clause and the sort is added after
        // it.
        QTest::newRow("mantem where") << "select * from t where a = :WordSearch\r\n"
                                      << "NOME"
                                      << "select * from t  where a = :WordSearch order by \"NOME\" ASC /* ORDER ASC */";
        QTest::newRow("troca order") << "select * from t where a=1 order by X\r\n"
                                     << "NOME"
                                     << "select * from t  where a=1 order by \"NOME\" ASC /* ORDER ASC */";
        QTest::newRow("alterna") << "select * from t\r\n order by \"NOME\" ASC /* ORDER ASC */\r\n"
                                 << "NOME"
                                 << "select * from t\r\n  order by \"NOME\" DESC /* ORDER DESC */";
        QTest::newRow("volta") << "select * from t\r\n order by \"NOME\" DESC /* ORDER DESC */\r\n"
                               << "NOME"
                               << "select * from t\r\n  order by \"NOME\" ASC /* ORDER ASC */";
        QTest::newRow("outra coluna") << "select * from t\r\n order by \"NOME\" ASC /* ORDER ASC */\r\n"
                                      << "COD"
                                      << "select * from t\r\n  order by \"COD\" ASC /* ORDER ASC */";
        // A plain order by on the same field, without the marker comment, is removed and no new
        // sort is added.
        QTest::newRow("perde order igual") << "select * from t order by \"NOME\"\r\n"
                                           << "NOME"
                                           << "select * from t ";
        // When "where" follows "order by", the trailing " where" is dropped, the old order by x
        // stays and the new sort is added after it.
        QTest::newRow("where depois de order") << "select * from t order by x where\r\n"
                                               << "NOME"
                                               << "select * from t order by x  order by \"NOME\" ASC /* ORDER ASC */";
    }
    void ordenaTexto()
    {
        QFETCH(QString, texto);
        QFETCH(QString, campo);
        QFETCH(QString, novo);
        QCOMPARE(OrdenaTexto(texto, campo), novo);
    }
};

QTEST_GUILESS_MAIN(TstStatement)
#include "tst_statement.moc"
