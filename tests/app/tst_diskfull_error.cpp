// A report written to a full disk from a window of the module: the error window says the disk is full.
#include "errors/U_Erro.h"

#include "app/Files.h"
#include "errors/ModalDriver.h"
#include "report/ReportFixture.h"
#include "support/ErpdbFixture.h"

#include "platform/app/Application.h"
#include "platform/app/Exceptions.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace platform::app;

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
        Application()->CreateForm(F_Erro);
        QVERIFY(F_Erro);
        Application()->OnException = [](QObject* s, const Exception& e) { F_Erro->Translate(s, e); };
        db = std::make_unique<ErpdbFixture>();
        db->Database();
        disk = std::make_unique<TFullDisk>(dir.filePath("full"), QStringList{"frete.pdf"});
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
        if (full.isEmpty()) QSKIP("no file system can be mounted here");
        auto rows = fixture::MakeRows(1, 1, 2, 10);
        fixture::TFixtureReport f(rows.get());
        f.report.DeviceType = "PDFFile";
        f.report.TextFileName = full + "/frete.pdf";
        QString shown;
        ModalDriver<TF_Erro> driver([&shown](TF_Erro* w) {
            shown = w->Memo1->Text();
            QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        });
        Dispatch(nullptr, [&] { f.report.Print(); });
        QCOMPARE(driver.Handled, 1);
        QCOMPARE(shown, "Não foi possível gravar o arquivo PDF \"" + full + "/frete.pdf\": o disco está cheio (não há espaço livre)");
        QFile old(full + "/frete.pdf");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(Entries(full), (QStringList{"fill", "frete.pdf"}));
    }
};

QTEST_MAIN(tst_DiskFullError)
#include "tst_diskfull_error.moc"
