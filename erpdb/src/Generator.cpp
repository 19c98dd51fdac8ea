/*
 * Fills the database behind a session handle with a reproducible sample of ERP data: companies,
 * carriers with their supplier rows, customers, packagings, products, shipments, orders, items,
 * lots, outbound and inbound invoices, returns and freight documents. TGeneratorSize::Parse turns
 * a preset name or an invoice count into table sizes. TGenerator::Generate adds the companies
 * through AddCompany, then writes every other table inside one transaction, using one prepared
 * TInserter per table. Every random choice comes from one TRandom seeded with the generator's
 * seed, so the same seed and size give the same rows. Adding, removing or reordering any draw
 * changes every row that follows it.
 */
#include "erpdb/src/Generator.h"

#include "erpdb/src/Erpdb.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Session.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace erpdb {

namespace {

using platform::app::EDatabaseError;

// splitmix64: small, fast and the same on every platform and compiler, unlike the standard
// library's distributions.
class TRandom {
public:
    // Seed 0 is usable, because the state is stepped before it is mixed.
    explicit TRandom(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next()
    {
        // The state only moves by a fixed step; the spread comes from the multiply-xor rounds that
        // follow. Each value therefore depends only on the seed and on how many draws came before
        // it.
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n
    int Below(int n) { return n <= 1 ? 0 : int(Next() % std::uint64_t(n)); }
    // lo <= result <= hi
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    // Percent chance.
    bool Chance(double percent) { return double(Next() % 1000000) < percent * 10000.0; }
    // A value with the given number of decimals in [lo, hi].
    double Amount(double lo, double hi, int decimals)
    {
        double scale = 1;
        for (int i = 0; i < decimals; ++i) scale *= 10;
        // steps is the number of grid points above lo, truncated. For Amount(800, 60000, 2): scale
        // 100, steps 5920000, and the result is 800 plus k/100 for k in 0..5920000. Exactly one
        // number is drawn per call.
        const auto steps = std::int64_t((hi - lo) * scale);
        return lo + double(std::int64_t(Next() % std::uint64_t(steps + 1))) / scale;
    }

private:
    std::uint64_t FState;
};

// One prepared INSERT reused for every row of a table.
class TInserter {
public:
    TInserter(const QSqlDatabase& db, const QString& table, const QStringList& columns) : FQuery(db)
    {
        // The query is forward-only and is prepared once. The table and column names are pasted
        // into the SQL as given.
        FQuery.setForwardOnly(true);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        FSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), marks.join(u','));
        if (!FQuery.prepare(FSql)) throw EDatabaseError(FQuery.lastError().text() + QStringLiteral("\n") + FSql);
    }
    void Row(std::initializer_list<QVariant> values)
    {
        int i = 0;
        // Values are bound by position in list order. A failed exec throws with the SQL attached,
        // and FRows counts only rows that succeeded.
        for (const QVariant& v : values) FQuery.bindValue(i++, v);
        if (!FQuery.exec()) throw EDatabaseError(FQuery.lastError().text() + QStringLiteral("\n") + FSql);
        ++FRows;
    }
    qint64 Rows() const { return FRows; }

private:
    QSqlQuery FQuery;
    QString FSql;
    qint64 FRows = 0;
};

// One untyped null shared by every nullable column.
const QVariant Null;

QVariant Money(double v) { return QVariant(v); }

// Company names are used in turn by company code. Parse caps Companies at this array's size, so
// parsed sizes never repeat a name.
const std::array kCompanies{"FRIGORIFICO VALE DO TAQUARI LTDA", "FRIGORIFICO SERRA GAUCHA S/A",    "CARNES PAMPA SUL LTDA",
                            "FRIGORIFICO ALTO URUGUAI LTDA",    "INDUSTRIA DE CARNES MISSOES S/A", "FRIGORIFICO PLANALTO LTDA",
                            "CARNES CAMPOS GERAIS LTDA",        "FRIGORIFICO LITORAL NORTE S/A"};

const std::array kCarriers{"TRANSPORTES RODOFRIO LTDA",  "EXPRESSO GELADO LTDA",
                           "TRANSCARNES LOGISTICA LTDA", "FRIOSUL TRANSPORTES LTDA",
                           "RAPIDO SERRANO LTDA",        "TRANSPORTADORA BOI GORDO LTDA",
                           "LOGISTICA CADEIA FRIA S/A",  "TRANSPORTES TRES FRONTEIRAS LTDA",
                           "VIACAO REFRIGERADA LTDA",    "TRANSPAMPA CARGAS LTDA"};

const std::array kCustomerNames{"SUPERMERCADO BOM PRECO",
                                "ACOUGUE SAO JOSE",
                                "MERCADO CENTRAL",
                                "ATACADAO DO SUL",
                                "CASA DE CARNES PRIMAVERA",
                                "RESTAURANTE GAUCHO",
                                "COMERCIAL ALIMENTOS NOVA ERA",
                                "DISTRIBUIDORA SANTA RITA",
                                "EMPORIO DAS CARNES",
                                "SUPERMERCADOS RIO GRANDE",
                                "CHURRASCARIA FOGO DE CHAO",
                                "MERCADINHO ESPERANCA"};

struct TCity {
    const char* Name;
    const char* Uf;
};
// One city is drawn for each customer.
const std::array kCities{TCity{"PORTO ALEGRE", "RS"},   TCity{"CAXIAS DO SUL", "RS"},  TCity{"PASSO FUNDO", "RS"},
                         TCity{"FLORIANOPOLIS", "SC"},  TCity{"CHAPECO", "SC"},        TCity{"CURITIBA", "PR"},
                         TCity{"LONDRINA", "PR"},       TCity{"SAO PAULO", "SP"},      TCity{"CAMPINAS", "SP"},
                         TCity{"RIO DE JANEIRO", "RJ"}, TCity{"BELO HORIZONTE", "MG"}, TCity{"CAMPO GRANDE", "MS"}};

// The last two entries are the by-weight kinds. The kind >= 10 test in Generate depends on their
// position.
const std::array kProducts{"COSTELA BOVINA CONGELADA",
                           "ALCATRA BOVINA RESFRIADA",
                           "PICANHA BOVINA RESFRIADA",
                           "CARNE MOIDA CONGELADA",
                           "PATINHO BOVINO CONGELADO",
                           "CUPIM BOVINO RESFRIADO",
                           "FIGADO BOVINO CONGELADO",
                           "LOMBO SUINO RESFRIADO",
                           "PERNIL SUINO CONGELADO",
                           "COXA DE FRANGO CONGELADA",
                           "SEBO BOVINO",
                           "OSSO BOVINO"};

// Seven characters: three letters, a digit, a letter in 60% of cases or else a digit, then two
// digits. Every call uses eight draws.
QString Plate(TRandom& r)
{
    QString p;
    for (int i = 0; i < 3; ++i) p += QChar(u'A' + r.Below(26));
    p += QChar(u'0' + r.Below(10));
    p += r.Chance(60) ? QChar(u'A' + r.Below(26)) : QChar(u'0' + r.Below(10));
    p += QChar(u'0' + r.Below(10));
    p += QChar(u'0' + r.Below(10));
    return p;
}

// Builds a timestamp string in one fixed month with zero padding, so Day(5, 8) gives the fifth at
// 08:00:00.
QString Day(int day, int hour = 0, int minute = 0)
{
    return QStringLiteral("2026-11-%1 %2:%3:00")
        .arg(day, 2, 10, QChar(u'0'))
        .arg(hour, 2, 10, QChar(u'0'))
        .arg(minute, 2, 10, QChar(u'0'));
}

}   // namespace

// Accepts a preset name or a positive invoice count, ignoring case and surrounding whitespace. Any
// other text returns a default TGeneratorSize. For 50000: 7 companies, 50 carriers, 5000
// customers, 300 products (capped), 5 items per order and 2 lots per item.
TGeneratorSize TGeneratorSize::Parse(const QString& text)
{
    TGeneratorSize s;
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("tiny")) {
        s = {12, 2, 3, 6, 6, 2, 2};
    } else if (t == QLatin1String("demo")) {
        s = {600, 3, 8, 120, 40, 4, 2};
    } else {
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!ok || n <= 0) return {};
        s.Invoices = n;
        s.Companies = std::clamp(2 + n / 10000, 2, int(kCompanies.size()));
        s.Carriers = std::clamp(n / 1000, 3, 60);
        s.Customers = std::clamp(n / 10, 6, 20000);
        s.Products = std::clamp(n / 100, 6, 300);
        s.ItemsPerOrder = 5;
        s.LotsPerItem = 2;
    }
    return s;
}

// ManualInvoices is not added, because manual invoices are already counted in Invoices.
qint64 TGeneratorCounts::Rows() const
{
    return Companies + Carriers + Suppliers + Customers + Products + Shipments + Orders + Items + Lots + InboundLots + Invoices +
        Returns + FreightDocuments;
}

TGenerator::TGenerator(quint32 handle, std::uint64_t seed) : FHandle(handle), FSeed(seed) {}

// The companies are added before the transaction begins, so the rollback below does not remove
// them.
TGeneratorCounts TGenerator::Generate(const TGeneratorSize& size)
{
    if (!size.IsValid()) throw EDatabaseError(QStringLiteral("Invalid sample size"));
    for (int c = 1; c <= size.Companies; ++c)
        AddCompany(FHandle, c, QString::fromLatin1(kCompanies[std::size_t(c - 1) % kCompanies.size()]), QByteArray(),
                   DefaultUser());
    QSqlDatabase db = platform::db::TSession::Default().Connection(FHandle);
    if (!db.transaction()) throw EDatabaseError(db.lastError().text());
    try {
        // A fresh TRandom is made for each call, so repeating Generate with the same seed draws
        // the same sequence.
        TRandom r(FSeed);
        TGeneratorCounts n;

        n.Companies = size.Companies;

        // Carriers: the second and the fourth share a name; every fourth has no supplier record,
        // so it has no bank data; one supplier lacks its check digits.
        TInserter transportadora(
            db, QStringLiteral("talvo_ven.transportadora"),
            {QStringLiteral("sequencial_transportadora"), QStringLiteral("razao_social"), QStringLiteral("id_entidade")});
        TInserter fornecedor(db, QStringLiteral("talvo_mat.fornecedor"),
                             {QStringLiteral("codigo_fornecedor"), QStringLiteral("id_entidade"), QStringLiteral("razao_social"),
                              QStringLiteral("codigo_banco"), QStringLiteral("codigo_agencia"), QStringLiteral("digito_agencia"),
                              QStringLiteral("conta_corrente_fornecedor"), QStringLiteral("digito_conta_corrente")});
        static const std::array kBanks{"001", "033", "104", "237", "341", "748"};
        std::vector<int> carriers;
        for (int i = 0; i < size.Carriers; ++i) {
            // Carrier codes start at 101 and entities at 5001. A supplier row shares its carrier's
            // entity, and its code is 9001 + i.
            const int code = 101 + i;
            const int entity = 5001 + i;
            const int nameIndex = i == 3 ? 1 : i;
            QString name = QString::fromLatin1(kCarriers[std::size_t(nameIndex) % kCarriers.size()]);
            // Names past the end of the list get a suffix: i = 12 takes the third name plus " 2"
            // (12 / 10 + 1).
            if (nameIndex >= int(kCarriers.size())) name += QStringLiteral(" %1").arg(nameIndex / int(kCarriers.size()) + 1);
            transportadora.Row({code, name, entity});
            carriers.push_back(code);
            // Skipped carriers come before any draw, so they use up no random numbers.
            if (i % 4 == 2) continue;
            const bool noDigits = i == 1;
            // A braced list evaluates its elements left to right, which keeps the draw order fixed
            // across compilers.
            fornecedor.Row({9001 + i, entity, name, QString::fromLatin1(kBanks[std::size_t(r.Below(int(kBanks.size())))]),
                            QString::number(r.Between(100, 9999)), noDigits ? Null : QVariant(QString::number(r.Below(10))),
                            QString::number(r.Between(10000, 999999)), noDigits ? Null : QVariant(QString::number(r.Below(10)))});
        }
        n.Carriers = transportadora.Rows();
        n.Suppliers = fornecedor.Rows();

        TInserter cliente(
            db, QStringLiteral("talvo_fin.cliente"),
            {QStringLiteral("codigo_cliente"), QStringLiteral("razao_social"), QStringLiteral("cidade"), QStringLiteral("uf")});
        for (int c = 1; c <= size.Customers; ++c) {
            const TCity& city = kCities[std::size_t(r.Below(int(kCities.size())))];
            QString name = QString::fromLatin1(kCustomerNames[std::size_t(c - 1) % kCustomerNames.size()]);
            // Names repeat after the list ends: customer 13 becomes the first name with " FILIAL
            // 1".
            if (c > int(kCustomerNames.size())) name += QStringLiteral(" FILIAL %1").arg((c - 1) / int(kCustomerNames.size()));
            cliente.Row({c, name, QString::fromLatin1(city.Name), QString::fromLatin1(city.Uf)});
        }
        n.Customers = cliente.Rows();

        TInserter embalagem(db, QStringLiteral("talvo_ven.embalagem"),
                            {QStringLiteral("id_embalagem"), QStringLiteral("descricao"), QStringLiteral("peso")});
        const int packagings = 6;
        // Six packagings, weighing 0.40 up to 1.15, with no draws.
        for (int e = 1; e <= packagings; ++e)
            embalagem.Row({e, QStringLiteral("CAIXA PAPELAO %1").arg(e), Money(0.25 + 0.15 * e)});

        TInserter produto(db, QStringLiteral("talvo_ven.produto"),
                          {QStringLiteral("sequencial_produto"), QStringLiteral("descricao"), QStringLiteral("id_embalagem"),
                           QStringLiteral("tipo_classificacao"), QStringLiteral("embalagem_individual"),
                           QStringLiteral("quantidade_embalagem"), QStringLiteral("tara_producao")});
        static const std::array kClassifications{"CFR", "CRE", "CCG"};
        for (int p = 1; p <= size.Products; ++p) {
            const std::size_t kind = std::size_t(p - 1) % kProducts.size();
            // Tallow and bones are sold by weight without packaging tare.
            const bool cco = kind >= 10 || r.Chance(5);
            produto.Row(
                {p, QString::fromLatin1(kProducts[kind]) + (p > int(kProducts.size()) ? QStringLiteral(" %1").arg(p) : QString()),
                 r.Chance(10) ? Null : QVariant(1 + r.Below(packagings)),
                 cco ? QVariant(QStringLiteral("CCO"))
                     : (r.Chance(10) ? Null : QVariant(QString::fromLatin1(kClassifications[std::size_t(r.Below(3))]))),
                 r.Chance(10) ? Null : Money(r.Amount(0.01, 0.05, 3)), QVariant(r.Between(1, 12)),
                 r.Chance(20) ? Null : Money(r.Amount(0, 0.5, 3))});
        }
        n.Products = produto.Rows();

        TInserter romaneio(db, QStringLiteral("talvo_ven.romaneio"),
                           {QStringLiteral("sequencial_romaneio"), QStringLiteral("sequencial_transportadora"),
                            QStringLiteral("placa_veiculo"), QStringLiteral("valor_frete"), QStringLiteral("data_romaneio")});
        TInserter pedido(db, QStringLiteral("talvo_ven.pedido"),
                         {QStringLiteral("sequencial_pedido"), QStringLiteral("numero_pedido"), QStringLiteral("codigo_empresa"),
                          QStringLiteral("codigo_cliente"), QStringLiteral("sequencial_romaneio"),
                          QStringLiteral("despesa_adicional"), QStringLiteral("data_pedido")});
        TInserter item(db, QStringLiteral("talvo_ven.item_pedido"),
                       {QStringLiteral("sequencial_item_pedido"), QStringLiteral("sequencial_pedido"),
                        QStringLiteral("sequencial_produto"), QStringLiteral("modo_embarque"), QStringLiteral("quantidade_peso"),
                        QStringLiteral("quantidade_faturar")});
        TInserter lote(db, QStringLiteral("talvo_ven.item_pedido_lote"),
                       {QStringLiteral("id_item_pedido_lote"), QStringLiteral("sequencial_item_pedido"), QStringLiteral("peso")});
        TInserter loteEntrada(
            db, QStringLiteral("talvo_pcp.lote_entrada"),
            {QStringLiteral("id_lote_entrada"), QStringLiteral("id_item_pedido_lote"), QStringLiteral("tara_total")});
        TInserter notaSaida(db, QStringLiteral("talvo_mat.nota_saida"),
                            {QStringLiteral("sequencial_nota_saida"), QStringLiteral("nota_saida"), QStringLiteral("serie"),
                             QStringLiteral("codigo_empresa"), QStringLiteral("codigo_cliente"),
                             QStringLiteral("sequencial_pedido"), QStringLiteral("sequencial_transportadora"),
                             QStringLiteral("placa_veiculo"), QStringLiteral("situacao"), QStringLiteral("origem"),
                             QStringLiteral("data_emissao"), QStringLiteral("frete"), QStringLiteral("valor_total"),
                             QStringLiteral("peso_bruto")});
        TInserter notaEntrada(db, QStringLiteral("talvo_mat.nota_entrada"),
                              {QStringLiteral("sequencial_nota_entrada"), QStringLiteral("nota_entrada"), QStringLiteral("serie"),
                               QStringLiteral("codigo_empresa"), QStringLiteral("data_emissao"), QStringLiteral("valor_total")});
        TInserter documento(db, QStringLiteral("talvo_mat.nota_entrada_documentos"),
                            {QStringLiteral("id_nota_entrada_documentos"), QStringLiteral("sequencial_nota_entrada"),
                             QStringLiteral("nota_saida_relacionada")});
        TInserter devolucaoPedido(
            db, QStringLiteral("talvo_ven.devolucao_pedido"),
            {QStringLiteral("id_devolucao_pedido"), QStringLiteral("sequencial_nota_saida"), QStringLiteral("tipo_devolucao")});
        TInserter devolucaoCliente(db, QStringLiteral("talvo_ven.devolucao_cliente"),
                                   {QStringLiteral("id_devolucao_cliente"), QStringLiteral("sequencial_nota_entrada")});
        TInserter devolucaoNota(db, QStringLiteral("talvo_ven.devolucao_cliente_nota"),
                                {QStringLiteral("id_devolucao_cliente_nota"), QStringLiteral("id_devolucao_cliente"),
                                 QStringLiteral("sequencial_nota_saida")});

        // Invoice numbers run separately for each company, indexed 1..Companies; slot 0 is unused.
        std::vector<int> invoiceNumber(std::size_t(size.Companies) + 1, 0);
        // The shipment currently being filled, how many more new orders it takes, and its carrier.
        int shipment = 0, shipmentLeft = 0, shipmentCarrier = 0;
        // Each key is pre-incremented, so every table's first key is 1.
        int orderKey = 0, itemKey = 0, lotKey = 0, inboundLotKey = 0, inboundKey = 0, documentKey = 0;
        int returnKey = 0, customerReturnKey = 0, customerReturnNoteKey = 0, inboundNumber = 0;
        // The order, company and customer of the previous order-based invoice, reused when an
        // order is billed a second time.
        int lastOrder = 0, lastCompany = 0, lastCustomer = 0;

        // Writes an inbound invoice dated 0 to 2 days after day, capped at 30, between 08:00 and
        // 17:00. Its number runs across all companies. Returns its key.
        auto inbound = [&](int company, int day, double total, int serie) {
            ++inboundKey;
            notaEntrada.Row({inboundKey, ++inboundNumber, serie, company, Day(std::min(day + r.Below(3), 30), 8 + r.Below(10)),
                             Money(total)});
            return inboundKey;
        };

        for (int i = 0; i < size.Invoices; ++i) {
            const int key = i + 1;
            // Issue days spread evenly over the month, at midnight.
            const int day = 1 + int(qint64(i) * 30 / size.Invoices);
            // These two draws happen for every invoice, manual ones included.
            const bool cancelled = r.Chance(2);
            const double total = r.Amount(800, 60000, 2);

            // Manual invoices are i = 7, 40, 73 and so on. Freight goes on i = 7 and 73, not on i
            // = 40.
            if (i % 33 == 7) {
                // Manual invoice (one in 33): no order and no shipment; every other one carries freight.
                const int company = 1 + r.Below(size.Companies);
                const bool freight = (i / 33) % 2 == 0;
                // A manual invoice has no order, origin "M", a randomly drawn carrier and a plate
                // that is null in 10% of cases.
                notaSaida.Row({key, ++invoiceNumber[std::size_t(company)], 1, company, 1 + r.Below(size.Customers), Null,
                               carriers[std::size_t(r.Below(int(carriers.size())))], r.Chance(10) ? Null : QVariant(Plate(r)),
                               cancelled ? QStringLiteral("C") : QStringLiteral("N"), QStringLiteral("M"), Day(day),
                               freight ? Money(r.Amount(50, 900, 2)) : Money(0), Money(total), Money(r.Amount(200, 9000, 3))});
                ++n.ManualInvoices;
            } else {
                int order = lastOrder;
                int company = lastCompany;
                int customer = lastCustomer;
                // Now and then an order is billed in a second invoice.
                if (lastOrder == 0 || !r.Chance(3)) {
                    // A shipment takes 3 to 10 new orders, all with one carrier, and is dated the
                    // day of the invoice that opened it.
                    if (shipmentLeft == 0) {
                        ++shipment;
                        shipmentLeft = r.Between(3, 10);
                        shipmentCarrier = carriers[std::size_t(r.Below(int(carriers.size())))];
                        romaneio.Row({shipment, shipmentCarrier, r.Chance(2) ? Null : QVariant(Plate(r)),
                                      r.Chance(3) ? Null : Money(r.Amount(600, 9000, 2)), Day(day)});
                    }
                    --shipmentLeft;
                    order = ++orderKey;
                    company = 1 + r.Below(size.Companies);
                    customer = 1 + r.Below(size.Customers);
                    // The order number is 100000 plus the key. The order is dated 0 to 2 days
                    // before the invoice, but never before day 1.
                    pedido.Row({order, 100000 + order, company, customer, shipment,
                                r.Chance(70) ? Null : Money(r.Amount(10, 400, 2)), Day(std::max(1, day - r.Below(3)))});
                    // From 1 to 2n - 1 items, averaging n. With 5 items per order that is 1 to 9;
                    // lots per item work the same way.
                    const int items = r.Between(1, 2 * size.ItemsPerOrder - 1);
                    for (int k = 0; k < items; ++k) {
                        ++itemKey;
                        const int kind = r.Below(100);
                        const int product = 1 + r.Below(size.Products);
                        // 80% are "C" items with lots and no weight, 12% are "B" bulk items with a
                        // weight, and 8% are "C" items with a weight and no lots.
                        if (kind < 80) {
                            item.Row({itemKey, order, product, QStringLiteral("C"), Null, Money(r.Between(1, 40))});
                            const int lots = r.Between(1, 2 * size.LotsPerItem - 1);
                            for (int l = 0; l < lots; ++l) {
                                ++lotKey;
                                lote.Row({lotKey, itemKey, r.Chance(1) ? Null : Money(r.Amount(5, 35, 3))});
                                // About a quarter of lots get an inbound lot, and the tare is zero
                                // in a fifth of those.
                                if (r.Chance(25))
                                    loteEntrada.Row(
                                        {++inboundLotKey, lotKey, r.Chance(20) ? Money(0) : Money(r.Amount(0.4, 2.5, 3))});
                            }
                        } else if (kind < 92) {
                            item.Row({itemKey, order, product, QStringLiteral("B"),
                                      r.Chance(5) ? Null : Money(r.Amount(50, 2000, 3)),
                                      r.Chance(5) ? Null : Money(r.Between(1, 60))});
                        } else {
                            // Neither lots nor bulk: not weighed by the freight report.
                            item.Row({itemKey, order, product, QStringLiteral("C"), Money(r.Amount(5, 100, 3)),
                                      Money(r.Between(1, 20))});
                        }
                    }
                }
                lastOrder = order;
                lastCompany = company;
                lastCustomer = customer;
                // A quarter of order invoices carry no freight.
                const double frete = r.Chance(25) ? 0 : r.Amount(50, 900, 2);
                // The carrier is the current shipment's. When an order is billed again it is also
                // that order's carrier, because only a new order can open a shipment.
                notaSaida.Row({key, ++invoiceNumber[std::size_t(company)], 1, company, customer, order, shipmentCarrier, Null,
                               cancelled ? QStringLiteral("C") : QStringLiteral("N"), QStringLiteral("P"), Day(day), Money(frete),
                               Money(total), Null});

                // Returns: a few whole ones (the inbound invoice gives back the full value), a few partial.
                if (frete > 0 && r.Chance(3)) {
                    const bool whole = r.Chance(50);
                    devolucaoPedido.Row({++returnKey, key, whole ? QStringLiteral("R") : QStringLiteral("P")});
                    // A partial return gives back 40% rounded to cents: 1234.56 becomes 493.82.
                    const int back = inbound(company, day, whole ? total : std::round(total * 40) / 100, 1);
                    devolucaoCliente.Row({++customerReturnKey, back});
                    // The customer return points to the inbound invoice, and its note points back
                    // to the outbound invoice key.
                    devolucaoNota.Row({++customerReturnNoteKey, customerReturnKey, key});
                    ++n.Returns;
                }
            }
            // Freight transport documents registered against the invoice: none, one, or now and then two.
            const int documents = r.Chance(45) ? (r.Chance(5) ? 2 : 1) : 0;
            for (int d = 0; d < documents; ++d) {
                const int doc = inbound(1 + r.Below(size.Companies), day, r.Amount(100, 3000, 2), 1 + r.Below(3));
                documento.Row({++documentKey, doc, key});
            }
        }
        n.Shipments = romaneio.Rows();
        n.Orders = pedido.Rows();
        n.Items = item.Rows();
        n.Lots = lote.Rows();
        n.InboundLots = loteEntrada.Rows();
        n.Invoices = notaSaida.Rows();
        n.FreightDocuments = documento.Rows();

        // A failed commit throws, and the catch below rolls back.
        if (!db.commit()) throw EDatabaseError(db.lastError().text());
        return n;
    } catch (...) {
        // Any exception, including a failed Row, rolls back every insert since the transaction
        // began and is then rethrown.
        db.rollback();
        throw;
    }
}

}   // namespace erpdb
