/*
 * Keeps a query's buffered rows column by column in 8-byte slots, turning each QVariant into a
 * kind and bits through Encode and back through Decode. Texts go to a pool that is searched
 * through a hash while interning; values with no compact form go to a list of kept variants; nulls
 * are bits in a per-column list of words. Store writes one cell and, the first time a column sees
 * a second kind, gives that column a per-row kind list. Reset must come first to create the
 * columns; rows are added with one Append per column and then EndRow, and Seal drops the look-up
 * table once fetching ends.
 */
#include "platform/db/RowStore.h"

#include <QDateTime>
#include <cstring>

namespace platform::db {

// Rows in blocks of 4096: growing never copies what is stored, and a small result takes a small first
// block only.
template <class T>
class TRowStore::TBlocks {
public:
    // Shift 12 gives blocks of 4096 rows, and an index splits into block i >> 12 and position i &
    // 4095: row 5000 is block 1, position 904.
    static constexpr size_t Shift = 12, Size = size_t(1) << Shift, Mask = Size - 1;

    void PushBack(T v)
    {
        // The block the next value falls in; a new block is started exactly when this is one past
        // the last one.
        const size_t b = FSize >> Shift;
        if (b == FBlocks.size()) {
            FBlocks.emplace_back();
            // The first block reserves room for 16 and grows as an ordinary vector; every later
            // block reserves its full 4096 at once, so filling it never reallocates.
            FBlocks.back().reserve(b == 0 ? 16 : Size);
        }
        FBlocks[b].push_back(v);
        ++FSize;
    }
    T& operator[](size_t i) { return FBlocks[i >> Shift][i & Mask]; }
    const T& operator[](size_t i) const { return FBlocks[i >> Shift][i & Mask]; }
    size_t Count() const { return FSize; }
    // Keeps the first block and its capacity so the next rows reuse it; every later block is
    // freed.
    void DropAll()
    {
        if (FBlocks.size() > 1) FBlocks.resize(1);
        if (!FBlocks.empty()) FBlocks[0].clear();
        FSize = 0;
    }
    // Releases every block, the first one included.
    void Free()
    {
        FBlocks.clear();
        FBlocks.shrink_to_fit();
        FSize = 0;
    }
    // Counts capacity, not size, so reserved room in the outer vector and in each block is
    // included.
    qint64 Bytes() const
    {
        qint64 n = qint64(FBlocks.capacity() * sizeof(std::vector<T>));
        for (const auto& b : FBlocks) n += qint64(b.capacity() * sizeof(T));
        return n;
    }

private:
    std::vector<std::vector<T>> FBlocks;
    size_t FSize = 0;
};

// One column's cells: a slot per row always, a kind byte per row only after Mixed is set, and a
// null bit per row.
struct TRowStore::TColumn {
    TBlocks<std::uint64_t> Slots;
    TBlocks<std::uint8_t> Kinds;   // per row, only once the column holds two kinds
    std::vector<std::uint64_t> Nulls;   // one bit per row
    TKind Kind = kNone;   // every non-null cell's kind while Kinds is not in use
    bool Mixed = false;
    // Set by the first null the column stores; that null's type becomes NullType, which Decode
    // gives back for every null cell.
    bool HasNullType = false;
    QMetaType NullType;   // the type a null of this column carries (the driver's)

    // Word row >> 6, bit row & 63, so row 70 is bit 6 of word 1; the word must already exist,
    // which Store ensures by adding one at every 64th new row.
    bool NullAt(size_t row) const { return (Nulls[row >> 6] >> (row & 63)) & 1u; }
    void SetNull(size_t row, bool on)
    {
        const std::uint64_t bit = std::uint64_t(1) << (row & 63);
        if (on) Nulls[row >> 6] |= bit;
        else Nulls[row >> 6] &= ~bit;
    }
    // While the column is not Mixed, the single Kind answers for every row, null rows too, so
    // NullAt has to be asked first.
    TKind KindAt(size_t row) const { return Mixed ? TKind(Kinds[row]) : Kind; }
};

TRowStore::TRowStore() = default;
TRowStore::~TRowStore() = default;
TRowStore::TRowStore(TRowStore&&) noexcept = default;
TRowStore& TRowStore::operator=(TRowStore&&) noexcept = default;

// Builds fresh empty columns, so every earlier cell, text and kept variant is dropped along with
// its memory.
void TRowStore::Reset(int columns, bool intern)
{
    FColumns.clear();
    FColumns.shrink_to_fit();
    for (int c = 0; c < columns; ++c) FColumns.push_back(std::make_unique<TColumn>());
    FRows = 0;
    FIntern = intern;
    FStrings.clear();
    FStrings.shrink_to_fit();
    FStringIndex = {};
    FVariants.clear();
    FVariants.shrink_to_fit();
    // Index 0 and 1: the null text and the empty one, which a look-up table would take for one.
    FStrings.emplace_back();
    FStrings.emplace_back(QLatin1String(""));
}

// Empties the rows but keeps the column objects, their first blocks and each column's null type;
// the two reserved texts stay at 0 and 1.
void TRowStore::DropRows()
{
    for (auto& c : FColumns) {
        c->Slots.DropAll();
        c->Kinds.DropAll();
        c->Nulls.clear();
        c->Kind = kNone;
        c->Mixed = false;
    }
    FRows = 0;
    FStrings.resize(2);
    FStringIndex.clear();
    FVariants.clear();
}

// From here on AddString appends every new text without looking for an equal one, and the hash's
// memory is released.
void TRowStore::Seal()
{
    // Texts written later (cached edits) are few: they are added as they come.
    FIntern = false;
    FStringIndex = {};
    FStrings.shrink_to_fit();
    FVariants.shrink_to_fit();
    for (auto& c : FColumns) c->Nulls.shrink_to_fit();
}

// Returns the text's pool index: 0 for a null text and 1 for an empty one without touching the
// pool, an earlier equal text's index while interning, otherwise a new index at the end.
std::uint64_t TRowStore::AddString(const QString& s)
{
    if (s.isNull()) return 0;
    if (s.isEmpty()) return 1;
    if (FIntern) {
        const auto it = FStringIndex.constFind(s);
        if (it != FStringIndex.constEnd()) return it.value();
    }
    const auto index = static_cast<std::uint32_t>(FStrings.size());
    FStrings.push_back(s);
    if (FIntern) FStringIndex.insert(s, index);
    return index;
}

// The digit groups accumulate into one number, each digit multiplying what came before by 10, so
// "YYYY-MM-DD" yields Y*10000 + M*100 + D in the upper 32 bits, and the time groups do the same
// below: "12:34:56" gives 123456. A rejected text leaves kind and bits untouched.
bool TRowStore::PackIsoText(const QString& s, TKind& kind, std::uint64_t& bits)
{
    const qsizetype n = s.size();
    // The length test comes first so that every fixed position read below exists.
    if (n != 10 && n != 19) return false;
    const QChar* p = s.constData();
    auto digits = [p](int at, int count, std::uint32_t& v) {
        for (int i = 0; i < count; ++i) {
            const char16_t c = p[at + i].unicode();
            if (c < u'0' || c > u'9') return false;
            v = v * 10 + (c - u'0');
        }
        return true;
    };
    if (p[4] != u'-' || p[7] != u'-') return false;
    std::uint32_t date = 0;
    if (!digits(0, 4, date) || !digits(5, 2, date) || !digits(8, 2, date)) return false;
    if (n == 10) {
        kind = kIsoDate;
        bits = std::uint64_t(date) << 32;
        return true;
    }
    if (p[10] != u' ' || p[13] != u':' || p[16] != u':') return false;
    std::uint32_t time = 0;
    if (!digits(11, 2, time) || !digits(14, 2, time) || !digits(17, 2, time)) return false;
    kind = kIsoDateTime;
    bits = (std::uint64_t(date) << 32) | time;
    return true;
}

// Splits each half back by division, 123456 giving 12, 34 and 56; a date-only value has 0 in its
// lower half.
void TRowStore::UnpackIso(std::uint64_t bits, int& y, int& mo, int& d, int& h, int& mi, int& s)
{
    const auto date = std::uint32_t(bits >> 32), time = std::uint32_t(bits);
    y = int(date / 10000);
    mo = int(date / 100 % 100);
    d = int(date % 100);
    h = int(time / 10000);
    mi = int(time / 100 % 100);
    s = int(time % 100);
}

namespace {

// Rebuilds the text with fixed widths and leading zeros, so a packed value reads back as exactly
// the characters PackIsoText accepted.
QString IsoText(std::uint64_t bits, bool withTime)
{
    int y, mo, d, h, mi, s;
    TRowStore::UnpackIso(bits, y, mo, d, h, mi, s);
    char16_t buf[19];
    auto put = [&buf](int at, int v, int width) {
        // Writes digits from the right, one per position, for exactly width positions.
        for (int i = width - 1; i >= 0; --i, v /= 10) buf[at + i] = char16_t(u'0' + v % 10);
    };
    put(0, y, 4);
    buf[4] = u'-';
    put(5, mo, 2);
    buf[7] = u'-';
    put(8, d, 2);
    if (!withTime) return QString(reinterpret_cast<const QChar*>(buf), 10);
    buf[10] = u' ';
    put(11, h, 2);
    buf[13] = u':';
    put(14, mi, 2);
    buf[16] = u':';
    put(17, s, 2);
    return QString(reinterpret_cast<const QChar*>(buf), 19);
}

// memcpy keeps the double's exact bit pattern, so the value comes back bit for bit.
std::uint64_t DoubleBits(double d)
{
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double BitsDouble(std::uint64_t b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

}   // namespace

// Chooses the kind by the variant's exact type id; an unlisted type, an invalid date or time, or a
// date-time in neither local time nor UTC is kept as the variant itself, with bits its index in
// the kept list.
void TRowStore::Encode(const QVariant& v, TKind& kind, std::uint64_t& bits)
{
    switch (v.typeId()) {
    case QMetaType::Int:
        kind = kInt;
        // The int is widened through qint64, so a negative value is sign-extended; Decode
        // truncates it back to int.
        bits = std::uint64_t(qint64(*static_cast<const int*>(v.constData())));
        return;
    case QMetaType::LongLong:
        kind = kLongLong;
        bits = std::uint64_t(*static_cast<const qlonglong*>(v.constData()));
        return;
    case QMetaType::Double:
        kind = kDouble;
        bits = DoubleBits(*static_cast<const double*>(v.constData()));
        return;
    case QMetaType::Bool:
        kind = kBool;
        bits = *static_cast<const bool*>(v.constData()) ? 1 : 0;
        return;
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        // Text in either ISO shape is stored as packed digits instead of in the pool.
        if (PackIsoText(s, kind, bits)) return;
        kind = kString;
        bits = AddString(s);
        return;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid()) {
            kind = kDate;
            bits = std::uint64_t(d.toJulianDay());
            return;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (t.isValid()) {
            kind = kTime;
            bits = std::uint64_t(t.msecsSinceStartOfDay());
            return;
        }
        break;
    }
    case QMetaType::QDateTime: {
        // The instant, so that a local time in an hour that repeats comes back as itself.
        const QDateTime dt = v.toDateTime();
        const Qt::TimeSpec zone = dt.timeSpec();
        if (dt.isValid() && (zone == Qt::LocalTime || zone == Qt::UTC)) {
            kind = zone == Qt::UTC ? kDateTimeUtc : kDateTimeLocal;
            bits = std::uint64_t(dt.toMSecsSinceEpoch());
            return;
        }
        break;
    }
    default: break;
    }
    kind = kVariant;
    bits = FVariants.size();
    FVariants.push_back(v);
}

// A null whose type matches the column's null type is only a bit; a null of any other type is kept
// as a variant so its type survives. With isNew a slot is appended (and a kind byte when Mixed);
// otherwise the row must already exist and its slot is overwritten.
void TRowStore::Store(TColumn& c, size_t row, bool isNew, const QVariant& v)
{
    bool null = false;
    TKind kind = kNone;
    std::uint64_t bits = 0;
    if (v.isNull()) {
        if (!c.HasNullType) {
            c.HasNullType = true;
            c.NullType = v.metaType();
        }
        if (v.metaType() == c.NullType) {
            null = true;
        } else {
            // A null of another type: kept as it came.
            kind = kVariant;
            bits = FVariants.size();
            FVariants.push_back(v);
        }
    } else {
        Encode(v, kind, bits);
    }
    if (isNew) {
        // Every 64th new row starts a null word, which SetNull below needs.
        if ((row & 63) == 0) c.Nulls.push_back(0);
        c.Slots.PushBack(bits);
        if (c.Mixed) c.Kinds.PushBack(kind);
    } else {
        c.Slots[row] = bits;
        if (c.Mixed) c.Kinds[row] = kind;
    }
    c.SetNull(row, null);
    // Nothing more changes for a null cell, an already mixed column, or a kind equal to the
    // column's.
    if (null || c.Mixed || kind == c.Kind) return;
    if (c.Kind == kNone) {
        c.Kind = kind;
        return;
    }
    // The column so far had one kind (null cells aside): each row now says its own.
    const TKind was = c.Kind;
    // Slots already holds the slot just written, so the loop gives Kinds one byte per slot: the
    // written row gets its new kind, every other row the old one, null rows included, which NullAt
    // overrides.
    const size_t rows = c.Slots.Count();
    c.Mixed = true;
    for (size_t r = 0; r < rows; ++r) c.Kinds.PushBack(r == row ? kind : was);
}

// Writes into the row at index Rows(); EndRow must follow once every column has its value.
void TRowStore::Append(int col, const QVariant& v) { Store(Column(col), size_t(FRows), true, v); }

// The row must already be stored in that column; its null bit and kind are updated along with the
// slot.
void TRowStore::Set(int row, int col, const QVariant& v) { Store(Column(col), size_t(row), false, v); }

// A null cell returns the default TCell, with Null set and Kind kNone.
TRowStore::TCell TRowStore::Cell(int row, int col) const
{
    const TColumn& c = Column(col);
    const auto r = size_t(row);
    if (c.NullAt(r)) return {};
    return {c.KindAt(r), false, c.Slots[r]};
}

bool TRowStore::IsNull(int row, int col) const { return Column(col).NullAt(size_t(row)); }

// Each kind reverses its Encode step; a null comes back as a null QVariant of the column's first
// null type.
QVariant TRowStore::Decode(const TCell& cell, int col) const
{
    if (cell.Null) return QVariant(Column(col).NullType);
    const std::uint64_t b = cell.Bits;
    switch (cell.Kind) {
    case kInt: return QVariant(int(qint64(b)));
    case kLongLong: return QVariant(qlonglong(b));
    case kDouble: return QVariant(BitsDouble(b));
    case kBool: return QVariant(b != 0);
    case kString: return QVariant(Text(b));
    case kIsoDate: return QVariant(IsoText(b, false));
    case kIsoDateTime: return QVariant(IsoText(b, true));
    case kDate: return QVariant(QDate::fromJulianDay(qint64(b)));
    case kTime: return QVariant(QTime::fromMSecsSinceStartOfDay(int(b)));
    case kDateTimeLocal:
    case kDateTimeUtc:
        return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(b), cell.Kind == kDateTimeUtc ? Qt::UTC : Qt::LocalTime));
    case kVariant: return Kept(b);
    case kNone: break;
    }
    return QVariant();
}

QVariant TRowStore::Get(int row, int col) const { return Decode(Cell(row, col), col); }

// An estimate: blocks and null words by capacity, each text by its handle plus its buffer only
// when that buffer is not shared, and the kept variants by capacity.
qint64 TRowStore::Bytes() const
{
    qint64 n = 0;
    for (const auto& c : FColumns) n += c->Slots.Bytes() + c->Kinds.Bytes() + qint64(c->Nulls.capacity() * 8);
    for (const QString& s : FStrings) n += qint64(sizeof(QString)) + (s.isDetached() ? s.capacity() * 2 + 24 : 0);
    n += qint64(FVariants.capacity() * sizeof(QVariant));
    return n;
}

}   // namespace platform::db
