#pragma once
// ppRelatorio, the banded A4 landscape layout of the sales freight report, shared by the report
// window and the batch tool.
#include "platform/report/Pipeline.h"
#include "platform/report/Report.h"

#include <QPointer>
#include <QString>
#include <QVariant>

// The texts the header and footer show, as the caller worked them out from its filters.
struct TFreightHeaderTexts {
    QString Empresa;
    QString Transportadora;
    QString PeriodoFaturamentoIni;
    QString PeriodoFaturamentoFim;
    QString PlacaVeiculo;
    QString NomeUsuario;
};

// The components of the layout by their names. A holder builds them once with BuildFreightLayout;
// they belong to the report, which belongs to the owner given there.
struct TFreightLayout {
    TFreightLayout() = default;
    TFreightLayout(const TFreightLayout&) = delete;
    TFreightLayout& operator=(const TFreightLayout&) = delete;

    platform::report::TReport* ppRelatorio = nullptr;

    platform::report::TBand* ppHeaderBand2 = nullptr;
    platform::report::TImage* ppImage1 = nullptr;
    platform::report::TLabel* ppLabelTitulo = nullptr;
    platform::report::TLabel* ppTxtEmpresa = nullptr;
    platform::report::TLabel* ppTxtTransportadora = nullptr;
    platform::report::TLabel* ppTxtPeriodoFaturamentoIni = nullptr;
    platform::report::TLabel* ppTxtPeriodoFaturamentoFim = nullptr;
    platform::report::TLabel* ppTxtPlacaVeiculo = nullptr;

    platform::report::TGroup* ppGroup1 = nullptr;   // company
    platform::report::TGroup* ppGroup2 = nullptr;   // carrier
    platform::report::TGroup* ppGroup4 = nullptr;   // shipment
    platform::report::TBand* ppGroupHeaderBand1 = nullptr;
    platform::report::TBand* ppGroupFooterBand1 = nullptr;
    platform::report::TBand* ppGroupHeaderBand2 = nullptr;
    platform::report::TBand* ppGroupFooterBand2 = nullptr;
    platform::report::TBand* ppGroupHeaderBand4 = nullptr;
    platform::report::TBand* ppGroupFooterBand4 = nullptr;
    platform::report::TDBText* ppDBTextPesoTransportadora = nullptr;
    platform::report::TDBCalc* ppDBCalcFreteTransportadora = nullptr;
    platform::report::TLabel* ppLabelNumeroRomaneio = nullptr;
    platform::report::TDBCalc* ppDBCalcFreteRomaneio = nullptr;

    platform::report::TBand* ppDetailBand2 = nullptr;

    platform::report::TBand* ppSummaryBand1 = nullptr;
    platform::report::TDBText* ppDBTextPesoGeral = nullptr;
    platform::report::TDBCalc* ppDBCalcFreteGeral = nullptr;

    platform::report::TBand* ppFooterBand2 = nullptr;
    platform::report::TLabel* ppTxtNomeUsuario = nullptr;
    platform::report::TSystemVariable* ppSystemVariableEmissao = nullptr;
    platform::report::TSystemVariable* ppSystemVariablePagina = nullptr;

    // Creates the report "ppRelatorio" owned by `owner`, reading its rows through `pipeline`.
    // The shipment footer's caption is bound to FreightShipmentCaption; a holder may rebind it.
    void BuildFreightLayout(QObject* owner, platform::report::TDataPipeline* pipeline);
    void SetHeaderTexts(const TFreightHeaderTexts& t);
};

// "Total Frete do Romaneio <n>:"; a null shipment gives "Total Frete do Romaneio :".
QString FreightShipmentCaption(const QVariant& sequencialRomaneio);
// "<code> - <name>" for a code above 0, else the name alone (the header's company and carrier lines).
QString FreightFilterText(const QString& codeText, double code, const QString& name);
// The permission test that limits the company lookups, for LookupValue's Condition (its SQLite form
// is in the statement catalog once this has been called).
QString FreightCompanyCondition();
// The plate as the header shows it: the field's text trimmed, "<Todas>" when empty.
QString FreightPlateText(const QString& fieldText);
