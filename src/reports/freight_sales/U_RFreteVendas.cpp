/*
 * Runs the sales freight report window: it builds its filter fields, captions and lookup buttons
 * in code and ties the report query Q_Relatorio to the statement from FreightQuery. The company
 * and carrier fields turn a typed or looked-up code into a name in a bold caption, and F3 or the
 * buttons open the global lookup. Both report buttons go through one handler, which checks the
 * dates, binds the filters, opens the query under a busy indicator that can be stopped, and then
 * prints or previews. The report's BeforePrint handlers fill the header and group footer texts
 * from the fields' current state.
 */
#include "reports/freight_sales/U_RFreteVendas.h"

#include "data/DatabaseHelpers.h"
#include "framework/U_Preview.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "platform/app/Application.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Dialect.h"
#include "platform/report/Devices.h"
#include "platform/ui/BusyProgress.h"
#include "platform/ui/Glyphs.h"
#include "reports/freight_sales/FreightQuery.h"

#include <QScopeGuard>

using namespace platform;
using platform::app::Abort;
using platform::app::TMsgDlgType;

// Points at the open window. The destructor clears it only when it still points at the window
// being destroyed.
TF_RFreteVendas* F_RFreteVendas = nullptr;

namespace {

// F3 as the window library reports it.
constexpr int VK_F3 = Qt::Key_F3;

// The caption shown beside a field whose code means all. For the company that is zero; for the
// carrier it is zero or below.
const QString Todas = QStringLiteral("<Todas>");

// Oracle prints to_char(n,'09') with a sign position before the two digits ("###" when they do
// not fit); SQLite has neither to_char nor schema-qualified routines.
const char* const kPesquisaEmpresa =
    "SELECT /*PRG# 8906*/ * from(  select e.codigo_empresa  \"Código\",  "
    "to_char(e.codigo_empresa,'09')||' - '||e.razao_social  \"Empresa\"  "
    "from talvo_fis.empresa e  where talvo.permissao_empresa(e.codigo_empresa) = 1)  order by \"Empresa\"";
// The CASE gives the same text as to_char(n,'09'): 7 gives " 07", -7 gives "-07" and 150 gives
// "###". The permission routine is called by an unqualified name with an underscore.
const char* const kPesquisaEmpresaSQLite =
    "SELECT /*PRG# 8906*/ * from(  select e.codigo_empresa  \"Código\",  "
    "(CASE WHEN abs(e.codigo_empresa) >= 100 THEN '###' "
    "WHEN e.codigo_empresa < 0 THEN '-' || printf('%02d', abs(e.codigo_empresa)) "
    "ELSE ' ' || printf('%02d', e.codigo_empresa) END)||' - '||e.razao_social  \"Empresa\"  "
    "from talvo_fis.empresa e  where talvo_permissao_empresa(e.codigo_empresa) = 1)  order by \"Empresa\"";

// Unlike the company lookup, this text has no engine form in the catalog.
const char* const kPesquisaTransportadora =
    "SELECT *   FROM(  SELECT DISTINCT  R.SEQUENCIAL_TRANSPORTADORA  \"Código\",  R.RAZAO_SOCIAL  \"Transportadora\"  "
    "FROM  TALVO_VEN.TRANSPORTADORA R  ORDER BY R.RAZAO_SOCIAL)";

void RegisterStatements()
{
    // The static initializer runs once however often this is called. Both the constructor and
    // SqlPesquisaEmpresa call it, so the company text is registered before any lookup uses it.
    static const bool once = [] {
        // The entry is the Oracle text, the SQLite form, and an empty third form.
        db::Catalog().Add({QString::fromUtf8(kPesquisaEmpresa), QString::fromUtf8(kPesquisaEmpresaSQLite), QString()});
        return true;
    }();
    (void)once;
}

void Place(QWidget* w, int left, int top, int width, int height) { w->setGeometry(left, top, width, height); }

// The designer right-aligned the field captions on one edge, 7 pixels before the fields; the lefts
// given below are where that edge put them in the original font.
constexpr int kCaptionRight = 132;

ui::TLabel* NewLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, bool rightAligned)
{
    auto* l = new ui::TLabel(parent, name, caption);
    l->adjustSize();
    if (rightAligned) {
        // A right-aligned label keeps its right edge whatever the width of the caption in this font.
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The left passed in is ignored for right-aligned captions. For a caption 43 pixels wide
        // the left becomes 132 + 1 - 43 = 90, so its last pixel column is 132.
        left = kCaptionRight + 1 - l->width();
    }
    Place(l, left, top, l->width(), l->height());
    return l;
}

// A lookup that fails leaves no name of an earlier code beside the new one.
template <class F>
QVariant NameOrClear(ui::TLabel* label, F lookup)
{
    // The caught exception is rethrown after the caption is cleared, so the caller still sees the
    // failure.
    try {
        return lookup();
    } catch (...) {
        label->SetCaption(QString());
        throw;
    }
}

}   // namespace

TF_RFreteVendas::TF_RFreteVendas(QWidget* AOwner) : TF_Print_Form5(AOwner, QStringLiteral("F_RFreteVendas"))
{
    RegisterStatements();
    SetCaption(QStringLiteral("VEN124 - Relatório de Frete de Vendas"));
    siLang_F_Print_Form5->Caption(this, "TF_RFreteVendas", "VEN124 - Relatório de Frete de Vendas");

    // The two number fields show whole numbers with separators and start empty.
    edtEmpresa = new TNumEdit(this, QStringLiteral("edtEmpresa"));
    Place(edtEmpresa, 139, 72, 77, 21);
    edtTransportadora = new TNumEdit(this, QStringLiteral("edtTransportadora"));
    Place(edtTransportadora, 139, 98, 77, 21);
    for (TNumEdit* e : {edtEmpresa, edtTransportadora}) {
        e->SetAlignment(ui::TAlignment::taRightJustify);
        e->SetDecimals(0);
        e->SetShowSeparator(true);
        e->SetText(QString());
    }
    edtDataInicial = new ui::TDateEdit(this, QStringLiteral("edtDataInicial"));
    Place(edtDataInicial, 140, 124, 140, 21);
    edtDataFinal = new ui::TDateEdit(this, QStringLiteral("edtDataFinal"));
    Place(edtDataFinal, 140, 150, 140, 21);
    edtPlacaVeiculo = new ui::TMaskEdit(this, QStringLiteral("edtPlacaVeiculo"));
    Place(edtPlacaVeiculo, 140, 176, 100, 21);
    edtPlacaVeiculo->SetEditMask(QStringLiteral("AAA 9A99;0; "));
    edtPlacaVeiculo->SetCharCase(1);
    // Starts the masked plate field blank.
    edtPlacaVeiculo->SetText(QStringLiteral("       "));

    lblEmpresa = NewLabel(this, QStringLiteral("lblEmpresa"), QStringLiteral("Empresa"), 89, 76, true);
    btnEmpresa = new ui::TSpeedButton(this, QStringLiteral("btnEmpresa"));
    btnEmpresa->SetBounds(218, 72, 22, 21);
    btnEmpresa->SetGlyph(ui::Glyph(QStringLiteral("localiza")));
    btnEmpresa->setAutoRaise(true);
    txtEmpresa = NewLabel(this, QStringLiteral("txtEmpresa"), Todas, 245, 76, false);
    lblTransportadora = NewLabel(this, QStringLiteral("lblTransportadora"), QStringLiteral("Transportadora"), 64, 102, true);
    btnTransportadora = new ui::TSpeedButton(this, QStringLiteral("btnTransportadora"));
    btnTransportadora->SetBounds(218, 98, 22, 21);
    btnTransportadora->SetGlyph(ui::Glyph(QStringLiteral("localiza")));
    btnTransportadora->setAutoRaise(true);
    txtTransportadora = NewLabel(this, QStringLiteral("txtTransportadora"), Todas, 245, 102, false);
    lblPeriodoFaturamentoIni = NewLabel(this, QStringLiteral("lblPeriodoFaturamentoIni"),
                                        QStringLiteral("Data Faturamento Inicial"), 21, 128, true);
    lblPeriodoFaturamentoFim = NewLabel(this, QStringLiteral("lblPeriodoFaturamentoFim"),
                                        QStringLiteral("Data Faturamento Final"), 26, 153, true);
    lblPlacaVeiculo = NewLabel(this, QStringLiteral("lblPlacaVeiculo"), QStringLiteral("Placa Veículo"), 69, 180, true);
    // Names are shown in bold navy, 360 pixels wide, and a long name is cut with an ellipsis.
    for (ui::TLabel* l : {txtEmpresa, txtTransportadora}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        ui::SetFontColor(l, QColor(0, 0, 128));
        l->resize(360, l->height());
        l->SetEllipsis(true);
    }

    // Tab order: the four fields, the tool bar, the plate.
    setTabOrder(edtEmpresa, edtTransportadora);
    setTabOrder(edtTransportadora, edtDataInicial);
    setTabOrder(edtDataInicial, edtDataFinal);
    setTabOrder(edtDataFinal, Panel_ToolBar);
    setTabOrder(Panel_ToolBar, edtPlacaVeiculo);

    // The query and its statement must exist before the pipeline, and BuildFreightLayout reads
    // through that pipeline.
    Q_Relatorio = new db::TQuery(this);
    Q_Relatorio->setObjectName(QStringLiteral("Q_Relatorio"));
    Q_Relatorio->SetDatabaseName(QStringLiteral("Data_Base"));
    Q_Relatorio->SetStatement(FreightQuery::Statement());
    ppDBPipeline1 = std::make_unique<platform::report::TQueryPipeline>(Q_Relatorio, QStringLiteral("DBPipeline1"));
    ppDBPipeline1->UserName = QStringLiteral("DBPipeline1");
    BuildFreightLayout(this, ppDBPipeline1.get());

    SetClientSize(614, 237);

    // Handlers are connected only after every widget and the report layout exist.
    edtEmpresa->OnExit = [this](QObject* s) { edtEmpresaExit(s); };
    edtEmpresa->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { edtEmpresaKeyDown(s, k, m); };
    edtTransportadora->OnExit = [this](QObject* s) { edtTransportadoraExit(s); };
    edtTransportadora->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { edtTransportadoraKeyDown(s, k, m); };
    edtPlacaVeiculo->OnEnter = [this](QObject* s) { edtPlacaVeiculoEnter(s); };
    btnEmpresa->OnClick = [this](QObject* s) { btnEmpresaClick(s); };
    btnTransportadora->OnClick = [this](QObject* s) { btnTransportadoraClick(s); };
    // Both report buttons reach one handler, which tells them apart by the sender.
    B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    ppRelatorio->BeforePrint = [this](QObject* s) { ppRelatorioBeforePrint(s); };
    ppGroupFooterBand4->BeforePrint = [this](QObject* s) { ppGroupFooterBand4BeforePrint(s); };
    OnClose = [this](QObject* s, ui::TCloseAction& a) { FormClose(s, a); };
}

TF_RFreteVendas::~TF_RFreteVendas()
{
    // The report reads through the pipeline: it goes first.
    delete ppRelatorio;
    // Clearing the pointer keeps later code from reaching the deleted report.
    ppRelatorio = nullptr;
    if (F_RFreteVendas == this) F_RFreteVendas = nullptr;
}

// A modeless window is the module's to dispose of once the user closes it; a modal one is
// destroyed by its launcher.
void TF_RFreteVendas::FormClose(QObject*, ui::TCloseAction& Action)
{
    if (!IsModal()) {
        Action = ui::TCloseAction::caFree;
        // Only a modeless window leaves the application's component list, which matches the caFree
        // release.
        app::Application()->RemoveComponent(this);
    }
}

void TF_RFreteVendas::FormShow(QObject* Sender)
{
    // The base show runs first. Both dates are then set to today, so each showing resets the
    // period.
    TF_Print_Form5::FormShow(Sender);
    edtDataInicial->SetDate(app::Date());
    edtDataFinal->SetDate(app::Date());
}

QString TF_RFreteVendas::SqlPesquisaEmpresa()
{
    RegisterStatements();
    return QString::fromUtf8(kPesquisaEmpresa);
}

QString TF_RFreteVendas::SqlPesquisaTransportadora() { return QString::fromUtf8(kPesquisaTransportadora); }

void TF_RFreteVendas::btnEmpresaClick(QObject*)
{
    edtEmpresa->setFocus(Qt::OtherFocusReason);
    // A null result means nothing was picked, and the field and its name stay as they were.
    const QVariant codigo = F_PesquisaGlobal5->Open(SqlPesquisaEmpresa(), 1, 1, 1, pgWordSearch, QString());
    if (codigo.isNull()) return;
    edtEmpresa->SetText(codigo.toString());
    edtEmpresa->setFocus(Qt::OtherFocusReason);
    // The exit handler is called directly, so the name appears at once without waiting for focus
    // to leave.
    edtEmpresaExit(btnEmpresa);
}

void TF_RFreteVendas::btnTransportadoraClick(QObject*)
{
    edtTransportadora->setFocus(Qt::OtherFocusReason);
    const QVariant codigo = F_PesquisaGlobal5->Open(SqlPesquisaTransportadora(), 1, 1, 1, pgWordSearch, QString());
    if (codigo.isNull()) return;
    edtTransportadora->SetText(codigo.toString());
    edtTransportadora->setFocus(Qt::OtherFocusReason);
    // If the code is not found, this exit handler aborts, and that also ends the click.
    edtTransportadoraExit(btnTransportadora);
}

void TF_RFreteVendas::edtEmpresaKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    // F3 takes the same path as clicking the lookup button.
    if (Key == VK_F3) btnEmpresa->Click();
}

void TF_RFreteVendas::edtTransportadoraKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == VK_F3) btnTransportadora->Click();
}

void TF_RFreteVendas::edtPlacaVeiculoEnter(QObject*) { edtPlacaVeiculo->selectAll(); }

void TF_RFreteVendas::edtEmpresaExit(QObject*)
{
    const double codigo = edtEmpresa->Value();
    // Only zero means all companies. Negative codes are looked up like any other.
    if (codigo == 0) {
        txtEmpresa->SetCaption(Todas);
        return;
    }
    // The lookup is limited by FreightCompanyCondition. If it throws, the caption is cleared and
    // the error goes on to the caller.
    const QVariant nome = NameOrClear(txtEmpresa, [&] {
        return LookupValue(QStringLiteral("talvo_fis.empresa"), QStringLiteral("razao_social"), QStringLiteral("codigo_empresa"),
                           FreightCompanyCondition(), codigo);
    });
    if (!nome.isNull()) {
        txtEmpresa->SetCaption(nome.toString());
        return;
    }
    // Not found (or not permitted): told, but a report under way goes on and finds no rows.
    app::MessageBox(QStringLiteral("A empresa informada não foi encontrada!"), Caption(), TMsgDlgType::mtInformation, app::mbOK);
    txtEmpresa->SetCaption(QString());
    // Unlike the carrier, an unknown company does not abort, so the action that moved the focus
    // goes on.
    edtEmpresa->setFocus(Qt::OtherFocusReason);
}

void TF_RFreteVendas::edtTransportadoraExit(QObject*)
{
    const double codigo = edtTransportadora->Value();
    // A zero or negative carrier code means all carriers.
    if (codigo <= 0) {
        txtTransportadora->SetCaption(Todas);
        return;
    }
    const QVariant nome = NameOrClear(txtTransportadora, [&] {
        return LookupValue(QStringLiteral("TALVO_VEN.TRANSPORTADORA"), QStringLiteral("RAZAO_SOCIAL"),
                           QStringLiteral("SEQUENCIAL_TRANSPORTADORA"), QString(), codigo);
    });
    if (!nome.isNull()) {
        txtTransportadora->SetCaption(nome.toString());
        return;
    }
    txtTransportadora->SetCaption(QString());
    app::MessageDlg(QStringLiteral("Atenção! Transportadora não localizada. Por favor verifique."), TMsgDlgType::mtError,
                    app::mbOK);
    // The field keeps the focus, also when a report button is what left it.
    edtTransportadora->setFocus(Qt::OtherFocusReason);
    // The silent abort stops whatever moved the focus, such as a report click, after the error has
    // been shown.
    Abort();
}

namespace {
// Validation: the message, the focus back on the field when it can take it, then a silent abort.
[[noreturn]] void Recusa(const QString& texto, QWidget* campo)
{
    app::MessageDlg(texto, TMsgDlgType::mtError, app::mbOK);
    // A hidden or disabled field cannot take the focus, so the call is skipped in that case.
    if (campo->isVisible() && campo->isEnabled()) campo->setFocus(Qt::OtherFocusReason);
    Abort();
}
}   // namespace

void TF_RFreteVendas::B_VisualizaClick(QObject* Sender)
{
    // The base handler runs before any check here.
    TF_Print_Form5::B_VisualizaClick(Sender);
    const double inicial = edtDataInicial->Date();
    const double final_ = edtDataFinal->Date();
    // A date of zero or below means the field is empty.
    if (inicial <= 0)
        Recusa(QStringLiteral("Atenção! É obrigatório preencher a Data Inicial. Por favor verifique."), edtDataInicial);
    if (final_ <= 0) Recusa(QStringLiteral("Atenção! É obrigatório preencher a Data Final. Por favor verifique."), edtDataFinal);
    // Equal days pass, so a single-day period is allowed.
    if (inicial > final_)
        Recusa(QStringLiteral("Atenção! A Data Final deverá ser maior ou igual a Data Inicial. Por favor verifique."),
               edtDataFinal);

    // The query is closed before binding so the new values take effect on the next Open.
    Q_Relatorio->Close();
    // The plate text goes in raw; Bind turns it into the parameter through PlateParameter.
    FreightQuery::Bind(*Q_Relatorio, edtEmpresa->Value(), edtTransportadora->Value(), inicial, final_, edtPlacaVeiculo->Text());
    {
        // The wait is shown and may be stopped; stopping ends the action in a silent abort, filters kept.
        platform::ui::TBusyProgress busy(this);
        // The callback captures busy by reference and is valid only while busy lives.
        Q_Relatorio->OnProgress = [&busy] { return busy.Tick(); };
        // The guard removes the callback even when Open throws or is stopped. Without it the query
        // would keep a reference to the busy indicator after it is destroyed.
        const auto unhook = qScopeGuard([this] { Q_Relatorio->OnProgress = nullptr; });
        Q_Relatorio->Open();
    }

    // The sender decides the output: the print button goes to the printer, and everything else
    // goes to the preview.
    if (Sender == B_Imprime) {
        // Printing to a file is switched on only on the printer path.
        ppRelatorio->AllowPrintToFile = true;
        ppRelatorio->DeviceType = platform::report::dtPrinter;
        ppRelatorio->Print();
        return;
    }
    ppRelatorio->DeviceType = platform::report::dtScreen;
    F_Preview = new TF_Preview(this);
    // The destructor releases the preview when Execute returns or throws, if F_Preview is still
    // set.
    struct ReleasePreview {
        ~ReleasePreview()
        {
            if (F_Preview) F_Preview->Release();
        }
    } release;
    F_Preview->Execute(ppRelatorio);
}

void TF_RFreteVendas::ppRelatorioBeforePrint(QObject*)
{
    // The Tag marks the logo as tried, so it is fetched at most once per window even though
    // BeforePrint runs on every print.
    if (ppImage1->Visible && ppImage1->Tag == 0) {
        ppImage1->Tag = 1;
        // No logo, or an unreadable one, leaves the frame empty without a word.
        try {
            if (std::unique_ptr<QImage> logo = GetCompanyLogo()) ppImage1->Picture = *logo;
        } catch (...) {}
    }
    // The header texts are taken from the fields as they stand when the report prints.
    TFreightHeaderTexts texts;
    // The raw text, the value and the shown name all go to FreightFilterText, which composes the
    // header line.
    texts.Empresa = FreightFilterText(edtEmpresa->Text(), edtEmpresa->Value(), txtEmpresa->Caption());
    texts.Transportadora = FreightFilterText(edtTransportadora->Text(), edtTransportadora->Value(), txtTransportadora->Caption());
    texts.PeriodoFaturamentoIni = edtDataInicial->Text();
    texts.PeriodoFaturamentoFim = edtDataFinal->Text();
    texts.PlacaVeiculo = FreightPlateText(edtPlacaVeiculo->Text());
    // The header's user name comes from GetDbUser.
    texts.NomeUsuario = GetDbUser();
    SetHeaderTexts(texts);
}

void TF_RFreteVendas::ppGroupFooterBand4BeforePrint(QObject*)
{
    // The footer caption is rebuilt for each group from the current row's SEQUENCIAL_ROMANEIO.
    ppLabelNumeroRomaneio->Caption = FreightShipmentCaption(ppRelatorio->FieldValue(QStringLiteral("SEQUENCIAL_ROMANEIO")));
}
