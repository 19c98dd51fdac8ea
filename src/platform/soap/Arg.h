#pragma once
// Values as the serializer reads and writes them, typed by kind: the storage of each kind, a reference
// to a stored value that only compiles when the value has its kind's storage, a call's argument and
// the storage of its result.
#include "platform/soap/Remotable.h"

namespace platform::soap {

// The C++ storage of each kind of value in a field or a result: objects are owned.
template <TKind K>
struct TStorage;
template <>
struct TStorage<TKind::Text> {
    using Type = QString;
};
template <>
struct TStorage<TKind::Int> {
    using Type = qint32;
};
template <>
struct TStorage<TKind::Short> {
    using Type = qint16;
};
template <>
struct TStorage<TKind::Long> {
    using Type = qint64;
};
template <>
struct TStorage<TKind::UnsignedByte> {
    using Type = quint8;
};
template <>
struct TStorage<TKind::Double> {
    using Type = double;
};
template <>
struct TStorage<TKind::Boolean> {
    using Type = bool;
};
template <>
struct TStorage<TKind::Enumeration> {
    using Type = int;
};
template <>
struct TStorage<TKind::Decimal> {
    using Type = std::unique_ptr<TXSDecimal>;
};
template <>
struct TStorage<TKind::DateTime> {
    using Type = std::unique_ptr<TXSDateTime>;
};
template <>
struct TStorage<TKind::Object> {
    using Type = std::unique_ptr<TRemotable>;
};
template <>
struct TStorage<TKind::XmlDocument> {
    using Type = TXMLDocumentRef;
};
template <>
struct TStorage<TKind::Any> {
    using Type = QVariant;
};

// A value handed to a call is held as stored, except an object: the caller's, lent for the call
// (null: no value).
template <TKind K>
struct TInput {
    using Type = typename TStorage<K>::Type;
};
template <>
struct TInput<TKind::Decimal> {
    using Type = const TXSDecimal*;
};
template <>
struct TInput<TKind::DateTime> {
    using Type = const TXSDateTime*;
};
template <>
struct TInput<TKind::Object> {
    using Type = const TRemotable*;
};

// The storage of an array, by the kind of its elements.
template <TKind E>
struct TArrayStorage;
template <>
struct TArrayStorage<TKind::Object> {
    using Type = TObjectArray;
};
template <>
struct TArrayStorage<TKind::Text> {
    using Type = QStringList;
};
template <>
struct TArrayStorage<TKind::Int> {
    using Type = QList<qint32>;
};
template <>
struct TArrayStorage<TKind::Enumeration> {
    using Type = QList<qint32>;
};
template <>
struct TArrayStorage<TKind::UnsignedByte> {
    using Type = QByteArray;
};
template <>
struct TArrayStorage<TKind::Any> {
    using Type = QVariantList;
};

// An argument of a call, with the kind it is stored as.
struct TArg {
    TKind Kind = TKind::None;
    TKind ElementKind = TKind::None;   // arrays
    void* Value = nullptr;   // null: no value (sent as nil where the service accepts it)
};

// Where a call puts its result: a type of its own, so that an argument cannot stand for it.
struct TResultArg {
    TKind Kind = TKind::None;
    TKind ElementKind = TKind::None;
    void* Value = nullptr;
};

template <TKind K>
TArg Arg(typename TInput<K>::Type& v)
{
    return {K, TKind::None, &v};
}

template <TKind E>
TArg ArrayArg(typename TArrayStorage<E>::Type& v)
{
    return {TKind::Array, E, &v};
}

template <TKind K>
TResultArg Result(typename TStorage<K>::Type& v)
{
    return {K, TKind::None, &v};
}

template <TKind E>
TResultArg ArrayResult(typename TArrayStorage<E>::Type& v)
{
    return {TKind::Array, E, &v};
}

// A nillable value given no value.
inline TArg NoValue(TKind kind) { return {kind, TKind::None, nullptr}; }

// The address of a field's value for the field tables: compiles only when the member has the storage
// of the kind the table declares.
template <TKind K>
void* Stored(typename TStorage<K>::Type& member)
{
    return &member;
}

template <TKind E>
void* StoredArray(typename TArrayStorage<E>::Type& member)
{
    return &member;
}

}   // namespace platform::soap
