/*
 * Header-only helpers that write the INSERT statements for freight fixtures as plain SQL text. Lit
 * turns one QVariant into a literal, and Values joins a row of them. Each builder pairs a fixed
 * column list with its arguments and fixes some columns itself. Base and Shipped combine builders
 * into statement lists for whole situations. Nothing here runs SQL; running the statements and
 * clearing the tables listed by Tables is left to the caller.
 */
#pragma once
// Small builders of the rows the sales freight query reads, as SQL text, so each test's
// fixture reads as the situation it shows.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace freightfx {

inline QString Lit(const QVariant& v)
{
    // Invalid and null variants both become NULL, which is how null_ and any explicit null
    // QVariant reach the database.
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString) {
        // Strings are quoted, with embedded quotes doubled, so O'NEIL becomes 'O''NEIL'. Codes
        // such as "341" therefore stay text with their digits intact.
        QString s = v.toString();
        s.replace(u'\'', QStringLiteral("''"));
        return u'\'' + s + u'\'';
    }
    // Numbers go out bare through toString, so 0.5 gives 0.5 and 5001 gives 5001.
    return v.toString();
}

inline QString Values(std::initializer_list<QVariant> values)
{
    QStringList parts;
    for (const QVariant& v : values) parts << Lit(v);
    return parts.join(QStringLiteral(", "));
}

// A default QVariant is invalid, so passing null_ anywhere writes NULL in that column.
inline const QVariant null_;

// Every table a fixture fills: the user's companies, the companies and the freight tables.
inline QStringList Tables()
{
    // Only names are returned: the company and user-company rows these tables need come from
    // outside this header.
    return {QStringLiteral("talvo.usuario_empresa"),
            QStringLiteral("talvo_fis.empresa"),
            QStringLiteral("talvo_ven.transportadora"),
            QStringLiteral("talvo_mat.fornecedor"),
            QStringLiteral("talvo_fin.cliente"),
            QStringLiteral("talvo_ven.embalagem"),
            QStringLiteral("talvo_ven.produto"),
            QStringLiteral("talvo_ven.romaneio"),
            QStringLiteral("talvo_ven.pedido"),
            QStringLiteral("talvo_ven.item_pedido"),
            QStringLiteral("talvo_ven.item_pedido_lote"),
            QStringLiteral("talvo_pcp.lote_entrada"),
            QStringLiteral("talvo_mat.nota_saida"),
            QStringLiteral("talvo_mat.nota_entrada"),
            QStringLiteral("talvo_mat.nota_entrada_documentos"),
            QStringLiteral("talvo_ven.devolucao_pedido"),
            QStringLiteral("talvo_ven.devolucao_cliente"),
            QStringLiteral("talvo_ven.devolucao_cliente_nota")};
}

inline QString Carrier(int code, const QString& name, const QVariant& entity)
{
    // entity is a QVariant so a carrier can be written with no entity.
    return QStringLiteral(
               "INSERT INTO talvo_ven.transportadora (sequencial_transportadora, razao_social, id_entidade) VALUES (%1)")
        .arg(Values({code, name, entity}));
}

inline QString Supplier(int code, int entity, const QVariant& bank, const QVariant& branch, const QVariant& branchDigit,
                        const QVariant& account, const QVariant& accountDigit)
{
    // The bank fields are QVariants so a test can leave any of them NULL.
    return QStringLiteral("INSERT INTO talvo_mat.fornecedor (codigo_fornecedor, id_entidade, codigo_banco, codigo_agencia, "
                          "digito_agencia, conta_corrente_fornecedor, digito_conta_corrente) VALUES (%1)")
        .arg(Values({code, entity, bank, branch, branchDigit, account, accountDigit}));
}

inline QString Customer(int code, const QString& name, const QVariant& city, const QVariant& uf)
{
    return QStringLiteral("INSERT INTO talvo_fin.cliente (codigo_cliente, razao_social, cidade, uf) VALUES (%1)")
        .arg(Values({code, name, city, uf}));
}

inline QString Packaging(int id, const QVariant& weight)
{
    // The description is always "CAIXA". Only the weight varies between fixtures.
    return QStringLiteral("INSERT INTO talvo_ven.embalagem (id_embalagem, descricao, peso) VALUES (%1)")
        .arg(Values({id, QStringLiteral("CAIXA"), weight}));
}

inline QString Product(int id, const QVariant& packaging, const QVariant& classification, const QVariant& individual,
                       const QVariant& perPackage, const QVariant& productionTare)
{
    // The description is derived from the id, so Product(3, ...) gets "PRODUTO 3".
    return QStringLiteral("INSERT INTO talvo_ven.produto (sequencial_produto, descricao, id_embalagem, tipo_classificacao, "
                          "embalagem_individual, quantidade_embalagem, tara_producao) VALUES (%1)")
        .arg(Values(
            {id, QStringLiteral("PRODUTO %1").arg(id), packaging, classification, individual, perPackage, productionTare}));
}

inline QString Shipment(int id, int carrier, const QVariant& plate, const QVariant& freight)
{
    return QStringLiteral("INSERT INTO talvo_ven.romaneio (sequencial_romaneio, sequencial_transportadora, placa_veiculo, "
                          "valor_frete) VALUES (%1)")
        .arg(Values({id, carrier, plate, freight}));
}

inline QString Order(int id, int company, int customer, int shipment, const QVariant& expenses)
{
    return QStringLiteral("INSERT INTO talvo_ven.pedido (sequencial_pedido, numero_pedido, codigo_empresa, codigo_cliente, "
                          "sequencial_romaneio, despesa_adicional) VALUES (%1)")
        .arg(Values({id, 5000 + id, company, customer, shipment, expenses}));
}

inline QString Item(int id, int order, int product, const QVariant& mode, const QVariant& weight, const QVariant& toInvoice)
{
    return QStringLiteral("INSERT INTO talvo_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, sequencial_produto, "
                          "modo_embarque, quantidade_peso, quantidade_faturar) VALUES (%1)")
        .arg(Values({id, order, product, mode, weight, toInvoice}));
}

inline QString Lot(int id, int item, const QVariant& weight)
{
    return QStringLiteral(
               "INSERT INTO talvo_ven.item_pedido_lote (id_item_pedido_lote, sequencial_item_pedido, peso) VALUES (%1)")
        .arg(Values({id, item, weight}));
}

inline QString InboundLot(int id, int lot, const QVariant& tare)
{
    // The tare sits on the inbound lot, which points at an order-item lot by id.
    return QStringLiteral("INSERT INTO talvo_pcp.lote_entrada (id_lote_entrada, id_item_pedido_lote, tara_total) VALUES (%1)")
        .arg(Values({id, lot, tare}));
}

// An outbound invoice of an order (its number is 1000 + id).
inline QString Invoice(int id, int company, int order, const QString& issued, const QVariant& freight,
                       const QVariant& total = 5000, const QVariant& status = QStringLiteral("N"),
                       const QVariant& origin = QStringLiteral("P"))
{
    return QStringLiteral(
               "INSERT INTO talvo_mat.nota_saida (sequencial_nota_saida, nota_saida, serie, codigo_empresa, codigo_cliente, "
               "sequencial_pedido, situacao, origem, data_emissao, frete, valor_total) VALUES (%1)")
        .arg(Values({id, 1000 + id, 1, company, 1, order, status, origin, issued, freight, total}));
}

inline QString ManualInvoice(int id, int company, int carrier, const QVariant& plate, const QString& issued,
                             const QVariant& freight, const QVariant& weight)
{
    return QStringLiteral(
               "INSERT INTO talvo_mat.nota_saida (sequencial_nota_saida, nota_saida, serie, codigo_empresa, codigo_cliente, "
               "sequencial_transportadora, placa_veiculo, situacao, origem, data_emissao, frete, valor_total, peso_bruto) VALUES "
               "(%1)")
        .arg(Values({id, 1000 + id, 1, company, 1, carrier, plate, QStringLiteral("N"), QStringLiteral("M"), issued, freight, 900,
                     weight}));
}

inline QString InboundInvoice(int id, int number, const QVariant& serie, const QString& issued, const QVariant& total)
{
    // Inbound invoices always belong to company 1.
    return QStringLiteral("INSERT INTO talvo_mat.nota_entrada (sequencial_nota_entrada, nota_entrada, serie, codigo_empresa, "
                          "data_emissao, valor_total) VALUES (%1)")
        .arg(Values({id, number, serie, 1, issued, total}));
}

inline QString FreightDocument(int id, int inbound, int invoice)
{
    // The inbound invoice is tied to an outbound one through nota_saida_relacionada.
    return QStringLiteral("INSERT INTO talvo_mat.nota_entrada_documentos (id_nota_entrada_documentos, sequencial_nota_entrada, "
                          "nota_saida_relacionada) VALUES (%1)")
        .arg(Values({id, inbound, invoice}));
}

inline QString ReturnRecord(int id, int invoice, const QVariant& kind)
{
    return QStringLiteral(
               "INSERT INTO talvo_ven.devolucao_pedido (id_devolucao_pedido, sequencial_nota_saida, tipo_devolucao) VALUES (%1)")
        .arg(Values({id, invoice, kind}));
}

// A customer return of an invoice through one inbound invoice (the inbound invoice itself apart).
inline QStringList CustomerReturn(int id, int inbound, int invoice)
{
    // The header and its line share the same id, and the line's id_devolucao_cliente points back
    // at the header.
    return {QStringLiteral("INSERT INTO talvo_ven.devolucao_cliente (id_devolucao_cliente, sequencial_nota_entrada) VALUES (%1)")
                .arg(Values({id, inbound})),
            QStringLiteral("INSERT INTO talvo_ven.devolucao_cliente_nota (id_devolucao_cliente_nota, id_devolucao_cliente, "
                           "sequencial_nota_saida) VALUES (%1)")
                .arg(Values({id, id, invoice}))};
}

// The rows every fixture starts from (the two companies 1 and 2 apart): a carrier with bank data, a customer,
// a packaging of 0.5 kg and three products: 1 with a package tare of 1.0 kg
// (0.02 x 10 + 0.5 + 0.3), 2 the same but classified "CCO", 3 without any tare data.
inline QStringList Base()
{
    // Supplier 9001 is written with entity 5001, the same entity as carrier 101. Product 3 has
    // every tare-related column NULL.
    return {Carrier(101, QStringLiteral("ALFA TRANSPORTES"), 5001),
            Supplier(9001, 5001, QStringLiteral("341"), QStringLiteral("1234"), QStringLiteral("5"), QStringLiteral("67890"),
                     QStringLiteral("1")),
            Customer(1, QStringLiteral("CLIENTE UM"), QStringLiteral("PORTO ALEGRE"), QStringLiteral("RS")),
            Packaging(1, 0.5),
            Product(1, 1, QStringLiteral("CFR"), 0.02, 10, 0.3),
            Product(2, 1, QStringLiteral("CCO"), 0.02, 10, 0.3),
            Product(3, null_, null_, null_, null_, null_)};
}

// One invoice (id n) of one order (id n) in one shipment (id n) of carrier 101 with plate "AAA1111",
// shipment freight 1000, invoice freight 100, one item of product 1 with one lot of 10 kg:
// weight 11 kg.
inline QStringList Shipped(int n, const QString& issued = QStringLiteral("2026-11-10 00:00:00"), int company = 1,
                           const QVariant& plate = QStringLiteral("AAA1111"), int carrier = 101)
{
    // Every row id comes from n, so Shipped(2) writes order number 5002 and invoice number 1002.
    // The order carries expenses of 12.5; the item has mode "C", a NULL weight and 1 to invoice.
    return {Shipment(n, carrier, plate, 1000), Order(n, company, 1, n, 12.5), Item(n, n, 1, QStringLiteral("C"), null_, 1),
            Lot(n, n, 10), Invoice(n, company, n, issued, 100)};
}

}   // namespace freightfx
