#pragma once
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::db {

// The buffered rows of a query, column by column: numbers, dates and times as 8-byte numbers, texts
// once each in a pool (a repeated name costs an index), nulls as bits. A value reads back as the very
// variant the driver gave (type and value); what has no compact form is kept as that variant.
class TRowStore {
public:
    // How a cell's 8 bytes are to be read.
    enum TKind : std::uint8_t {
        kNone,   // no value stored yet in the column
        kVariant,   // index into the kept variants
        kInt,   // QMetaType::Int
        kLongLong,   // QMetaType::LongLong
        kDouble,   // bits of a double
        kBool,
        kString,   // index into the text pool
        kIsoDate,   // text "YYYY-MM-DD": (Y*10000 + M*100 + D) << 32
        kIsoDateTime,   // text "YYYY-MM-DD HH:MM:SS": date as above, H*10000 + M*100 + S below
        kDate,   // QDate: Julian day
        kDateTimeLocal,   // QDateTime in local time: msecs since the epoch
        kDateTimeUtc,   // same, in UTC
        kTime,   // QTime: msecs of the day
    };
    struct TCell {
        TKind Kind = kNone;
        bool Null = true;
        std::uint64_t Bits = 0;
    };

    TRowStore();
    ~TRowStore();
    TRowStore(TRowStore&&) noexcept;
    TRowStore& operator=(TRowStore&&) noexcept;

    // Empties the store for rows of `columns` values; `intern` shares equal texts (a whole result),
    // without it each text is kept as given (rows read once and dropped).
    void Reset(int columns, bool intern = true);
    int Columns() const { return static_cast<int>(FColumns.size()); }
    int Rows() const { return FRows; }

    // The next row's values, one per column in order, then EndRow.
    void Append(int col, const QVariant& v);
    void EndRow() { ++FRows; }
    // Drops every row but keeps the columns (and their first blocks) for the next ones.
    void DropRows();
    // The fetch is over: the look-up table of texts is no longer needed.
    void Seal();

    void Set(int row, int col, const QVariant& v);
    QVariant Get(int row, int col) const;
    TCell Cell(int row, int col) const;
    bool IsNull(int row, int col) const;
    const QString& Text(std::uint64_t bits) const { return FStrings[static_cast<size_t>(bits)]; }
    const QVariant& Kept(std::uint64_t bits) const { return FVariants[static_cast<size_t>(bits)]; }
    QVariant Decode(const TCell& c, int col) const;

    // Bytes held, for benchmarks.
    qint64 Bytes() const;

    // "YYYY-MM-DD" / "YYYY-MM-DD HH:MM:SS" packed as above (digits only, no calendar check).
    static bool PackIsoText(const QString& s, TKind& kind, std::uint64_t& bits);
    static void UnpackIso(std::uint64_t bits, int& y, int& mo, int& d, int& h, int& mi, int& s);

private:
    template <class T>
    class TBlocks;
    struct TColumn;
    TColumn& Column(int col) { return *FColumns[static_cast<size_t>(col)]; }
    const TColumn& Column(int col) const { return *FColumns[static_cast<size_t>(col)]; }
    void Encode(const QVariant& v, TKind& kind, std::uint64_t& bits);
    void Store(TColumn& c, size_t row, bool isNew, const QVariant& v);
    std::uint64_t AddString(const QString& s);

    std::vector<std::unique_ptr<TColumn>> FColumns;
    int FRows = 0;
    bool FIntern = true;
    std::vector<QString> FStrings;
    QHash<QString, std::uint32_t> FStringIndex;
    std::vector<QVariant> FVariants;
};

}   // namespace platform::db
