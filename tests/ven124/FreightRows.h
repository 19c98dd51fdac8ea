/*
 * Builds an in-memory report source shaped like the freight query's result. TRow holds one
 * invoice, Sample gives six of them, and Pipeline turns any vector of rows into a TMemoryPipeline.
 * Weight totals per carrier and overall are summed in a first pass and written onto every row in a
 * second, so the pipeline must be built from the complete vector.
 */
#pragma once
// Rows shaped like the sales freight query's result, small enough to check every total by hand.
#include "platform/report/Pipeline.h"
#include "support/FreightColumns.h"
#include "support/Processes.h"

#include <QDate>
#include <QMap>
#include <QStringList>
#include <memory>

namespace freightrows {

// Column names come from the shared freight column list, so the value order AppendRow uses in
// Pipeline must follow that list.
inline QStringList Columns() { return freightcolumns::Columns(); }

struct TRow {
    int Empresa;
    QString NomeEmpresa;
    int Transportadora;
    QString NomeTransportadora;
    QVariant Romaneio;   // null: manual invoice
    QVariant Pedido;
    int Nota;
    QString Cliente;
    double Frete;
    double Despesa;
    double Peso;
    QString Banco, Agencia, Conta;
    QDate Emissao;
    QVariant Cte;
};

// Company 1 has two carriers (the second with a manual invoice and a negative net weight);
// company 2 has one. Weight totals are worked out as the query does (window sums).
inline std::vector<TRow> Sample()
{
    // Dates step from 3 Nov 2026 with addDays, so each row's issue date tells it apart in the
    // printed detail lines.
    const QDate d(2026, 11, 3);
    return {
        {1, "ALFA CARNES LTDA", 10, "RODOVIARIO SUL", 100, 5001, 7001, "CLIENTE UM", 150.5, 10, 1000.25, "341", "1234-5",
         "98765-0", d, 9001},
        {1, "ALFA CARNES LTDA", 10, "RODOVIARIO SUL", 100, 5001, 7002, "CLIENTE DOIS", 150.5, 0, 500, "341", "1234-5", "98765-0",
         d.addDays(1), QVariant()},
        {1, "ALFA CARNES LTDA", 10, "RODOVIARIO SUL", 101, 5002, 7003, "CLIENTE TRES", 200, 5.5, 250, "341", "1234-5", "98765-0",
         d.addDays(2), QVariant()},
        {1, "ALFA CARNES LTDA", 20, "TRANSPORTES NORTE", 200, 5003, 7004, "CLIENTE QUATRO", 300, 0, 100, "", "-", "-", d,
         QVariant()},
        {1, "ALFA CARNES LTDA", 20, "TRANSPORTES NORTE", QVariant(), QVariant(), 7005, "CLIENTE CINCO", 0, 0, -112.5, "", "-",
         "-", d.addDays(4), QVariant()},
        {2, "BETA ALIMENTOS SA", 10, "RODOVIARIO SUL", 300, 6001, 8001, "CLIENTE SEIS", 75.25, 0, 80, "341", "1234-5", "98765-0",
         d.addDays(5), QVariant()},
    };
}

inline std::unique_ptr<platform::report::TMemoryPipeline> Pipeline(const std::vector<TRow>& rows)
{
    auto p = std::make_unique<platform::report::TMemoryPipeline>(Columns());
    QMap<QString, double> porTransportadora;
    double geral = 0;
    // Carriers are keyed by code and name only, not by company, so in Sample the code 10 rows of
    // both companies share one total: 1000.25 + 500 + 250 + 80 = 1830.25.
    auto nomeT = [](const TRow& r) { return QString("%1 - %2").arg(r.Transportadora).arg(r.NomeTransportadora); };
    for (const TRow& r : rows) {
        porTransportadora[nomeT(r)] += r.Peso;
        // Overall weight over every row; for Sample it is 1830.25 + 100 - 112.5 = 1817.75.
        geral += r.Peso;
    }
    int seq = 1;
    for (const TRow& r : rows) {
        const QString empresa = QString("%1 - %2").arg(r.Empresa).arg(r.NomeEmpresa);
        // Values must follow the order of Columns(). City and plate are fixed, and the CT-e series
        // "1" and a CT-e date one day after issue are set only when Cte is not null.
        p->AppendRow({nomeT(r),
                      r.Transportadora,
                      r.NomeTransportadora,
                      empresa,
                      r.Empresa,
                      r.Romaneio,
                      r.Pedido,
                      r.Nota,
                      r.Cliente,
                      "CHAPECO / SC",
                      "ABC1D23",
                      r.Frete,
                      r.Despesa,
                      r.Peso,
                      r.Banco,
                      r.Agencia,
                      r.Conta,
                      QDateTime(r.Emissao, QTime(0, 0)),
                      seq++,
                      porTransportadora[nomeT(r)],
                      geral,
                      r.Cte,
                      r.Cte.isNull() ? QVariant() : QVariant(QString("1")),
                      r.Cte.isNull() ? QVariant() : QVariant(QDateTime(r.Emissao.addDays(1), QTime(0, 0))),
                      empresa});
    }
    return p;
}

}   // namespace freightrows
