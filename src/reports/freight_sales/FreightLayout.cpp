/*
 * Builds the sales freight report's banded layout in code and keeps each component it creates in a
 * TFreightLayout field, so the holder can fill or rebind it later. BuildFreightLayout must run
 * first. It creates the report, a page header with five filter lines, three groups (company,
 * carrier, shipment) keyed on query columns, one detail line per row drawn from the kColumns
 * table, a summary and a page footer. SetHeaderTexts then writes the caller's filter texts into
 * the labels created there. The free functions turn field values into header and footer texts, and
 * FreightCompanyCondition supplies the company permission test for lookups.
 */
#include "reports/freight_sales/FreightLayout.h"

#include "data/DatabaseHelpers.h"
#include "platform/app/Formatting.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

#include <algorithm>
#include <iterator>

using namespace platform::report;

namespace {

constexpr double kLineWeight = 0.75;

// Every text in the layout is Arial; only its size, boldness and italics vary.
TFont Font(double size, bool bold = false, bool italic = false)
{
    TFont f;
    f.Name = QStringLiteral("Arial");
    f.Size = size;
    f.Bold = bold;
    f.Italic = italic;
    return f;
}

// Text height of a line at a size, in mm, with a little room below the descenders.
double LineHeight(double pt) { return pt * 25.4 / 72.0 * 1.25; }

TLabel* Label(TBand* b, const QString& name, const QString& caption, double left, double top, double width, const TFont& font,
              TAlignment align = taLeftJustify)
{
    auto* l = b->Add<TLabel>(name);
    l->SetBounds(left, top, width, LineHeight(font.Size));
    l->Caption = caption;
    l->Font = font;
    l->Alignment = align;
    l->Transparent = true;
    return l;
}

// Works like Label, but the text comes from `field` of the row the report is printing, shown
// through `format`.
TDBText* Field(TBand* b, const QString& name, const QString& field, double left, double top, double width, const TFont& font,
               const QString& format = {}, TAlignment align = taLeftJustify)
{
    auto* t = b->Add<TDBText>(name);
    t->SetBounds(left, top, width, LineHeight(font.Size));
    t->DataField = field;
    t->DisplayFormat = format;
    t->Font = font;
    t->Alignment = align;
    t->Transparent = true;
    return t;
}

// A running total of `field`, always right-aligned; `reset` names the group whose break starts it
// over, and the summary band passes nullptr.
TDBCalc* Sum(TBand* b, const QString& name, const QString& field, double left, double top, double width, const TFont& font,
             const QString& format, TGroup* reset)
{
    auto* c = b->Add<TDBCalc>(name);
    c->SetBounds(left, top, width, LineHeight(font.Size));
    c->DataField = field;
    c->DisplayFormat = format;
    c->Font = font;
    c->Alignment = taRightJustify;
    c->Transparent = true;
    c->ResetGroup = reset;
    return c;
}

// A rule `width` mm long at `top`, drawn along the top edge of its 0.3 mm box.
TLine* Line(TBand* b, const QString& name, double top, double width)
{
    auto* l = b->Add<TLine>(name);
    l->SetBounds(0, top, width, 0.3);
    l->Weight = kLineWeight;
    l->Position = lpTop;
    return l;
}

// One detail column: where it prints, what it shows, and its heading in the company header.
// Numbers keep their right edge; Room is where their frame may start so large values are not cut.
struct TColumn {
    const char* Field;
    const char* Heading;
    double Left;
    double Width;
    const char* Format;
    TAlignment Align;
    double Room = 0;
    // Example, the per-kilogram freight: Left 168.895, Width 10.583 and Room 167.2 give FrameLeft
    // 167.2 and FrameWidth 12.278. The frame still ends at 179.478 but starts 1.695 mm further
    // left. With Room 0 the frame is exactly Left and Width.
    double FrameLeft() const { return Room > 0 ? Room : Left; }
    double FrameWidth() const { return Left + Width - FrameLeft(); }
};

// The freight value prints twice: per kilogram with four decimals, and as the total with two.
const TColumn kColumns[] = {
    {"DATA_EMISSAO", "Data Fat.", 0.529, 13.758, "dd/mm/yyyy", taLeftJustify},
    {"PLACA_VEICULO", "Placa Veículo", 15.346, 13.229, "", taLeftJustify},
    {"NOTA_SAIDA", "Nota Fiscal", 30.427, 13.229, "", taLeftJustify},
    {"NUMERO_PEDIDO", "Pedido", 44.979, 13.229, "", taLeftJustify},
    {"CLIENTE", "Cliente", 59.531, 65.418, "", taLeftJustify},
    {"CIDADE_CLIENTE", "Cidade", 126.093, 40.874, "", taLeftJustify},
    {"VALOR_FRETE", "Frete (Kg)", 168.895, 10.583, "#,0.0000;-#,0.0000", taRightJustify, 167.2},
    {"PESO_BRUTO", "Peso Bruto", 182.427, 13.229, "#,0.000;-#,0.000", taRightJustify, 179.9},
    {"DESPESA_ADICIONAL", "Despesas", 198.913, 11.113, "#,0.00;-#,0.00", taRightJustify, 196.2},
    {"VALOR_FRETE", "Total Frete", 213.458, 23.019, "#,0.00;-#,0.00", taRightJustify},
    {"CTE_NUMERO_DOCUMENTO", "Documento", 240.301, 15.840, "", taLeftJustify},
    {"CTE_SERIE", "Série", 257.923, 6.402, "", taLeftJustify},
    {"CTE_DATA_EMISSAO", "Emissão", 266.237, 15.598, nullptr, taLeftJustify},   // the short date format
};

}   // namespace

void TFreightLayout::BuildFreightLayout(QObject* owner, TDataPipeline* pipeline)
{
    // ppRelatorio is assigned before any band exists because the BeforePrint handlers added below
    // read it when they run.
    auto* r = ppRelatorio = new TReport(owner, QStringLiteral("ppRelatorio"));
    r->PaperWidth = 210;
    r->PaperHeight = 297;
    r->Orientation = poLandscape;
    r->SetMargins(6.35);
    r->DocumentName = QStringLiteral("Report");
    r->DocumentTitle = QStringLiteral("Relatório de Frete de Vendas");
    r->DeviceType = dtScreen;
    r->AllowPrintToFile = true;
    r->DataPipeline = pipeline;
    // W is the printable width after the 6.35 mm margins: the length of every full-width rule and
    // the right limit of the last column heading.
    const double W = r->PrintableWidth();

    // Page header: logo, title, the five filters and the report code.
    TBand* h = ppHeaderBand2 = r->Header();
    h->setObjectName(QStringLiteral("ppHeaderBand2"));
    h->Height = 44.715;
    ppImage1 = h->Add<TImage>(QStringLiteral("ppImage1"));
    ppImage1->SetBounds(0.794, 1.058, 48.948, 14.552);
    ppImage1->Stretch = true;
    ppImage1->MaintainAspectRatio = false;
    ppImage1->Center = true;
    // Right-aligned texts keep their right edge and take room to the left, as auto-sized labels do.
    ppLabelTitulo = Label(h, QStringLiteral("ppLabelTitulo"), QStringLiteral("Relatório de Frete de Vendas"), 180.0, 10.848,
                          284.428 - 180.0, Font(12, true), taRightJustify);
    Line(h, QStringLiteral("ppLine1"), 16.404, W);

    const TFont filtro = Font(8, false, true);
    struct {
        double Top;
        const char* Caption;
        TLabel** Value;
        const char* Name;
    } filters[] = {
        {19.050, "Empresa:", &ppTxtEmpresa, "ppTxtEmpresa"},
        {23.019, "Transportadora:", &ppTxtTransportadora, "ppTxtTransportadora"},
        {26.988, "Data Faturamento Inicial:", &ppTxtPeriodoFaturamentoIni, "ppTxtPeriodoFaturamentoIni"},
        {31.485, "Data Faturamento Final:", &ppTxtPeriodoFaturamentoFim, "ppTxtPeriodoFaturamentoFim"},
        {35.983, "Placa Veículo:", &ppTxtPlacaVeiculo, "ppTxtPlacaVeiculo"},
    };
    // n numbers the caption labels ppLabelFiltro1 to ppLabelFiltro5. Each value label's address is
    // written back through Value into its layout field, which is how SetHeaderTexts reaches it.
    int n = 1;
    for (const auto& f : filters) {
        // The captions are right-aligned within the first 33.6 mm so their colons line up, and
        // each value starts just past them at 34.746.
        Label(h, QStringLiteral("ppLabelFiltro%1").arg(n++), QString::fromUtf8(f.Caption), 0, f.Top, 33.6, filtro,
              taRightJustify);
        *f.Value = Label(h, QString::fromUtf8(f.Name), QString(), 34.746, f.Top, 150, filtro);
    }
    // A gray filled rectangle with no outline (pen width 0), drawn behind the report code label.
    auto* codeBox = h->Add<TShape>(QStringLiteral("ppShapeCodigo"));
    codeBox->SetBounds(268.817, 36.288, 15.875, 6.350);
    codeBox->BrushColor = QColor(238, 238, 238);
    codeBox->PenWidth = 0;
    // The code fills the box but for its right padding: in a frame any narrower it would not fit whole.
    Label(h, QStringLiteral("ppLabelCodigo"), QStringLiteral("VEN0124"), 268.817 - 0.4, 36.288 + 1.1, 15.875 - 0.4,
          Font(10, true), taRightJustify);
    Line(h, QStringLiteral("ppLine2"), 42.419, W);

    // Company: a new page each, with the column headings.
    ppGroup1 = r->AddGroup(QStringLiteral("ppGroup1"), QStringLiteral("RAZAO_SOCIAL_EMPRESA"));
    // The group breaks on RAZAO_SOCIAL_EMPRESA, which the query fills with the "code - name"
    // company text. The break therefore relies on the rows arriving sorted by company, which the
    // query's ORDER BY on CODIGO_EMPRESA gives.
    ppGroup1->NewPage = true;
    TBand* g1h = ppGroupHeaderBand1 = ppGroup1->Header();
    g1h->setObjectName(QStringLiteral("ppGroupHeaderBand1"));
    g1h->Height = 11.642;
    Label(g1h, QStringLiteral("ppLabelEmpresa"), QStringLiteral("Empresa:"), 1.588, 1.6, 15, Font(8, true));
    // empresa shows the company on the first page of each company; the handler below hides it on
    // reprinted pages.
    TDBText* empresa = Field(g1h, QStringLiteral("ppDBTextEmpresa"), QStringLiteral("EMPRESA"), 17.198, 1.6, 150, Font(8, true));
    // Pages a company's rows run onto start with its line and the headings again, marked as such.
    ppGroup1->ReprintOnSubsequentPage = true;
    // The continuation label lies exactly over empresa and starts hidden and empty; at any print
    // only one of the two is visible.
    TLabel* continuacao = Label(g1h, QStringLiteral("ppTxtEmpresaContinuacao"), QString(), 17.198, 1.6, 150, Font(8, true));
    continuacao->Visible = false;
    // Runs before every print of the company header. On a reprint it swaps in the continuation
    // label and fills it from EMPRESA, giving for example "12 - <name> (continuação)". The handler
    // captures this, so the layout holder must outlive the report's printing.
    g1h->BeforePrint = [this, empresa, continuacao](QObject*) {
        const bool again = ppRelatorio->Reprinting();
        empresa->Visible = !again;
        continuacao->Visible = again;
        if (again)
            continuacao->Caption = FormatValue(ppRelatorio->FieldValue(QStringLiteral("EMPRESA")), QString()) +
                QStringLiteral(" (continuação)");
    };
    // An outlined, unfilled frame around the "CT-e" caption, spanning the three freight document
    // columns.
    auto* cte = g1h->Add<TShape>(QStringLiteral("ppShapeCTe"));
    cte->SetBounds(239.555, 2.671, 45.090, 8.267);
    cte->BrushClear = true;
    cte->PenWidth = 0.5;
    Label(g1h, QStringLiteral("ppLabelCTe"), QStringLiteral("CT-e"), 240.0, 2.978, 259.299 - 240.0, Font(7), taRightJustify);
    Line(g1h, QStringLiteral("ppLine3"), 6.440, W);
    // A left-aligned heading may use the gap up to the next column.
    const int nc = int(std::size(kColumns));
    for (int i = 0; i < nc; ++i) {
        const TColumn& c = kColumns[i];
        double width = c.FrameWidth();
        // Example, "Placa Veículo": Left 15.346, Width 13.229, and the next frame starts at
        // 30.427. The heading may therefore be 30.427 − 15.346 − 0.3 = 14.781 mm wide. The last
        // column reaches to W, and right-aligned headings keep the frame of their numbers.
        if (c.Align == taLeftJustify) width = std::max(width, (i + 1 < nc ? kColumns[i + 1].FrameLeft() : W) - c.Left - 0.3);
        // 6.5 pt: at 7 pt "Placa Veículo" is wider than its column and would run into "Nota Fiscal".
        Label(g1h, QStringLiteral("ppLabelColuna%1").arg(i + 1), QString::fromUtf8(c.Heading), c.FrameLeft(), 7.1, width,
              Font(6.5), c.Align);
    }
    Line(g1h, QStringLiteral("ppLine4"), 10.674, W);
    // Nothing is placed in the company footer here; it only leaves 5.821 mm after each company.
    ppGroupFooterBand1 = ppGroup1->Footer();
    ppGroupFooterBand1->setObjectName(QStringLiteral("ppGroupFooterBand1"));
    ppGroupFooterBand1->Height = 5.821;

    // Carrier: name and bank data; the freight sum runs over the company, the weight is the query's.
    ppGroup2 = r->AddGroup(QStringLiteral("ppGroup2"), QStringLiteral("SEQUENCIAL_TRANSPORTADORA"));
    TBand* g2h = ppGroupHeaderBand2 = ppGroup2->Header();
    g2h->setObjectName(QStringLiteral("ppGroupHeaderBand2"));
    g2h->Height = 11.906;
    Label(g2h, QStringLiteral("ppLabelTransportadora"), QStringLiteral("Transportadora:"), 0.794, 2.2, 24, Font(8, true));
    Field(g2h, QStringLiteral("ppDBTextTransportadora"), QStringLiteral("TRANSPORTADORA"), 25.665, 2.2, 150, Font(8));
    Label(g2h, QStringLiteral("ppLabelBanco"), QStringLiteral("Banco:"), 14.817, 7.031, 10.5, Font(8, true));
    Field(g2h, QStringLiteral("ppDBTextBanco"), QStringLiteral("CODIGO_BANCO_TRANSPORTADORA"), 25.665, 7.031, 20, Font(8));
    Label(g2h, QStringLiteral("ppLabelAgencia"), QStringLiteral("Agência:"), 46.038, 7.031, 13, Font(8, true));
    Field(g2h, QStringLiteral("ppDBTextAgencia"), QStringLiteral("AGENCIA_TRANSPORTADORA"), 59.267, 7.031, 23, Font(8));
    Label(g2h, QStringLiteral("ppLabelContaCorrente"), QStringLiteral("Conta Corrente:"), 82.588, 7.031, 22.5, Font(8, true));
    Field(g2h, QStringLiteral("ppDBTextContaCorrente"), QStringLiteral("CONTA_CORRENTE_TRANSPORTADORA"), 105.342, 7.031, 40,
          Font(8));
    TBand* g2f = ppGroupFooterBand2 = ppGroup2->Footer();
    g2f->setObjectName(QStringLiteral("ppGroupFooterBand2"));
    g2f->Height = 5.821;
    Line(g2f, QStringLiteral("ppLine5"), 0, W);
    // PESO_BRUTO_TRANSPORTADORA already arrives totalled on each row from the query, so a plain
    // field shows it instead of a sum. Negative values print in parentheses here, unlike the minus
    // sign in the detail column.
    ppDBTextPesoTransportadora = Field(g2f, QStringLiteral("ppDBTextPesoTransportadora"),
                                       QStringLiteral("PESO_BRUTO_TRANSPORTADORA"), 174.490, 1.3, 21.167, Font(7, true),
                                       QStringLiteral("#,0.000;(#,0.000)"), taRightJustify);
    ppDBCalcFreteTransportadora = Sum(g2f, QStringLiteral("ppDBCalcFreteTransportadora"), QStringLiteral("VALOR_FRETE"), 212.989,
                                      1.3, 23.019, Font(7, true), QStringLiteral("#,0.00;-#,0.00"), ppGroup1);

    // Shipment: kept on one page when it fits; its footer caption is set as it prints.
    ppGroup4 = r->AddGroup(QStringLiteral("ppGroup4"), QStringLiteral("SEQUENCIAL_ROMANEIO"));
    ppGroup4->KeepTogether = true;
    ppGroupHeaderBand4 = ppGroup4->Header();
    ppGroupHeaderBand4->setObjectName(QStringLiteral("ppGroupHeaderBand4"));
    // The zero-height header means the shipment group adds only its break and its footer.
    ppGroupHeaderBand4->Height = 0;
    TBand* g4f = ppGroupFooterBand4 = ppGroup4->Footer();
    g4f->setObjectName(QStringLiteral("ppGroupFooterBand4"));
    g4f->Height = 6.350;
    Line(g4f, QStringLiteral("ppLine6"), 0.5, W);
    // The caption's width is 186.267 + 25.665 − 140 = 71.932, so it ends at 211.932, just left of
    // the shipment sum at 213.254.
    ppLabelNumeroRomaneio = Label(g4f, QStringLiteral("ppLabelNumeroRomaneio"), QStringLiteral("Total Frete Romaneio"), 140.0,
                                  1.8, 186.267 + 25.665 - 140.0, Font(7, true), taRightJustify);
    // The caption is rebuilt from SEQUENCIAL_ROMANEIO each time the footer prints, so each
    // shipment shows its own number. A holder that assigns BeforePrint again replaces this
    // handler.
    ppGroupFooterBand4->BeforePrint = [this](QObject*) {
        ppLabelNumeroRomaneio->Caption = FreightShipmentCaption(ppRelatorio->FieldValue(QStringLiteral("SEQUENCIAL_ROMANEIO")));
    };
    // Reset by ppGroup4, this sum covers only the rows of one shipment.
    ppDBCalcFreteRomaneio = Sum(g4f, QStringLiteral("ppDBCalcFreteRomaneio"), QStringLiteral("VALOR_FRETE"), 213.254, 1.8, 23.019,
                                Font(7, true), QStringLiteral("#,0.00;-#,0.00"), ppGroup4);

    // One line per row.
    TBand* d = ppDetailBand2 = r->Detail();
    d->setObjectName(QStringLiteral("ppDetailBand2"));
    d->Height = 4.233;
    // n restarts so the detail fields are named ppDBText1 to ppDBText13, in table order.
    n = 1;
    // Detail frames use FrameLeft and FrameWidth, so numbers share the right edge of their
    // heading. A null Format takes the short date format as it stands when the layout is built;
    // later changes to it do not reach this field.
    for (const TColumn& c : kColumns)
        Field(d, QStringLiteral("ppDBText%1").arg(n++), QString::fromLatin1(c.Field), c.FrameLeft(), 0.6, c.FrameWidth(), Font(7),
              c.Format ? QString::fromLatin1(c.Format) : platform::app::FormatSettings().ShortDateFormat, c.Align);

    // Summary: the query's overall weight and the freight of every row.
    TBand* s = ppSummaryBand1 = r->Summary();
    s->setObjectName(QStringLiteral("ppSummaryBand1"));
    s->Height = 9.525;
    Line(s, QStringLiteral("ppLine7"), 3.872, W);
    Label(s, QStringLiteral("ppLabelTotal"), QStringLiteral("TOTAL"), 0.794, 4.6, 20, Font(8, true));
    // As in the carrier footer, PESO_BRUTO_GERAL comes totalled from the query, carrying the same
    // value on every row.
    ppDBTextPesoGeral = Field(s, QStringLiteral("ppDBTextPesoGeral"), QStringLiteral("PESO_BRUTO_GERAL"), 174.467, 4.8, 21.167,
                              Font(7, true), QStringLiteral("#,0.000;(#,0.000)"), taRightJustify);
    // With no reset group, this sum is not restarted by any group break.
    ppDBCalcFreteGeral = Sum(s, QStringLiteral("ppDBCalcFreteGeral"), QStringLiteral("VALOR_FRETE"), 212.989, 4.8, 23.019,
                             Font(7, true), QStringLiteral("#,0.00;-#,0.00"), nullptr);
    Line(s, QStringLiteral("ppLine8"), 8.899, W);

    // Page footer: user, print date and page number.
    TBand* f = ppFooterBand2 = r->Footer();
    f->setObjectName(QStringLiteral("ppFooterBand2"));
    f->Height = 4.233;
    Line(f, QStringLiteral("ppLine9"), 0, W);
    const TFont rodape = Font(8);
    Label(f, QStringLiteral("ppLabelSistema"), QStringLiteral("TRAVOLEN Software"), 0.265, 0.6, 40, rodape);
    Label(f, QStringLiteral("ppLabelUsuario"), QStringLiteral("Usuário:"), 87.483, 0.6, 11.5, rodape);
    // Starts empty; SetHeaderTexts fills it with the user's name.
    ppTxtNomeUsuario = Label(f, QStringLiteral("ppTxtNomeUsuario"), QString(), 99.015, 0.6, 60, rodape);
    Label(f, QStringLiteral("ppLabelEmissao"), QStringLiteral("Emissão"), 228.208, 0.6, 11.5, rodape);
    ppSystemVariableEmissao = f->Add<TSystemVariable>(QStringLiteral("ppSystemVariableEmissao"));
    ppSystemVariableEmissao->SetBounds(240.114, 0.6, 25, LineHeight(8));
    ppSystemVariableEmissao->VarType = vtPrintDateTime;
    ppSystemVariableEmissao->DisplayFormat = QStringLiteral("dd/mm/yyyy h:nn");
    ppSystemVariableEmissao->Font = rodape;
    // "Pagina" ends where a three-digit page number begins; at its designed left (272.257) the
    // numbers from 10 on would print over it.
    Label(f, QStringLiteral("ppLabelPagina"), QStringLiteral("Pagina"), 262.0, 0.6, 277.0 - 262.0, rodape, taRightJustify);
    ppSystemVariablePagina = f->Add<TSystemVariable>(QStringLiteral("ppSystemVariablePagina"));
    // The page number's box runs from 276 to 283.370 and is right-aligned, so extra digits grow
    // leftward toward "Pagina".
    ppSystemVariablePagina->SetBounds(276.0, 0.6, 283.370 - 276.0, LineHeight(8));
    ppSystemVariablePagina->VarType = vtPageNo;
    ppSystemVariablePagina->Alignment = taRightJustify;
    ppSystemVariablePagina->Font = rodape;
}

// Requires BuildFreightLayout to have run first: every label written here is null until then.
void TFreightLayout::SetHeaderTexts(const TFreightHeaderTexts& t)
{
    ppTxtEmpresa->Caption = t.Empresa;
    ppTxtTransportadora->Caption = t.Transportadora;
    ppTxtPeriodoFaturamentoIni->Caption = t.PeriodoFaturamentoIni;
    ppTxtPeriodoFaturamentoFim->Caption = t.PeriodoFaturamentoFim;
    ppTxtPlacaVeiculo->Caption = t.PlacaVeiculo;
    ppTxtNomeUsuario->Caption = t.NomeUsuario;
    // The user's name also becomes the document author, and the subject sums up all five filters.
    ppRelatorio->DocumentAuthor = t.NomeUsuario;
    // The multi-argument arg fills %1 to %5 in one pass, so a filter text that itself contains
    // "%2" is not substituted again.
    ppRelatorio->DocumentSubject = QStringLiteral("Empresa: %1; Transportadora: %2; Período: %3 a %4; Placa: %5")
                                       .arg(t.Empresa, t.Transportadora, t.PeriodoFaturamentoIni, t.PeriodoFaturamentoFim,
                                            t.PlacaVeiculo);
}

// A number, or text that converts to one, goes through FloatToStr; text that does not convert is
// used as it stands.
QString FreightShipmentCaption(const QVariant& sequencialRomaneio)
{
    QString n;
    if (!sequencialRomaneio.isNull()) {
        bool ok = false;
        const double d = sequencialRomaneio.toDouble(&ok);
        n = ok ? platform::app::FloatToStr(d) : sequencialRomaneio.toString();
    }
    return QStringLiteral("Total Frete do Romaneio ") + n + QStringLiteral(":");
}

// A code of 0 or below counts as no code, so only the name is shown.
QString FreightFilterText(const QString& codeText, double code, const QString& name)
{
    return code > 0 ? codeText + QStringLiteral(" - ") + name : name;
}

QString FreightPlateText(const QString& fieldText)
{
    // Only the ends are trimmed; inner spaces and dashes stay. The query parameter differs:
    // PlateParameter strips both.
    const QString t = platform::app::Trim(fieldText);
    return t.isEmpty() ? QStringLiteral("<Todas>") : t;
}

QString FreightCompanyCondition()
{
    // SQLite has no schema-qualified routines: the ERP routine is registered as schema_routine.
    static const QString oracle = QStringLiteral("TALVO.PERMISSAO_EMPRESA(codigo_empresa) = 1");
    // The lambda runs once, on the first call, because C++ initializes a function-local static a
    // single time even under concurrent calls. The SQLite form therefore enters the catalog only
    // once; the flag has no other use.
    static const bool registered = [] {
        platform::db::Catalog().Add({oracle, QStringLiteral("talvo_permissao_empresa(codigo_empresa) = 1"), QString()});
        return true;
    }();
    (void)registered;
    // Callers always receive the Oracle text; the catalog keeps the SQLite form registered against
    // it.
    return oracle;
}
