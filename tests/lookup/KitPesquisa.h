#pragma once
// Shared by the lookup dialog tests: the fixture table and the driving of a modal dialog.
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/ui/Forms.h"
#include "support/ErpdbFixture.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace kit {

// Customers of a made-up table: quotes, accents, a null city, numbers and dates.
inline void CriaClientes(ErpdbFixture& fx)
{
    fx.Exec("CREATE TABLE talvo_fin.pesq_cliente (codigo INTEGER, nome VARCHAR(40), cidade VARCHAR(40), ativo INTEGER,"
            " cadastro DATE);"
            "INSERT INTO talvo_fin.pesq_cliente VALUES (1, 'ÁGUA LIMPA LTDA', 'SÃO PAULO', 1, '2026-01-05 00:00:00');"
            "INSERT INTO talvo_fin.pesq_cliente VALUES (2, 'D''AGUA COMERCIO', 'SÃO PAULO', 1, '2026-02-10 00:00:00');"
            "INSERT INTO talvo_fin.pesq_cliente VALUES (3, 'ALFA CARNES', 'CURITIBA', 0, NULL);"
            "INSERT INTO talvo_fin.pesq_cliente VALUES (4, 'alfa minus', NULL, 1, '2026-03-15 00:00:00');"
            "INSERT INTO talvo_fin.pesq_cliente VALUES (12, 'BETA 50% OFF', 'CURITIBA', 0, '2026-04-20 00:00:00');"
            "INSERT INTO talvo_fin.pesq_cliente VALUES (13, 'BETA_X', 'LONDRINA', 1, '2026-04-21 00:00:00');");
}

// The caller's statement most tests use: an accented, quoted alias first.
inline QString SqlClientes()
{
    return QStringLiteral("select codigo \"Código\", nome NOME, cidade CIDADE, cadastro CADASTRO "
                          "from talvo_fin.pesq_cliente");
}

inline bool AtivaJanela(QWidget* w)
{
    if (!QTest::qWaitFor([w] { return w->isVisible(); }, 5000)) return false;
    return QTest::qWaitFor(
        [w] {
            if (QApplication::activeWindow() == w) return true;
            w->activateWindow();
            return false;
        },
        5000);
}

// Runs `acao` once `janela` is shown modally; a dialog still open well after the action is
// cancelled so that a failed check never leaves the test hanging.
inline void QuandoAberto(platform::ui::TForm* janela, std::function<void()> acao)
{
    static int chamadas = 0;
    const int estaChamada = ++chamadas;
    QTimer::singleShot(0, janela, [janela, acao, estaChamada] {
        if (!AtivaJanela(janela)) {
            QTest::qFail("dialog was not shown", __FILE__, __LINE__);
        } else {
            acao();
        }
        QTimer::singleShot(15000, janela, [janela, estaChamada] {
            if (estaChamada == chamadas && janela->isVisible()) janela->SetModalResult(platform::app::mrCancel);
        });
    });
}

inline void Tecla(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* alvo = QApplication::focusWidget();
    QVERIFY(alvo);
    QTest::keyClick(alvo, Qt::Key(key), mods);
}

inline void Digita(const QString& texto)
{
    QWidget* alvo = QApplication::focusWidget();
    QVERIFY(alvo);
    for (QChar c : texto) {
        if (c.unicode() < 128) {
            QTest::keyClick(alvo, c.toLatin1());
        } else {
            // Accented letters: the key of the upper-case letter, typing the character itself.
            const auto key = Qt::Key(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, alvo, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, alvo, key, QString(c), Qt::NoModifier);
        }
    }
}

// Collects what the application's exception handler receives.
struct ErrosDaAplicacao {
    QStringList mensagens;
    platform::app::TExceptionEvent anterior;
    ErrosDaAplicacao()
    {
        anterior = platform::app::Application()->OnException;
        platform::app::Application()->OnException = [this](QObject*, const platform::app::Exception& e) {
            mensagens << e.Message();
        };
    }
    ~ErrosDaAplicacao() { platform::app::Application()->OnException = anterior; }
};

}   // namespace kit
