#pragma once
// Deterministic sample data of the sales freight tables: the same size gives the same rows.
#include <QString>

#include <cstdint>

namespace erpdb {

struct TGeneratorSize {
    int Invoices = 0;   // outbound invoices of the month, manual ones included
    int Companies = 0;
    int Carriers = 0;
    int Customers = 0;
    int Products = 0;
    int ItemsPerOrder = 0;   // average
    int LotsPerItem = 0;   // average for items shipped by lot

    // "tiny", "demo" or a number of invoices; nullopt-like Invoices == 0 when the text is not a size.
    static TGeneratorSize Parse(const QString& text);
    bool IsValid() const { return Invoices > 0; }
};

struct TGeneratorCounts {
    qint64 Companies = 0, Carriers = 0, Suppliers = 0, Customers = 0, Products = 0, Shipments = 0, Orders = 0, Items = 0,
           Lots = 0, InboundLots = 0, Invoices = 0, ManualInvoices = 0, Returns = 0, FreightDocuments = 0;
    qint64 Rows() const;
};

// Fills the companies and the sales freight tables of an open, empty ERP database (a connection
// of the engine's session); the companies are granted to the ERP's default user. The rows are written in one
// transaction; on failure it is rolled back and the error thrown as platform::app::EDatabaseError.
class TGenerator {
public:
    explicit TGenerator(quint32 handle, std::uint64_t seed = 20261101);
    TGeneratorCounts Generate(const TGeneratorSize& size);

private:
    quint32 FHandle;
    std::uint64_t FSeed;
};

}   // namespace erpdb
