#pragma once
// VEN124 - Relatório de Frete de Vendas: the filter window of the sales freight report.
#include "framework/C_Print_Form5.h"
#include "framework/NumEdit.h"
#include "platform/db/Query.h"
#include "platform/report/QueryPipeline.h"
#include "reports/freight_sales/FreightLayout.h"

#include <memory>

// The layout's components (ppRelatorio, ppImage1, ppTxtEmpresa, ...) are members of the window
// through TFreightLayout, so the window reads like the report it fills.
class TF_RFreteVendas : public TF_Print_Form5, public TFreightLayout {
    Q_OBJECT
public:
    explicit TF_RFreteVendas(QWidget* AOwner = nullptr);
    ~TF_RFreteVendas() override;

    TNumEdit* edtEmpresa;
    TNumEdit* edtTransportadora;
    platform::ui::TDateEdit* edtDataInicial;
    platform::ui::TDateEdit* edtDataFinal;
    platform::ui::TMaskEdit* edtPlacaVeiculo;
    platform::ui::TLabel* lblEmpresa;
    platform::ui::TSpeedButton* btnEmpresa;
    platform::ui::TLabel* txtEmpresa;
    platform::ui::TLabel* lblTransportadora;
    platform::ui::TSpeedButton* btnTransportadora;
    platform::ui::TLabel* txtTransportadora;
    platform::ui::TLabel* lblPeriodoFaturamentoIni;
    platform::ui::TLabel* lblPeriodoFaturamentoFim;
    platform::ui::TLabel* lblPlacaVeiculo;

    platform::db::TQuery* Q_Relatorio;
    std::unique_ptr<platform::report::TQueryPipeline> ppDBPipeline1;

    void FormShow(QObject* Sender) override;
    void btnEmpresaClick(QObject* Sender);
    void btnTransportadoraClick(QObject* Sender);
    void edtEmpresaExit(QObject* Sender);
    void edtTransportadoraExit(QObject* Sender);
    void edtEmpresaKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void edtTransportadoraKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void edtPlacaVeiculoEnter(QObject* Sender);
    void B_VisualizaClick(QObject* Sender) override;
    void ppRelatorioBeforePrint(QObject* Sender);
    void ppGroupFooterBand4BeforePrint(QObject* Sender);

    // The lookup statements (Oracle texts; the other engines' forms are in the statement catalog).
    static QString SqlPesquisaEmpresa();
    static QString SqlPesquisaTransportadora();

private:
    void FormClose(QObject* Sender, platform::ui::TCloseAction& Action);
};

extern TF_RFreteVendas* F_RFreteVendas;
