#pragma once
// The remotable base of every data contract, the arrays of contracts, and the runtime's value
// objects for decimals, date-times and XML documents.
#include "platform/soap/TypeInfo.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace platform::soap {

class TRemotable {
public:
    TRemotable();
    virtual ~TRemotable();
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;

    // Null for the runtime's own value objects (decimal, date-time).
    virtual const TClassInfo* ClassInfo() const { return nullptr; }

    // Instances alive now, and an observer told of each destruction (tests count ownership with them).
    static qint64 LiveCount();
    using TDestroyObserver = void (*)(const TRemotable*);
    static void SetDestroyObserver(TDestroyObserver observer);
};

// An array of contract objects; it owns its elements. Clear destroys them first to last, clearing
// each slot before the element goes.
class TObjectArray {
public:
    TObjectArray() = default;
    ~TObjectArray() { Clear(); }
    TObjectArray(TObjectArray&& other) noexcept : FItems(std::move(other.FItems)) { other.FItems.clear(); }
    TObjectArray& operator=(TObjectArray&& other) noexcept
    {
        if (this != &other) {
            Clear();
            FItems = std::move(other.FItems);
            other.FItems.clear();
        }
        return *this;
    }
    TObjectArray(const TObjectArray&) = delete;
    TObjectArray& operator=(const TObjectArray&) = delete;

    qsizetype Length() const { return qsizetype(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TRemotable* ItemAt(qsizetype i) const { return FItems[size_t(i)].get(); }   // null for a nil item
    void AppendItem(std::unique_ptr<TRemotable> item) { FItems.push_back(std::move(item)); }
    void Clear();

private:
    std::vector<std::unique_ptr<TRemotable>> FItems;
};

template <class T>
class TArray : public TObjectArray {
public:
    TArray() = default;
    template <class... U>
    requires(sizeof...(U) > 0) explicit TArray(std::unique_ptr<U>... items) { (Append(std::move(items)), ...); }
    T* operator[](qsizetype i) const { return static_cast<T*>(ItemAt(i)); }
    void Append(std::unique_ptr<T> item) { AppendItem(std::move(item)); }
};

// xsd:decimal held exactly as its digits: never through a binary floating point.
class TXSDecimal : public TRemotable {
public:
    TXSDecimal() = default;
    explicit TXSDecimal(const QString& text);   // throws ESOAPError on a malformed number

    // Accepts the xsd:decimal forms (sign, digits, point, digits) and, leniently, an exponent, which
    // is applied by moving the point.
    static bool TryParse(const QString& text, TXSDecimal& out);
    void SetText(const QString& text);
    // Plain form for the wire: "-12.50", "0.1"; a zero is never signed.
    QString AsText() const;
    bool IsNegative() const { return FNegative; }
    int Scale() const { return FScale; }

    bool operator==(const TXSDecimal& o) const;   // by value: 1.50 == 1.5

private:
    bool FNegative = false;
    QString FDigits = QStringLiteral("0");   // no leading zeros except a single one
    int FScale = 0;   // digits after the point
};

// xsd:dateTime, with its fractions of a second and its time zone kept as received.
class TXSDateTime : public TRemotable {
public:
    TXSDateTime() = default;
    explicit TXSDateTime(const QString& text);   // throws ESOAPError on a malformed value

    static bool TryParse(const QString& text, TXSDateTime& out);
    QString AsText() const;

    int Year() const { return FYear; }
    int Month() const { return FMonth; }
    int Day() const { return FDay; }
    int Hour() const { return FHour; }
    int Minute() const { return FMinute; }
    int Second() const { return FSecond; }
    const QString& Fraction() const { return FFraction; }   // digits after the point, may be empty
    bool HasTimeZone() const { return FHasZone; }
    int ZoneOffsetMinutes() const { return FZoneMinutes; }

private:
    int FYear = 1, FMonth = 1, FDay = 1, FHour = 0, FMinute = 0, FSecond = 0;
    QString FFraction;
    bool FHasZone = false;
    int FZoneMinutes = 0;
};

// An XML document held by counted reference; the text is the element as received.
class TXMLDocument {
public:
    explicit TXMLDocument(QString xml) : FXml(std::move(xml)) {}
    const QString& Xml() const { return FXml; }

private:
    QString FXml;
};
using TXMLDocumentRef = QSharedPointer<TXMLDocument>;

}   // namespace platform::soap
