// The freight query's engine form against the Oracle text run on the same engine: the same rows, values
// and order on random months that hold every case of the freight rules; and a rule changed in the engine
// form must show in the rows.
#include "FreightFixture.h"

#include "reports/freight_sales/FreightQuery.h"

#include "support/ErpdbFixture.h"

#include "erpdb/src/Generator.h"
#include "platform/app/DateTime.h"
#include "platform/db/Query.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <memory>

using platform::db::TEngine;
using platform::db::TQuery;
using platform::db::TStatement;

namespace {

// One filter case. Empresa and Transportadora are bound as floats, or cleared to SQL null when the
// QVariant is null. Placa is bound as text or cleared the same way. Inicial and Final are bound at
// midnight of their day. Name only labels failure messages.
struct TFilter {
    const char* Name;
    QVariant Empresa;
    QVariant Transportadora;
    QDate Inicial;
    QDate Final;
    QVariant Placa;
};

// Both the generator and every filter use these period bounds. kLast is 29 days after kFirst.
const QDate kFirst(2026, 11, 1);
const QDate kLast(2026, 11, 30);

// Filters that reach every filter rule: all, each filter alone, a company the user may not see, one day.
const std::vector<TFilter>& Filters()
{
    // Built once on the first call and kept for the run. changedRuleShows caches reference rows in
    // FReference by position in this vector, so entries must keep their order while a month is
    // loaded.
    static const std::vector<TFilter> filters{
        {"all", 0.0, 0.0, kFirst, kLast, QStringLiteral("TODAS")},
        {"company 1", 1.0, 0.0, kFirst, kLast, QStringLiteral("TODAS")},
        {"company without permission", 3.0, 0.0, kFirst, kLast, QStringLiteral("TODAS")},
        {"carrier 103", 0.0, 103.0, kFirst, kLast, QStringLiteral("TODAS")},
        {"company 2 and carrier 101", 2.0, 101.0, kFirst, kLast, QStringLiteral("TODAS")},
        {"plate", 0.0, 0.0, kFirst, kLast, QStringLiteral("AAA1111")},
        {"null plate", 0.0, 0.0, kFirst, kLast, QVariant()},
        {"null company and carrier", QVariant(), QVariant(), kFirst, kLast, QStringLiteral("TODAS")},
        {"last day", 0.0, 0.0, kLast, kLast, QStringLiteral("TODAS")},
    };
    return filters;
}

// Random rows of the freight tables around November 2026, every case of the rules frequent enough to
// show in a month of `invoices` invoices, as multi-row INSERTs.
class TRandomMonth {
public:
    // All rows are drawn in the constructor from one generator seeded here. The same seed always
    // gives the same script, which is what lets Load skip reloading a month it already holds.
    TRandomMonth(quint32 seed, int invoices) : FRandom(seed) { Build(invoices); }
    // Each table's rows go out in INSERT statements of at most 400 rows each. For example, 1000
    // rows of one table give three statements of 400, 400 and 200 rows.
    QString Script() const
    {
        QStringList out;
        // QMap walks its keys in sorted order, and each key is the table name together with its
        // column list. Tables are therefore inserted in key order, not in the order Build first
        // touched them.
        for (auto it = FRows.cbegin(); it != FRows.cend(); ++it)
            for (qsizetype i = 0; i < it.value().size(); i += 400)
                out << QStringLiteral("INSERT INTO %1 VALUES\n").arg(it.key()) +
                        it.value().mid(i, 400).join(QStringLiteral(",\n"));
        // The whole month goes in one transaction, so it is loaded in a single Exec call.
        return QStringLiteral("BEGIN;\n") + out.join(QStringLiteral(";\n")) + QStringLiteral(";\nCOMMIT;");
    }

private:
    // Every value in the month comes from this one generator, drawn in a fixed order. Adding,
    // removing or reordering a single draw changes every row that follows it for a given seed.
    QRandomGenerator FRandom;
    // Maps the table name and its column list to that table's value tuples, kept in the order they
    // were made.
    QMap<QString, QStringList> FRows;

    // Returns 0 to n - 1.
    int Below(int n) { return int(FRandom.bounded(n)); }
    // True when a draw of 0..99 falls below percent, so Chance(3) holds for 3 of the 100 values.
    bool Chance(int percent) { return Below(100) < percent; }
    // Uniform in [lo, hi) and then rounded to decimals places. After rounding, the text can reach
    // hi: with decimals 3, a draw of 0.99996 prints as 1.000.
    QString Amount(double lo, double hi, int decimals) { return QString::number(lo + FRandom.bounded(hi - lo), 'f', decimals); }
    // Always consumes exactly one draw, whichever branch it takes, so the draws that follow stay
    // in step.
    QString Maybe(int nullPercent, const QString& value) { return Chance(nullPercent) ? QStringLiteral("NULL") : value; }
    // Wraps the text in single quotes exactly as it is. Every string passed here is built by this
    // class.
    static QString Text(const QString& s) { return u'\'' + s + u'\''; }
    // Appends one parenthesised value tuple to the rows of that table.
    void Row(const char* table, const QStringList& values)
    {
        FRows[QLatin1String(table)] << u'(' + values.join(QStringLiteral(", ")) + u')';
    }
    // Mostly midnight; now and then a time of day (out of range on the last day).
    QString IssueDay()
    {
        // Below(32) - 1 spans -1..30, so a day falls anywhere from one day before kFirst to one
        // day after kLast. The days just outside the period test both date bounds.
        const QDate day = kFirst.addDays(Below(32) - 1);
        // Midnight in 70% of draws. Otherwise a random hour and minute, with seconds always 0.
        const QTime time = Chance(70) ? QTime(0, 0) : QTime(Below(24), Below(60));
        // Written as a quoted literal in the same layout the INSERTs use for every timestamp.
        return Text(QDateTime(day, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    // Writes master data first (companies, carriers with suppliers, customers, packaging,
    // products), then one invoice per key. The ids of shipments, orders, items, lots and the rest
    // come from shared counters, so the order of the steps fixes which id each row gets.
    void Build(int invoices)
    {
        // Companies 1 and 2 visible to the user, 3 not; the rows of 3 are left out by the permission.
        for (int c = 1; c <= 3; ++c) {
            // Three companies, named from their codes.
            Row("talvo_fis.empresa (codigo_empresa, razao_social)",
                {QString::number(c), Text(QStringLiteral("FRIGO %1").arg(c))});
            // Only companies 1 and 2 get a row for the default user, upper-cased.
            if (c < 3)
                Row("talvo.usuario_empresa (usuario, codigo_empresa)",
                    {Text(erpdb::DefaultUser().toUpper()), QString::number(c)});
        }
        // Carriers 101-108: 103 has 101's name; 104 has no supplier record; 105 two records with the same
        // bank data; 106 a record without check digits; 107 a null name. 199 is on shipments and manual
        // invoices but no longer in the carrier table.
        for (int i = 0; i < 8; ++i) {
            // Carriers 101..108 get entity ids 5001..5008. The entity id is the only value linking
            // a carrier to its supplier records.
            const int code = 101 + i, entity = 5001 + i;
            // Carrier 107 gets SQL NULL as its name. Carrier 103 copies 101's name, so two
            // carriers share one text.
            const QString name = code == 107 ? QStringLiteral("NULL")
                                             : Text(QStringLiteral("TRANSP %1").arg(code == 103 ? 101 : code));
            Row("talvo_ven.transportadora (sequencial_transportadora, razao_social, id_entidade)",
                {QString::number(code), name, QString::number(entity)});
            // Carrier 104 gets no supplier row.
            if (code == 104) continue;
            // Carrier 105 gets two supplier rows with the same bank values. The copy number only
            // changes the supplier code: 105 is i = 4, so its codes are 9040 and 9041. The bank
            // code is code % 7 * 100 + 1; for example 102 % 7 = 4 gives 401, and 105 % 7 = 0 gives
            // 1.
            for (int copy = 0; copy < (code == 105 ? 2 : 1); ++copy)
                Row("talvo_mat.fornecedor (codigo_fornecedor, id_entidade, codigo_banco, codigo_agencia, digito_agencia, "
                    "conta_corrente_fornecedor, digito_conta_corrente)",
                    {QString::number(9000 + 10 * i + copy), QString::number(entity),
                     Text(QStringLiteral("%1").arg(code % 7 * 100 + 1)), Text(QString::number(1000 + i)),
                     code == 106 ? QStringLiteral("NULL") : Text(QStringLiteral("7")), Text(QString::number(20000 + i)),
                     code == 106 ? QStringLiteral("NULL") : Text(QStringLiteral("3"))});
        }
        // In 3% of draws the carrier is 199, which has no carrier row. Otherwise it is one of
        // 101..108.
        const auto carrier = [this] { return Chance(3) ? 199 : 101 + Below(8); };
        // Forty customers. City and state are each null in 10% of rows.
        for (int c = 1; c <= 40; ++c)
            Row("talvo_fin.cliente (codigo_cliente, razao_social, cidade, uf)",
                {QString::number(c), Text(QStringLiteral("CLIENTE %1").arg(c)),
                 Maybe(10, Text(QStringLiteral("CIDADE %1").arg(c % 7))), Maybe(10, Text(QStringLiteral("RS")))});
        // Ids run from 1 to 42.
        const auto customer = [this] { return QString::number(1 + Below(42)); };   // 41 and 42 do not exist
        // Four packagings. The weight is null in 20% of them.
        for (int e = 1; e <= 4; ++e)
            Row("talvo_ven.embalagem (id_embalagem, descricao, peso)",
                {QString::number(e), Text(QStringLiteral("CAIXA")), Maybe(20, Amount(0.1, 1, 3))});
        // Thirty products. The packaging id is drawn from 1..5, and only 1..4 exist.
        // Classification is CCO for kind 0-2 (30%), CFR for kind 3-7 (50%) and null for 8-9 (20%).
        // The individual packaging weight, the quantity per package and the production tare are
        // each null now and then.
        for (int p = 1; p <= 30; ++p) {
            const int kind = Below(10);
            Row("talvo_ven.produto (sequencial_produto, descricao, id_embalagem, tipo_classificacao, embalagem_individual, "
                "quantidade_embalagem, tara_producao)",
                {QString::number(p), Text(QStringLiteral("PRODUTO")), Maybe(15, QString::number(1 + Below(5))),
                 kind < 3       ? Text(QStringLiteral("CCO"))
                     : kind < 8 ? Text(QStringLiteral("CFR"))
                                : QStringLiteral("NULL"),
                 Maybe(15, Amount(0.01, 0.05, 3)), Maybe(10, QString::number(1 + Below(12))), Maybe(20, Amount(0, 0.5, 3))});
        }
        // Already quoted, so they go into the tuples as they are.
        static const QStringList plates{QStringLiteral("'AAA1111'"), QStringLiteral("'BBB2222'"), QStringLiteral("'CCC3333'")};
        // Each counter is incremented before use, so every id starts at 1 and stays unique within
        // its table for the whole month.
        int shipment = 0, order = 0, item = 0, lot = 0, inboundLot = 0, inbound = 0, document = 0, ret = 0, customerReturn = 0;
        // The order of the previous shipped invoice, or 0 before the first one. Nonzero lets the
        // next invoice reuse it.
        int lastOrder = 0;
        // Creates an inbound invoice for company 1 with the given total and returns its id. Both
        // the return parts and the freight documents use it, so these two share one id sequence.
        const auto newInbound = [&](const QString& total) {
            ++inbound;
            Row("talvo_mat.nota_entrada (sequencial_nota_entrada, nota_entrada, serie, codigo_empresa, data_emissao, "
                "valor_total)",
                {QString::number(inbound), QString::number(70000 + inbound), Maybe(10, QString::number(1 + Below(3))),
                 QStringLiteral("1"), IssueDay(), total});
            return inbound;
        };
        // The key is the outbound invoice id, and 1000 + key is its number.
        for (int key = 1; key <= invoices; ++key) {
            // Fixed days at both ends of the period; the others at random around it.
            QString issued = IssueDay();
            // Keys 1-4 pin both period ends. Key 1 is the last day at midnight (inside), key 2 the
            // last day at 10:00 (outside once the final date is bound at midnight), and keys 3 and
            // 4 the first day at midnight.
            if (key <= 4)
                issued = Text(QDateTime(key < 3 ? kLast : kFirst, QTime(key == 2 ? 10 : 0, 0))
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            // Cancelled in 5% of draws. Otherwise status is null in 3% and N in the rest. Maybe
            // draws only when the first Chance fails.
            const QString status = Chance(5) ? QStringLiteral("'C'") : Maybe(3, QStringLiteral("'N'"));
            // A freight of 0 in a quarter of the invoices. That reaches the rules that depend on
            // the invoice's freight being above zero.
            const QString freight = Chance(25) ? QStringLiteral("0") : Amount(50, 900, 2);
            // Kept as text so that the return parts below can be cut from the same value to the
            // cent.
            const QString total = Amount(800, 60000, 2);
            // In 12% of cases, a manual invoice (origin M) with no order. Its carrier, plate and
            // gross weight sit on the invoice itself. The plate is null in 10% of these and the
            // weight in 10%. The company is 1, 2 or 3.
            if (Chance(12)) {
                Row("talvo_mat.nota_saida (sequencial_nota_saida, nota_saida, serie, codigo_empresa, codigo_cliente, "
                    "sequencial_pedido, "
                    "sequencial_transportadora, placa_veiculo, situacao, origem, data_emissao, frete, valor_total, peso_bruto)",
                    {QString::number(key), QString::number(1000 + key), QStringLiteral("1"), QString::number(1 + Below(3)),
                     customer(), QStringLiteral("NULL"), QString::number(carrier()),
                     Chance(10) ? QStringLiteral("NULL") : plates.at(Below(3)), status, QStringLiteral("'M'"), issued, freight,
                     total, Maybe(10, Amount(200, 9000, 3))});
            } else {
                // Now and then a second invoice of the previous order; now and then an order that does not exist.
                if (lastOrder == 0 || !Chance(6)) {
                    // A new shipment for the first order and for 30% of later ones. Otherwise the
                    // new order joins the latest shipment, so one shipment can carry several
                    // orders.
                    if (order == 0 || Chance(30)) {
                        // Shipment ids follow the shipment counter.
                        ++shipment;
                        // The plate is null in 5% of shipments and the freight value in 5%.
                        Row("talvo_ven.romaneio (sequencial_romaneio, sequencial_transportadora, placa_veiculo, valor_frete)",
                            {QString::number(shipment), QString::number(carrier()),
                             Chance(5) ? QStringLiteral("NULL") : plates.at(Below(3)), Maybe(5, Amount(600, 9000, 2))});
                    }
                    // A new order is numbered next in sequence.
                    ++order;
                    // In 2% of orders the shipment id is shipment + 100000, which matches no
                    // shipment. Additional expenses are null in 60% of orders.
                    Row("talvo_ven.pedido (sequencial_pedido, numero_pedido, codigo_empresa, codigo_cliente, "
                        "sequencial_romaneio, "
                        "despesa_adicional)",
                        {QString::number(order), QString::number(100000 + order), QString::number(1 + Below(3)), customer(),
                         QString::number(Chance(2) ? shipment + 100000 : shipment), Maybe(60, Amount(10, 400, 2))});
                    // Each order gets 1 to 5 items.
                    for (int k = 1 + Below(5); k > 0; --k) {
                        // Item ids follow the item counter.
                        ++item;
                        // 0-5 lots, by lot; 6-7 in bulk; 8 in bulk but with lots; 9 neither (not weighed).
                        const int kind = Below(10);
                        // Product ids run from 1 to 31.
                        const int product = 1 + Below(31);   // 31 does not exist
                        // Kinds 6-8 ship in bulk (B). The rest get C, or null in 5%. Weight and
                        // quantity to invoice are null now and then, which reaches the rules that
                        // need them.
                        Row("talvo_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, sequencial_produto, "
                            "modo_embarque, "
                            "quantidade_peso, quantidade_faturar)",
                            {QString::number(item), QString::number(order), QString::number(product),
                             kind == 6 || kind == 7 || kind == 8 ? QStringLiteral("'B'") : Maybe(5, QStringLiteral("'C'")),
                             Maybe(15, Amount(20, 2000, 3)), Maybe(10, QString::number(1 + Below(40)))});
                        // Kinds 6, 7 and 9 get no lots. Kind 9 is then neither by lot nor in bulk
                        // unless its mode came out B, and it never does.
                        if (kind == 6 || kind == 7 || kind == 9) continue;
                        // Each lotted item gets 1 to 3 lots. The lot weight is null in 4%.
                        for (int l = 1 + Below(3); l > 0; --l) {
                            // Lot ids follow the lot counter.
                            ++lot;
                            // Lots are written under the lot counter's id.
                            Row("talvo_ven.item_pedido_lote (id_item_pedido_lote, sequencial_item_pedido, peso)",
                                {QString::number(lot), QString::number(item), Maybe(4, Amount(5, 35, 3))});
                            // Inbound lots: none mostly, one, now and then two; a tare of 0 or none now and then.
                            for (int b = Chance(70) ? 0 : Chance(85) ? 1 : 2; b > 0; --b)
                                Row("talvo_pcp.lote_entrada (id_lote_entrada, id_item_pedido_lote, tara_total)",
                                    {QString::number(++inboundLot), QString::number(lot),
                                     Chance(20) ? QStringLiteral("0") : Maybe(10, Amount(0.4, 2.5, 3))});
                        }
                    }
                }
                // Set after a new order and after a reused one alike. A second invoice therefore
                // points at the same order id as the invoice before it.
                lastOrder = order;
                // No carrier or plate here; those come through the order's shipment. The order id
                // is order + 100000 in 1% of invoices, which matches no order. Origin is null in
                // 4% and P otherwise.
                Row("talvo_mat.nota_saida (sequencial_nota_saida, nota_saida, serie, codigo_empresa, codigo_cliente, "
                    "sequencial_pedido, "
                    "situacao, origem, data_emissao, frete, valor_total)",
                    {QString::number(key), QString::number(1000 + key), QStringLiteral("1"), QString::number(1 + Below(3)),
                     customer(), QString::number(Chance(1) ? order + 100000 : order), status,
                     Chance(4) ? QStringLiteral("NULL") : QStringLiteral("'P'"), issued, freight, total});
                // Returns: whole (one inbound invoice, or two that add up to the cent), partial, of another kind,
                // recorded twice, or without inbound invoices.
                if (Chance(15)) {
                    // The return is recorded once, or twice in 20% of cases. Each record is R in
                    // 80% and P otherwise, so one invoice can hold records of both kinds.
                    const int records = Chance(20) ? 2 : 1;
                    for (int i = 0; i < records; ++i)
                        Row("talvo_ven.devolucao_pedido (id_devolucao_pedido, sequencial_nota_saida, tipo_devolucao)",
                            {QString::number(++ret), QString::number(key),
                             Chance(80) ? QStringLiteral("'R'") : QStringLiteral("'P'")});
                    // how picks the return's shape. 0 is one inbound invoice for the whole total.
                    // 1 is two inbound invoices whose sum is the total to the cent. 2 is half the
                    // total, a partial return. 3 is a return with no inbound invoice.
                    const int how = Below(4);
                    // Holds one total per inbound invoice of the return.
                    QStringList parts;
                    // Parsed back from the two-decimal text, so the parts are cut from the rounded
                    // total.
                    const double whole = total.toDouble();
                    // A one-part return carries the total text exactly as the invoice has it.
                    if (how == 0) parts << total;
                    else if (how == 1)
                        parts << QString::number(whole / 3, 'f', 2)
                              << QString::number(whole - QString::number(whole / 3, 'f', 2).toDouble(), 'f', 2);
                    else if (how == 2) parts << QString::number(whole / 2, 'f', 2);
                    // For example, a total of 1000.00 with how 1 gives 333.33 and 1000.00 - 333.33
                    // = 666.67. Each part gets its own inbound invoice, customer return and link
                    // row pointing back to this invoice.
                    for (const QString& part : parts) {
                        // Each part's inbound invoice is made here.
                        const int back = newInbound(part);
                        // Customer return ids follow this counter.
                        ++customerReturn;
                        // A customer return names its inbound invoice.
                        Row("talvo_ven.devolucao_cliente (id_devolucao_cliente, sequencial_nota_entrada)",
                            {QString::number(customerReturn), QString::number(back)});
                        // The link row reuses the customer return's id as its own id.
                        Row("talvo_ven.devolucao_cliente_nota (id_devolucao_cliente_nota, id_devolucao_cliente, "
                            "sequencial_nota_saida)",
                            {QString::number(customerReturn), QString::number(customerReturn), QString::number(key)});
                    }
                }
            }
            // Freight documents: none, one, two or three; now and then one whose inbound invoice is missing.
            const int documents = Chance(50) ? 0 : Chance(70) ? 1 : 2 + Below(2);
            // Documents are none in 50% of cases, one in 35% (70% of the rest), and otherwise two
            // or three. In 4% of documents the inbound invoice id is 900000 + document, which no
            // row has. Otherwise a new inbound invoice with a random total is made.
            for (int d = 0; d < documents; ++d)
                Row("talvo_mat.nota_entrada_documentos (id_nota_entrada_documentos, sequencial_nota_entrada, "
                    "nota_saida_relacionada)",
                    {QString::number(++document),
                     QString::number(Chance(4) ? 900000 + document : newInbound(Amount(100, 3000, 2))), QString::number(key)});
        }
    }
};

// A value as text, null as "null". Numbers to `digits` significant digits: PostgreSQL adds decimals exactly;
// SQLite adds binary floating-point numbers, whose last bits depend on the order the terms come in, which
// neither text fixes (a weight total of ten million kilograms may end in ...117 or ...1170001 at 15 digits).
QString Show(const QVariant& v, int digits)
{
    // Both an invalid QVariant and a SQL null print as null.
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: return QString::number(v.toDouble(), 'g', digits);
    // ISO form without milliseconds.
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODate);
    // All other types print as their text.
    default: return v.toString();
    }
}

}   // namespace

// QtTest runs the slots in the order they are declared: sameRows for each seed, then demoMonth,
// then changedRuleShows for each data row. The month and the reference rows are kept between them
// through FLoaded and FReference.
class tst_freight_equality : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sameRows_data();
    void sameRows();
    void demoMonth();
    void changedRuleShows_data();
    void changedRuleShows();

private:
    // Empties every freight table and forgets the loaded month.
    void Wipe();
    // Loads the random month for seed, unless it is already loaded.
    void Load(quint32 seed);
    // Runs statement s with filter f on the fixture's engine and returns its lines of text.
    QStringList Rows(const TStatement& s, const TFilter& f);
    // The engine form of the statement for the fixture's engine.
    QString EngineText() const { return FreightQuery::Text(FDb->Engine()); }
    // The Oracle text in each of the engine slots of a TStatement.
    TStatement Reference() const;
    // The engine statement with the fixture engine's text replaced.
    TStatement WithText(const QString& text) const;

    // One database for the whole run. Created in initTestCase and released in cleanupTestCase.
    std::unique_ptr<ErpdbFixture> FDb;
    // The seed of the month in the tables, or 0 once they have been wiped.
    quint32 FLoaded = 0;
    // Filled on demand by changedRuleShows and emptied whenever the tables change.
    QHash<int, QStringList> FReference;   // rows of the Oracle text on the loaded month, per filter
};

void tst_freight_equality::initTestCase()
{
    // Every test function here shares this one fixture.
    FDb = std::make_unique<ErpdbFixture>();
    FDb->Database();
}

void tst_freight_equality::cleanupTestCase() { FDb.reset(); }

void tst_freight_equality::Wipe()
{
    // One DELETE per table listed by freightfx::Tables(), sent as a single script.
    QStringList wipe;
    for (const QString& t : freightfx::Tables()) wipe << QStringLiteral("DELETE FROM ") + t;
    FDb->Exec(wipe.join(QStringLiteral(";\n")));
    // Nothing is loaded now, so the next Load call always rebuilds.
    FLoaded = 0;
    // The cached reference rows described the old data.
    FReference.clear();
}

void tst_freight_equality::Load(quint32 seed)
{
    // The changedRuleShows data rows all use seed 11, so they load the month once and share its
    // cached reference rows.
    if (FLoaded == seed) return;
    Wipe();
    // Two thousand invoices. sameRows expects the filters to list over 3000 lines from a month of
    // this size.
    FDb->Exec(TRandomMonth(seed, 2000).Script());
    FLoaded = seed;
    FReference.clear();
}

TStatement tst_freight_equality::Reference() const
{
    // The reference has the Oracle text in every slot, so on each engine it runs the Oracle text
    // as adapted to that engine.
    TStatement s;
    s.Oracle = FreightQuery::ReferenceText(TEngine::Oracle);
    s.SQLite = FreightQuery::ReferenceText(TEngine::SQLite);
    s.PostgreSQL = FreightQuery::ReferenceText(TEngine::PostgreSQL);
    return s;
}

// The statement with this text on the fixture's engine (the Oracle lines are the statement's own).
TStatement tst_freight_equality::WithText(const QString& text) const
{
    // Starts from the engine statement, so its Oracle text and any other slot stay as they are.
    // Only the slot the fixture runs is overwritten; any engine other than PostgreSQL gets the
    // SQLite slot.
    TStatement s = FreightQuery::Statement();
    (FDb->Engine() == TEngine::PostgreSQL ? s.PostgreSQL : s.SQLite) = text;
    return s;
}

// Every row as text, and first the columns' names and types.
QStringList tst_freight_equality::Rows(const TStatement& s, const TFilter& f)
{
    // A new query on the connection named Data_Base, discarded when this method returns.
    auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(s);
    // A null code is bound as SQL null by clearing the parameter. Any other code is bound as a
    // float, so 103.0 and 103 bind alike.
    const auto bindCode = [&](const char* name, const QVariant& v) {
        if (v.isNull()) q->ParamByName(QLatin1String(name)).Clear();
        else q->ParamByName(QLatin1String(name)).AsFloat(v.toDouble());
    };
    bindCode("EMPRESA", f.Empresa);
    bindCode("TRANSPORTADORA", f.Transportadora);
    // Both dates are bound at midnight. An invoice issued at 10:00 on the final day therefore
    // falls outside the range.
    q->ParamByName(QStringLiteral("DATA_INICIAL")).AsDate(platform::app::ToDateTime(f.Inicial.startOfDay()));
    q->ParamByName(QStringLiteral("DATA_FINAL")).AsDate(platform::app::ToDateTime(f.Final.startOfDay()));
    // A null plate clears the parameter. Otherwise the text is bound, TODAS included.
    if (f.Placa.isNull()) q->ParamByName(QStringLiteral("PLACA_VEICULO")).Clear();
    else q->ParamByName(QStringLiteral("PLACA_VEICULO")).AsString(f.Placa.toString());
    // The digit count Show uses for this engine. Fewer digits on SQLite hide how its binary sums
    // differ in the last bits.
    const int digits = FDb->Engine() == TEngine::PostgreSQL ? 15 : 12;
    // Collects the header line and every row line of the run.
    QStringList rows;
    q->ForEachRow(
        [&] {
            // The values of one row.
            QStringList values;
            // Every column in field order, so a column moved to another position shows as a
            // difference.
            for (int c = 0; c < q->FieldCount(); ++c) values << Show(q->Fields(c).Value(), digits);
            // One line per row. Its values are joined by |.
            rows << values.join(u'|');
        },
        [&] {
            // Gathered from the open query's fields.
            QStringList columns;
            for (int c = 0; c < q->FieldCount(); ++c)
                columns << q->Fields(c).FieldName() + u' ' + platform::db::FieldTypeName(q->Fields(c).DataType());
            // The header line is joined the same way as the rows.
            rows << columns.join(u'|');
        });
    // Header and row lines, in the order the callbacks added them.
    return rows;
}

void tst_freight_equality::sameRows_data()
{
    QTest::addColumn<quint32>("seed");
    // Three seeds give three different months. Each month is loaded once and used for every
    // filter.
    for (quint32 seed : {11u, 22u, 33u}) QTest::addRow("seed %u", seed) << seed;
}

// Every filter, every row and every column, in order.
void tst_freight_equality::sameRows()
{
    QFETCH(quint32, seed);
    // Reloads only when the seed differs from the month already loaded.
    Load(seed);
    int listed = 0;
    // Runs each filter on the reference statement and on the engine statement, against the same
    // data.
    for (const TFilter& f : Filters()) {
        const QStringList reference = Rows(Reference(), f);
        const QStringList rows = Rows(FreightQuery::Statement(), f);
        // Compares line by line up to the shorter list, so a failure names the filter, the first
        // differing line and both texts. The count is compared only after that.
        for (qsizetype i = 0; i < std::min(reference.size(), rows.size()); ++i)
            QVERIFY2(rows.at(i) == reference.at(i),
                     qPrintable(QStringLiteral("%1, row %2:\n  %3\n  %4")
                                    .arg(QLatin1String(f.Name))
                                    .arg(i)
                                    .arg(rows.at(i), reference.at(i))));
        // Any extra or missing rows at the end show here.
        QCOMPARE(rows.size(), reference.size());
        // Counts header lines too, one per filter: nine out of the total.
        listed += int(rows.size());
    }
    // The months are not empty: the comparison compares something.
    QVERIFY2(listed > 3000, qPrintable(QString::number(listed)));
}

// The sample month of the demo, the data the other tests and the demo's files show.
void tst_freight_equality::demoMonth()
{
    // The demo generator fills the tables itself, so any random month goes first.
    Wipe();
    // Fills the tables with the demo generator at its demo size.
    erpdb::TGenerator(FDb->Handle()).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("demo")));
    // The first filter covers every company, carrier and plate over the whole period.
    const TFilter& all = Filters().front();
    const QStringList reference = Rows(Reference(), all);
    const QStringList rows = Rows(FreightQuery::Statement(), all);
    // More than 300 lines, header included, so the month is not nearly empty.
    QVERIFY(reference.size() > 300);
    // Compares line by line up to the shorter list, so a failure shows the first differing line.
    for (qsizetype i = 0; i < std::min(reference.size(), rows.size()); ++i)
        QVERIFY2(rows.at(i) == reference.at(i),
                 qPrintable(QStringLiteral("row %1:\n  %2\n  %3").arg(i).arg(rows.at(i), reference.at(i))));
    // Catches extra or missing rows at the end.
    QCOMPARE(rows.size(), reference.size());
    // Leaves the tables empty with FLoaded at 0, so changedRuleShows loads seed 11 again.
    Wipe();
}

// One rule of the statement changed at a time in the engine's form: some filter must list other rows.
void tst_freight_equality::changedRuleShows_data()
{
    // The text each data row looks for in the engine text.
    QTest::addColumn<QString>("from");
    // Its replacement in the engine text.
    QTest::addColumn<QString>("to");
    // The permission check is written differently on PostgreSQL and SQLite, so its from text
    // depends on the engine.
    const bool pg = ErpdbFixture::OnPostgres();
    // Each data row swaps one fragment of the engine text. The random month holds a case for every
    // rule, so each swap must change the rows of at least one filter.
    QTest::newRow("cancelled invoices") << "N.SITUACAO <> 'C'"
                                        << "N.SITUACAO <> 'X'";
    QTest::newRow("invoices without status") << "N.SITUACAO <> 'C'"
                                             << "COALESCE(N.SITUACAO, 'N') <> 'C'";
    QTest::newRow("invoices without origin") << "N.ORIGEM <> 'M'"
                                             << "COALESCE(N.ORIGEM, 'P') <> 'M'";
    // With > in place of BETWEEN, the first day's midnight invoices drop out. Keys 3 and 4 always
    // have such an issue time.
    QTest::newRow("first day from midnight") << "N.DATA_EMISSAO BETWEEN :DATA_INICIAL AND :DATA_FINAL"
                                             << "N.DATA_EMISSAO > :DATA_INICIAL AND N.DATA_EMISSAO <= :DATA_FINAL";
    QTest::newRow("items neither by lot nor in bulk") << "IP.MODO_EMBARQUE = 'B'"
                                                      << "IP.MODO_EMBARQUE IS NOT NULL";
    QTest::newRow("items of unknown products") << "JOIN TALVO_VEN.PRODUTO PR"
                                               << "LEFT JOIN TALVO_VEN.PRODUTO PR";
    QTest::newRow("no tare for CCO") << "PR.TIPO_CLASSIFICACAO = 'CCO'"
                                     << "PR.TIPO_CLASSIFICACAO = 'CFR'";
    // The generator gives a measured tare of 0 to 20% of inbound lots, and only those rows
    // separate the two conditions.
    QTest::newRow("measured tare of 0") << "WHEN COALESCE(LE.TARA_TOTAL, 0) <> 0 THEN LE.TARA_TOTAL"
                                        << "WHEN LE.TARA_TOTAL IS NOT NULL THEN LE.TARA_TOTAL";
    QTest::newRow("production tare") << "+ COALESCE(PR.TARA_PRODUCAO, 0)"
                                     << "+ 0";
    QTest::newRow("packaging weight") << "+ COALESCE(E.PESO, 0)"
                                      << "+ 0";
    QTest::newRow("lot without weight") << "ELSE IPL.PESO +"
                                        << "ELSE COALESCE(IPL.PESO, 0) +";
    QTest::newRow("bulk without quantity to invoice") << "* IP.QUANTIDADE_FATURAR"
                                                      << "* COALESCE(IP.QUANTIDADE_FATURAR, 1)";
    QTest::newRow("bulk weight") << "THEN COALESCE(IP.QUANTIDADE_PESO, 0)"
                                 << "THEN 0";
    // A quarter of manual invoices have freight 0. Allowing >= 0 lists them.
    QTest::newRow("manual invoices without freight") << "AND N.FRETE > 0"
                                                     << "AND N.FRETE >= 0";
    QTest::newRow("manual freight value") << "N.PLACA_VEICULO, 0, 0, 1,"
                                          << "N.PLACA_VEICULO, N.FRETE, 0, 1,";
    QTest::newRow("full return needs freight on the invoice") << "G.FRETE_NOTA > 0"
                                                              << "G.FRETE_NOTA >= 0";
    QTest::newRow("full return kind") << "DP.TIPO_DEVOLUCAO = 'R'"
                                      << "DP.TIPO_DEVOLUCAO IS NOT NULL";
    QTest::newRow("full return value") << "ROUND(G.VALOR_TOTAL_NOTA, 2) ="
                                       << "ROUND(G.VALOR_TOTAL_NOTA, 2) >=";
    QTest::newRow("shipment without freight value") << "ELSE COALESCE(G.VALOR_FRETE, 0)"
                                                    << "ELSE G.VALOR_FRETE";
    QTest::newRow("order without expenses") << "COALESCE(G.DESPESA_ADICIONAL, 0) DESPESA_ADICIONAL"
                                            << "G.DESPESA_ADICIONAL DESPESA_ADICIONAL";
    // Carrier 105 has two supplier rows with the same bank data, and this factor on its weight is
    // what tells them apart.
    QTest::newRow("supplier records with the same bank data") << "G.PESO * COALESCE(F.COPIAS, 1)"
                                                              << "G.PESO";
    // Carrier 104 has no supplier. Without the COALESCE its agency prints as null instead of -.
    QTest::newRow("carrier without supplier") << "COALESCE(F.AGENCIA, '-')"
                                              << "F.AGENCIA";
    // Customer state is null in 10% of customers.
    QTest::newRow("customer without state") << "COALESCE(C.UF, '')"
                                            << "C.UF";
    // Shipments with a null plate would be listed once both sides are coalesced to empty text.
    QTest::newRow("null plates") << "R.PLACA_VEICULO = CASE WHEN COALESCE(:PLACA_VEICULO, 'TODAS') = 'TODAS' THEN R.PLACA_VEICULO"
                                 << "COALESCE(R.PLACA_VEICULO, '') = CASE WHEN COALESCE(:PLACA_VEICULO, 'TODAS') = 'TODAS' THEN "
                                    "COALESCE(R.PLACA_VEICULO, '')";
    // The company filter falls back to the row's own company, so every company passes. The filter
    // for company 1 then lists all of them.
    QTest::newRow("company filter") << "THEN P.CODIGO_EMPRESA ELSE :EMPRESA END"
                                    << "THEN P.CODIGO_EMPRESA ELSE P.CODIGO_EMPRESA END";
    QTest::newRow("carrier filter") << "THEN R.SEQUENCIAL_TRANSPORTADORA ELSE :TRANSPORTADORA END"
                                    << "THEN R.SEQUENCIAL_TRANSPORTADORA ELSE R.SEQUENCIAL_TRANSPORTADORA END";
    // Replacing the check with 1 = 1 brings company 3's rows into every filter.
    QTest::newRow("permission") << (pg ? "P.CODIGO_EMPRESA IN (SELECT * FROM TALVO.EMPRESAS_PERMITIDAS())"
                                       : "talvo_permissao_empresa(P.CODIGO_EMPRESA) = 1")
                                << "1 = 1";
    // In 4% of freight documents the inbound invoice is missing. These rows tell whether such
    // documents are kept.
    QTest::newRow("freight documents of missing inbound invoices")
        << "WHERE NEX.SEQUENCIAL_NOTA_ENTRADA = ND.SEQUENCIAL_NOTA_ENTRADA"
        << "WHERE NEX.SEQUENCIAL_NOTA_ENTRADA IS NOT NULL";
    // An inner join drops the half of the invoices that have no freight documents.
    QTest::newRow("invoices without freight documents") << "LEFT JOIN TALVO_MAT.NOTA_ENTRADA_DOCUMENTOS ND"
                                                        << "JOIN TALVO_MAT.NOTA_ENTRADA_DOCUMENTOS ND";
    // The carriers' totals, kept per company as well; the general total stays the same.
    QTest::newRow("carrier total across companies")
        << "SELECT X.TRANSPORTADORA, SUM(X.PESO_BRUTO) PESO\nGROUP BY X.TRANSPORTADORA)\nWHERE TT.TRANSPORTADORA = "
           "X.TRANSPORTADORA"
        << "SELECT X.TRANSPORTADORA, X.CODIGO_EMPRESA, SUM(X.PESO_BRUTO) PESO\nGROUP BY X.TRANSPORTADORA, X.CODIGO_EMPRESA)\n"
           "WHERE TT.TRANSPORTADORA = X.TRANSPORTADORA AND TT.CODIGO_EMPRESA = X.CODIGO_EMPRESA";
    // Manual invoices have a null shipment, so NULLS FIRST moves them ahead of the shipments.
    QTest::newRow("manual invoices after the shipments") << "X.SEQUENCIAL_ROMANEIO NULLS LAST"
                                                         << "X.SEQUENCIAL_ROMANEIO NULLS FIRST";
    // Carriers 101 and 103 share a name. Sorting by code instead of by name moves them apart.
    QTest::newRow("carriers sorted by name") << "X.RAZAO_SOCIAL_TRANSPORTADORA NULLS LAST,"
                                             << "X.SEQUENCIAL_TRANSPORTADORA,";
}

void tst_freight_equality::changedRuleShows()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Every data row uses the same month. Reference rows cached by one data row serve the
    // following ones.
    Load(11);
    // A rule written in several places is changed in each: one line of `from` and `to` per place.
    const QStringList froms = from.split(u'\n'), tos = to.split(u'\n');
    // Each from line needs a to line.
    QCOMPARE(froms.size(), tos.size());
    // The engine text for the fixture's engine, before any replacement.
    QString text = EngineText();
    for (qsizetype i = 0; i < froms.size(); ++i) {
        // A fragment missing from the text would leave the statement unchanged. The row would then
        // fail for the wrong reason, so it is checked here by name.
        QVERIFY2(text.contains(froms[i]), qPrintable(froms[i]));
        // Replaces every occurrence, so a rule written in several places of one text changes in
        // all of them.
        text.replace(froms[i], tos[i]);
    }
    // Only the fixture engine's slot gets the changed text.
    const TStatement changed = WithText(text);
    // The reference rows of each filter are computed only the first time any data row needs them.
    for (std::size_t i = 0; i < Filters().size(); ++i) {
        if (!FReference.contains(int(i))) FReference.insert(int(i), Rows(Reference(), Filters()[i]));
        // The first filter whose rows differ ends the row as a pass, so later filters are not run.
        if (Rows(changed, Filters()[i]) != FReference.value(int(i))) return;
    }
    // No filter showed the change.
    QFAIL("the changed rule gives the same rows for every filter");
}

// A test main with no GUI application.
QTEST_GUILESS_MAIN(tst_freight_equality)
#include "tst_freight_equality.moc"
