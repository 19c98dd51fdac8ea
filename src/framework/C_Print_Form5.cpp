#include "framework/C_Print_Form5.h"
#include "framework/U_Preview.h"
#include "data/U_Datamodule_Library.h"
#include "platform/app/Application.h"
#include "platform/app/Exceptions.h"
#include "platform/ui/Glyphs.h"

using namespace platform::ui;
using platform::app::Abort;

TF_Print_Form5::TPreviewRunner TF_Print_Form5::PreviewRunner;

TF_Print_Form5::TF_Print_Form5(QWidget* AOwner, const QString& name) : TForm(AOwner, name)
{
    resize(481, 199);
    PrintDialog1 = new TPrintDialog(this, QStringLiteral("PrintDialog1"));
    PrintDialog1->AllowPageNumbers = true;

    const ToolBarStrip s = MakeToolBarStrip(this);
    Panel_ToolBar = s.Panel_ToolBar;
    Panel_TopToolBar = s.Panel_TopToolBar;
    ToolBar1 = s.ToolBar1;
    Bevel_Panel = s.Bevel_Panel;

    B_Sair = NewToolButton(ToolBar1, QStringLiteral("B_Sair"), 260, QStringLiteral("&Sair"),
                           QStringLiteral("Fechar a janela"), QStringLiteral("sair"));
    B_Imprime = NewToolButton(ToolBar1, QStringLiteral("B_Imprime"), 65, QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"), QStringLiteral("imprime"));
    B_Visualiza = NewToolButton(ToolBar1, QStringLiteral("B_Visualiza"), 0, QStringLiteral("&Visualiza"),
                                QStringLiteral("Exibir o relatório em vídeo"), QStringLiteral("visualiza"));
    B_Envia = NewToolButton(ToolBar1, QStringLiteral("B_Envia"), 195, QStringLiteral("&Envia"),
                            QStringLiteral("Enviar E-mail"), QStringLiteral("envia"));
    B_Envia->hide();
    siLang_F_Print_Form5 = new platform::i18n::TsiLang(this, QStringLiteral("siLang_F_Print_Form5"));
    B_Exportar = NewToolButton(ToolBar1, QStringLiteral("B_Exportar"), 130, QStringLiteral("E&xportar"),
                               QStringLiteral("Exportar"), QStringLiteral("exportar"));
    B_Exportar->hide();
    ToolButton1 = new TToolButton(ToolBar1, QStringLiteral("ToolButton1"), 8);
    ToolBar1->Place(ToolButton1, 325);

    // The language table of this window (Portuguese source texts; Spanish and English in translations/).
    auto* t = siLang_F_Print_Form5;
    if (DataModule_Library) t->SetLangDispatcher(DataModule_Library->siLangDispatcher_Main);
    t->Caption(this, "TF_Print_Form5", "Relatorio");
    t->Caption(B_Visualiza, "TF_Print_Form5", "&Visualiza");
    t->Caption(B_Imprime, "TF_Print_Form5", "&Imprime");
    t->Caption(B_Envia, "TF_Print_Form5", "&Envia");
    t->Caption(B_Sair, "TF_Print_Form5", "&Sair");
    t->Hint(B_Visualiza, "TF_Print_Form5", "Exibir o relatório em vídeo");
    t->Hint(B_Imprime, "TF_Print_Form5", "Imprimir o relatório");
    t->Hint(B_Envia, "TF_Print_Form5", "Enviar E-mail");
    t->Hint(B_Sair, "TF_Print_Form5", "Fechar a janela");

    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetFontColor(this, Qt::black);
    SetClientSize(481, 199);
    SetBorderStyle(TBorderStyle::bsSingle);
    KeyPreview = true;

    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    OnShow = [this](QObject* s) { FormShow(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
}

void TF_Print_Form5::FormCreate(QObject*)
{
    platform::app::Application()->ProcessMessages();
    EventoVisualizaFilho = B_Visualiza->OnClick;
    EventoImprimeFilho = B_Imprime->OnClick;
    B_Visualiza->OnClick = [this](QObject* s) { GuardedVisualiza(s); };
    B_Imprime->OnClick = [this](QObject* s) { GuardedImprime(s); };
    BotaoClicado = false;
}

void TF_Print_Form5::RunGuarded(const TNotifyEvent& handler, QObject* Sender)
{
    // Leaving the focused field first runs its exit handling; its failure ends the action here.
    SetActiveControl(nullptr);
    if (BotaoClicado) Abort();
    BotaoClicado = true;
    struct Reset {
        TF_Print_Form5* f;
        ~Reset() { f->BotaoClicado = false; }
    } reset{this};
    // A copy: the handler may rebind the buttons while it runs.
    const TNotifyEvent h = handler;
    if (h) h(Sender);
}

void TF_Print_Form5::FormShow(QObject*) {}

void TF_Print_Form5::FormKeyPress(QObject*, QChar& Key) { EnterKeyRule(this, Key); }

void TF_Print_Form5::B_VisualizaClick(QObject*) {}

void TF_Print_Form5::B_ImprimeClick(QObject*) {}

void TF_Print_Form5::B_SairClick(QObject*) { Close(); }

void TF_Print_Form5::ToolButton6Click(QObject*) { Close(); }

void TF_Print_Form5::B_ConfiguraClick(QObject*)
{
    // The answer does not matter: the dialog only sets the printer up.
    PrintDialog1->Execute();
}

void TF_Print_Form5::Preview(QObject* Sender, QObject* Report)
{
    if (PreviewRunner) {
        PreviewRunner(this, Sender, Report);
        return;
    }
    auto* report = qobject_cast<platform::report::TReport*>(Report);
    if (!report) throw platform::app::Exception(QStringLiteral("A visualização de relatórios não está disponível."));
    platform::app::Application()->CreateForm<TF_Preview>(F_Preview);
    TF_Preview* preview = F_Preview;
    try {
        preview->Execute(report);
    } catch (...) {
        if (F_Preview == preview) F_Preview = nullptr;
        preview->Free();
        throw;
    }
    if (F_Preview == preview) F_Preview = nullptr;
    preview->Free();
}
