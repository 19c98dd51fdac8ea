// What `cmake --install` puts on a machine: installed into a temporary prefix, the programs run from there
// on the installed libraries alone.
#include "support/BuildPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct TRun {
    int rc = -1;   // -1: crashed or did not finish
    QString out, err;
};

// Runs a program with the build's LD_LIBRARY_PATH removed. This means the installed files must
// resolve their own libraries. The wait is at most 180000 ms, three minutes. A timeout kills and
// reaps the process and returns rc -1 with a message in err.
TRun Run(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing may come from the build folder: the installed programs find their libraries themselves.
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    // The offscreen platform lets the GUI programs start without a display. The fixed UTF-8 locale
    // keeps their output decodable.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(180000)) {
        p.kill();
        // The process is reaped after the kill, so no child outlives the test.
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("%1 did not finish").arg(program)};
    }
    // A crash reports -1 instead of an exit code. This keeps a crash apart from a program that
    // exits with a non-zero code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The dynamic section of an ELF file as readelf prints it.
QString Dynamic(const QString& path) { return Run(QStringLiteral("readelf"), {QStringLiteral("-d"), path}).out; }

}   // namespace

// Installs the build once into a temporary prefix. The layout, the sonames, the version output and
// a full report run are then checked against that tree only.
class tst_Install : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString FPrefix;

    QString Installed(const QString& relative) const { return FPrefix + u'/' + relative; }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // The prefix is a usr folder inside the temporary directory, so the whole installation
        // goes away with FDir.
        FPrefix = FDir.filePath(QStringLiteral("usr"));
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        QVERIFY2(!cmake.isEmpty(), "cmake is not installed");
        // This installs the build folder named by kVen124BinaryDir into the prefix. cmake's output
        // is printed if it fails.
        const TRun r = Run(
            cmake, {QStringLiteral("--install"), QString::fromUtf8(kVen124BinaryDir), QStringLiteral("--prefix"), FPrefix});
        QVERIFY2(r.rc == 0, qPrintable(r.out + r.err));
    }

    void layout_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* f : {"bin/erp-host", "bin/ven124-report", "bin/erpdb-generate", "lib/ven124/libven124.so",
                              "lib/ven124/libven124.so.1", "lib/ven124/libven124platform.so.1",
                              "lib/ven124/translations/ven124_en.qm", "lib/ven124/translations/ven124_es.qm"})
            QTest::newRow(f) << QString::fromLatin1(f);
        // The fully versioned module file name comes from the VEN124_VERSION macro, so the row
        // follows the build's version.
        const QString versioned = QStringLiteral("lib/ven124/libven124.so.") + QStringLiteral(VEN124_VERSION);
        QTest::newRow("versioned module") << versioned;
    }

    void layout()
    {
        QFETCH(QString, file);
        QVERIFY2(QFileInfo(Installed(file)).isFile(), qPrintable(Installed(file)));
        // A file of size zero fails too, even if its path exists.
        QVERIFY(QFileInfo(Installed(file)).size() > 0);
    }

    // The host finds the module where the installation puts it, relative to itself.
    void hostFindsTheModule()
    {
        QVERIFY(QFileInfo::exists(QDir(Installed(QStringLiteral("bin"))).filePath(QStringLiteral("../lib/ven124/libven124.so"))));
        QVERIFY(!QFileInfo::exists(Installed(QStringLiteral("bin/libven124.so"))));
    }

    void sonames_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("soname");
        // The library path joins string literals with VEN124_VERSION at compile time. The expected
        // soname is the shorter .so.1 name that the layout rows also require.
        QTest::newRow("module") << "lib/ven124/libven124.so." VEN124_VERSION << "libven124.so.1";
        QTest::newRow("platform") << "lib/ven124/libven124platform.so." VEN124_VERSION << "libven124platform.so.1";
    }

    void sonames()
    {
        QFETCH(QString, library);
        QFETCH(QString, soname);
        const QString d = Dynamic(Installed(library));
        // This matches the line readelf prints in the dynamic section. The whole section is shown
        // on failure.
        QVERIFY2(d.contains(QStringLiteral("Library soname: [%1]").arg(soname)), qPrintable(d));
    }

    void versionOption_data()
    {
        QTest::addColumn<QString>("program");
        for (const char* p : {"erp-host", "ven124-report", "erpdb-generate"}) QTest::newRow(p) << QString::fromLatin1(p);
    }

    void versionOption()
    {
        QFETCH(QString, program);
        const TRun r = Run(Installed(QStringLiteral("bin/") + program), {QStringLiteral("--version")});
        QCOMPARE(r.rc, 0);
        // The output must be exactly the program's name, a space and the version, apart from
        // surrounding whitespace.
        QCOMPARE(r.out.trimmed(), program + QStringLiteral(" " VEN124_VERSION));
    }

    // The sample database and the month's report, made by the installed programs alone.
    void reportFromTheInstallation()
    {
        const QString report = Installed(QStringLiteral("bin/ven124-report"));
        const QString ldd = Run(QStringLiteral("ldd"), {report}).out;
        // From an ldd line such as "libven124platform.so.1 => /x/lib/ven124/libven124platform.so.1
        // (0x...)", the text after "=> " up to the next space is the path the loader chose.
        const QString platform = ldd.section(QStringLiteral("libven124platform.so.1 => "), 1, 1).section(u' ', 0, 0);
        // Canonical paths resolve links. So the .so.1 name found by ldd must lead to the installed
        // versioned file, not to one in the build folder.
        QCOMPARE(QFileInfo(platform).canonicalFilePath(),
                 QFileInfo(Installed(QStringLiteral("lib/ven124/libven124platform.so." VEN124_VERSION))).canonicalFilePath());

        const QString db = FDir.filePath(QStringLiteral("db"));
        // A tiny sample database is generated in a db folder inside the temporary directory, using
        // only the installed generator.
        TRun r = Run(Installed(QStringLiteral("bin/erpdb-generate")),
                     {QStringLiteral("--dir"), db, QStringLiteral("--size"), QStringLiteral("tiny")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QString pdf = FDir.filePath(QStringLiteral("VEN124.pdf"));
        r = Run(report,
                {QStringLiteral("--database"), db, QStringLiteral("--from"), QStringLiteral("2026-11-01"), QStringLiteral("--to"),
                 QStringLiteral("2026-11-30"), QStringLiteral("--pdf"), pdf});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(5), QByteArray("%PDF-"));
        // The file must start with the PDF signature "%PDF-". It must also be larger than 10000
        // bytes, so a bare or empty document fails.
        QVERIFY(f.size() > 10000);
    }
};

QTEST_MAIN(tst_Install)
#include "tst_install.moc"
