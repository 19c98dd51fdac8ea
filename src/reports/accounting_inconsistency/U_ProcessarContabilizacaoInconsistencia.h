#pragma once
#include "framework/C_Form5.h"
#include "platform/db/Query.h"
#include "platform/report/QueryPipeline.h"
#include "platform/report/Report.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FooterGrid.h"

#include <memory>

namespace platform::db {
class TQueryModel;
}

// The accounting inconsistencies that the database recorded while posting to accounting:
// listed in a grid and printed as a list. Opened only by the error window.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* AOwner = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    platform::ui::TToolButton* ToolButton1;
    platform::ui::TSpeedButton* B_Imprime;
    platform::ui::TFooterGrid* cxGrid1;
    platform::db::TQueryModel* DS_Inconsistencia;
    platform::db::TQuery* Q_Inconsistencia;
    std::unique_ptr<platform::report::TQueryPipeline> Q_Relatorio;
    platform::report::TReport* Relatorio;
    platform::report::TLabel* pplbEmpresa;
    platform::report::TLabel* pplbPeriodo;
    platform::report::TMemo* ppDescricaoErro;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    virtual void B_ImprimeClick(QObject* Sender);
    virtual void RelatorioBeforePrint(QObject* Sender);

    // The footer text under "Empresa": the row count as "Total:,0" formats it.
    QString FooterText() const;

private:
    void StopListening();
    void BuildReport();
    void SetUpFields();
    void SetUpColumns();
};

extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;
