// Stopping the report's statement from the window: the wait shows in a small window, "Cancelar" or Esc
// stops the statement at once, and the report window stays as it was, without an error window.
#include "support/Windows.h"
#include "ven124/WindowFixture.h"

#include "framework/U_Preview.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Dialect.h"
#include "reports/freight_sales/FreightQuery.h"
#include "reports/freight_sales/U_RFreteVendas.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using namespace platform;

class tst_Cancel : public QObject {
    Q_OBJECT
    TWindowFixture fx;
    TF_RFreteVendas* w = nullptr;
    std::unique_ptr<app::MessageBoxRecorder> boxes;

private slots:
    void initTestCase() { fx.SetUp(); }
    void cleanupTestCase()
    {
        if (fx.db) fx.TearDown();
    }
    void init()
    {
        boxes = std::make_unique<app::MessageBoxRecorder>();
        app::Application()->CreateForm(F_RFreteVendas);
        w = F_RFreteVendas;
        QVERIFY(w);
    }
    void cleanup()
    {
        delete w;
        w = nullptr;
        boxes.reset();
    }

    void cancelStopsTheStatement_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelStopsTheStatement()
    {
        QFETCH(bool, escape);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->edtDataInicial->SetDate(app::EncodeDate(2026, 11, 1));
        w->edtDataFinal->SetDate(app::EncodeDate(2026, 11, 30));
        // A statement slowed on purpose: it counts (on PostgreSQL, sleeps) for about a minute unless it is stopped.
        const QString filters = QStringLiteral(
            " WHERE :EMPRESA IS NOT NULL AND :TRANSPORTADORA IS NOT NULL AND :DATA_INICIAL IS NOT NULL\n"
            "   AND :DATA_FINAL IS NOT NULL AND :PLACA_VEICULO IS NOT NULL");
        db::TStatement slow;
        slow.Oracle = QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C WHERE X < 500000000)\n"
                                     "SELECT COUNT(*) N FROM C\n") +
            filters;
        slow.PostgreSQL = QStringLiteral("SELECT COUNT(*) N FROM (SELECT pg_sleep(60)) S\n") + filters;
        w->Q_Relatorio->SetStatement(slow);

        // On PostgreSQL the statement must still run on the server while the window waits (seen from another
        // connection), and be gone from it once cancelled.
        const bool pg = ErpdbFixture::OnPostgres();
        const QVariant pid = pg ? fx.db->Scalar(QStringLiteral("SELECT pg_backend_pid()")) : QVariant();
        const quint32 observer = pg ? fx.db->OpenAnotherConnection() : 0;
        auto serverRuns = [&] {
            QSqlQuery q(db::Session().Connection(observer));
            q.prepare(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = ?"));
            q.addBindValue(pid);
            return q.exec() && q.next() && q.value(0).toString() == u"active";
        };
        QString title, text, button;
        bool modal = false, runningWhenShown = !pg;
        WhenShown(
            QStringLiteral("BusyProgress"),
            [&](QWidget* busy) {
                if (pg) runningWhenShown = serverRuns();
                title = busy->windowTitle();
                if (auto* label = busy->findChild<QLabel*>()) text = label->text();
                auto* cancel = busy->findChild<QPushButton*>(QStringLiteral("btnCancelar"));
                QVERIFY(cancel);
                button = cancel->text();
                modal = busy->isModal();
                if (escape) QTest::keyClick(busy, Qt::Key_Escape);
                else cancel->click();
            },
            this);
        // The user's choice: a silent abort, which the application's dispatch drops without a window.
        QVERIFY_THROWS_EXCEPTION(app::EAbort, w->B_Visualiza->Click());
        QCOMPARE(button, QStringLiteral("Cancelar"));
        QCOMPARE(title, QStringLiteral("Aguarde"));
        QCOMPARE(text, QStringLiteral("Consultando o banco de dados..."));
        QVERIFY(modal);
        QVERIFY(runningWhenShown);
        if (pg) QVERIFY(!serverRuns());
        QVERIFY(boxes->shown.isEmpty());
        QVERIFY(!w->Q_Relatorio->Active());
        QVERIFY(!TopLevel(QStringLiteral("F_Preview")));
        QVERIFY(!TopLevel(QStringLiteral("BusyProgress")));
        QVERIFY(!w->BotaoClicado);
        QCOMPARE(w->edtDataInicial->Date(), app::EncodeDate(2026, 11, 1));
        QCOMPARE(w->edtDataFinal->Date(), app::EncodeDate(2026, 11, 30));

        // The window is usable again: the report runs on the same connection and filters.
        w->Q_Relatorio->SetStatement(FreightQuery::Statement());
        bool previewed = false;
        WhenShown(
            QStringLiteral("F_Preview"),
            [&](QWidget*) {
                previewed = true;
                F_Preview->B_Sair->Click();
            },
            this);
        w->B_Visualiza->Click();
        QVERIFY(previewed);
        QVERIFY(w->Q_Relatorio->RecordCount() > 0);
        QVERIFY(boxes->shown.isEmpty());
    }
};

QTEST_MAIN(tst_Cancel)
#include "tst_cancel.moc"
