// A report written to a full disk from a window of the module: the error window says the disk is full.
#include "errors/U_Erro.h"
#include "framework/C_Print_Form5.h"

#include "app/Files.h"
#include "errors/ModalDriver.h"
#include "report/ReportFixture.h"
#include "support/ErpdbFixture.h"

#include "platform/app/Application.h"
#include "platform/app/Exceptions.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Query.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace platform::app;

// Each test writes to a tmpfs that TFullDisk mounts. There, frete.pdf and frete.xlsx already hold
// "old" and a fill file takes the remaining space, so any new write fails for lack of space.
class tst_DiskFullError : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<TFullDisk> disk;
    QString full;   // where the disk is full; empty where none can be mounted
    std::unique_ptr<ErpdbFixture> db;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Errors caught by Dispatch go to F_Erro->Translate, so each failure ends in the error
        // window that the tests' ModalDriver reads and closes.
        Application()->CreateForm(F_Erro);
        QVERIFY(F_Erro);
        Application()->OnException = [](QObject* s, const Exception& e) { F_Erro->Translate(s, e); };
        db = std::make_unique<ErpdbFixture>();
        db->Database();
        // The two targets are written before the fill, so each test can check that they keep their
        // old content.
        disk = std::make_unique<TFullDisk>(dir.filePath("full"), QStringList{"frete.pdf", "frete.xlsx"});
        full = disk->Path();
    }
    void cleanupTestCase()
    {
        db.reset();
        disk.reset();
    }

    // The old file stays as it was, and nothing is left beside it.
    void reportToFullDisk()
    {
        // Where mounting fails, Path() is empty and there is no full disk to write to.
        if (full.isEmpty()) QSKIP("no file system can be mounted here");
        auto rows = fixture::MakeRows(1, 1, 2, 10);
        fixture::TFixtureReport f(rows.get());
        f.report.DeviceType = platform::report::dtPDFFile;
        f.report.TextFileName = full + "/frete.pdf";
        QString shown;
        // The callback copies the error window's text and clicks SpeedButton1 to close it; Handled
        // is then expected to be 1, one error window.
        ModalDriver<TF_Erro> driver([&shown](TF_Erro* w) {
            shown = w->Memo1->Text();
            QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        });
        Dispatch(nullptr, [&] { f.report.Print(); });
        QCOMPARE(driver.Handled, 1);
        // The message names the format and the full path, then gives the disk's reason.
        QCOMPARE(shown,
                 "Não foi possível gravar o arquivo PDF \"" + full + "/frete.pdf\": o disco está cheio (não há espaço livre)");
        QFile old(full + "/frete.pdf");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        // Only the files made before the test remain: no partial or temporary file is left beside
        // the old one.
        QCOMPARE(Entries(full), (QStringList{"fill", "frete.pdf", "frete.xlsx"}));
    }

    // The three export routines of a report window: the user is told (by the routine's own box, or by the
    // error window with the disk's reason), the old file stays and nothing is left beside it.
    void exportToFullDisk_data()
    {
        // route selects the window's export method, file its target on the full disk, and told a
        // text that one of the user's messages must contain.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("told");
        // exportar_excel2 answers with its own box, whose text runs on into the write failure.
        QTest::newRow("exportar_excel2") << "excel2"
                                         << "frete.xlsx"
                                         << "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: "
                                            "Office ou OpenOffice.\nNão foi possível gravar o arquivo XLSX";
        QTest::newRow("exportar_excel") << "excel"
                                        << "frete.xlsx"
                                        << "o disco está cheio (não há espaço livre)";
        QTest::newRow("exportar_pdf") << "pdf"
                                      << "frete.pdf"
                                      << "o disco está cheio (não há espaço livre)";
    }
    void exportToFullDisk()
    {
        if (full.isEmpty()) QSKIP("no file system can be mounted here");
        QFETCH(QString, route);
        QFETCH(QString, file);
        QFETCH(QString, told);
        const QString path = full + "/" + file;
        auto q = platform::db::NewQuery("Data_Base");
        // A one-row query serves as the data the Excel routes write.
        q->SQL() << "select 1 as ord, 'Frigorífico' as nome, 10.5 as valor";
        q->Open();
        auto rows = fixture::MakeRows(1, 1, 2, 10);
        fixture::TFixtureReport f(rows.get());
        TF_Print_Form5* w = nullptr;
        Application()->CreateForm(w);
        // Once out of the application's components, the window is owned by the unique_ptr below
        // alone and deleted when the test ends.
        Application()->RemoveComponent(w);
        std::unique_ptr<TF_Print_Form5> window(w);

        MessageBoxRecorder boxes;
        boxes.answers << mrYes;   // overwrite the old file
        QString shown;
        ModalDriver<TF_Erro> driver([&shown](TF_Erro* e) {
            shown = e->Memo1->Text();
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
        });
        // Inside Dispatch, whatever a route throws reaches the error window instead of escaping
        // the test.
        Dispatch(nullptr, [&] {
            if (route == "excel2") window->exportar_excel2(q.get(), path);
            if (route == "excel") window->exportar_excel(q.get(), path, 0);
            if (route == "pdf") window->exportar_pdf(&f.report, path);
        });
        QStringList texts;
        for (const auto& b : boxes.shown) texts << b.text;
        // The error window's text counts along with the boxes, since a route may tell the user
        // either way.
        if (!shown.isEmpty()) texts << shown;
        QVERIFY2(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(told); }),
                 qPrintable(texts.join(" | ")));
        // No route may report success.
        QVERIFY(!texts.join(" ").contains("sucesso"));
        QVERIFY2(texts.join(" ").contains("o disco está cheio"), qPrintable(texts.join(" | ")));   // the reason, on every route
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(Entries(full), (QStringList{"fill", "frete.pdf", "frete.xlsx"}));
    }
};

QTEST_MAIN(tst_DiskFullError)
#include "tst_diskfull_error.moc"
