// The platform stand-ins sit at the bottom: nothing in src/platform includes the ERP test database, a
// feature folder of the module, the host or the tools. And what ships as the module carries no part of
// the ERP test database.
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include "support/BuildPaths.h"

// Checks the layering from three sides: the includes in the platform sources, the symbols defined
// in the built libraries, and the compile lines Ninja writes.
class tst_Layering : public QObject {
    Q_OBJECT
private slots:
    void platformIncludesNothingAboveIt()
    {
        const QString root = QString::fromUtf8(kVen124SourceDir);
        // MultilineOption lets ^ match at the start of every line, so globalMatch finds each
        // include in a file; spaces around '#' are allowed.
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^\">]+)[\">]"),
                                                QRegularExpression::MultilineOption);
        // Matches a parent-folder step or an upper folder, with or without "src/": "data/X.h" and
        // "src/module/X.h" match, "platform/db/Query.h" does not.
        static const QRegularExpression above(QStringLiteral("^(\\.\\./|erpdb/|host/|tools/|tests/|support/|(src/"
                                                             ")?(data|framework|lookup|errors|reports|services|json|module)/)"));
        QStringList offenders;
        int files = 0;
        QDirIterator it(root + QStringLiteral("/src/platform"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            // A source file that cannot be read fails the test rather than being skipped.
            QVERIFY(f.open(QIODevice::ReadOnly));
            ++files;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = include.globalMatch(text); m.hasNext();) {
                const QString target = m.next().captured(1);
                // mid(root.size() + 1) drops the source root and the slash after it.
                if (above.match(target).hasMatch()) offenders << path.mid(root.size() + 1) + QStringLiteral(": ") + target;
            }
        }
        // Without this floor, a wrong source folder would scan nothing and the empty offender list
        // would pass.
        QVERIFY(files > 20);
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }

    void moduleLibrariesCarryNoErpDatabase_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("module") << QStringLiteral("libven124.so");
        QTest::newRow("platform") << QStringLiteral("libven124platform.so");
    }

    void moduleLibrariesCarryNoErpDatabase()
    {
        QFETCH(QString, library);
        const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
        QVERIFY2(!nm.isEmpty(), "nm (binutils) is not installed");
        const QString path = BinaryPath(library);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QProcess p;
        // --defined-only lists only symbols the library itself defines; --demangle turns them into
        // text where a namespace such as erpdb:: can be searched for.
        p.start(nm, {QStringLiteral("--demangle"), QStringLiteral("--defined-only"), path});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList symbols = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // A near-empty listing would pass the search trivially, so a minimum count is required
        // first.
        QVERIFY(symbols.size() > 100);
        QStringList erpdb;
        for (const QString& s : symbols)
            if (s.contains(QStringLiteral("erpdb::")) || s.contains(QStringLiteral("TGenerator"))) erpdb << s;
        // At most the first ten offending symbols go into the failure message.
        QVERIFY2(erpdb.isEmpty(), qPrintable(erpdb.mid(0, 10).join(u'\n')));
    }

    // A folder of the checkout on a compile line makes every unit's cache key differ between checkouts.
    void compileLinesNameNoFolderOfTheCheckout()
    {
        QFile ninja(BinaryPath(QStringLiteral("build.ninja")));
        if (!ninja.exists()) QSKIP("not built by Ninja");
        QVERIFY(ninja.open(QIODevice::ReadOnly));
        const QByteArray source = QByteArray(kVen124SourceDir), binary = QByteArray(kVen124BinaryDir);
        int definitionLines = 0;
        QStringList offending;
        while (!ninja.atEnd()) {
            const QByteArray line = ninja.readLine().trimmed();
            // Only Ninja's DEFINES and FLAGS assignments are checked; trimming lets indented ones
            // count.
            if (!line.startsWith("DEFINES =") && !line.startsWith("FLAGS =")) continue;
            ++definitionLines;
            if (line.contains(source) || line.contains(binary)) offending << QString::fromUtf8(line.left(300));
        }
        // Fewer such lines would mean the file is laid out differently and the check proves
        // nothing.
        QVERIFY(definitionLines > 50);
        // Many units share the same flags, so repeats are dropped before reporting at most three,
        // each cut to 300 characters.
        offending.removeDuplicates();
        QVERIFY2(offending.isEmpty(), qPrintable(offending.mid(0, 3).join(u'\n')));
    }
};

QTEST_MAIN(tst_Layering)
#include "tst_layering.moc"
