// Q_Relatorio on small live databases: one fixture per rule of the sales freight query.
#include "FreightFixture.h"

#include "reports/freight_sales/FreightQuery.h"

#include "support/ErpdbFixture.h"
#include "support/FreightColumns.h"

#include "platform/app/DateTime.h"
#include "platform/db/Query.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace freightfx;
using platform::db::TEngine;
using platform::db::TQuery;

namespace {

// The defaults list everything. A code of 0 means every company or carrier, and TODAS means every
// plate, over the whole period. rules_data shows that a null company or plate lists everything as
// well.
struct TFilter {
    QVariant Empresa = 0.0;
    QVariant Transportadora = 0.0;
    QDate Inicial{2026, 11, 1};
    QDate Final{2026, 11, 30};
    QVariant Placa = QStringLiteral("TODAS");
};

// Compact text of a value: numbers without trailing zeros, null as "null".
QString Show(const QVariant& v)
{
    // Both an invalid QVariant and a SQL null print as null.
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    // Integer and floating columns print alike with 12 significant digits. For example 1000.00
    // prints as 1000, 12.50 as 12.5 and 11 as 11.
    case QMetaType::LongLong: return QString::number(v.toDouble(), 'g', 12);
    // Dates and other types print as their text.
    default: return v.toString();
    }
}

}   // namespace

// Lets TFilter be a column of QTest data.
Q_DECLARE_METATYPE(TFilter)

class tst_freight_query : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Each row holds the fixture statements, the filter, the columns read and the expected lines.
    void rules_data();
    void rules();
    // Checks the columns made of several values and the null document columns on a single row.
    void presentationTexts();
    // Carrier and general totals count a row once for each freight document.
    void totalsCountFreightDocumentCopies();
    // A company without a permission row is hidden even when it is filtered by name.
    void permissionDeniedForOneCompany();
    // Checks the column names and their order, the parameter names and the plate parameter text.
    void columnsAndParameters();
    // The engine texts differ from one another, and from the Oracle text, only in known places.
    void enginesTextsDifferInTheWeightOnly();
    // Every table read in the plan goes through an index.
    void planUsesIndexesOnly();
    void planReadsThroughIndex_data();
    // Each named table is read only through its named index.
    void planReadsThroughIndex();

private:
    // Runs the statements in one transaction.
    void Load(const QStringList& statements);
    // Binds the filter to the engine statement and opens it.
    std::unique_ptr<TQuery> Run(const TFilter& f);
    // The given columns of every row as lines.
    QStringList Rows(const TFilter& f, const QStringList& columns);
    // The engine's plan of the engine text.
    QStringList Plan();

    // Created in initTestCase and released in cleanupTestCase.
    std::unique_ptr<ErpdbFixture> FDb;
};

// One database for the whole run, emptied before each test.
void tst_freight_query::initTestCase()
{
    // One database for every test function.
    FDb = std::make_unique<ErpdbFixture>();
    FDb->Database();
    // A throw-away database: no need to wait for the disk at every commit.
    for (const char* schema : {"main", "talvo", "talvo_fis", "talvo_ven", "talvo_mat", "talvo_fin", "talvo_pcp"})
        FDb->Exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(QLatin1String(schema)));
}

void tst_freight_query::cleanupTestCase() { FDb.reset(); }

// QtTest calls init before every test function and before each data row, so each rules case starts
// from the same base data.
void tst_freight_query::init()
{
    QStringList script;
    // Deletes every freight table before the base rows go in.
    for (const QString& t : Tables()) script << QStringLiteral("DELETE FROM ") + t;
    // Both companies visible to the session's user.
    for (int code : {1, 2})
        script << QStringLiteral("INSERT INTO talvo_fis.empresa (codigo_empresa, razao_social) VALUES (%1, %2)")
                      .arg(code)
                      .arg(Lit(code == 1 ? QStringLiteral("FRIGO UM") : QStringLiteral("FRIGO DOIS")))
               << QStringLiteral("INSERT INTO talvo.usuario_empresa (usuario, codigo_empresa) VALUES (%1, %2)")
                      .arg(Lit(erpdb::DefaultUser()))
                      .arg(code);
    // Company and permission rows first, then Base(). The fixtures of the cases build on these
    // rows.
    Load(script + Base());
}

// One transaction per fixture: a commit per row would cost more than the tests themselves.
void tst_freight_query::Load(const QStringList& statements)
{
    // Every statement of a fixture is sent in one Exec.
    FDb->Exec(QStringLiteral("BEGIN;\n") + statements.join(QStringLiteral(";\n")) + QStringLiteral(";\nCOMMIT;"));
}

std::unique_ptr<TQuery> tst_freight_query::Run(const TFilter& f)
{
    // A new query on the connection named Data_Base. The caller owns it through the returned
    // pointer.
    auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(FreightQuery::Statement());
    // A null code clears the parameter to SQL null. Any other code is bound as a float.
    if (f.Empresa.isNull()) q->ParamByName(QStringLiteral("EMPRESA")).Clear();
    else q->ParamByName(QStringLiteral("EMPRESA")).AsFloat(f.Empresa.toDouble());
    if (f.Transportadora.isNull()) q->ParamByName(QStringLiteral("TRANSPORTADORA")).Clear();
    else q->ParamByName(QStringLiteral("TRANSPORTADORA")).AsFloat(f.Transportadora.toDouble());
    // Both dates are bound at midnight, so a time of day on the final day falls outside the range.
    q->ParamByName(QStringLiteral("DATA_INICIAL")).AsDate(platform::app::ToDateTime(f.Inicial.startOfDay()));
    q->ParamByName(QStringLiteral("DATA_FINAL")).AsDate(platform::app::ToDateTime(f.Final.startOfDay()));
    // A null plate clears the parameter. Otherwise its text is bound.
    if (f.Placa.isNull()) q->ParamByName(QStringLiteral("PLACA_VEICULO")).Clear();
    else q->ParamByName(QStringLiteral("PLACA_VEICULO")).AsString(f.Placa.toString());
    // Opened here, so callers read fields and RecordCount straight away.
    q->Open();
    return q;
}

QStringList tst_freight_query::Rows(const TFilter& f, const QStringList& columns)
{
    // Runs the filter and opens the query.
    auto q = Run(f);
    QStringList rows;
    // Reads every row from the first to the end.
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList values;
        // Only the named columns, in the order given. In the basic list, 1001|1000|12.5|11 is the
        // invoice number, freight value, additional expenses and gross weight.
        for (const QString& c : columns) values << Show(q->FieldByName(c).Value());
        // One line per row, its values joined by |.
        rows << values.join(u'|');
    }
    // Empty when no row matches.
    return rows;
}

void tst_freight_query::rules_data()
{
    // The statements run after the base rows.
    QTest::addColumn<QStringList>("fixture");
    // The filter bound to the statement.
    QTest::addColumn<TFilter>("filter");
    // The columns read from each row.
    QTest::addColumn<QStringList>("columns");
    // The lines the case expects.
    QTest::addColumn<QStringList>("expected");

    // Invoice number, freight value, expenses and gross weight. The expected rows below show
    // Shipped(n) as invoice 1000 + n with freight 1000, expenses 12.5 and weight 11.
    const QStringList basic{QStringLiteral("NOTA_SAIDA"), QStringLiteral("VALOR_FRETE"), QStringLiteral("DESPESA_ADICIONAL"),
                            QStringLiteral("PESO_BRUTO")};
    // A day inside the period, for the shipments that do not test dates.
    const QString day = QStringLiteral("2026-11-10 00:00:00");
    // Lists everything.
    TFilter all;

    // Plates.
    QTest::newRow("null plate never listed")
        << (Shipped(1) + Shipped(2, day, 1, null_)) << all << basic << QStringList{"1001|1000|12.5|11"};
    {
        // The same data as the case before.
        TFilter f;
        // A cleared plate parameter behaves like TODAS. It still matches no null plate.
        f.Placa = QVariant();
        QTest::newRow("null plate never listed, null plate filter")
            << (Shipped(1) + Shipped(2, day, 1, null_)) << f << basic << QStringList{"1001|1000|12.5|11"};
    }
    {
        TFilter f;
        // Only the shipment with this plate is listed.
        f.Placa = QStringLiteral("BBB2222");
        QTest::newRow("plate filter") << (Shipped(1) + Shipped(2, day, 1, QStringLiteral("BBB2222")) + Shipped(3, day, 1, null_))
                                      << f << basic << QStringList{"1002|1000|12.5|11"};
    }
    {
        TFilter f;
        // Only invoice 1002 belongs to company 2.
        f.Empresa = 2.0;
        QTest::newRow("company filter") << (Shipped(1) + Shipped(2, day, 2)) << f << basic << QStringList{"1002|1000|12.5|11"};
    }
    {
        TFilter f;
        // A cleared company parameter lists both companies, in company order.
        f.Empresa = QVariant();
        QTest::newRow("null company filter means all")
            << (Shipped(1) + Shipped(2, day, 2)) << f << basic << QStringList{"1001|1000|12.5|11", "1002|1000|12.5|11"};
    }
    {
        TFilter f;
        // Only the shipment of carrier 102 is listed.
        f.Transportadora = 102.0;
        QTest::newRow("carrier filter") << (QStringList{Carrier(102, QStringLiteral("BETA CARGAS"), null_)} + Shipped(1) +
                                            Shipped(2, day, 1, QStringLiteral("AAA1111"), 102))
                                        << f << basic << QStringList{"1002|1000|12.5|11"};
    }
    {
        TFilter f;
        // Only 0 and null mean every carrier. A code of -1 is compared as given and matches none.
        f.Transportadora = -1.0;
        QTest::newRow("negative carrier code is a code") << Shipped(1) << f << basic << QStringList{};
    }

    // Dates and status.
    QTest::newRow("final day: midnight in, time of day out")
        << (Shipped(1, QStringLiteral("2026-11-30 00:00:00")) + Shipped(2, QStringLiteral("2026-11-30 08:15:00"))) << all << basic
        << QStringList{"1001|1000|12.5|11"};
    // The initial bound is inclusive from midnight, so one second before it is out.
    QTest::newRow("initial day included, day before out")
        << (Shipped(1, QStringLiteral("2026-11-01 00:00:00")) + Shipped(2, QStringLiteral("2026-10-31 23:59:59"))) << all << basic
        << QStringList{"1001|1000|12.5|11"};
    // Status C is left out, and so is a null status. Invoice 3 is a second invoice of order 2 with
    // a null status.
    QTest::newRow("cancelled or without status left out")
        << (Shipped(1) +
            QStringList{Shipment(2, 101, QStringLiteral("AAA1111"), 1000), Order(2, 1, 1, 2, null_),
                        Item(2, 2, 1, QStringLiteral("C"), null_, 1), Lot(2, 2, 10),
                        Invoice(2, 1, 2, day, 100, 5000, QStringLiteral("C")), Invoice(3, 1, 2, day, 100, 5000, null_)})
        << all << basic << QStringList{"1001|1000|12.5|11"};
    // A null origin is left out as well.
    QTest::newRow("invoice without origin left out")
        << (Shipped(1) +
            QStringList{Shipment(2, 101, QStringLiteral("AAA1111"), 1000), Order(2, 1, 1, 2, null_),
                        Item(2, 2, 1, QStringLiteral("C"), null_, 1), Lot(2, 2, 10),
                        Invoice(2, 1, 2, day, 100, 5000, QStringLiteral("N"), null_)})
        << all << basic << QStringList{"1001|1000|12.5|11"};

    // Weights and tares.
    QTest::newRow("CCO classification has no tare")
        << (Shipped(1) + QStringList{Item(100, 1, 2, QStringLiteral("C"), null_, 1), Lot(100, 100, 30)}) << all << basic
        << QStringList{"1001|1000|12.5|41"};
    // The inbound lot's measured tare of 2.5 replaces the tare otherwise added to lot 1. The
    // weight goes from 11 to 12.5.
    QTest::newRow("inbound lot tare over package tare")
        << (Shipped(1) + QStringList{InboundLot(1, 1, 2.5)}) << all << basic << QStringList{"1001|1000|12.5|12.5"};
    // A measured tare of 0 counts as no measurement, so the weight stays at 11.
    QTest::newRow("inbound lot tare of 0 falls back to package tare")
        << (Shipped(1) + QStringList{InboundLot(1, 1, 0)}) << all << basic << QStringList{"1001|1000|12.5|11"};
    // Product 3 lacks tare data, so its lot of 7 adds exactly 7: 11 + 7 = 18.
    QTest::newRow("missing tare data counts as 0")
        << (Shipped(1) + QStringList{Item(100, 1, 3, QStringLiteral("C"), null_, 1), Lot(100, 100, 7)}) << all << basic
        << QStringList{"1001|1000|12.5|18"};
    // A lot with a null weight adds nothing to the row, which stays at 11.
    QTest::newRow("lot without weight gives no weight")
        << (Shipped(1) + QStringList{Item(100, 1, 1, QStringLiteral("C"), null_, 1), Lot(100, 100, null_)}) << all << basic
        << QStringList{"1001|1000|12.5|11"};
    // Bulk weight 100 plus a tare for each of the 4 invoiced units: 115 - 11 - 100 = 4, so 1 per
    // unit here.
    QTest::newRow("bulk item: weight plus tare per invoiced unit")
        << (Shipped(1) + QStringList{Item(100, 1, 1, QStringLiteral("B"), 100, 4)}) << all << basic
        << QStringList{"1001|1000|12.5|115"};
    // With a null quantity to invoice, the bulk item adds nothing at all, not even its weight of
    // 100.
    QTest::newRow("bulk item without quantity to invoice gives no weight")
        << (Shipped(1) + QStringList{Item(100, 1, 1, QStringLiteral("B"), 100, null_)}) << all << basic
        << QStringList{"1001|1000|12.5|11"};
    // Product 2 is CCO and has no tare. Its bulk weight alone counts without a quantity: 11 + 100
    // = 111.
    QTest::newRow("bulk CCO item without quantity to invoice weighs its weight")
        << (Shipped(1) + QStringList{Item(100, 1, 2, QStringLiteral("B"), 100, null_)}) << all << basic
        << QStringList{"1001|1000|12.5|111"};
    // A bulk item with a lot counts that lot only: its weight of 5 plus 1 tare, giving 17. The
    // bulk weight of 100 is ignored.
    QTest::newRow("bulk item with lots counts by lot only")
        << (Shipped(1) + QStringList{Item(100, 1, 1, QStringLiteral("B"), 100, 4), Lot(100, 100, 5)}) << all << basic
        << QStringList{"1001|1000|12.5|17"};
    // Mode C items without lots add nothing. Invoice 2 has only such an item, so it gets no row at
    // all.
    QTest::newRow("items without lots and not in bulk left out")
        << (Shipped(1) +
            QStringList{Item(100, 1, 1, QStringLiteral("C"), 77, 3), Shipment(2, 101, QStringLiteral("AAA1111"), 1000),
                        Order(2, 1, 1, 2, null_), Item(200, 2, 1, QStringLiteral("C"), 50, 2), Invoice(2, 1, 2, day, 100)})
        << all << basic << QStringList{"1001|1000|12.5|11"};

    // Full returns.
    const QString back = QStringLiteral("2026-11-12 00:00:00");
    // The inbound invoice's 5000 matches the invoice total. The freight value drops to 0, while
    // expenses and weight stay.
    QTest::newRow("full return: freight 0, weight and expenses kept")
        << (Shipped(1) + QStringList{ReturnRecord(1, 1, QStringLiteral("R")), InboundInvoice(50, 700, 1, back, 5000)} +
            CustomerReturn(1, 50, 1))
        << all << basic << QStringList{"1001|0|12.5|11"};
    // The duplicate R record does not double the row.
    QTest::newRow("two R return records count once")
        << (Shipped(1) +
            QStringList{ReturnRecord(1, 1, QStringLiteral("R")), ReturnRecord(2, 1, QStringLiteral("R")),
                        InboundInvoice(50, 700, 1, back, 5000)} +
            CustomerReturn(1, 50, 1))
        << all << basic << QStringList{"1001|0|12.5|11"};
    // 1666.67 + 1666.67 + 1666.66 = 5000.00, matching the total to the cent.
    QTest::newRow("full return over several inbound invoices with cents")
        << (Shipped(1) +
            QStringList{ReturnRecord(1, 1, QStringLiteral("R")), InboundInvoice(50, 700, 1, back, 1666.67),
                        InboundInvoice(51, 701, 1, back, 1666.67), InboundInvoice(52, 702, 1, back, 1666.66)} +
            CustomerReturn(1, 50, 1) + CustomerReturn(2, 51, 1) + CustomerReturn(3, 52, 1))
        << all << basic << QStringList{"1001|0|12.5|11"};
    // An inbound total of 2500 against an invoice of 5000 is partial, so the freight stays.
    QTest::newRow("partial return keeps the freight")
        << (Shipped(1) + QStringList{ReturnRecord(1, 1, QStringLiteral("R")), InboundInvoice(50, 700, 1, back, 2500)} +
            CustomerReturn(1, 50, 1))
        << all << basic << QStringList{"1001|1000|12.5|11"};
    // A record of kind P never counts as a full return.
    QTest::newRow("return of another kind keeps the freight")
        << (Shipped(1) + QStringList{ReturnRecord(1, 1, QStringLiteral("P")), InboundInvoice(50, 700, 1, back, 5000)} +
            CustomerReturn(1, 50, 1))
        << all << basic << QStringList{"1001|1000|12.5|11"};
    // A full-return record without inbound invoices does not zero the freight.
    QTest::newRow("return without inbound invoices keeps the freight")
        << (Shipped(1) + QStringList{ReturnRecord(1, 1, QStringLiteral("R"))}) << all << basic
        << QStringList{"1001|1000|12.5|11"};
    // Invoice freight 0 turns off the full-return rule. The shipment's freight is kept, and the
    // null order expenses print as 0.
    QTest::newRow("return of an invoice without freight keeps the shipment freight")
        << (QStringList{Shipment(1, 101, QStringLiteral("AAA1111"), 1000), Order(1, 1, 1, 1, null_),
                        Item(1, 1, 1, QStringLiteral("C"), null_, 1), Lot(1, 1, 10), Invoice(1, 1, 1, day, 0),
                        ReturnRecord(1, 1, QStringLiteral("R")), InboundInvoice(50, 700, 1, back, 5000)} +
            CustomerReturn(1, 50, 1))
        << all << basic << QStringList{"1001|1000|0|11"};
    // A null shipment freight prints as 0. The null order expenses also print as 0.
    QTest::newRow("shipment without freight value gives 0")
        << QStringList{Shipment(1, 101, QStringLiteral("AAA1111"), null_), Order(1, 1, 1, 1, null_),
                       Item(1, 1, 1, QStringLiteral("C"), null_, 1), Lot(1, 1, 10), Invoice(1, 1, 1, day, 100)}
        << all << basic << QStringList{"1001|0|0|11"};

    // Orders, invoices and freight documents.
    QTest::newRow("order in two invoices: each carries the whole order")
        << (Shipped(1) +
            QStringList{Item(100, 1, 1, QStringLiteral("C"), null_, 1), Lot(100, 100, 20),
                        Invoice(2, 1, 1, QStringLiteral("2026-11-11 00:00:00"), 100)})
        << all << basic << QStringList{"1001|1000|12.5|32", "1002|1000|12.5|32"};
    // One row per freight document. Each row repeats the invoice's full freight and weight.
    QTest::newRow("two freight documents: two rows")
        << (Shipped(1) +
            QStringList{InboundInvoice(60, 880, 1, back, 300), InboundInvoice(61, 881, 2, back, 300), FreightDocument(1, 60, 1),
                        FreightDocument(2, 61, 1)})
        << all
        << QStringList{QStringLiteral("NOTA_SAIDA"), QStringLiteral("CTE_NUMERO_DOCUMENTO"), QStringLiteral("CTE_SERIE"),
                       QStringLiteral("VALOR_FRETE"), QStringLiteral("PESO_BRUTO")}
        << QStringList{"1001|880|1|1000|11", "1001|881|2|1000|11"};

    // Manual invoices and order of the rows.
    const QStringList ordered{QStringLiteral("NOTA_SAIDA"),        QStringLiteral("SEQUENCIAL_ROMANEIO"),
                              QStringLiteral("NUMERO_PEDIDO"),     QStringLiteral("VALOR_FRETE"),
                              QStringLiteral("DESPESA_ADICIONAL"), QStringLiteral("PESO_BRUTO")};
    // The manual invoice with freight 0 is absent. The one with freight 50 has no shipment or
    // order, VALOR_FRETE 0 and expenses 0, and takes its weight of 321.5 from the invoice. It
    // comes after the shipment row even though it was issued earlier.
    QTest::newRow("manual invoices: freight 0 absent, freight 50 listed after the shipments")
        << (Shipped(1, QStringLiteral("2026-11-20 00:00:00")) +
            QStringList{ManualInvoice(2, 1, 101, QStringLiteral("MAN0001"), QStringLiteral("2026-11-05 00:00:00"), 0, 300),
                        ManualInvoice(3, 1, 101, QStringLiteral("MAN0001"), QStringLiteral("2026-11-05 00:00:00"), 50, 321.5)})
        << all << ordered << QStringList{"1001|1|5001|1000|12.5|11", "1003|null|null|0|0|321.5"};
    // A manual invoice with a null plate is left out like a shipment with one.
    QTest::newRow("manual invoice without plate never listed")
        << QStringList{ManualInvoice(2, 1, 101, null_, QStringLiteral("2026-11-05 00:00:00"), 50, 321.5)} << all << ordered
        << QStringList{};
    // Company 1 comes before company 2. Within shipment 3, invoice 1005 on the first day precedes
    // 1003 on the second.
    QTest::newRow("rows ordered by company, carrier name, shipment, date, number")
        << (Shipped(4, QStringLiteral("2026-11-03 00:00:00"), 2) + Shipped(3, QStringLiteral("2026-11-02 00:00:00")) +
            Shipped(2, QStringLiteral("2026-11-09 00:00:00")) + Shipped(1, QStringLiteral("2026-11-09 00:00:00")) +
            QStringList{Invoice(5, 1, 3, QStringLiteral("2026-11-01 00:00:00"), 100)})
        << all
        << QStringList{QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("SEQUENCIAL_ROMANEIO"), QStringLiteral("NOTA_SAIDA")}
        << QStringList{"1|1|1001", "1|2|1002", "1|3|1005", "1|3|1003", "2|4|1004"};
    // Carrier 103 sorts first by name. The two ALFA carriers interleave by shipment (1, 2, 3). The
    // carrier total follows the code: 102 has shipments 1 and 3, so 11 + 11 = 22.
    QTest::newRow("two carriers of the same name sort together by shipment")
        << (QStringList{Carrier(102, QStringLiteral("ALFA TRANSPORTES"), null_),
                        Carrier(103, QStringLiteral("AAA CARGAS"), null_)} +
            Shipped(1, day, 1, QStringLiteral("AAA1111"), 102) + Shipped(2, day, 1, QStringLiteral("AAA1111"), 101) +
            Shipped(3, day, 1, QStringLiteral("AAA1111"), 102) + Shipped(4, day, 1, QStringLiteral("AAA1111"), 103))
        << all
        << QStringList{QStringLiteral("TRANSPORTADORA"), QStringLiteral("SEQUENCIAL_ROMANEIO"),
                       QStringLiteral("PESO_BRUTO_TRANSPORTADORA")}
        << QStringList{"103 - AAA CARGAS|4|11", "102 - ALFA TRANSPORTES|1|22", "101 - ALFA TRANSPORTES|2|11",
                       "102 - ALFA TRANSPORTES|3|22"};

    // Bank data of the carrier.
    const QStringList bank{QStringLiteral("CODIGO_BANCO_TRANSPORTADORA"), QStringLiteral("AGENCIA_TRANSPORTADORA"),
                           QStringLiteral("CONTA_CORRENTE_TRANSPORTADORA")};
    // The agency and the account each print with their check digit after a hyphen.
    QTest::newRow("carrier with supplier bank data") << Shipped(1) << all << bank << QStringList{"341|1234-5|67890-1"};
    // Carrier 102 has no supplier row. The bank code is null, and the agency and account print as
    // a lone -.
    QTest::newRow("carrier without supplier")
        << (QStringList{Carrier(102, QStringLiteral("BETA CARGAS"), 5002)} + Shipped(1, day, 1, QStringLiteral("AAA1111"), 102))
        << all << bank << QStringList{"null|-|-"};
    // Null check digits leave the hyphen with nothing after it.
    QTest::newRow("supplier without check digits")
        << (QStringList{Carrier(102, QStringLiteral("BETA CARGAS"), 5002),
                        Supplier(9002, 5002, QStringLiteral("001"), QStringLiteral("77"), null_, QStringLiteral("123"), null_)} +
            Shipped(1, day, 1, QStringLiteral("AAA1111"), 102))
        << all << bank << QStringList{"001|77-|123-"};
}

// The fixture runs on top of the base rows written by init.
void tst_freight_query::rules()
{
    // The statements of this case.
    QFETCH(QStringList, fixture);
    // The filter of this case.
    QFETCH(TFilter, filter);
    // The columns read from each row.
    QFETCH(QStringList, columns);
    // The lines this case expects.
    QFETCH(QStringList, expected);
    // Runs the case's statements after the base rows.
    Load(fixture);
    // Compares the whole list, so order, count and values must all match.
    QCOMPARE(Rows(filter, columns), expected);
}

// The customer is moved to customer 2, whose state is null. The other columns come from
// Shipped(1).
void tst_freight_query::presentationTexts()
{
    Load(QStringList{Customer(2, QStringLiteral("CLIENTE DOIS"), QStringLiteral("CURITIBA"), null_)} + Shipped(1) +
         QStringList{QStringLiteral("UPDATE talvo_ven.pedido SET codigo_cliente = 2")});
    // Every default filter.
    auto q = Run(TFilter());
    // The single invoice yields one row.
    QCOMPARE(q->RecordCount(), 1);
    // The carrier's code and name joined by -.
    QCOMPARE(q->FieldByName(QStringLiteral("TRANSPORTADORA")).AsString(), QStringLiteral("101 - ALFA TRANSPORTES"));
    // The carrier's code alone.
    QCOMPARE(q->FieldByName(QStringLiteral("SEQUENCIAL_TRANSPORTADORA")).AsInteger(), 101);
    // The carrier's name alone.
    QCOMPARE(q->FieldByName(QStringLiteral("RAZAO_SOCIAL_TRANSPORTADORA")).AsString(), QStringLiteral("ALFA TRANSPORTES"));
    // The company column joins code and name.
    QCOMPARE(q->FieldByName(QStringLiteral("EMPRESA")).AsString(), QStringLiteral("1 - FRIGO UM"));
    // The company name column also carries the code.
    QCOMPARE(q->FieldByName(QStringLiteral("RAZAO_SOCIAL_EMPRESA")).AsString(), QStringLiteral("1 - FRIGO UM"));
    // The name of customer 2.
    QCOMPARE(q->FieldByName(QStringLiteral("CLIENTE")).AsString(), QStringLiteral("CLIENTE DOIS"));
    // A null state leaves the city followed by / and nothing after it.
    QCOMPARE(q->FieldByName(QStringLiteral("CIDADE_CLIENTE")).AsString(), QStringLiteral("CURITIBA / "));
    // The plate comes from the shipment.
    QCOMPARE(q->FieldByName(QStringLiteral("PLACA_VEICULO")).AsString(), QStringLiteral("AAA1111"));
    // The order number.
    QCOMPARE(q->FieldByName(QStringLiteral("NUMERO_PEDIDO")).AsInteger(), 5001);
    // The outbound invoice's key.
    QCOMPARE(q->FieldByName(QStringLiteral("SEQUENCIAL_NOTA_SAIDA")).AsInteger(), 1);
    // The issue date, compared at midnight as the fixture wrote it.
    QCOMPARE(q->FieldByName(QStringLiteral("DATA_EMISSAO")).AsDateTime(),
             platform::app::ToDateTime(QDateTime(QDate(2026, 11, 10), QTime(0, 0))));
    // With no freight documents, the document number is null.
    QVERIFY(q->FieldByName(QStringLiteral("CTE_NUMERO_DOCUMENTO")).IsNull());
    // With no freight documents, the series is null.
    QVERIFY(q->FieldByName(QStringLiteral("CTE_SERIE")).IsNull());
    // With no freight documents, the document date is null.
    QVERIFY(q->FieldByName(QStringLiteral("CTE_DATA_EMISSAO")).IsNull());
}

// A second carrier, 102, gets shipment 3 for company 1. Invoice 1 gets two freight documents.
void tst_freight_query::totalsCountFreightDocumentCopies()
{
    const QString back = QStringLiteral("2026-11-12 00:00:00");
    // Invoice 1 of company 1, invoice 2 of company 2 and invoice 3 of carrier 102, with invoice
    // 1's two documents.
    Load(Shipped(1) + Shipped(2, QStringLiteral("2026-11-10 00:00:00"), 2) +
         QStringList{Carrier(102, QStringLiteral("BETA CARGAS"), null_)} +
         Shipped(3, QStringLiteral("2026-11-10 00:00:00"), 1, QStringLiteral("AAA1111"), 102) +
         QStringList{InboundInvoice(60, 880, 1, back, 300), InboundInvoice(61, 881, 1, back, 300), FreightDocument(1, 60, 1),
                     FreightDocument(2, 61, 1)});
    // Invoice 1 twice (two documents) and invoice 2 of the other company under the same carrier text.
    QCOMPARE(Rows(TFilter(),
                  {QStringLiteral("NOTA_SAIDA"), QStringLiteral("TRANSPORTADORA"), QStringLiteral("PESO_BRUTO_TRANSPORTADORA"),
                   QStringLiteral("PESO_BRUTO_GERAL")}),
             (QStringList{"1001|101 - ALFA TRANSPORTES|33|44", "1001|101 - ALFA TRANSPORTES|33|44",
                          "1003|102 - BETA CARGAS|11|44", "1002|101 - ALFA TRANSPORTES|33|44"}));
}

void tst_freight_query::permissionDeniedForOneCompany()
{
    // Company 2 has shipment invoice 1002 and manual invoice 3.
    Load(Shipped(1) + Shipped(2, QStringLiteral("2026-11-10 00:00:00"), 2) +
         QStringList{ManualInvoice(3, 2, 101, QStringLiteral("MAN0001"), QStringLiteral("2026-11-05 00:00:00"), 50, 300)});
    // Removes the user's permission for company 2 after the data is loaded.
    FDb->Exec(QStringLiteral("DELETE FROM talvo.usuario_empresa WHERE codigo_empresa = 2"));
    const QStringList columns{QStringLiteral("NOTA_SAIDA")};
    // Company 2's shipment invoice and manual invoice are both hidden.
    QCOMPARE(Rows(TFilter(), columns), QStringList{"1001"});
    TFilter two;
    // Filtering on the hidden company lists nothing.
    two.Empresa = 2.0;
    // The permission applies on top of the company filter.
    QCOMPARE(Rows(two, columns), QStringList{});
}

// Runs on one shipped invoice so that the query opens with its fields.
void tst_freight_query::columnsAndParameters()
{
    Load(Shipped(1));
    auto q = Run(TFilter());
    // The layout reads these columns by name and in this order; the window binds these five parameters.
    QCOMPARE(q->FieldNames(), freightcolumns::Columns());
    QStringList names;
    // Parameter names are upper-cased, then sorted, so neither case nor the order of appearance
    // matters.
    for (int i = 0; i < q->ParamCount(); ++i) names << q->Params(i).Name().toUpper();
    names.sort();
    QCOMPARE(names, (QStringList{"DATA_FINAL", "DATA_INICIAL", "EMPRESA", "PLACA_VEICULO", "TRANSPORTADORA"}));
    // Spaces inside the plate are removed.
    QCOMPARE(FreightQuery::PlateParameter(QStringLiteral("ABC 1D23")), QStringLiteral("ABC1D23"));
    // Spaces and hyphens are removed.
    QCOMPARE(FreightQuery::PlateParameter(QStringLiteral("  AB-C 12 ")), QStringLiteral("ABC12"));
    // A blank plate means every plate.
    QCOMPARE(FreightQuery::PlateParameter(QStringLiteral("       ")), QStringLiteral("TODAS"));
    // An empty plate means every plate.
    QCOMPARE(FreightQuery::PlateParameter(QString()), QStringLiteral("TODAS"));
}

void tst_freight_query::enginesTextsDifferInTheWeightOnly()
{
    // The engine statement whose texts are compared.
    const auto& s = FreightQuery::Statement();
    // The Oracle text checks the permission one company at a time.
    QVERIFY(s.Oracle.contains(QStringLiteral("TALVO.PERMISSAO_EMPRESA(P.CODIGO_EMPRESA) = 1")));
    // The reference for Oracle is the Oracle text itself.
    QCOMPARE(FreightQuery::ReferenceText(TEngine::Oracle), s.Oracle);
    // PostgreSQL asks the same permission as a set of companies, which its planner can estimate.
    const QRegularExpression asSet(
        QStringLiteral(R"((\w+\.CODIGO_EMPRESA) IN \(SELECT \* FROM TALVO\.EMPRESAS_PERMITIDAS\(\)\))"));
    QString postgres = FreightQuery::Text(TEngine::PostgreSQL);
    // The engine text asks for the set twice. The reference below asks three times.
    QCOMPARE(postgres.count(QStringLiteral("IN (SELECT * FROM TALVO.EMPRESAS_PERMITIDAS())")), 2);
    // Rewrites both sets into the Oracle call's form.
    postgres.replace(asSet, QStringLiteral("TALVO.PERMISSAO_EMPRESA(\\1) = 1"));
    QString sqlite = FreightQuery::Text(TEngine::SQLite);
    // SQLite calls its own function name instead.
    QVERIFY(!sqlite.contains(QStringLiteral("TALVO.PERMISSAO_EMPRESA")));
    // Apart from the permission call, SQLite handing the invoices to the totals in the order of their key (its
    // floating-point sums then come out as the Oracle text's do) and where each invoice's weight is summed (one
    // grouping on SQLite, a lateral subquery per invoice on PostgreSQL), the engines run the same text: the same
    // columns, rules and weight expression.
    QCOMPARE(sqlite.count(QStringLiteral("ORDER BY 1) G\n")), 1);
    // The removal takes the ORDER BY line and its leading spaces, so the rest of the text lines
    // up.
    sqlite.replace(QStringLiteral("\n                 ORDER BY 1) G\n"), QStringLiteral(") G\n"));
    // Writes the SQLite function under the Oracle name.
    sqlite.replace(QStringLiteral("talvo_permissao_empresa("), QStringLiteral("TALVO.PERMISSAO_EMPRESA("));
    // SQLite sums weights in one grouping, with no lateral subquery.
    QVERIFY(!sqlite.contains(QStringLiteral("LATERAL")));
    // PostgreSQL sums each invoice's weight in one lateral subquery.
    QCOMPARE(postgres.count(QStringLiteral("CROSS JOIN LATERAL")), 1);
    // Marks where the invoice subquery starts.
    const QString invoices = QStringLiteral("          FROM (SELECT N.SEQUENCIAL_NOTA_SAIDA");
    // Marks the UNION ALL that starts the manual invoices.
    const QString manual = QStringLiteral("                UNION ALL\n");
    // Non-greedy, so the match stops at the first END) PESO that closes the weight sum.
    const QRegularExpression weight(QStringLiteral(R"(SUM\(CASE WHEN IPL\.ID_ITEM_PEDIDO_LOTE IS NULL.*?END\) PESO\n)"),
                                    QRegularExpression::DotMatchesEverythingOption);
    for (const QString* text : {&sqlite, &postgres}) {
        // Each marker appears exactly once, so the cuts below are unambiguous.
        QCOMPARE(text->count(invoices), 1);
        QCOMPARE(text->count(manual), 1);
        // Both texts hold the weight expression.
        QVERIFY(weight.match(*text).hasMatch());
    }
    // Everything before the invoice subquery is identical.
    QCOMPARE(postgres.left(postgres.indexOf(invoices)), sqlite.left(sqlite.indexOf(invoices)));
    // Everything from the manual invoices to the end is identical.
    QCOMPARE(postgres.mid(postgres.indexOf(manual)), sqlite.mid(sqlite.indexOf(manual)));
    // The weight expression is the same on both engines.
    QCOMPARE(weight.match(postgres).captured(), weight.match(sqlite).captured());
    // The texts still differ between the two cuts.
    QVERIFY(postgres != sqlite);
    // The PostgreSQL text also differs from the Oracle text.
    QVERIFY(postgres != s.Oracle);
    // The Oracle text on each engine, the reference the engines' text is compared with, differs from Oracle's in
    // that call alone.
    QString reference = FreightQuery::ReferenceText(TEngine::PostgreSQL);
    // All three permission checks of the Oracle text appear here as sets.
    QCOMPARE(reference.count(QStringLiteral("IN (SELECT * FROM TALVO.EMPRESAS_PERMITIDAS())")), 3);
    // Turning the sets back into calls gives the Oracle text exactly.
    QCOMPARE(reference.replace(asSet, QStringLiteral("TALVO.PERMISSAO_EMPRESA(\\1) = 1")), s.Oracle);
    // Renaming SQLite's function gives the Oracle text exactly.
    QCOMPARE(FreightQuery::ReferenceText(TEngine::SQLite)
                 .replace(QStringLiteral("talvo_permissao_empresa("), QStringLiteral("TALVO.PERMISSAO_EMPRESA(")),
             s.Oracle);
}

// The plan of the statement on the fixture's engine, one line per step. On PostgreSQL the planner would
// scan tables this small whole; with scans and hash or merge joins ruled out it must reach every table
// through an index condition, which it can only do when the index exists.
QStringList tst_freight_query::Plan()
{
    // Runs on the fixture's own connection, so that the settings below apply to the plan.
    QSqlQuery q(platform::db::TSession::Default().Connection(FDb->Handle()));
    QStringList plan;
    if (FDb->Engine() == TEngine::PostgreSQL) {
        // Turns off table scans and hash and merge joins, so that the planner can only reach
        // tables through indexes.
        static const char* const settings[] = {"enable_seqscan", "enable_hashjoin", "enable_mergejoin"};
        for (const char* setting : settings)
            if (!q.exec(QStringLiteral("SET %1 = off").arg(QLatin1String(setting)))) return {};
        // The engine text for PostgreSQL.
        QString text = FreightQuery::Text(TEngine::PostgreSQL);
        // EXPLAIN runs here without bound parameters, so each parameter is written in as a literal
        // value of its type.
        text.replace(QStringLiteral(":EMPRESA"), QStringLiteral("0"), Qt::CaseInsensitive)
            .replace(QStringLiteral(":TRANSPORTADORA"), QStringLiteral("0"), Qt::CaseInsensitive)
            .replace(QStringLiteral(":DATA_INICIAL"), QStringLiteral("TIMESTAMP '2026-11-01 00:00:00'"), Qt::CaseInsensitive)
            .replace(QStringLiteral(":DATA_FINAL"), QStringLiteral("TIMESTAMP '2026-11-30 00:00:00'"), Qt::CaseInsensitive)
            .replace(QStringLiteral(":PLACA_VEICULO"), QStringLiteral("'TODAS'"), Qt::CaseInsensitive);
        // EXPLAIN without ANALYZE, so the statement is planned but not run.
        const bool explained = q.exec(QStringLiteral("EXPLAIN ") + text);
        // Read now, before the RESET statements run on the connection.
        const QString error = q.lastError().text();
        while (explained && q.next()) plan << q.value(0).toString();
        // Only these: RESET ALL would also undo the connection's own settings (time zone, JIT).
        QSqlQuery reset(platform::db::TSession::Default().Connection(FDb->Handle()));
        // Restores the three settings on a separate query, whether or not EXPLAIN succeeded.
        for (const char* setting : settings) reset.exec(QStringLiteral("RESET %1").arg(QLatin1String(setting)));
        // The error is logged, and the empty plan makes the caller fail.
        if (!explained) qWarning("%s", qPrintable(error));
        // One line of text per plan line.
        return plan;
    }
    // On SQLite the plan is prepared with the engine text as it stands.
    if (!q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + FreightQuery::Text(TEngine::SQLite))) {
        qWarning("%s", qPrintable(q.lastError().text()));
        return {};
    }
    // Every named parameter is bound to null. The SQLite plan needs bindings but none of their
    // values.
    for (const QString& name : FreightQuery::ParameterNames()) q.bindValue(u':' + name, QVariant());
    // Fails when the plan cannot be run.
    if (!q.exec()) {
        qWarning("%s", qPrintable(q.lastError().text()));
        return {};
    }
    while (q.next()) plan << q.value(3).toString();
    return plan;
}

void tst_freight_query::planUsesIndexesOnly()
{
    // One shipped invoice is enough to plan every branch.
    Load(Shipped(1));
    const QStringList plan = Plan();
    QVERIFY(!plan.isEmpty());
    if (FDb->Engine() == TEngine::PostgreSQL) {
        // Each table scan must be followed, further in, by the condition it looks up.
        static const QRegularExpression scanNode(QStringLiteral(R"(^(\s*)(?:->\s*)?(\w[\w ]*Scan)\b.* on (\w+))"));
        // Scans without an index condition.
        QStringList unindexed;
        // Scans with an index condition.
        int indexed = 0;
        for (int i = 0; i < plan.size(); ++i) {
            const auto m = scanNode.match(plan[i]);
            if (!m.hasMatch()) continue;
            // The depth of this node. Its detail lines are indented further.
            const int indent = m.capturedLength(1);
            // Becomes true once an index condition is found in this node's details.
            bool cond = false;
            // Its details are the lines that follow, indented further, up to the next plan node.
            for (int k = i + 1; k < plan.size(); ++k) {
                const QString detail = plan[k].trimmed();
                // A line no deeper than the node, or one that starts a new -> node, ends the
                // node's details.
                if (plan[k].indexOf(detail) <= indent || detail.startsWith(QLatin1String("->"))) break;
                // A bitmap heap scan shows its lookup as Recheck Cond rather than Index Cond.
                cond = cond || detail.startsWith(QLatin1String("Index Cond:")) ||
                    detail.startsWith(QLatin1String("Recheck Cond:"));
            }
            // The supplier records are read whole, once, to group the carriers' bank data; a subquery or CTE
            // scan reads the statement's own rows.
            if (cond) ++indexed;
            else if (!plan[i].contains(QLatin1String(" on fornecedor fs")) &&
                     !plan[i].contains(QLatin1String("Subquery Scan on ")) && !plan[i].contains(QLatin1String("CTE Scan on ")))
                unindexed << plan[i].trimmed();
        }
        // Lists the offending scans followed by the whole plan.
        QVERIFY2(unindexed.isEmpty(), qPrintable(unindexed.join(u'\n') + u'\n' + plan.join(u'\n')));
        // More than 20 scans must use an index condition.
        QVERIFY(indexed > 20);
        return;
    }
    QStringList scans;
    // SQLite's index lookups.
    int searches = 0;
    for (const QString& detail : plan) {
        // A SEARCH line looks rows up through an index.
        if (detail.startsWith(QLatin1String("SEARCH"))) ++searches;
        // Scans of the query's own intermediate results are fine; a scan of a table is not.
        if (detail.startsWith(QLatin1String("SCAN")) && !detail.contains(QLatin1String("subquery")) &&
            detail != QLatin1String("SCAN I") && detail != QLatin1String("SCAN G") && detail != QLatin1String("SCAN X") &&
            detail != QLatin1String("SCAN TT") && detail != QLatin1String("SCAN TG") &&
            detail != QLatin1String("SCAN FS USING COVERING INDEX ix_fornecedor_entidade"))
            scans << detail;
    }
    QVERIFY2(scans.isEmpty(), qPrintable(scans.join(u'\n')));
    // Every other read of a table (twenty in the statement) looks its rows up.
    QVERIFY2(searches >= 20, qPrintable(plan.join(u'\n')));
}

void tst_freight_query::planReadsThroughIndex_data()
{
    // The alias the table has in the statement.
    QTest::addColumn<QString>("alias");
    // The table's name.
    QTest::addColumn<QString>("table");
    // The index the table's rows must come through.
    QTest::addColumn<QString>("index");
    // Covering: the index holds every column the statement reads of the table, so a month's rows come
    // from the index alone (SQLite says so; PostgreSQL decides by the table's visibility map).
    QTest::addColumn<bool>("covering");
    // Read whole, once, in the index's order (on SQLite).
    QTest::addColumn<bool>("whole");
    // N needs columns beyond the issue-date index, so it is not covering.
    QTest::newRow("invoices of the period") << "N"
                                            << "nota_saida"
                                            << "ix_nota_saida_emissao" << false << false;
    QTest::newRow("items of an order") << "IP"
                                       << "item_pedido"
                                       << "ix_item_pedido_pedido" << true << false;
    QTest::newRow("lots of an item") << "IPL"
                                     << "item_pedido_lote"
                                     << "ix_item_pedido_lote_item" << true << false;
    QTest::newRow("measured tare of a lot") << "LE"
                                            << "lote_entrada"
                                            << "ix_lote_entrada_item_lote" << true << false;
    // The supplier records are read whole, once, through their covering index.
    QTest::newRow("carriers' bank data") << "FS"
                                         << "fornecedor"
                                         << "ix_fornecedor_entidade" << true << true;
    QTest::newRow("freight documents of an invoice") << "ND"
                                                     << "nota_entrada_documentos"
                                                     << "ix_nota_entrada_documentos_saida" << true << false;
    QTest::newRow("full returns of an invoice") << "DP"
                                                << "devolucao_pedido"
                                                << "ix_devolucao_pedido_nota" << true << false;
    QTest::newRow("customer returns of an invoice") << "DCN"
                                                    << "devolucao_cliente_nota"
                                                    << "ix_devolucao_cliente_nota_saida" << true << false;
}

// Every read of these tables goes through the index named, in every branch of the statement.
void tst_freight_query::planReadsThroughIndex()
{
    // The statement alias of the table.
    QFETCH(QString, alias);
    // The table's name.
    QFETCH(QString, table);
    // The index the reads must use.
    QFETCH(QString, index);
    // Whether SQLite reads the table from the index alone.
    QFETCH(bool, covering);
    // Whether SQLite reads the table whole, once.
    QFETCH(bool, whole);
    // One shipped invoice is enough to plan every branch.
    Load(Shipped(1));
    const QStringList plan = Plan();
    QVERIFY(!plan.isEmpty());
    // reads collects every read of the table, and wrong collects the reads that do not use the
    // index.
    QStringList reads, wrong;
    if (FDb->Engine() == TEngine::PostgreSQL) {
        // "Index Scan using ix on table alias", "Index Only Scan using ...", or a bitmap heap scan of the
        // table over "Bitmap Index Scan on ix"; the alias gets "_<n>" in the second and third branch.
        const QRegularExpression read(QStringLiteral(R"(Scan (?:using (\w+) )?on %1 %2(?:_\d+)?\b)").arg(table, alias.toLower()));
        for (int i = 0; i < plan.size(); ++i) {
            const auto m = read.match(plan[i]);
            if (!m.hasMatch()) continue;
            reads << plan[i].trimmed();
            // A bitmap heap scan counts when one of the next three lines is the bitmap index scan
            // on the expected index.
            const bool bitmap = plan[i].contains(QLatin1String("Bitmap Heap Scan")) && i + 1 < plan.size() &&
                plan.mid(i + 1, 3).join(u'\n').contains(QStringLiteral("Bitmap Index Scan on ") + index);
            if (m.captured(1) != index && !bitmap) wrong << plan[i].trimmed();
        }
    } else {
        // For example, SEARCH IP USING COVERING INDEX ix_item_pedido_pedido followed by a space,
        // so that an index whose name only starts the same way does not pass. FS expects SCAN FS
        // USING COVERING INDEX ix_fornecedor_entidade, with no trailing space.
        const QString expected = QStringLiteral("%1 %2 USING %3INDEX %4")
                                     .arg(whole ? QStringLiteral("SCAN") : QStringLiteral("SEARCH"), alias,
                                          covering ? QStringLiteral("COVERING ") : QString(), index) +
            (whole ? QString() : QStringLiteral(" "));
        for (const QString& detail : plan) {
            // A SEARCH line must have a space after the alias. A SCAN line is matched on the alias
            // text alone.
            if (!detail.startsWith(QStringLiteral("SEARCH %1 ").arg(alias)) &&
                !detail.startsWith(QStringLiteral("SCAN %1").arg(alias)))
                continue;
            reads << detail;
            if (!detail.startsWith(expected)) wrong << detail;
        }
    }
    // The table must be read at least once, or the check above proves nothing.
    QVERIFY2(!reads.isEmpty(), qPrintable(plan.join(u'\n')));
    // Lists the reads that do not use the named index.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

// A test main with no GUI application.
QTEST_GUILESS_MAIN(tst_freight_query)
#include "tst_freight_query.moc"
