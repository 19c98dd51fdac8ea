/*
 * Checks the SQL text helpers and the name=value string list with Qt Test. Data-driven slots feed
 * rows of SQL to ParamNames and IsAnonymousBlock, and the other slots call SplitStatements, the
 * shared Catalog and TStrings directly. The ParamNames rows fix the scanner's rules: a colon
 * starts a parameter only outside literals, quoted names and comments, and not in "::" or ":=". A
 * name that repeats in another case is kept once, with its first spelling.
 */
#include "platform/db/Dialect.h"
#include "platform/db/Strings.h"

#include <QtTest>

using namespace platform::db;

class tst_Dialect : public QObject {
    Q_OBJECT
private slots:
    void paramNames_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        // Each row pairs a statement with the parameter names expected, in order of first
        // appearance.
        QTest::newRow("named") << "select * from t where a = :empresa" << QStringList{"empresa"};
        QTest::newRow("numeric name") << "select f(:1) from dual" << QStringList{"1"};
        QTest::newRow("repeated, any case") << "where (a = :EMPRESA or :empresa = 0) and b = :Data"
                                            << QStringList{"EMPRESA", "Data"};
        // A doubled quote stays inside its literal, so ":y" after it is still text and only ":z"
        // counts.
        QTest::newRow("inside literal") << "select ':x' || 'it''s :y' from dual where z = :z" << QStringList{"z"};
        QTest::newRow("inside quoted name") << "select 1 \":no\" from dual" << QStringList{};
        // Neither the cast "::" nor the assignment ":=" yields a name, while ":p" after the
        // assignment does.
        QTest::newRow("cast and assignment") << "BEGIN v := a::int; x := :p; END;" << QStringList{"p"};
        QTest::newRow("comments") << "select 1 -- :a\n/* :b */ from dual where c = :c" << QStringList{"c"};
        QTest::newRow("time literal") << "select '10:30' from dual" << QStringList{};
    }
    void paramNames()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        // The comparison is of whole lists, so order and the dropping of repeats both matter.
        QCOMPARE(ParamNames(sql), names);
    }

    void splitStatements()
    {
        // A semicolon inside a literal does not split, and the blank after the last separator
        // yields no empty statement. Each piece comes back trimmed and without its semicolon.
        QCOMPARE(SplitStatements("select 1; delete from t where a = ';'; "),
                 (QStringList{"select 1", "delete from t where a = ';'"}));
    }

    void anonymousBlock_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("block");
        QTest::newRow("begin") << "BEGIN TALVO.SET_NLS_PARAMETERS; END;" << true;
        QTest::newRow("lower begin with blanks") << "  begin x; end;" << true;
        QTest::newRow("declare") << "DECLARE v NUMBER; BEGIN NULL; END;" << true;
        QTest::newRow("select") << "select 1 from dual" << false;
        // Only the whole word marks a block; a longer identifier that starts with the same letters
        // does not.
        QTest::newRow("identifier starting with begin") << "beginning" << false;
    }
    void anonymousBlock()
    {
        QFETCH(QString, sql);
        QFETCH(bool, block);
        QCOMPARE(IsAnonymousBlock(sql), block);
    }

    void catalogTranslatesWholeTextThenLines()
    {
        // The first text is the one looked up, the second is what SQLite gets, and the third is
        // left empty.
        const TStatement s{"select test_only from dual", "select test_only_sqlite", ""};
        Catalog().Add(s);
        QCOMPARE(Catalog().Translate({"select test_only from dual"}, TEngine::SQLite), QString("select test_only_sqlite"));
        QCOMPARE(Catalog().Translate({"select test_only from dual"}, TEngine::Oracle), QString("select test_only from dual"));
        // PostgreSQL has no form of its own: the Oracle text serves.
        QCOMPARE(Catalog().Translate({"select test_only from dual"}, TEngine::PostgreSQL), QString("select test_only from dual"));
        // The joined text has no entry, so each line is looked up on its own and the results are
        // joined with "\n". Only the middle line is replaced here.
        QCOMPARE(Catalog().Translate({"SELECT * FROM (", "select test_only from dual", ")"}, TEngine::SQLite),
                 QString("SELECT * FROM (\nselect test_only_sqlite\n)"));
    }

    void stringsNameValue()
    {
        TStrings p;
        p << "LANGUAGE=3"
          << "language=2"
          << "EMPTY="
          << "NO EQUALS";
        // Lookup by name ignores case and takes the first match, so "LANGUAGE=3" wins over
        // "language=2".
        QCOMPARE(p.Values("Language"), QString("3"));
        QCOMPARE(p.IndexOfName("LANGUAGE"), 0);
        QCOMPARE(p.Values("EMPTY"), QString());
        QCOMPARE(p.Values("MISSING"), QString());
        QCOMPARE(p.Names(1), QString("language"));
        QCOMPARE(p.Count(), 4);
        // Text ends every line, the last one included, with "\r\n".
        QCOMPARE(p.Text(), QString("LANGUAGE=3\r\nlanguage=2\r\nEMPTY=\r\nNO EQUALS\r\n"));
        // Both "\r\n" and "\n" break lines, and the final break adds no empty line, so two lines
        // remain.
        p.SetText("a=1\r\nb=2\n");
        QCOMPARE(p.Count(), 2);
        // Inserting at 1 pushes "b=2" to index 2, and deleting index 0 then leaves "x" first.
        p.Insert(1, "x");
        p.Delete(0);
        QCOMPARE(p.Lines(), (QStringList{"x", "b=2"}));
        QCOMPARE(p.IndexOf("b=2"), 1);
    }
};

QTEST_MAIN(tst_Dialect)
#include "tst_dialect.moc"
