/*
 * A window that lists the rows of the accounting inconsistency table in a grid and can print them
 * as a report built in code. The constructor creates the toolbar, query, model, grid and report
 * pipeline, then opens the query. The query's opened signal sets the column titles. The model's
 * reset and layout signals set the widths and the count in the footer. Company and period strings
 * are computed in FormCreate and copied into the report header just before printing, which the
 * Imprime button starts.
 */
#include "reports/accounting_inconsistency/U_ProcessarContabilizacaoInconsistencia.h"

#include "data/DatabaseHelpers.h"
#include "framework/C_Global_Form5.h"
#include "platform/app/Formatting.h"
#include "platform/db/QueryModel.h"

#include <QHeaderView>

using namespace platform::ui;
namespace rpt = platform::report;

// A global pointer to the window, null until something assigns it.
TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

// ---- window -------------------------------------------------------------------------------------

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* AOwner)
    : TF_Single_Form5(AOwner, QStringLiteral("F_ProcessarContabilizacaoInconsistencia"))
{
    SetCaption(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    SetBorderStyle(TBorderStyle::bsSizeable);
    SetClientSize(885, 560);

    // The numbers passed here and to Place are used as given; they are read only by the toolbar
    // code.
    ToolButton1 = new TToolButton(ToolBar1, QStringLiteral("ToolButton1"), 8);
    ToolBar1->Place(ToolButton1, 66);
    B_Imprime = NewToolButton(ToolBar1, QStringLiteral("B_Imprime"), 74, QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"), QStringLiteral("imprime"));
    // Each click prints the report on the printer.
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };

    Q_Inconsistencia = new platform::db::TQuery(this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->SetDatabaseName(QStringLiteral("Data_Base"));
    // The grid shows the first 250 characters of the error text as DESCRICAO. The rows come
    // ordered by date, then kind.
    Q_Inconsistencia->SQL() << QStringLiteral("select i.*,")
                            << QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao")
                            << QStringLiteral("  from talvo_fis.inconsistencia_contabilizacao i")
                            << QStringLiteral(" order by i.data, i.especie");

    // Ahead of the grid's own connection, so the grid sees the titles when it rebuilds.
    connect(Q_Inconsistencia, &platform::db::TQuery::opened, this, [this] { SetUpFields(); });

    DS_Inconsistencia = new platform::db::TQueryModel(this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    DS_Inconsistencia->SetQuery(Q_Inconsistencia);

    cxGrid1 = new TFooterGrid(this, QStringLiteral("cxGrid1"));
    cxGrid1->setModel(DS_Inconsistencia);
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetAlign(cxGrid1, TAlign::alClient);
    // Widths and the footer are set again whenever the model resets or changes layout, since the
    // grid's columns are rebuilt then.
    connect(DS_Inconsistencia, &QAbstractItemModel::modelReset, this, [this] { SetUpColumns(); });
    connect(DS_Inconsistencia, &QAbstractItemModel::layoutChanged, this, [this] { SetUpColumns(); });

    // The pipeline reads the same query, so the report lists the same rows as the grid. It must
    // exist before BuildReport, which attaches it to the report.
    Q_Relatorio = std::make_unique<rpt::TQueryPipeline>(Q_Inconsistencia);
    Q_Relatorio->UserName = QStringLiteral("Q_Relatorio");
    BuildReport();

    // The query is live as soon as the window exists; a failure here goes back to the creator, and
    // the window is taken apart without its destructor.
    try {
        // Opening here emits opened and modelReset, so titles, widths and the count are in place
        // before the window is shown.
        Q_Inconsistencia->Open();
    } catch (...) {
        // Without this, the children deleted by the base could still call SetUpFields or
        // SetUpColumns on a window whose own part is already gone.
        StopListening();
        throw;
    }
}

void TF_ProcessarContabilizacaoInconsistencia::StopListening()
{
    // The query and the model are children that the base deletes after this part of the window is
    // gone, and they signal as they go: nothing they send may reach this window any more.
    disconnect(DS_Inconsistencia, nullptr, this, nullptr);
    // This removes every connection from these two senders to this window, the lambdas included.
    disconnect(Q_Inconsistencia, nullptr, this, nullptr);
}

// Titles of the grid's columns; the full description is for the report only.
void TF_ProcessarContabilizacaoInconsistencia::SetUpFields()
{
    const struct {
        const char* field;
        const char* label;
    } labels[] = {
        {"CODIGO_EMPRESA", "Empresa"}, {"DATA", "Data"},           {"CHAVE", "Chave"},
        {"ESPECIE", "Espécie"},        {"DOCUMENTO", "Documento"}, {"DESCRICAO", "Descrição"},
    };
    // A field the query doesn't return is skipped.
    for (const auto& l : labels)
        if (platform::db::TField* f = Q_Inconsistencia->FindField(QString::fromUtf8(l.field)))
            f->SetDisplayLabel(QString::fromUtf8(l.label));
    // The full error text stays in the query for the report's memo, but out of the grid.
    if (platform::db::TField* f = Q_Inconsistencia->FindField(QStringLiteral("DESCRICAO_ERRO"))) f->SetVisible(false);
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() { StopListening(); }

void TF_ProcessarContabilizacaoInconsistencia::SetUpColumns()
{
    // The widths apply to the first five columns in the order the query returns them. The bound on
    // columnCount covers a result with fewer columns.
    const int widths[] = {76, 74, 69, 126, 146};
    for (int c = 0; c < 5 && c < DS_Inconsistencia->columnCount(); ++c) cxGrid1->setColumnWidth(c, widths[c]);
    // The count sits in the footer cell under "Empresa".
    cxGrid1->SetFooterText(0, FooterText());
}

void TF_ProcessarContabilizacaoInconsistencia::BuildReport()
{
    Relatorio = new rpt::TReport(this, QStringLiteral("Relatorio"));
    Relatorio->PaperWidth = 210.079;
    Relatorio->PaperHeight = 296.863;
    Relatorio->Orientation = rpt::poPortrait;
    Relatorio->MarginLeft = 6.35;
    Relatorio->MarginRight = 6.35;
    Relatorio->MarginTop = 6.35;
    Relatorio->MarginBottom = 19.05;
    Relatorio->DocumentName = QStringLiteral("Report");
    // The report starts on the screen device. Only the print button switches it to the printer,
    // and it stays there afterwards.
    Relatorio->DeviceType = rpt::dtScreen;
    Relatorio->AllowPrintToFile = true;
    Relatorio->DataPipeline = Q_Relatorio.get();
    // Filling the labels here means they always show the strings from FormCreate.
    Relatorio->BeforePrint = [this](QObject* s) { RelatorioBeforePrint(s); };

    auto font = [](double size, bool bold = false, bool italic = false) {
        rpt::TFont f;
        f.Name = QStringLiteral("Arial");
        f.Size = size;
        f.Bold = bold;
        f.Italic = italic;
        return f;
    };
    // The label is returned so that callers can keep the two whose captions are filled at print
    // time.
    auto label = [&](rpt::TBand* band, const QString& name, const QString& caption, double left, double top, double width,
                     double height, const rpt::TFont& f, rpt::TAlignment a = rpt::taLeftJustify) {
        auto* l = band->Add<rpt::TLabel>(name);
        l->Caption = caption;
        l->Font = f;
        l->Alignment = a;
        l->SetBounds(left, top, width, height);
        return l;
    };
    auto line = [](rpt::TBand* band, const QString& name, double left, double top, double width) {
        auto* l = band->Add<rpt::TLine>(name);
        l->Weight = 0.75;
        l->Position = rpt::lpTop;
        l->SetBounds(left, top, width, 0.8);
        return l;
    };
    // Every line on the report spans this width.
    const double fullWidth = 202.142;

    rpt::TBand* header = Relatorio->Header();
    header->Height = 38.1;
    // The title is right-aligned, with its left edge at 196.850 − 120 = 76.85, so its right edge
    // sits at 196.850.
    label(header, QStringLiteral("ppLabelTitulo"), QStringLiteral("Relação Inconsistências Contabilização"), 196.850 - 120.0,
          11.377, 120.0, 5.821, font(14, true), rpt::taRightJustify);
    line(header, QStringLiteral("ppLine1"), 0, 18.256, fullWidth);
    label(header, QStringLiteral("ppLabelEmpresa"), QStringLiteral("Empresa:"), 0.794, 20.638, 14.0, 3.969, font(9, false, true));
    // This caption is left empty here; RelatorioBeforePrint fills it.
    pplbEmpresa = label(header, QStringLiteral("pplbEmpresa"), QString(), 15.610, 20.638, 113.242, 3.969, font(9));
    label(header, QStringLiteral("ppLabelPeriodo"), QStringLiteral("Período:"), 2.117, 25.400, 13.0, 3.969, font(9, false, true));
    pplbPeriodo = label(header, QStringLiteral("pplbPeriodo"), QString(), 15.610, 25.400, 67.733, 3.969, font(9));
    line(header, QStringLiteral("ppLine2"), 0, 32.808, fullWidth);
    line(header, QStringLiteral("ppLine3"), 0, 37.306, fullWidth);
    const struct {
        const char* name;
        const char* caption;
        double left;
        double width;
    } headings[] = {
        {"ppLabelColEmpresa", "Empresa", 0.794, 12.0},      {"ppLabelColData", "Data", 13.229, 16.0},
        {"ppLabelColChave", "Chave", 40.217, 9.0},          {"ppLabelColEspecie", "Espécie", 49.477, 36.0},
        {"ppLabelColDocumento", "Documento", 86.519, 20.0}, {"ppLabelColDescricao", "Descrição", 107.950, 85.0},
    };
    // The column headings sit at 33.338, between the lines at 32.808 and 37.306.
    for (const auto& h : headings)
        label(header, QString::fromUtf8(h.name), QString::fromUtf8(h.caption), h.left, 33.338, h.width, 3.440, font(8));

    rpt::TBand* detail = Relatorio->Detail();
    detail->Height = 3.704;
    auto field = [&](const QString& name, const QString& dataField, double left, double width,
                     rpt::TAlignment a = rpt::taLeftJustify) {
        auto* t = detail->Add<rpt::TDBText>(name);
        t->DataField = dataField;
        t->Font = font(8);
        t->Alignment = a;
        t->SetBounds(left, 0, width, 3.440);
        return t;
    };
    field(QStringLiteral("ppDBCodigoEmpresa"), QStringLiteral("CODIGO_EMPRESA"), 0.529, 11.113, rpt::taRightJustify);
    // Dates in the detail band print as dd/mm/yyyy.
    field(QStringLiteral("ppDBData"), QStringLiteral("DATA"), 13.229, 16.933)->DisplayFormat = QStringLiteral("dd/mm/yyyy");
    field(QStringLiteral("ppDBChave"), QStringLiteral("CHAVE"), 30.956, 17.463, rpt::taRightJustify);
    field(QStringLiteral("ppDBEspecie"), QStringLiteral("ESPECIE"), 49.213, 35.983);
    field(QStringLiteral("ppDBDocumento"), QStringLiteral("DOCUMENTO"), 86.519, 20.638);
    // The memo reads the full DESCRICAO_ERRO, not the 250-character DESCRICAO the grid shows. It
    // is the only item set to Stretch.
    ppDescricaoErro = detail->Add<rpt::TMemo>(QStringLiteral("ppDescricaoErro"));
    ppDescricaoErro->DataField = QStringLiteral("DESCRICAO_ERRO");
    ppDescricaoErro->Font = font(8);
    ppDescricaoErro->Stretch = true;
    ppDescricaoErro->SetBounds(107.950, 0, 85.461, 3.440);

    rpt::TBand* footer = Relatorio->Footer();
    footer->Height = 5.027;
    line(footer, QStringLiteral("ppLine4"), 0, 0, fullWidth);
    // The footer text is fixed and printed on the report as given.
    label(footer, QStringLiteral("ppLabelRodape"), QStringLiteral("Talvo - Sistemas Corporativos - RB"), 0, 0.794, 60.0, 3.969,
          font(9));
    label(footer, QStringLiteral("ppLabelEmissao"), QStringLiteral("Emissão:"), 138.377, 0.794, 15.0, 3.969, font(9));
    // The footer shows the print date and the page number as system variables.
    auto* emissao = footer->Add<rpt::TSystemVariable>(QStringLiteral("ppSystemVariableData"));
    emissao->VarType = rpt::vtPrintDateTime;
    emissao->DisplayFormat = QStringLiteral("dd/mm/yyyy");
    emissao->Font = font(9);
    emissao->SetBounds(153.723, 0.794, 20.0, 3.969);
    label(footer, QStringLiteral("ppLabelPagina"), QStringLiteral("Pag.:"), 178.859, 0.794, 9.0, 3.969, font(9));
    auto* pagina = footer->Add<rpt::TSystemVariable>(QStringLiteral("ppSystemVariablePagina"));
    pagina->VarType = rpt::vtPageNo;
    pagina->Font = font(9);
    pagina->Alignment = rpt::taRightJustify;
    pagina->SetBounds(187.379, 0.794, 10.0, 3.969);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* Sender)
{
    // The base's FormCreate runs before the company and period are taken.
    TF_Single_Form5::FormCreate(Sender);
    // The current company arrives as text and is converted to a number to look up its name.
    sEmpresaContabil = GetCompanyName(GetCurrentCompany().toDouble());
    // Both ends of the period are the server's current date, so the header shows one day as "date
    // a date".
    sPeriodoContabil = platform::app::DateToStr(GetServerDateTime()) + QStringLiteral(" a ") +
        platform::app::DateToStr(GetServerDateTime());
}

// Nothing is added to the base's FormShow.
void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* Sender) { TF_Single_Form5::FormShow(Sender); }

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*)
{
    // Printing always goes to the printer device, even though the report was built for the screen.
    Relatorio->DeviceType = rpt::dtPrinter;
    Relatorio->Print();
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(QObject*)
{
    // The header labels take the strings from FormCreate at every print.
    pplbEmpresa->Caption = sEmpresaContabil;
    pplbPeriodo->Caption = sPeriodoContabil;
}

QString TF_ProcessarContabilizacaoInconsistencia::FooterText() const
{
    // With the query closed, the footer shows a count of 0 rather than reading a record count.
    return platform::app::FormatFloat(QStringLiteral("Total:,0"),
                                      Q_Inconsistencia->Active() ? Q_Inconsistencia->RecordCount() : 0);
}
