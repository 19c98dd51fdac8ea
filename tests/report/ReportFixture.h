/*
 * Builds a fixed report layout and the rows it reads. MakeRows fills an in-memory pipeline nested
 * company, carrier, shipment, row, so each group key changes only inside the one around it.
 * TFixtureReport wires a header, three groups in that key order, a detail band, a summary and a
 * footer to such a pipeline. It keeps pointers to the components tests change or read. The report
 * only stores the pipeline pointer, so the caller's pipeline must outlive it.
 */
#pragma once
// A small freight-like report over an in-memory pipeline, shared by the report and preview tests.
#include "platform/report/Pipeline.h"
#include "platform/report/Report.h"
#include "support/Processes.h"

#include <QDate>
#include <QMap>
#include <QStringList>
#include <memory>

namespace fixture {

using namespace platform::report;

// The order here must match the value order in every AppendRow that fills these fields.
inline QStringList Fields() { return {"EMPRESA", "TRANSPORTADORA", "ROMANEIO", "DATA", "CLIENTE", "VALOR", "OBS"}; }

// `companies` x `carriers` x `shipments` x `rows` rows; VALOR of row i is (i % 7) + 0.25.
inline std::unique_ptr<TMemoryPipeline> MakeRows(int companies, int carriers, int shipments, int rows)
{
    auto p = std::make_unique<TMemoryPipeline>(Fields());
    p->UserName = "Fixture";
    // i counts rows across all four loops, so it is the row's index in the whole pipeline.
    int i = 0;
    for (int c = 1; c <= companies; ++c)
        for (int t = 1; t <= carriers; ++t)
            for (int s = 1; s <= shipments; ++s)
                for (int r = 0; r < rows; ++r, ++i)
                    p->AppendRow({QString("EMPRESA %1").arg(c), c * 100 + t, (c * 100 + t) * 1000 + s,
                                  QDate(2026, 11, 1 + i % 28), QString("CLIENTE %1").arg(i, 5, 10, QChar('0')), (i % 7) + 0.25,
                                  QVariant()});
    return p;
}

struct TFixtureReport {
    TReport report;
    TGroup* company;
    TGroup* carrier;
    TGroup* shipment;
    TLabel* title;
    TLabel* shipmentCaption;
    TDBCalc* shipmentSum;
    TDBCalc* carrierSum;
    TDBCalc* totalSum;
    TMemo* obs;

    explicit TFixtureReport(TDataPipeline* pipe)
    {
        report.setObjectName("ppRelatorio");
        report.Orientation = poLandscape;
        report.SetMargins(6.35);
        report.DataPipeline = pipe;
        // Read after orientation and margins are set, since both change the printable width the
        // two full-width lines use.
        const double w = report.PrintableWidth();

        TBand* h = report.Header();
        h->Height = 20;
        title = h->Add<TLabel>("lblTitulo");
        title->SetBounds(150, 2, 134, 6);
        title->Caption = "Relatorio de Teste";
        title->Font.Size = 12;
        title->Font.Bold = true;
        title->Alignment = taRightJustify;
        auto* l = h->Add<TLine>("lnHeader");
        l->SetBounds(0, 18, w, 1);

        company = report.AddGroup("ppGroup1", "EMPRESA");
        // Each company starts on its own page.
        company->NewPage = true;
        company->Header()->Height = 6;
        auto* ce = company->Header()->Add<TDBText>("txtEmpresa");
        ce->SetBounds(1, 1, 100, 4);
        ce->DataField = "EMPRESA";
        ce->Font.Size = 8;
        ce->Font.Bold = true;

        carrier = report.AddGroup("ppGroup2", "TRANSPORTADORA");
        carrier->Header()->Height = 5;
        auto* ct = carrier->Header()->Add<TDBText>("txtTransportadora");
        ct->SetBounds(1, 0.5, 60, 4);
        ct->DataField = "TRANSPORTADORA";
        // The quoted part prints as written before the number: 101 shows as "Transp. 101".
        ct->DisplayFormat = "'Transp. '0";
        ct->Font.Size = 8;
        carrier->Footer()->Height = 5;
        carrierSum = carrier->Footer()->Add<TDBCalc>("calcTransportadora");
        carrierSum->SetBounds(150, 0.5, 40, 4);
        carrierSum->DataField = "VALOR";
        carrierSum->DisplayFormat = "'SomaT='#,0.00";
        // Reset by the company, not by its own carrier group, so this sum runs on across all
        // carriers of a company.
        carrierSum->ResetGroup = company;
        carrierSum->Alignment = taRightJustify;
        carrierSum->Font.Size = 7;

        shipment = report.AddGroup("ppGroup4", "ROMANEIO");
        // A shipment that would split at the page end is moved whole to the next page when it fits
        // on one.
        shipment->KeepTogether = true;
        shipment->Footer()->Height = 5;
        shipmentCaption = shipment->Footer()->Add<TLabel>("ppLabelNumeroRomaneio");
        shipmentCaption->SetBounds(80, 0.5, 60, 4);
        shipmentCaption->Caption = "Total Frete Romaneio";
        shipmentCaption->Font.Size = 7;
        shipmentSum = shipment->Footer()->Add<TDBCalc>("calcRomaneio");
        shipmentSum->SetBounds(150, 0.5, 40, 4);
        shipmentSum->DataField = "VALOR";
        shipmentSum->DisplayFormat = "'SomaR='#,0.00";
        shipmentSum->ResetGroup = shipment;
        shipmentSum->Alignment = taRightJustify;
        shipmentSum->Font.Size = 7;
        // Runs each time the shipment footer prints and replaces the caption set above with the
        // current row's key, e.g. "Total Frete do Romaneio 101001:". It captures this, so the
        // handler reads this object's report and label.
        shipment->Footer()->BeforePrint = [this](QObject*) {
            shipmentCaption->Caption = "Total Frete do Romaneio " + report.FieldValue("ROMANEIO").toString() + ":";
        };

        TBand* d = report.Detail();
        // 4.233 mm is a sixth of an inch (25.4 / 6).
        d->Height = 4.233;
        // Every detail field shares the same top (0.3), height (3.5) and font size; only position,
        // field, format and alignment vary.
        auto add = [&](const char* name, const char* field, double left, double width, const char* fmt, TAlignment a) {
            auto* t = d->Add<TDBText>(name);
            t->SetBounds(left, 0.3, width, 3.5);
            t->DataField = field;
            t->DisplayFormat = fmt;
            t->Alignment = a;
            t->Font.Size = 7;
            return t;
        };
        add("txtData", "DATA", 1, 15, "dd/mm/yyyy", taLeftJustify);
        add("txtCliente", "CLIENTE", 20, 60, "", taLeftJustify);
        // The part after the semicolon formats negative values.
        add("txtValor", "VALOR", 150, 40, "#,0.00;-#,0.00", taRightJustify);
        obs = d->Add<TMemo>("memoObs");
        obs->SetBounds(200, 0.3, 40, 3.5);
        obs->DataField = "OBS";
        obs->Font.Size = 7;

        TBand* s = report.Summary();
        s->Height = 8;
        auto* tl = s->Add<TLabel>("lblTotal");
        tl->SetBounds(1, 2, 30, 4);
        tl->Caption = "TOTAL";
        tl->Font.Size = 8;
        tl->Font.Bold = true;
        totalSum = s->Add<TDBCalc>("calcTotal");
        totalSum->SetBounds(150, 2, 40, 4);
        totalSum->DataField = "VALOR";
        totalSum->DisplayFormat = "'SomaG='#,0.00";
        totalSum->Alignment = taRightJustify;
        totalSum->Font.Size = 7;
        totalSum->Font.Bold = true;

        TBand* f = report.Footer();
        f->Height = 4.233;
        auto* fl = f->Add<TLine>("lnFooter");
        fl->SetBounds(0, 0, w, 1);
        auto* em = f->Add<TSystemVariable>("varEmissao");
        em->SetBounds(200, 0.5, 30, 3.5);
        // The print time changes from run to run; tests that compare two runs hide this field
        // first.
        em->VarType = vtPrintDateTime;
        em->DisplayFormat = "dd/mm/yyyy h:nn";
        em->Font.Size = 8;
        auto* pl = f->Add<TLabel>("lblPagina");
        pl->SetBounds(255, 0.5, 12, 3.5);
        pl->Caption = "Pagina";
        pl->Font.Size = 8;
        auto* pn = f->Add<TSystemVariable>("varPagina");
        pn->SetBounds(268, 0.5, 15, 3.5);
        pn->VarType = vtPageNo;
        pn->Alignment = taRightJustify;
        pn->Font.Size = 8;
    }
};

}   // namespace fixture
