/*
 * Exercises the error window F_Erro as the application's exception handler: each test raises an
 * exception through Dispatch, and ModalDriver watchers note what the modal window shows and then
 * close it. A fresh ErpdbFixture with three message rows is built for every test, while F_Erro is
 * created once and installed in OnException. Normally the shown text comes from one lookup
 * statement, and the raw text is kept as the technical message. A raw text containing CTB_ONLINE
 * (matched case-sensitively) instead records the inconsistencies, lists them in
 * TF_ProcessarContabilizacaoInconsistencia when there are any and then resets both tables, without
 * showing F_Erro. When the connection or the reset fails, F_Erro shows the raw text.
 */
#include "errors/U_Erro.h"
#include "reports/accounting_inconsistency/U_ProcessarContabilizacaoInconsistencia.h"

#include "errors/ModalDriver.h"
#include "support/ErpdbFixture.h"

#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>
#include <memory>

using namespace platform::app;

namespace {

// Only the Oracle form of the lookup is compared here; what is actually sent differs by engine and
// is checked in messageBecomesTheDatabaseText.
const QString kLookup = QStringLiteral("select talvo.pkg_erro.mensagem_erro(:1) mensagem from dual");
// kGrava and kZera are expected as the first and the last statement of the accounting path.
const QString kGrava = QStringLiteral("BEGIN  TALVO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
const QString kZera = QStringLiteral("BEGIN  TALVO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
                                     "  DELETE TALVO_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");

// What the user saw in one showing of the error window.
struct Seen {
    // Counts the showings; every later showing overwrites the other fields, so they describe the
    // last one only.
    int Count = 0;
    QString Text;
    QString Technical;
    QString Clipboard;
    bool Frameless = false;
    QSize Size;
};

// Raises `message` from an event handler, as a window of the module would.
void Raise(const Exception& e)
{
    // The exception reaches the window through Application()->OnException, which initTestCase
    // points at F_Erro->Translate.
    Dispatch(nullptr, [&] { throw e; });
}

// Inserts rows with keys and documents 1 to `rows` (DOC1, DOC2, ...) for company 1; with zero rows
// nothing is inserted.
void AddPending(ErpdbFixture& db, int rows, const QString& descricao = QStringLiteral("Conta contábil não encontrada"))
{
    for (int i = 1; i <= rows; ++i)
        db.Exec(QStringLiteral("insert into talvo_fis.inconsistencia_pendente "
                               "(codigo_empresa, data, chave, especie, documento, descricao_erro) values "
                               "(1, '2026-03-14 00:00:00', %1, 'NF-e', 'DOC%1', '%2')")
                    .arg(i)
                    .arg(descricao));
}

}   // namespace

class tst_Erro : public QObject {
    Q_OBJECT

    std::unique_ptr<ErpdbFixture> db;

    // Closes the error window with "&OK" after noting what it shows (and copying, when asked).
    std::unique_ptr<ModalDriver<TF_Erro>> WatchError(Seen& seen, bool copy = false)
    {
        // The lambda captures `seen` by reference, so each test declares its Seen before the
        // driver, and the Seen outlives it.
        return std::make_unique<ModalDriver<TF_Erro>>([&seen, copy](TF_Erro* w) {
            ++seen.Count;
            seen.Text = w->Memo1->Text();
            seen.Technical = w->sMensagemTecnica;
            seen.Frameless = w->windowFlags().testFlag(Qt::FramelessWindowHint);
            seen.Size = w->size();
            if (copy) {
                // The copy is triggered before the click, because the click closes the window and
                // ends its loop.
                w->Copiarinformaestcnicas1->trigger();
                seen.Clipboard = QGuiApplication::clipboard()->text();
            }
            QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        });
    }

private slots:
    void initTestCase()
    {
        // CreateForm sets the global F_Erro, which every test and the handler below use.
        Application()->CreateForm(F_Erro);
        QVERIFY(F_Erro);
        // From here on, every exception that escapes a Dispatch goes to Translate.
        Application()->OnException = [](QObject* s, const Exception& e) { F_Erro->Translate(s, e); };
    }

    void init()
    {
        db = std::make_unique<ErpdbFixture>();
        db->Database();
        // ERRO_DUAS holds a CR LF, which the window is expected to show as a single line feed;
        // ERRO_VAZIO maps to an empty message.
        db->Exec(QStringLiteral("insert into talvo.mensagem_erro (codigo, mensagem, prioridade) values "
                                "('ERRO_PEDIDO', 'O pedido não pode ser alterado.', 5), "
                                "('ERRO_DUAS', 'Primeira linha.\r\nSegunda linha.', 5), "
                                "('ERRO_VAZIO', '', 5)"));
        // Clearing the clipboard keeps a copy from an earlier test from satisfying a clipboard
        // assertion.
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        // Every test must leave the error window closed; one still showing would also block the
        // next test's modal loop.
        QVERIFY(!F_Erro->isVisible());
        db.reset();
    }

    void messageBecomesTheDatabaseText_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        // The rows cover a code found inside a longer Oracle text, a CR LF message, an Oracle
        // error number, a text the lookup returns unchanged, and an empty message.
        QTest::newRow("mapped") << "ORA-20001: ERRO_PEDIDO at line 3"
                                << "O pedido não pode ser alterado.";
        QTest::newRow("two lines") << "ERRO_DUAS"
                                   << "Primeira linha.\nSegunda linha.";
        QTest::newRow("oracle code") << "ORA-00001: unique constraint (X.PK) violated"
                                     << "Registro já cadastrado.";
        QTest::newRow("unknown, database echoes it") << "Algo inesperado"
                                                     << "Algo inesperado";
        QTest::newRow("empty text") << "ERRO_VAZIO"
                                    << "";
    }
    void messageBecomesTheDatabaseText()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        // The recorder captures only the statements run after it is built, so the fixture's
        // inserts in init are not counted.
        StatementRecorder statements;
        Seen seen;
        auto driver = WatchError(seen);
        Raise(EDatabaseError(raw));
        QCOMPARE(seen.Count, 1);
        QCOMPARE(seen.Text, shown);
        QCOMPARE(seen.Technical, raw);
        QCOMPARE(F_Erro->sMensagemTecnica, raw);
        QVERIFY(seen.Frameless);
        QCOMPARE(seen.Size, QSize(479, 208));
        // Exactly one statement runs, the lookup, and its sent text depends on the engine the
        // fixture uses.
        QCOMPARE(statements.OracleTexts(), QStringList{kLookup});
        QCOMPARE(statements.SentTexts(),
                 QStringList{db->Engine() == platform::db::TEngine::PostgreSQL
                                 ? QStringLiteral("select talvo_pkg_erro.mensagem_erro(:1) mensagem")
                                 : QStringLiteral("select talvo_pkg_erro_mensagem_erro(:1) mensagem")});
        QVERIFY(statements.Traces.first().Succeeded);
    }

    void anyExceptionClassGoesThroughTheDatabase()
    {
        Seen seen;
        auto driver = WatchError(seen);
        // A conversion error also goes through the lookup, which returns its text unchanged.
        Raise(EConvertError(QStringLiteral("'12,x' is not a valid floating point value")));
        QCOMPARE(seen.Count, 1);
        QCOMPARE(seen.Text, QStringLiteral("'12,x' is not a valid floating point value"));
    }

    void closes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK button") << "ok";
        QTest::newRow("Fechar item") << "fechar";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("keypad Enter") << "keypad";
    }
    void closes()
    {
        QFETCH(QString, how);
        int result = -1;
        ModalDriver<TF_Erro> driver([&](TF_Erro* w) {
            w->activateWindow();
            // Waiting for Memo1 to hold the focus makes the key clicks below reach the window the
            // way a user's keys would.
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Memo1));
            if (how == "ok") QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
            else if (how == "fechar") w->Fechar1->trigger();
            else if (how == "enter") QTest::keyClick(w->Memo1, Qt::Key_Return);
            else QTest::keyClick(w->Memo1, Qt::Key_Enter, Qt::KeypadModifier);
            // ModalResult is read inside the action, while the window still exists.
            result = w->ModalResult();
        });
        Raise(Exception(QStringLiteral("ERRO_PEDIDO")));
        QCOMPARE(driver.Handled, 1);
        // All four ways of closing must end with mrOk.
        QCOMPARE(result, mrOk);
        QVERIFY(!F_Erro->isVisible());
    }

    void copyTechnicalInformation_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        // Layout: a header, the shown text with its line feeds turned into CR LF, a blank line, a
        // second header, and the technical text followed by CR LF.
        QTest::newRow("one line") << "ERRO_PEDIDO"
                                  << "****** Mensagem Exibida ******\r\nO pedido não pode ser alterado.\r\n\r\n"
                                     "****** Mensagem Técnica ******\r\nERRO_PEDIDO\r\n";
        // The shown text's line feed becomes CR LF, while the line feed inside the technical text
        // is copied as it is.
        QTest::newRow("multi-line raw") << "ORA-06512: ERRO_DUAS\nORA-06512: at \"TALVO.PKG_X\", line 10"
                                        << "****** Mensagem Exibida ******\r\nPrimeira linha.\r\nSegunda linha.\r\n\r\n"
                                           "****** Mensagem Técnica ******\r\n"
                                           "ORA-06512: ERRO_DUAS\nORA-06512: at \"TALVO.PKG_X\", line 10\r\n";
        // An empty shown text leaves the header followed directly by three CR LF.
        QTest::newRow("empty shown text") << "ERRO_VAZIO"
                                          << "****** Mensagem Exibida ******\r\n\r\n\r\n"
                                             "****** Mensagem Técnica ******\r\nERRO_VAZIO\r\n";
    }
    void copyTechnicalInformation()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        Seen seen;
        auto driver = WatchError(seen, true);
        Raise(Exception(raw));
        QCOMPARE(seen.Count, 1);
        QCOMPARE(seen.Clipboard, expected);
    }

    void theLastErrorReplacesThePrevious()
    {
        Seen seen;
        auto driver = WatchError(seen);
        // Two errors in a row open the window twice; Seen keeps the second, so the text is
        // ERRO_VAZIO's empty message.
        Raise(Exception(QStringLiteral("ERRO_DUAS")));
        Raise(Exception(QStringLiteral("ERRO_VAZIO")));
        QCOMPARE(seen.Count, 2);
        QCOMPARE(seen.Text, QString());
        QCOMPARE(seen.Technical, QStringLiteral("ERRO_VAZIO"));
    }

    void silentAbortShowsNothingAndCallsNothing()
    {
        StatementRecorder statements;
        MessageBoxRecorder boxes;
        Seen seen;
        auto driver = WatchError(seen);
        // The sentinel value shows whether the abort touched the technical message.
        F_Erro->sMensagemTecnica = QStringLiteral("anterior");
        Dispatch(nullptr, [] { Abort(); });
        // qWait(0) runs the pending events, so a window posted for later would be seen.
        QTest::qWait(0);
        QCOMPARE(seen.Count, 0);
        QVERIFY(statements.Traces.isEmpty());
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(F_Erro->sMensagemTecnica, QStringLiteral("anterior"));
    }

    void accountingPath_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("pending");
        // CTB_ONLINE alone, inside a multi-line text and at the end of a text, with and without
        // pending rows.
        QTest::newRow("alone, with rows") << "CTB_ONLINE" << 3;
        QTest::newRow("inside, with rows") << "ORA-20000: erro CTB_ONLINE: documento 12\nORA-06512: at line 1" << 1;
        QTest::newRow("at the end, no rows") << "ORA-20000: falha na integração CTB_ONLINE" << 0;
        QTest::newRow("no rows") << "CTB_ONLINE" << 0;
    }
    void accountingPath()
    {
        QFETCH(QString, raw);
        QFETCH(int, pending);
        AddPending(*db, pending);
        // An old recorded row that the reset must remove as well.
        db->Exec(QStringLiteral("insert into talvo_fis.inconsistencia_contabilizacao "
                                "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
                                "values (2, '2026-03-01 00:00:00', 99, 'CT-e', 'ANTIGO', 'já gravada')"));
        // The window is expected to list the pending rows plus the old one: with 3 pending rows it
        // lists 4.
        const int listed = pending + 1;
        F_Erro->sMensagemTecnica = QStringLiteral("anterior");

        StatementRecorder statements;
        Seen seen;
        auto errors = WatchError(seen);
        int rowsShown = -1;
        ModalDriver<TF_ProcessarContabilizacaoInconsistencia> inconsistencies([&](TF_ProcessarContabilizacaoInconsistencia* w) {
            rowsShown = w->Q_Inconsistencia->RecordCount();
            w->B_Sair->Click();
        });
        // With no pending rows the old row is removed too, so nothing is there to list and no
        // window is expected.
        if (pending == 0) db->Exec(QStringLiteral("delete from talvo_fis.inconsistencia_contabilizacao"));
        Raise(EDatabaseError(raw));

        QCOMPARE(seen.Count, 0);
        QCOMPARE(inconsistencies.Handled, pending > 0 ? 1 : 0);
        if (pending > 0) QCOMPARE(rowsShown, listed);
        // The form pointer is back to null after B_Sair, so the window is freed on closing.
        QVERIFY(!F_ProcessarContabilizacaoInconsistencia);
        QCOMPARE(F_Erro->sMensagemTecnica, QStringLiteral("anterior"));
        // Always reset: nothing pending, nothing listed.
        QCOMPARE(db->Scalar("select count(*) from talvo_fis.inconsistencia_contabilizacao").toInt(), 0);
        QCOMPARE(db->Scalar("select count(*) from talvo_fis.inconsistencia_pendente").toInt(), 0);
        const QStringList texts = statements.OracleTexts();
        // Recording comes first and the reset comes last, and the lookup never runs on this path.
        QCOMPARE(texts.first(), kGrava);
        QCOMPARE(texts.last(), kZera);
        QVERIFY(!texts.contains(kLookup));
        for (const auto& t : statements.Traces) QVERIFY2(t.Succeeded, qPrintable(t.OracleText));
    }

    // A lowercase marker takes the normal path: the error window is shown and the two pending rows
    // stay in place.
    void markerIsCaseSensitive()
    {
        AddPending(*db, 2);
        Seen seen;
        auto errors = WatchError(seen);
        ModalDriver<TF_ProcessarContabilizacaoInconsistencia> inconsistencies(
            [](TF_ProcessarContabilizacaoInconsistencia* w) { w->B_Sair->Click(); });
        Raise(Exception(QStringLiteral("ctb_online")));
        QCOMPARE(seen.Count, 1);
        QCOMPARE(inconsistencies.Handled, 0);
        QCOMPARE(db->Scalar("select count(*) from talvo_fis.inconsistencia_pendente").toInt(), 2);
    }

    void deadConnectionShowsTheRawText_data()
    {
        QTest::addColumn<QString>("raw");
        // With the connection closed, the lookup fails in the first row and the recording fails in
        // the second; either way the raw text is shown.
        QTest::newRow("lookup fails") << "ORA-03113: end-of-file on communication channel\nProcess ID: 0";
        QTest::newRow("recording fails") << "ORA-20000: CTB_ONLINE lançamento rejeitado";
    }
    void deadConnectionShowsTheRawText()
    {
        QFETCH(QString, raw);
        platform::db::Session().CloseConnection(db->Handle());
        Seen seen;
        auto errors = WatchError(seen, true);
        ModalDriver<TF_ProcessarContabilizacaoInconsistencia> inconsistencies(
            [](TF_ProcessarContabilizacaoInconsistencia* w) { w->B_Sair->Click(); });
        Raise(EDatabaseError(raw));
        QCOMPARE(seen.Count, 1);
        QCOMPARE(inconsistencies.Handled, 0);
        // Only CR LF pairs in the raw text would change; these raw texts have none, so the shown
        // text equals the raw one.
        QCOMPARE(seen.Text, QString(raw).replace("\r\n", "\n"));
        QCOMPARE(seen.Technical, raw);
        QVERIFY(seen.Clipboard.startsWith(QStringLiteral("****** Mensagem Exibida ******\r\n")));
        QVERIFY(seen.Clipboard.endsWith(QStringLiteral("****** Mensagem Técnica ******\r\n") + raw + QStringLiteral("\r\n")));
    }

    void failingResetStillShowsAMessage()
    {
        AddPending(*db, 2);
        // The trigger rejects every delete from inconsistencia_contabilizacao, so the reset fails;
        // the two branches give the same trigger in each engine's syntax.
        if (db->Engine() == platform::db::TEngine::PostgreSQL)
            db->Exec(QStringLiteral("create function talvo_fis.nao_apaga() returns trigger language plpgsql as "
                                    "'begin raise exception ''ORA-01031: insufficient privileges''; end';\n"
                                    "create trigger nao_apaga before delete on talvo_fis.inconsistencia_contabilizacao "
                                    "for each row execute function talvo_fis.nao_apaga()"));
        else
            db->Exec(QStringLiteral("create trigger talvo_fis.nao_apaga before delete on inconsistencia_contabilizacao "
                                    "begin select raise(abort, 'ORA-01031: insufficient privileges'); end"));
        const QString raw = QStringLiteral("CTB_ONLINE: documento sem conta");
        Seen seen;
        auto errors = WatchError(seen);
        ModalDriver<TF_ProcessarContabilizacaoInconsistencia> inconsistencies(
            [](TF_ProcessarContabilizacaoInconsistencia* w) { w->B_Sair->Click(); });
        Raise(EDatabaseError(raw));
        // The listing still opens before the failed reset, and then the error window shows the raw
        // text unmapped.
        QCOMPARE(inconsistencies.Handled, 1);
        QCOMPARE(seen.Count, 1);
        QCOMPARE(seen.Text, raw);
        QCOMPARE(seen.Technical, raw);
        QVERIFY(!F_ProcessarContabilizacaoInconsistencia);
    }

    void errorInsideTheInconsistencyWindowIsShownOverIt()
    {
        // An error raised inside the listing is shown by F_Erro over it, with the mapped text; the
        // reset still empties the table afterwards.
        AddPending(*db, 1);
        Seen seen;
        auto errors = WatchError(seen);
        ModalDriver<TF_ProcessarContabilizacaoInconsistencia> inconsistencies([](TF_ProcessarContabilizacaoInconsistencia* w) {
            Dispatch(w, [] { throw Exception(QStringLiteral("ERRO_PEDIDO")); });
            w->B_Sair->Click();
        });
        Raise(EDatabaseError(QStringLiteral("CTB_ONLINE")));
        QCOMPARE(inconsistencies.Handled, 1);
        QCOMPARE(seen.Count, 1);
        QCOMPARE(seen.Text, QStringLiteral("O pedido não pode ser alterado."));
        QCOMPARE(db->Scalar("select count(*) from talvo_fis.inconsistencia_contabilizacao").toInt(), 0);
    }

    void errorWhileTheWindowIsUpGetsAPlainBox()
    {
        // A second error raised while F_Erro is showing goes to a plain message box, and the
        // window keeps its first text.
        MessageBoxRecorder boxes;
        Seen seen;
        ModalDriver<TF_Erro> driver([&](TF_Erro* w) {
            ++seen.Count;
            Dispatch(w, [] { throw Exception(QStringLiteral("segundo erro")); });
            seen.Text = w->Memo1->Text();
            w->SpeedButton1->click();
        });
        Raise(Exception(QStringLiteral("ERRO_PEDIDO")));
        QCOMPARE(seen.Count, 1);
        QCOMPARE(seen.Text, QStringLiteral("O pedido não pode ser alterado."));
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.shown.first().text.startsWith(QStringLiteral("segundo erro")));
    }

    // The background covers the window behind the icon and the message, which stay on top of it.
    void picturesStayBehindTheMessage()
    {
        // Image1 fills the whole form, so the checks below make sure it does not cover the icon or
        // the message.
        QCOMPARE(F_Erro->Image1->geometry(), F_Erro->rect());
        QVERIFY(!F_Erro->Image1->pixmap().isNull());
        QVERIFY(!F_Erro->Image2->pixmap().isNull());
        QVERIFY(!F_Erro->Image2->geometry().intersects(F_Erro->Memo1->geometry()));
        // childAt at the centre of each widget must return that widget or one of its children, not
        // the background picture.
        for (QWidget* w : {static_cast<QWidget*>(F_Erro->Image2), static_cast<QWidget*>(F_Erro->Memo1)}) {
            QWidget* top = F_Erro->childAt(w->geometry().center());
            QVERIFY2(top == w || w->isAncestorOf(top), qPrintable(w->objectName()));
        }
    }

    void cleanupTestCase()
    {
        // The handler is cleared before the form is freed, so no later exception reaches a freed
        // F_Erro.
        Application()->OnException = nullptr;
        Application()->RemoveComponent(F_Erro);
        F_Erro->Free();
        F_Erro = nullptr;
    }
};

QTEST_MAIN(tst_Erro)
#include "tst_erro.moc"
