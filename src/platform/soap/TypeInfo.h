#pragma once
// Type information the generated bindings publish and the serializer walks: kinds, fields with their
// flags and storage, arrays, enumerations and interface methods. All of it is constant data, built
// by the compiler, so loading the library costs nothing for it.
#include <QtGlobal>

namespace platform::soap {

class TRemotable;

// The storage of each kind in a field or a result; a call's argument of the three object kinds is a
// const pointer to the caller's object instead.
enum class TKind : quint8 {
    None,   // no value (an operation without result)
    Text,   // QString
    Int,   // qint32
    Short,   // qint16
    Long,   // qint64
    UnsignedByte,   // quint8
    Double,   // double
    Boolean,   // bool
    Enumeration,   // int ordinal
    Decimal,   // std::unique_ptr<TXSDecimal>
    DateTime,   // std::unique_ptr<TXSDateTime>
    Object,   // std::unique_ptr<TRemotable>
    Array,   // TObjectArray, QStringList, QList<qint32>, QList<int>, QByteArray or QVariantList
    XmlDocument,   // TXMLDocumentRef (counted)
    Any,   // QVariant
};

// Field and parameter flags, as registered.
enum TFieldFlag : int {
    ffOptional = 1,
    ffUnbounded = 2,
    ffNillable = 4,
    ffUnqualified = 8,
    ffReference = 128,
};

struct TTypeInfo {
    TKind Kind;
    const char* Name;   // binding name
};

struct TFieldInfo {
    const char* Name;   // element name
    TKind Kind;
    int Flags;
    const TTypeInfo* Type;   // class, array or enumeration; null for the simple kinds
    void* (*Addr)(TRemotable*);   // the value member, in the storage of its kind
    bool* (*Present)(TRemotable*);   // presence flag of an optional field, else null
};

struct TClassInfo : TTypeInfo {
    const TClassInfo* Base;   // null for a class straight on TRemotable
    const TFieldInfo* Fields;
    int FieldCount;
    TRemotable* (*Create)();
};

struct TArrayInfo : TTypeInfo {
    TKind ElementKind;
    const TTypeInfo* Element;   // class or enumeration of the elements, else null
};

struct TEnumInfo : TTypeInfo {
    const char* const* Values;   // XML texts in ordinal order
    int Count;
};

enum class TParamDir : quint8 { In, InOut, Out };

struct TParamDef {
    const char* Name;
    TKind Kind;
    const TTypeInfo* Type;
    TParamDir Dir;
};

struct TMethodDef {
    const char* Name;
    const TParamDef* Params;
    int ParamCount;
    TKind ResultKind;
    const TTypeInfo* ResultType;
};

struct TInterfaceInfo {
    const char* Name;
    const TMethodDef* Methods;
    int MethodCount;
};

// True when cls is base or derives from it.
inline bool InheritsFrom(const TClassInfo* cls, const TClassInfo* base)
{
    for (; cls; cls = cls->Base)
        if (cls == base) return true;
    return false;
}

}   // namespace platform::soap
