// The connection goes away while a lookup dialog is open: the next search reaches the application's
// exception handler with the database's text, the dialog stays open and its grid is empty.
#include "KitPesquisa.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"

using namespace kit;
using platform::app::Application;

class TstPesquisaConexao : public QObject {
    Q_OBJECT

    // Opens `janela` on the customers over a connection of its own, cuts that connection, searches.
    template <class Janela, class Abre>
    void BuscaSemConexao(Janela* F, Abre abre)
    {
        ErpdbFixture fx;
        CriaClientes(fx);
        const quint32 conexao = fx.OpenAnotherConnection();
        fx.Database().DetachHandle();
        fx.Database().AdoptHandle(conexao);
        ErrosDaAplicacao erros;
        bool viu = false;
        QuandoAberto(F, [&] {
            QVERIFY(F->Query->Active());
            QVERIFY(F->DBGrid1->model()->rowCount() > 0);
            fx.CutConnection(conexao);
            Digita(QStringLiteral("alfa"));
            Tecla(Qt::Key_Return);
            QCOMPARE(erros.mensagens.size(), 1);
            QVERIFY(!erros.mensagens.first().trimmed().isEmpty());
            QVERIFY(F->isVisible());
            QVERIFY(!F->Query->Active());
            QCOMPARE(F->DBGrid1->model()->rowCount(), 0);
            viu = true;
            Tecla(Qt::Key_Escape);
        });
        QVERIFY(abre().isNull());
        QVERIFY(viu);
        fx.Database().DetachHandle();
    }

private Q_SLOTS:
    void pesquisaGlobal5()
    {
        Application()->CreateForm(F_PesquisaGlobal5);
        TF_PesquisaGlobal5* F = F_PesquisaGlobal5;
        BuscaSemConexao(F, [&] { return F->Open(SqlClientes(), 1, 2, 1, pgWordSearch); });
        F->Free();
        F_PesquisaGlobal5 = nullptr;
    }

    void pesquisaGlobal2()
    {
        Application()->CreateForm(F_PesquisaGlobal2);
        TF_PesquisaGlobal2* F = F_PesquisaGlobal2;
        BuscaSemConexao(F, [&] { return F->Open(SqlClientes(), 1, 2, 1, pgWordSearch); });
        F->Free();
        F_PesquisaGlobal2 = nullptr;
    }
};

QTEST_MAIN(TstPesquisaConexao)
#include "tst_pesquisa_conexao.moc"
