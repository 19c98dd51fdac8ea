/*
 * Turns a method call into a SOAP request and reads the answer back into the caller's storage,
 * guided by the type tables (TClassInfo, TArrayInfo, TEnumInfo, field and parameter lists) that
 * give each value's kind and where it lives. TWriter declares the namespace prefixes on the
 * envelope, then walks the In and InOut arguments through Value, Owned, Object, Fields and
 * ArrayItems. RPC answers are parsed whole into an XNode tree and read by TReader, so href
 * references can be looked up by id. Document answers are read token by token by TStreamReader as
 * chunks arrive, straight into the arguments and result. Both readers share the text parsers, the
 * depth and size limits, and the rule that a SOAP fault is thrown as ESOAPFault.
 */
#include "platform/soap/Serializer.h"

#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"
#include "platform/soap/SoapErrors.h"

#include <QByteArrayList>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace platform::soap {

namespace {

// Nesting limit shared by the writer and both readers: 200 element levels, or recursive Value
// calls on the writer side, before the call is refused. This keeps deep input from exhausting the
// stack.
const int kMaxDepth = 200;
// Answers larger than 64 MiB are refused. The limit is checked on a whole buffer, on the running
// total of streamed chunks, and on the RPC answer while it is collected.
const qsizetype kMaxResponse = qsizetype{64} * 1024 * 1024;

// Case-insensitive exact match. Only this charset takes the character-reference path in Build;
// every other encoding name, empty included, is sent as UTF-8.
bool IsLatin1(const QString& encoding) { return encoding.compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) == 0; }

const TRegisteredType& Registered(const TTypeInfo* type)
{
    // An unregistered type is an error rather than a null, so callers can use its namespace and
    // XML name directly.
    const TRegisteredType* r = RemClassRegistry().Find(type);
    if (!r) throw ESOAPError(QStringLiteral("Tipo não registrado: %1").arg(QLatin1String(type->Name)));
    return *r;
}

QString XsdName(TKind kind)
{
    // Gives the schema local name for xsi:type and SOAP-ENC:arrayType. Kinds without one, such as
    // objects and enumerations, fall back to anyType.
    switch (kind) {
    case TKind::Text: return QStringLiteral("string");
    case TKind::Int: return QStringLiteral("int");
    case TKind::Short: return QStringLiteral("short");
    case TKind::Long: return QStringLiteral("long");
    case TKind::UnsignedByte: return QStringLiteral("unsignedByte");
    case TKind::Double: return QStringLiteral("double");
    case TKind::Boolean: return QStringLiteral("boolean");
    case TKind::Decimal: return QStringLiteral("decimal");
    case TKind::DateTime: return QStringLiteral("dateTime");
    default: return QStringLiteral("anyType");
    }
}

QString DoubleText(double v)
{
    // The schema spells the special values NaN, INF and -INF. Every other value is written with 17
    // significant digits, enough to parse back to the same double; for example, 0.1 becomes
    // "0.10000000000000001".
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return QString::number(v, 'g', 17);
}

// Kinds whose value is an object reached through a pointer, so a missing value is a null pointer
// rather than an inline default.
bool IsObjectKind(TKind kind) { return kind == TKind::Decimal || kind == TKind::DateTime || kind == TKind::Object; }

// The object a call's argument of an object kind lends: the argument holds the address of its pointer.
const void* Lent(TKind kind, void* arg)
{
    // Each case reads the pointer with its own static type before it becomes const void*. Owned
    // later casts it back using the same kind.
    switch (kind) {
    case TKind::Decimal: return *static_cast<const TXSDecimal* const*>(arg);
    case TKind::DateTime: return *static_cast<const TXSDateTime* const*>(arg);
    default: return *static_cast<const TRemotable* const*>(arg);
    }
}

// --- writing

class TWriter {
public:
    // FRpc is true when the interface is not document-style. It switches on xsi:type attributes,
    // SOAP-ENC arrays and unqualified parameter elements. W writes into FText, which Build later
    // prefixes with the XML declaration.
    TWriter(const TRegisteredInterface& intf) : FIntf(intf), FRpc(!intf.Document), W(&FText) {}

    QByteArray Build(int method, void* const* args);

private:
    // Returns the prefix already recorded for the namespace. A new one is numbered after the map's
    // size: with five prefixes known, the next is "nx6".
    QString Prefix(const QString& uri)
    {
        const auto it = FPrefixes.constFind(uri);
        if (it != FPrefixes.constEnd()) return *it;
        // A namespace the envelope did not declare: declared on the element being written.
        const QString p = QStringLiteral("nx%1").arg(FPrefixes.size() + 1);
        FPrefixes.insert(uri, p);
        // Declared on the element whose start tag is still open, so Prefix must be called before
        // that element gets any content.
        W.writeNamespace(uri, p);
        return p;
    }
    void Start(const QString& uri, const QString& name)
    {
        // An empty namespace gives an unqualified element, as RPC parameters and ffUnqualified
        // fields need.
        if (uri.isEmpty()) W.writeStartElement(name);
        else W.writeStartElement(uri, name);
    }
    void XsiType(const QString& uri, const QString& name)
    {
        // The attribute value is a QName, so the type's namespace must have a prefix in scope.
        // Prefix supplies one, declaring it on this element if needed.
        W.writeAttribute(ns::XSI, QStringLiteral("type"), Prefix(uri) + u':' + name);
    }
    void Nil(const QString& uri, const QString& name)
    {
        // A nil element gets no xsi:type, even in RPC mode.
        Start(uri, name);
        W.writeAttribute(ns::XSI, QStringLiteral("nil"), QStringLiteral("true"));
        W.writeEndElement();
    }
    void Simple(const QString& uri, const QString& name, TKind kind, const QString& text)
    {
        // The writer escapes the text. Only RPC mode labels it with the schema name of its kind.
        Start(uri, name);
        if (FRpc) XsiType(ns::XSD, XsdName(kind));
        W.writeCharacters(text);
        W.writeEndElement();
    }
    // p points at the value's storage, laid out as its kind requires. itemName names the item
    // elements of a wrapped array in document mode.
    void Value(const QString& uri, const QString& name, TKind kind, const TTypeInfo* type, void* p, int flags,
               const QString& itemName, int depth);
    // A value of one of the object kinds (decimal, date-time, object); null is nil.
    void Owned(const QString& uri, const QString& name, TKind kind, const TTypeInfo* type, const void* obj, int flags, int depth);
    void Object(const QString& uri, const QString& name, const TClassInfo* declared, const TRemotable* obj, int flags, int depth);
    void Fields(const TRemotable* obj, const TClassInfo* cls, int depth);
    void ArrayItems(const TArrayInfo* arr, void* p, const QString& itemUri, const QString& itemName, int depth);
    void Any(const QString& uri, const QString& name, const QVariant& v);
    void Document(const TXMLDocumentRef& doc);

    // The interface outlives the writer; Build reads its namespace, encoding, method registrations
    // and unit.
    const TRegisteredInterface& FIntf;
    bool FRpc;
    QString FText;
    QXmlStreamWriter W;
    // Maps a namespace URI to its prefix. Build fills it with the envelope's declarations, and
    // Prefix adds element-level ones.
    QHash<QString, QString> FPrefixes;
};

// Writes the namespace declarations, Envelope, Body and a wrapper element named after the method,
// then each parameter that is not Out, in declaration order. It returns the text with an XML
// declaration, encoded as the interface asks.
QByteArray TWriter::Build(int method, void* const* args)
{
    // method indexes the interface's method table. reg is null when nothing extra was registered
    // for the method; then every parameter takes flags 0 and default names.
    const TMethodDef& m = FIntf.Info->Methods[method];
    const TRegisteredMethod* reg = FIntf.Method(QLatin1String(m.Name));
    // Declared before the envelope starts, so that it takes these prefixes itself.
    const QList<QPair<QString, QString>> fixed = {
        {ns::Envelope, QStringLiteral("SOAP-ENV")}, {ns::XSD, QStringLiteral("xsd")}, {ns::XSI, QStringLiteral("xsi")}};
    // Recording the fixed prefixes makes Prefix reuse them instead of inventing nx names for XSD,
    // XSI and the envelope.
    for (const auto& [uri, p] : fixed) {
        W.writeNamespace(uri, p);
        FPrefixes.insert(uri, p);
    }
    // SOAP-ENC is needed only in RPC mode, for arrays and the encodingStyle attribute.
    if (FRpc) {
        W.writeNamespace(ns::Encoding, QStringLiteral("SOAP-ENC"));
        FPrefixes.insert(ns::Encoding, QStringLiteral("SOAP-ENC"));
    }
    // Every namespace of the unit is declared once, on the envelope.
    QStringList unitNamespaces{FIntf.Namespace};
    // The interface's namespace comes first, then the namespace of each type registered for the
    // same unit, each listed once. This way most xsi:type values and qualified elements find a
    // prefix already on the envelope.
    for (const TRegisteredType* t : RemClassRegistry().TypesOf(FIntf.Unit))
        if (!unitNamespaces.contains(t->Namespace)) unitNamespaces.append(t->Namespace);
    for (const QString& uri : unitNamespaces)
        if (!uri.isEmpty() && !FPrefixes.contains(uri)) {
            // Only namespaces added here are counted. With the three fixed prefixes, the first
            // unit namespace becomes "ns1" in document mode, or "ns2" in RPC mode where SOAP-ENC
            // is a fourth entry.
            const QString p = QStringLiteral("ns%1").arg(FPrefixes.size() - fixed.size() + 1);
            W.writeNamespace(uri, p);
            FPrefixes.insert(uri, p);
        }
    W.writeStartElement(ns::Envelope, QStringLiteral("Envelope"));
    W.writeStartElement(ns::Envelope, QStringLiteral("Body"));
    // encodingStyle on Body marks SOAP encoding for the whole body.
    if (FRpc) W.writeAttribute(ns::Envelope, QStringLiteral("encodingStyle"), ns::Encoding);
    // The wrapper takes the interface namespace; if that is empty, the wrapper is unqualified.
    Start(FIntf.Namespace, QLatin1String(m.Name));
    for (int i = 0; i < m.ParamCount; ++i) {
        const TParamDef& p = m.Params[i];
        // Out parameters are only read back from the answer, never sent.
        if (p.Dir == TParamDir::Out) continue;
        const TRegisteredParam* rp = reg ? reg->Param(QLatin1String(p.Name)) : nullptr;
        const int flags = rp ? rp->Flags : 0;
        // A document parameter goes in the namespace registered for it, else in the interface's.
        const QString uri = (FRpc || (flags & ffUnqualified)) ? QString()
            : (rp && !rp->Namespace.isEmpty())                ? rp->Namespace
                                                              : FIntf.Namespace;
        // For an object kind the argument is the address of the caller's pointer. Either a null
        // argument or a null pointer counts as no value.
        const bool owned = IsObjectKind(p.Kind);
        const void* lent = owned && args[i] ? Lent(p.Kind, args[i]) : nullptr;
        // Only a parameter the service accepts as nil may be given without a value.
        const bool missing = !args[i] || (owned && !lent);
        // Missing values are checked parameter by parameter as the body is written, so the throw
        // abandons a half-built request.
        if (missing && !(flags & ffNillable))
            throw ESOAPError(QStringLiteral("Parâmetro %1 de %2 sem valor, e o serviço não o aceita nulo.")
                                 .arg(QLatin1String(p.Name), QLatin1String(m.Name)));
        // A nillable parameter without a value is sent as an empty element with xsi:nil, in the
        // namespace it would have had.
        if (missing) {
            Nil(uri, QLatin1String(p.Name));
            continue;
        }
        // Arguments hold plain pointers, while Value expects unique_ptr slots for these kinds, so
        // they go straight to Owned at depth 0.
        if (owned) {
            Owned(uri, QLatin1String(p.Name), p.Kind, p.Type, lent, flags, 0);
            continue;
        }
        // A registered item name wins. Otherwise, for an array, the registry derives one from a
        // field description built for the parameter, with no owning class.
        QString item = rp ? rp->ItemName : QString();
        if (item.isEmpty() && p.Kind == TKind::Array) {
            const auto* arr = static_cast<const TArrayInfo*>(p.Type);
            TFieldInfo pseudo{p.Name, p.Kind, flags, p.Type, nullptr, nullptr};
            item = arr ? RemClassRegistry().ItemName(nullptr, pseudo) : QString();
        }
        // Every remaining parameter is stored inline and is read through its argument pointer as
        // its kind requires.
        Value(uri, QLatin1String(p.Name), p.Kind, p.Type, args[i], flags, item, 0);
    }
    // Closes the method wrapper, Body and Envelope, innermost first.
    W.writeEndElement();
    W.writeEndElement();
    W.writeEndElement();

    // The declaration names an encoding only when the interface has one. The text is kept as
    // QString until the end and encoded in one step.
    const QString decl = FIntf.Encoding.isEmpty() ? QStringLiteral("<?xml version=\"1.0\"?>")
                                                  : QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(FIntf.Encoding);
    const QString all = decl + FText;
    if (!IsLatin1(FIntf.Encoding)) return all.toUtf8();
    // Characters outside the charset travel as character references (names are ASCII).
    QByteArray out;
    // One byte per UTF-16 unit is the least the output needs; each reference only makes it longer.
    out.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        // Below 0x100, a UTF-16 unit equals its Latin-1 byte and is copied as is.
        if (c.unicode() < 0x100) {
            out.append(char(c.unicode()));
            continue;
        }
        char32_t code = c.unicode();
        // A surrogate pair becomes one reference to the full code point: U+1F600 is written
        // "&#128512;". A lone surrogate is referenced by its own unit value.
        if (c.isHighSurrogate() && i + 1 < all.size() && all.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, all.at(++i));
        out.append("&#" + QByteArray::number(quint32(code)) + ';');
    }
    return out;
}

// Writes one value as an element named name in namespace uri, dispatching on kind. Objects, arrays
// and enumeration items recurse back here with a larger depth.
void TWriter::Value(const QString& uri, const QString& name, TKind kind, const TTypeInfo* type, void* p, int flags,
                    const QString& itemName, int depth)
{
    // depth grows by one per object and per array item, so the limit also bounds an object graph
    // that refers back to itself.
    if (depth > kMaxDepth) throw ESOAPError(QStringLiteral("Objeto aninhado demais para serializar."));
    switch (kind) {
    // Each simple kind reads its storage at its declared width: qint32, qint16, qint64, quint8,
    // double or bool. The pointer must point at exactly that type.
    case TKind::Text: Simple(uri, name, kind, *static_cast<QString*>(p)); return;
    case TKind::Int: Simple(uri, name, kind, QString::number(*static_cast<qint32*>(p))); return;
    case TKind::Short: Simple(uri, name, kind, QString::number(*static_cast<qint16*>(p))); return;
    case TKind::Long: Simple(uri, name, kind, QString::number(*static_cast<qint64*>(p))); return;
    case TKind::UnsignedByte: Simple(uri, name, kind, QString::number(*static_cast<quint8*>(p))); return;
    case TKind::Double: Simple(uri, name, kind, DoubleText(*static_cast<double*>(p))); return;
    case TKind::Boolean:
        Simple(uri, name, kind, *static_cast<bool*>(p) ? QStringLiteral("true") : QStringLiteral("false"));
        return;
    // The value is an ordinal stored as int and written as the name at that index. An ordinal
    // outside 0..Count-1 is refused before anything is written.
    case TKind::Enumeration: {
        const auto* e = static_cast<const TEnumInfo*>(type);
        const int v = *static_cast<int*>(p);
        if (v < 0 || v >= e->Count)
            throw ESOAPError(QStringLiteral("Valor %1 fora da enumeração %2").arg(v).arg(QLatin1String(e->Name)));
        Start(uri, name);
        // RPC mode types the element with the enumeration's registered XML name, so the
        // enumeration must be registered.
        if (FRpc) {
            const TRegisteredType& r = Registered(type);
            XsiType(r.Namespace, r.XmlName);
        }
        W.writeCharacters(QString::fromUtf8(e->Values[v]));
        W.writeEndElement();
        return;
    }
    // Stored fields and results of these kinds are unique_ptr slots. The object they hold,
    // possibly null, goes to Owned.
    case TKind::Decimal: return Owned(uri, name, kind, type, static_cast<std::unique_ptr<TXSDecimal>*>(p)->get(), flags, depth);
    case TKind::DateTime: return Owned(uri, name, kind, type, static_cast<std::unique_ptr<TXSDateTime>*>(p)->get(), flags, depth);
    case TKind::Object: return Owned(uri, name, kind, type, static_cast<std::unique_ptr<TRemotable>*>(p)->get(), flags, depth);
    case TKind::Array: {
        const auto* arr = static_cast<const TArrayInfo*>(type);
        // Byte arrays are stored as QByteArray. This branch wins even over ffUnbounded.
        if (arr->ElementKind == TKind::UnsignedByte) {
            // A byte stream travels as one base64Binary text, not as an element per byte.
            Start(uri, name);
            if (FRpc) XsiType(ns::XSD, QStringLiteral("base64Binary"));
            W.writeCharacters(QString::fromLatin1(static_cast<QByteArray*>(p)->toBase64()));
            W.writeEndElement();
            return;
        }
        // ffUnbounded is checked before any registry lookup, so an inline array needs no
        // registered type of its own.
        if (flags & ffUnbounded) {
            // Inline: one element per entry under the field's own name, no wrapper.
            ArrayItems(arr, p, uri, name, depth);
            return;
        }
        Start(uri, name);
        // A wrapped array type must be registered. In document mode, its namespace qualifies the
        // item elements.
        const TRegisteredType& r = Registered(arr);
        // SOAP-ENC form: xsi:type SOAP-ENC:Array plus arrayType "prefix:type[count]", and
        // unqualified "item" children. Three ints give "xsd:int[3]".
        if (FRpc) {
            XsiType(ns::Encoding, QStringLiteral("Array"));
            QString elType;
            // A class or enumeration element is named by its registered XML name; a simple element
            // by its schema name.
            if (arr->Element) {
                const TRegisteredType& e = Registered(arr->Element);
                elType = Prefix(e.Namespace) + u':' + e.XmlName;
            } else {
                elType = Prefix(ns::XSD) + u':' + XsdName(arr->ElementKind);
            }
            // The count is taken from the container that holds this element kind: TObjectArray for
            // objects, QStringList for text, QList<qint32> for ints and enumerations, QVariantList
            // for the rest.
            qsizetype n = 0;
            switch (arr->ElementKind) {
            case TKind::Object: n = static_cast<TObjectArray*>(p)->Length(); break;
            case TKind::Text: n = static_cast<QStringList*>(p)->size(); break;
            case TKind::Int:
            case TKind::Enumeration: n = static_cast<QList<qint32>*>(p)->size(); break;
            case TKind::UnsignedByte: n = static_cast<QByteArray*>(p)->size(); break;
            default: n = static_cast<QVariantList*>(p)->size(); break;
            }
            W.writeAttribute(ns::Encoding, QStringLiteral("arrayType"), QStringLiteral("%1[%2]").arg(elType).arg(n));
            ArrayItems(arr, p, QString(), QStringLiteral("item"), depth);
        } else {
            // In document mode the items use the array type's namespace and the item name worked
            // out by the caller.
            ArrayItems(arr, p, r.Namespace, itemName, depth);
        }
        W.writeEndElement();
        return;
    }
    case TKind::Any: Any(uri, name, *static_cast<QVariant*>(p)); return;
    // A null reference is nil. Otherwise the document's own tokens are copied where the value
    // goes, with no element named name around them, so its root stands in that place.
    case TKind::XmlDocument: {
        const TXMLDocumentRef& doc = *static_cast<TXMLDocumentRef*>(p);
        if (!doc) return Nil(uri, name);
        Document(doc);
        return;
    }
    // A kind of None writes nothing at all.
    case TKind::None: return;
    }
}

// null becomes nil. Decimals and date-times are sent as their text; any other object is a
// TRemotable, checked against the declared class by Object.
void TWriter::Owned(const QString& uri, const QString& name, TKind kind, const TTypeInfo* type, const void* obj, int flags,
                    int depth)
{
    if (!obj) return Nil(uri, name);
    switch (kind) {
    case TKind::Decimal: Simple(uri, name, kind, static_cast<const TXSDecimal*>(obj)->AsText()); return;
    case TKind::DateTime: Simple(uri, name, kind, static_cast<const TXSDateTime*>(obj)->AsText()); return;
    default: Object(uri, name, static_cast<const TClassInfo*>(type), static_cast<const TRemotable*>(obj), flags, depth); return;
    }
}

// Writes one element per entry, named itemName in itemUri. The container type follows the element
// kind, as in the arrayType count in Value.
void TWriter::ArrayItems(const TArrayInfo* arr, void* p, const QString& itemUri, const QString& itemName, int depth)
{
    switch (arr->ElementKind) {
    case TKind::Object: {
        auto* a = static_cast<TObjectArray*>(p);
        for (qsizetype i = 0; i < a->Length(); ++i) {
            const TRemotable* item = a->ItemAt(i);
            // A null entry in an object array becomes a nil element rather than an error.
            Object(itemUri, itemName, static_cast<const TClassInfo*>(arr->Element), item, ffNillable, depth + 1);
        }
        return;
    }
    case TKind::Text:
        for (const QString& s : *static_cast<QStringList*>(p)) Simple(itemUri, itemName, TKind::Text, s);
        return;
    case TKind::Int:
        for (qint32 v : *static_cast<QList<qint32>*>(p)) Simple(itemUri, itemName, TKind::Int, QString::number(v));
        return;
    // Each enumeration item goes back through Value with a local copy, as Value takes a non-const
    // pointer. This gives every item the range check and, in RPC mode, its xsi:type.
    case TKind::Enumeration: {
        for (int v : *static_cast<QList<int>*>(p)) {
            int copy = v;
            Value(itemUri, itemName, TKind::Enumeration, arr->Element, &copy, 0, QString(), depth + 1);
        }
        return;
    }
    case TKind::UnsignedByte:
        // Each byte is written as a decimal number element, 0 to 255.
        for (char c : *static_cast<QByteArray*>(p)) Simple(itemUri, itemName, TKind::UnsignedByte, QString::number(quint8(c)));
        return;
    default:
        // Items of other kinds are held as QVariant, and Any types each one.
        for (const QVariant& v : *static_cast<QVariantList*>(p)) Any(itemUri, itemName, v);
        return;
    }
}

// Writes an object as an element holding one child per field. Null becomes nil.
void TWriter::Object(const QString& uri, const QString& name, const TClassInfo* declared, const TRemotable* obj, int flags,
                     int depth)
{
    if (!obj) return Nil(uri, name);
    // The object's real class comes from ClassInfo. It must be the declared class or derive from
    // it. Value objects, whose ClassInfo is null, are refused here.
    const TClassInfo* actual = obj->ClassInfo();
    if (!actual || !InheritsFrom(actual, declared))
        throw ESOAPError(QStringLiteral("Objeto de classe inesperada no elemento %1").arg(name));
    Start(uri, name);
    // RPC mode always writes xsi:type. Document mode writes it only when the real class differs
    // from the declared one, so a reader can build the subclass.
    if (FRpc || actual != declared) {
        // The twin test applies in document mode only. It holds when the class derives directly
        // from the declared one, adds no fields, and has the same registered XML name; then
        // xsi:type is left out.
        const TRegisteredType& r = Registered(actual);
        // An element twin stands for its complex type: the XML type is the same.
        if (FRpc || !(actual->Base == declared && actual->FieldCount == 0 && Registered(declared).XmlName == r.XmlName))
            XsiType(r.Namespace, r.XmlName);
    }
    // Fields are written one level deeper than the object element.
    Fields(obj, actual, depth + 1);
    W.writeEndElement();
}

// Writes inherited fields first, recursing to the root of the class chain, then this class's
// fields in table order. Derived elements therefore follow inherited ones.
void TWriter::Fields(const TRemotable* obj, const TClassInfo* cls, int depth)
{
    // The field tables reach the members for reading and writing alike; the writer only reads.
    auto* fields = const_cast<TRemotable*>(obj);
    if (cls->Base) Fields(obj, cls->Base, depth);
    // A class with no fields of its own is returned from before the registry lookup below, so it
    // needs no registration here.
    if (!cls->FieldCount) return;
    const TRegisteredType& r = Registered(cls);
    for (int i = 0; i < cls->FieldCount; ++i) {
        const TFieldInfo& f = cls->Fields[i];
        // An optional field with a presence flag is skipped while the flag is false. An optional
        // field without a Present accessor is always written.
        if ((f.Flags & ffOptional) && f.Present && !*f.Present(fields)) continue;
        // An empty optional value that may not be nil is left out rather than sent as nil.
        if (f.Kind == TKind::Any && (f.Flags & ffOptional) && !(f.Flags & ffNillable) &&
            static_cast<QVariant*>(f.Addr(fields))->isNull())
            continue;
        // Fields take the namespace of the class that declares them, unless in RPC mode or marked
        // unqualified.
        const QString uri = (FRpc || (f.Flags & ffUnqualified)) ? QString() : r.Namespace;
        // Each array field gets its item name from the registry, keyed by its declaring class and
        // field.
        const QString item = f.Kind == TKind::Array ? RemClassRegistry().ItemName(cls, f) : QString();
        Value(uri, QLatin1String(f.Name), f.Kind, f.Type, f.Addr(fields), f.Flags, item, depth);
    }
}

// Always writes xsi:type, even in document mode, chosen by the variant's type. Types not listed,
// such as QString or a date, are sent as their toString text typed xsd:string. A null variant is
// nil.
void TWriter::Any(const QString& uri, const QString& name, const QVariant& v)
{
    if (v.isNull()) return Nil(uri, name);
    Start(uri, name);
    switch (v.typeId()) {
    case QMetaType::Int:
        XsiType(ns::XSD, QStringLiteral("int"));
        W.writeCharacters(v.toString());
        break;
    case QMetaType::LongLong:
        XsiType(ns::XSD, QStringLiteral("long"));
        W.writeCharacters(v.toString());
        break;
    case QMetaType::Double:
        XsiType(ns::XSD, QStringLiteral("double"));
        W.writeCharacters(DoubleText(v.toDouble()));
        break;
    case QMetaType::Bool:
        XsiType(ns::XSD, QStringLiteral("boolean"));
        W.writeCharacters(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::QByteArray:
        XsiType(ns::XSD, QStringLiteral("base64Binary"));
        W.writeCharacters(QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    default:
        XsiType(ns::XSD, QStringLiteral("string"));
        W.writeCharacters(v.toString());
        break;
    }
    W.writeEndElement();
}

void TWriter::Document(const TXMLDocumentRef& doc)
{
    // Replays the stored text token by token into the request. Start and end of document and any
    // DTD are dropped, so no second declaration lands inside the envelope.
    QXmlStreamReader r(doc->Xml());
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartDocument() || r.isEndDocument() || r.isDTD()) continue;
        // An error stops the copy before the bad token is written. The throw below then abandons
        // the whole request, so partial output is never returned.
        if (r.hasError()) break;
        W.writeCurrentToken(r);
    }
    if (r.hasError()) throw ESOAPError(QStringLiteral("Documento XML inválido: %1").arg(r.errorString()));
}

// --- reading values

// base64Binary allows XML whitespace anywhere (encoders wrap lines at 76); nothing else.
std::optional<QByteArray> Base64Binary(const QString& text)
{
    // Whitespace is removed first, because the decoder is asked to abort on any character outside
    // the alphabet.
    QByteArray compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\r' || u == u'\n') continue;
        // A character beyond ASCII can't be base64, and would not survive the conversion to bytes,
        // so it refuses the text at once.
        if (u > 0x7f) return std::nullopt;
        compact.append(char(u));
    }
    // With AbortOnBase64DecodingErrors, a stray character or wrong padding fails instead of being
    // skipped.
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

[[noreturn]] void Bad(const QString& element, const QString& what, const QString& text)
{
    // Quotes at most the first 64 characters of the offending text, so a huge value can't flood
    // the message.
    throw ESOAPResponseError(QStringLiteral("Valor inválido para %1 no elemento %2: \"%3\"").arg(what, element, text.left(64)));
}

template <class T>
T Integer(const QString& element, const QString& what, const QString& raw)
{
    // Parses as qint64, then checks T's range. For example, "300" for an unsignedByte or "40000"
    // for a short is refused instead of wrapping. Surrounding whitespace is allowed, and text
    // beyond qint64 fails in toLongLong itself.
    bool ok = false;
    const qlonglong v = raw.trimmed().toLongLong(&ok);
    if (!ok || v < qlonglong(std::numeric_limits<T>::min()) || v > qlonglong(std::numeric_limits<T>::max()))
        Bad(element, what, raw);
    return T(v);
}

// A decimal or date-time object from its text, replacing what the slot held; nil leaves it null.
template <class T>
void Parsed(void* p, const QString& text, bool nil, const QString& element, const QString& what)
{
    // The new object is parsed before it is assigned. A failure throws with the slot untouched;
    // success destroys the slot's old object.
    std::unique_ptr<T> d;
    if (!nil) {
        d = std::make_unique<T>();
        if (!T::TryParse(text, *d)) Bad(element, what, text);
    }
    *static_cast<std::unique_ptr<T>*>(p) = std::move(d);
}

// A value of a kind held in the element's own text (every kind but objects, arrays, any and XML
// documents), read into its storage. False when the kind is not one of those.
bool TextValue(TKind kind, const TTypeInfo* type, const QString& raw, bool nil, const QString& element, void* p)
{
    // Numbers, booleans, enumerations, decimals and date-times are read from the trimmed text.
    // Text kinds keep the raw text, whitespace included.
    const QString text = raw.trimmed();
    switch (kind) {
    // Nil gives a null QString, which callers can tell apart from an empty one.
    case TKind::Text: *static_cast<QString*>(p) = nil ? QString() : raw; return true;
    case TKind::Int:
        // For a number, nil leaves the slot's previous value in place.
        if (!nil) *static_cast<qint32*>(p) = Integer<qint32>(element, QStringLiteral("int"), raw);
        return true;
    case TKind::Short:
        if (!nil) *static_cast<qint16*>(p) = Integer<qint16>(element, QStringLiteral("short"), raw);
        return true;
    case TKind::Long:
        if (!nil) *static_cast<qint64*>(p) = Integer<qint64>(element, QStringLiteral("long"), raw);
        return true;
    case TKind::UnsignedByte:
        if (!nil) *static_cast<quint8*>(p) = Integer<quint8>(element, QStringLiteral("unsignedByte"), raw);
        return true;
    case TKind::Double: {
        if (nil) return true;
        double v;
        if (text == QLatin1String("INF")) v = INFINITY;
        else if (text == QLatin1String("-INF")) v = -INFINITY;
        else if (text == QLatin1String("NaN")) v = NAN;
        else {
            bool ok = false;
            v = text.toDouble(&ok);
            if (!ok) Bad(element, QStringLiteral("double"), text);
        }
        *static_cast<double*>(p) = v;
        return true;
    }
    case TKind::Boolean:
        if (nil) return true;
        // Only the four lexical forms true, false, 1 and 0 are accepted. "TRUE", for instance, is
        // refused.
        if (text == QLatin1String("true") || text == QLatin1String("1")) *static_cast<bool*>(p) = true;
        else if (text == QLatin1String("false") || text == QLatin1String("0")) *static_cast<bool*>(p) = false;
        else Bad(element, QStringLiteral("boolean"), text);
        return true;
    case TKind::Enumeration: {
        if (nil) return true;
        const auto* e = static_cast<const TEnumInfo*>(type);
        // The name must match one entry exactly; the ordinal stored is that entry's index.
        for (int i = 0; i < e->Count; ++i)
            if (text == QString::fromUtf8(e->Values[i])) {
                *static_cast<int*>(p) = i;
                return true;
            }
        // A value this binding does not know cannot become an ordinal: refused rather than guessed.
        const TRegisteredType* r = RemClassRegistry().Find(e);
        throw ESOAPResponseError(QStringLiteral("Valor \"%1\" desconhecido na enumeração %2 (elemento %3)")
                                     .arg(text.left(64), r ? r->XmlName : QLatin1String(e->Name), element));
    }
    case TKind::Decimal: Parsed<TXSDecimal>(p, text, nil, element, QStringLiteral("decimal")); return true;
    case TKind::DateTime: Parsed<TXSDateTime>(p, text, nil, element, QStringLiteral("dateTime")); return true;
    // false tells the caller that the kind needs structural reading: objects, arrays, any values
    // or XML documents.
    default: return false;
    }
}

// A byte stream from its base64 text.
void BytesValue(const QString& raw, bool nil, const QString& element, void* p)
{
    // Nil gives an empty array. A bad text throws before the slot is touched.
    QByteArray bytes;
    if (!nil) {
        const auto decoded = Base64Binary(raw);
        if (!decoded) Bad(element, QStringLiteral("base64Binary"), raw.trimmed());
        bytes = *decoded;
    }
    *static_cast<QByteArray*>(p) = bytes;
}

// An any value without child elements: typed by its xsi:type when that is a schema type.
QVariant AnyText(const QString& typeNs, const QString& typeName, const QString& raw, const QString& element)
{
    const QString text = raw.trimmed();
    // Without an xsi:type in the schema namespace, the untrimmed text is returned as a string.
    // With xsi:type "xsd:int", the text " 42 " gives the int 42; with no type it gives " 42 ".
    if (typeNs != ns::XSD) return raw;
    // ok starts true so that the boolean and text branches, which never fail, pass the check
    // below. Any boolean text other than true or 1 reads as false.
    bool ok = true;
    QVariant v;
    if (typeName == QLatin1String("int") || typeName == QLatin1String("short") || typeName == QLatin1String("byte"))
        v = text.toInt(&ok);
    else if (typeName == QLatin1String("long")) v = text.toLongLong(&ok);
    else if (typeName == QLatin1String("double") || typeName == QLatin1String("float")) v = text.toDouble(&ok);
    else if (typeName == QLatin1String("boolean")) v = text == QLatin1String("true") || text == QLatin1String("1");
    else if (typeName == QLatin1String("base64Binary")) {
        const auto r = Base64Binary(raw);
        ok = r.has_value();
        if (ok) v = *r;
    } else v = raw;   // decimals stay text: exact
    if (!ok) Bad(element, typeName, text);
    return v;
}

// The class an element stands for: the declared one, or the one its xsi:type names, which must derive from it.
const TClassInfo* ClassOf(const TClassInfo* declared, const QString& typeNs, const QString& typeName, const QString& element)
{
    // With no xsi:type the declared class is used. The declared class must be registered only when
    // a type is named.
    if (typeName.isEmpty()) return declared;
    const TRegisteredType& decl = Registered(declared);
    if (typeNs == decl.Namespace && typeName == decl.XmlName) return declared;
    // Several registered types may share a QName. The first class among them that derives from the
    // declared one wins; enumerations and unrelated classes are passed over.
    for (const TRegisteredType* t : RemClassRegistry().FindXml(typeNs, typeName))
        if (t->IsClass && InheritsFrom(static_cast<const TClassInfo*>(t->Info), declared))
            return static_cast<const TClassInfo*>(t->Info);
    // With no match, the answer can't make the reader build a class outside the declared
    // hierarchy.
    throw ESOAPResponseError(QStringLiteral("Tipo %1 inesperado no elemento %2").arg(typeName, element));
}

// Qt's parser errors are English; the user reads ours.
QString XmlErrorText(QXmlStreamReader::Error error)
{
    switch (error) {
    case QXmlStreamReader::PrematureEndOfDocumentError: return QStringLiteral("o documento terminou antes do fim");
    case QXmlStreamReader::UnexpectedElementError: return QStringLiteral("elemento inesperado");
    case QXmlStreamReader::NotWellFormedError: return QStringLiteral("o XML não está bem formado");
    default: return QStringLiteral("XML inválido");
    }
}

[[noreturn]] void Malformed(const QXmlStreamReader& r)
{
    // The first argument is the message with line, column and a translated reason; the second
    // carries the parser's own text.
    throw ESOAPResponseError(QStringLiteral("Resposta SOAP malformada (linha %1, coluna %2): %3.")
                                 .arg(r.lineNumber())
                                 .arg(r.columnNumber())
                                 .arg(XmlErrorText(r.error())),
                             r.errorString());
}

// --- reading: a small tree first, so that references and names can be looked up freely

struct XNode {
    // Text gathers every piece of character data directly inside this element, including
    // whitespace between its children.
    QString Ns, Name, Text;
    QXmlStreamAttributes Attrs;
    QXmlStreamNamespaceDeclarations Decls;
    // Parent does not own; Children own their nodes and free the whole subtree with the root.
    XNode* Parent = nullptr;
    std::vector<std::unique_ptr<XNode>> Children;

    QString Attr(const QString& uri, const QString& name) const { return Attrs.value(uri, name).toString(); }
    QString Resolve(const QString& prefix) const
    {
        // Walks from this node toward the root, so the nearest declaration of the prefix wins, as
        // XML scoping requires. The empty prefix finds the default namespace, and an unknown
        // prefix gives an empty URI.
        for (const XNode* n = this; n; n = n->Parent)
            for (const QXmlStreamNamespaceDeclaration& d : n->Decls)
                if (d.prefix() == prefix) return d.namespaceUri().toString();
        if (prefix == QLatin1String("xml")) return QStringLiteral("http://www.w3.org/XML/1998/namespace");
        return {};
    }
    bool IsNil() const
    {
        const QString v = Attr(ns::XSI, QStringLiteral("nil"));
        // Both lexical forms of true mark nil.
        return v == QLatin1String("true") || v == QLatin1String("1");
    }
    // xsi:type as (namespace, local name), empty when absent.
    QPair<QString, QString> XsiType() const
    {
        // Without a colon the default namespace applies. "xsd:int" gives the URI bound to xsd,
        // with "int".
        const QString v = Attr(ns::XSI, QStringLiteral("type")).trimmed();
        if (v.isEmpty()) return {};
        const qsizetype colon = v.indexOf(u':');
        if (colon < 0) return {Resolve(QString()), v};
        return {Resolve(v.left(colon)), v.mid(colon + 1)};
    }
    const XNode* Child(const QString& name) const
    {
        // Matches the local name only, in document order.
        for (const auto& c : Children)
            if (c->Name == name) return c.get();
        return nullptr;
    }
    // The child in that namespace, else the first of that local name in any: a service may answer
    // in its own namespace what is registered in the type's.
    const XNode* Child(const QString& uri, const QString& name) const
    {
        for (const auto& c : Children)
            if (c->Name == name && c->Ns == uri) return c.get();
        return Child(name);
    }
};

// Builds the whole tree before anything is read, so RPC references can point anywhere in the body.
std::unique_ptr<XNode> ParseTree(const QByteArray& bytes)
{
    // The size is checked before any parsing, so an oversized buffer costs nothing to refuse.
    if (bytes.size() > kMaxResponse) throw ESOAPResponseError(QStringLiteral("Resposta grande demais."));
    QXmlStreamReader r(bytes);
    std::unique_ptr<XNode> root;
    XNode* cur = nullptr;
    int depth = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::DTD:
            // Any answer with a document type declaration is refused outright.
            throw ESOAPResponseError(QStringLiteral("Resposta com declaração de tipo de documento (DTD) recusada."));
        case QXmlStreamReader::StartElement: {
            // depth counts open elements and falls back on each end tag.
            if (++depth > kMaxDepth) throw ESOAPResponseError(QStringLiteral("Resposta aninhada demais."));
            auto n = std::make_unique<XNode>();
            n->Ns = r.namespaceUri().toString();
            n->Name = r.name().toString();
            n->Attrs = r.attributes();
            n->Decls = r.namespaceDeclarations();
            n->Parent = cur;
            XNode* raw = n.get();
            // The node is attached to its parent before cur moves down, so ownership is settled
            // before its children arrive.
            if (cur) cur->Children.push_back(std::move(n));
            else if (!root) root = std::move(n);
            cur = raw;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            // After the root closes, cur becomes null and later text is dropped.
            if (cur) cur = cur->Parent;
            break;
        case QXmlStreamReader::Characters:
            // Text can arrive in several pieces, for example around entity references or CDATA
            // sections, so it is appended.
            if (cur) cur->Text += r.text();
            break;
        default: break;
        }
    }
    // The loop ends at the first error, since the reader is then at its end. The partial tree is
    // freed when this throws.
    if (r.hasError()) Malformed(r);
    if (!root) throw ESOAPResponseError(QStringLiteral("Resposta vazia."));
    return root;
}

// Re-serializes a node with its attributes and children; the result has no XML declaration.
void WriteNode(QXmlStreamWriter& w, const XNode& n)
{
    if (n.Ns.isEmpty()) w.writeStartElement(n.Name);
    else w.writeStartElement(n.Ns, n.Name);
    // Prefixed declarations are copied so that QNames in xsi:type and other attribute values still
    // resolve in the copied text.
    for (const QXmlStreamNamespaceDeclaration& d : n.Decls)
        if (!d.prefix().isEmpty()) w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
    for (const QXmlStreamAttribute& a : n.Attrs) w.writeAttribute(a);
    // Text is written only for an element without children.
    if (n.Children.empty()) w.writeCharacters(n.Text);
    for (const auto& c : n.Children) WriteNode(w, *c);
    w.writeEndElement();
}

QString OuterXml(const XNode& n)
{
    QString s;
    QXmlStreamWriter w(&s);
    WriteNode(w, n);
    return s;
}

QString InnerXml(const XNode& n)
{
    // A leaf gives its plain text. Otherwise the children are written one after another, without
    // the element's own tags.
    if (n.Children.empty()) return n.Text;
    QString s;
    QXmlStreamWriter w(&s);
    for (const auto& c : n.Children) WriteNode(w, *c);
    return s;
}

class TReader {
public:
    // Only RPC answers get the id index, since only they follow href references.
    TReader(bool rpc, const XNode* body) : FRpc(rpc)
    {
        if (rpc) Index(body);
    }

    void Value(const XNode& node, TKind kind, const TTypeInfo* type, void* p, int depth);

private:
    // Indexes every element under the body by its unqualified id attribute. Of two equal ids, the
    // later one in document order stays.
    void Index(const XNode* n)
    {
        const QString id = n->Attr(QString(), QStringLiteral("id"));
        if (!id.isEmpty()) FIds.insert(id, n);
        for (const auto& c : n->Children) Index(c.get());
    }
    // RPC answers may carry values as multi-references: href="#id" pointing at a sibling element.
    const XNode& Deref(const XNode& node, int depth) const
    {
        // Follows href="#id" links until an element without one. Nine links are allowed; the tenth
        // throws, which also ends a loop of references. Outside RPC mode the loop never runs.
        const XNode* n = &node;
        for (int hops = 0; FRpc; ++hops) {
            const QString href = n->Attr(QString(), QStringLiteral("href"));
            if (!href.startsWith(u'#')) break;
            const XNode* target = FIds.value(href.mid(1));
            if (!target || hops > 8) throw ESOAPResponseError(QStringLiteral("Referência %1 sem destino na resposta.").arg(href));
            n = target;
        }
        Q_UNUSED(depth);
        return *n;
    }
    std::unique_ptr<TRemotable> Object(const XNode& node, const TClassInfo* declared, int depth);
    void Fields(const XNode& node, TRemotable* obj, const TClassInfo* cls, int depth);
    void Array(const QList<const XNode*>& items, const TArrayInfo* arr, void* p, int depth);
    QVariant Any(const XNode& node);

    bool FRpc;
    QHash<QString, const XNode*> FIds;
};

// Reads one element into p by kind. The simple kinds go to TextValue; the structured ones recurse
// with depth + 1.
void TReader::Value(const XNode& raw, TKind kind, const TTypeInfo* type, void* p, int depth)
{
    if (depth > kMaxDepth) throw ESOAPResponseError(QStringLiteral("Resposta aninhada demais."));
    // The referenced element's nil flag, text and children are used in place of those of the
    // element that points at it.
    const XNode& n = Deref(raw, depth);
    const bool nil = n.IsNil();
    if (TextValue(kind, type, n.Text, nil, n.Name, p)) return;
    switch (kind) {
    case TKind::Object: {
        std::unique_ptr<TRemotable> obj;
        // A nil object leaves a null pointer. Assigning destroys whatever the slot held before.
        if (!nil) obj = Object(n, static_cast<const TClassInfo*>(type), depth + 1);
        *static_cast<std::unique_ptr<TRemotable>*>(p) = std::move(obj);
        return;
    }
    case TKind::Array: {
        const auto* arr = static_cast<const TArrayInfo*>(type);
        // A byte array without child elements is one base64 text. With children, each child is one
        // byte, read through Array.
        if (arr->ElementKind == TKind::UnsignedByte && n.Children.empty()) return BytesValue(n.Text, nil, n.Name, p);
        QList<const XNode*> items;
        // Nil gives an empty container: Array receives no items.
        if (!nil)
            for (const auto& c : n.Children) items.append(c.get());
        Array(items, arr, p, depth + 1);
        return;
    }
    case TKind::Any: *static_cast<QVariant*>(p) = nil ? QVariant() : Any(n); return;
    case TKind::XmlDocument:
        *static_cast<TXMLDocumentRef*>(p) = nil ? TXMLDocumentRef() : TXMLDocumentRef::create(OuterXml(n));
        return;
    default: return;
    }
}

// cls may be a subclass named by xsi:type. The new object is owned at once, so a throw while its
// fields are read frees it.
std::unique_ptr<TRemotable> TReader::Object(const XNode& node, const TClassInfo* declared, int depth)
{
    const auto [typeNs, typeName] = node.XsiType();
    const TClassInfo* cls = ClassOf(declared, typeNs, typeName, node.Name);
    std::unique_ptr<TRemotable> obj(cls->Create());
    Fields(node, obj.get(), cls, depth);
    return obj;
}

void TReader::Fields(const XNode& node, TRemotable* obj, const TClassInfo* cls, int depth)
{
    // Fields of the whole chain, base first; children are matched by element name.
    QList<const TFieldInfo*> fields;
    QList<const TClassInfo*> chain;
    // The chain is listed base first, so a name declared in both a base and a derived class
    // matches the base's field.
    for (const TClassInfo* c = cls; c; c = c->Base) chain.prepend(c);
    for (const TClassInfo* c : chain)
        for (int i = 0; i < c->FieldCount; ++i) fields.append(&c->Fields[i]);
    QHash<const TFieldInfo*, QList<const XNode*>> inlineItems;
    // Children are matched to fields by local name only; their namespace is not compared.
    for (const auto& child : node.Children) {
        const TFieldInfo* f = nullptr;
        for (const TFieldInfo* candidate : fields)
            if (child->Name == QLatin1String(candidate->Name)) {
                f = candidate;
                break;
            }
        if (!f) continue;   // an element this binding does not know: a newer service version
        // Items of an inline array arrive as repeated elements of the field's name. They are
        // gathered and read together after the loop.
        if (f->Kind == TKind::Array && (f->Flags & ffUnbounded) &&
            static_cast<const TArrayInfo*>(f->Type)->ElementKind != TKind::UnsignedByte) {
            inlineItems[f].append(child.get());
            continue;
        }
        // depth is passed on unchanged, because Object was already called with depth + 1.
        Value(*child, f->Kind, f->Type, f->Addr(obj), depth);
        if (f->Present) *f->Present(obj) = true;
    }
    // Each inline array replaces its field's container and sets its presence flag. The hash
    // decides the order in which fields are filled.
    for (auto it = inlineItems.constBegin(); it != inlineItems.constEnd(); ++it) {
        Array(it.value(), static_cast<const TArrayInfo*>(it.key()->Type), it.key()->Addr(obj), depth);
        if (it.key()->Present) *it.key()->Present(obj) = true;
    }
}

// Builds a fresh container and assigns it at the end, so the target is replaced only after every
// item has been read.
void TReader::Array(const QList<const XNode*>& items, const TArrayInfo* arr, void* p, int depth)
{
    switch (arr->ElementKind) {
    case TKind::Object: {
        TObjectArray a;
        for (const XNode* item : items) {
            std::unique_ptr<TRemotable> obj;
            // A nil item becomes a null entry in the object array.
            Value(*item, TKind::Object, arr->Element, &obj, depth);
            a.AppendItem(std::move(obj));
        }
        *static_cast<TObjectArray*>(p) = std::move(a);
        return;
    }
    case TKind::Text: {
        QStringList a;
        for (const XNode* item : items) {
            QString s;
            Value(*item, TKind::Text, nullptr, &s, depth);
            a.append(s);
        }
        *static_cast<QStringList*>(p) = a;
        return;
    }
    case TKind::Int:
    // Ints and enumerations share QList<qint32>. Value parses each item as a number or as an
    // enumeration name, according to the element kind.
    case TKind::Enumeration: {
        QList<qint32> a;
        for (const XNode* item : items) {
            qint32 v = 0;
            Value(*item, arr->ElementKind, arr->Element, &v, depth);
            a.append(v);
        }
        *static_cast<QList<qint32>*>(p) = a;
        return;
    }
    case TKind::UnsignedByte: {
        QByteArray a;
        for (const XNode* item : items) {
            quint8 v = 0;
            Value(*item, TKind::UnsignedByte, nullptr, &v, depth);
            a.append(char(v));
        }
        *static_cast<QByteArray*>(p) = a;
        return;
    }
    default: {
        QVariantList a;
        for (const XNode* item : items) {
            QVariant v;
            // Items of other kinds are read as any values.
            Value(*item, TKind::Any, nullptr, &v, depth);
            a.append(v);
        }
        *static_cast<QVariantList*>(p) = a;
        return;
    }
    }
}

QVariant TReader::Any(const XNode& n)
{
    // An element with children yields its inner XML as a string; otherwise AnyText applies its
    // xsi:type.
    if (!n.Children.empty()) return InnerXml(n);
    const auto [typeNs, typeName] = n.XsiType();
    return AnyText(typeNs, typeName, n.Text, n.Name);
}

const XNode* Body(const XNode& root)
{
    // The root must be Envelope in the envelope namespace. The first Body child is used and any
    // others are ignored.
    if (root.Ns != ns::Envelope || root.Name != QLatin1String("Envelope"))
        throw ESOAPResponseError(QStringLiteral("A resposta não é um envelope SOAP (elemento raiz %1).").arg(root.Name));
    for (const auto& c : root.Children)
        if (c->Ns == ns::Envelope && c->Name == QLatin1String("Body")) return c.get();
    throw ESOAPResponseError(QStringLiteral("Envelope SOAP sem corpo."));
}

void ThrowIfFault(const XNode& body)
{
    // The first Fault in the body throws. Its parts are looked up by local name; the code is
    // trimmed, the string kept raw, and the detail kept as inner XML.
    for (const auto& c : body.Children)
        if (c->Ns == ns::Envelope && c->Name == QLatin1String("Fault")) {
            const XNode* code = c->Child(QStringLiteral("faultcode"));
            const XNode* str = c->Child(QStringLiteral("faultstring"));
            const XNode* detail = c->Child(QStringLiteral("detail"));
            throw ESOAPFault(code ? code->Text.trimmed() : QString(), str ? str->Text : QString(),
                             detail ? InnerXml(*detail) : QString());
        }
}

// --- reading a document answer as it streams in: straight into the result, no tree, no copy of the text

class TStreamReader {
public:
    // Keeps a reference to the source, which must outlive the reader.
    explicit TStreamReader(TResponseSource& source) : FSource(source) {}

    // Reads the envelope; a fault is thrown as ESOAPFault.
    void Read(const TRegisteredInterface& intf, int method, void* const* args, void* result);

private:
    // A copy of the start element's name and attributes. The reader's own views change as reading
    // continues.
    struct TStart {   // the element just started
        QString Ns, Name;
        QXmlStreamAttributes Attrs;
        bool IsNil() const
        {
            const QStringView v = Attrs.value(ns::XSI, QStringLiteral("nil"));
            return v == QLatin1String("true") || v == QLatin1String("1");
        }
    };

    QXmlStreamReader::TokenType Next();
    // Valid only while the current token is a start element.
    TStart Current() const { return {R.namespaceUri().toString(), R.name().toString(), R.attributes()}; }
    // To the next child start element of the element being read; false at its end.
    bool NextChild()
    {
        // Skips text, comments and other tokens. A false return means the parent's end tag has
        // been consumed, so that element is fully read.
        for (;;) {
            const auto t = Next();
            if (t == QXmlStreamReader::StartElement) return true;
            if (t == QXmlStreamReader::EndElement) return false;
        }
    }
    // Consumes the current element's children and its end tag.
    void Skip()
    {
        while (NextChild()) Skip();
    }
    // The element's own text; child elements are passed over.
    QString Text()
    {
        // Collects text at this element's own level; child elements are read past and their text
        // is not kept.
        QString text;
        for (;;) {
            const auto t = Next();
            if (t == QXmlStreamReader::Characters) {
                text += R.text();
            } else if (t == QXmlStreamReader::StartElement) {
                Skip();
            } else if (t == QXmlStreamReader::EndElement) {
                text.squeeze();   // a text that came in pieces keeps no room to grow: it is kept as it is
                return text;
            }
        }
    }
    // The element's content as XML text (with the element itself when outer), or its plain text when it
    // has no child elements and outer is false.
    QString Content(bool outer, bool* hasChildren = nullptr);
    QString Resolve(QStringView prefix) const
    {
        // FNamespaces holds every declaration in scope, innermost last, so searching from the back
        // finds the nearest binding.
        for (auto it = FNamespaces.crbegin(); it != FNamespaces.crend(); ++it)
            if (it->prefix() == prefix) return it->namespaceUri().toString();
        if (prefix == QLatin1String("xml")) return QStringLiteral("http://www.w3.org/XML/1998/namespace");
        return {};
    }
    QPair<QString, QString> XsiType(const TStart& e) const
    {
        // Same split as XNode::XsiType, but resolved against the declarations in scope when this
        // is called.
        const QString v = e.Attrs.value(ns::XSI, QStringLiteral("type")).trimmed().toString();
        if (v.isEmpty()) return {};
        const qsizetype colon = v.indexOf(u':');
        if (colon < 0) return {Resolve(QStringView()), v};
        return {Resolve(QStringView(v).left(colon)), v.mid(colon + 1)};
    }

    void Value(const TStart& e, TKind kind, const TTypeInfo* type, void* p);
    std::unique_ptr<TRemotable> Object(const TStart& e, const TClassInfo* declared);
    void Fields(TRemotable* obj, const TClassInfo* cls);
    void Items(const TArrayInfo* arr, void* p);
    // Empties the container that a field of this element kind uses.
    static void ClearArray(const TArrayInfo* arr, void* p);
    // One item of an array read into the array's storage, appended.
    void AppendItem(const TStart& e, const TArrayInfo* arr, void* p);
    void Fault();
    void Wrapper(const TRegisteredInterface& intf, int method, void* const* args, void* result);

    TResponseSource& FSource;
    // Fed with chunks through addData as the parser asks for more.
    QXmlStreamReader R;
    // True once the source has returned an empty chunk.
    bool FEnded = false;
    // True once the root element's end tag is read.
    bool FRootDone = false;
    // Running total of bytes taken from the source, checked against kMaxResponse.
    qsizetype FBytes = 0;
    // Depth of open elements, kept in step by Next.
    int FDepth = 0;
    // Namespace declarations in scope. FNamespaceMarks holds the size of FNamespaces before each
    // open element, so its declarations can be dropped at its end.
    std::vector<QXmlStreamNamespaceDeclaration> FNamespaces;
    std::vector<qsizetype> FNamespaceMarks;
    // Fields of each class chain by element name, built once per answer.
    QHash<const TClassInfo*, QHash<QString, const TFieldInfo*>> FFieldsByName;
};

// Every token is pulled through here. It feeds the reader from the source, enforces the limits,
// and keeps depth and namespace scope in step with the elements.
QXmlStreamReader::TokenType TStreamReader::Next()
{
    for (;;) {
        const auto t = R.readNext();
        if (t == QXmlStreamReader::Invalid) {
            // After the source ends and the root has closed, a premature end is reported as
            // EndDocument, since only optional content could follow.
            if (R.error() == QXmlStreamReader::PrematureEndOfDocumentError && FRootDone && FEnded)
                return QXmlStreamReader::EndDocument;   // all that may follow the root is optional
            if (R.error() == QXmlStreamReader::PrematureEndOfDocumentError && !FEnded) {
                // The reader wants more data. An empty chunk marks the end, and the loop retries:
                // an answer cut off before the root closes then reaches Malformed.
                const QByteArray chunk = FSource.Next();
                if (chunk.isEmpty()) {
                    FEnded = true;
                } else {
                    FBytes += chunk.size();
                    if (FBytes > kMaxResponse) throw ESOAPResponseError(QStringLiteral("Resposta grande demais."));
                    R.addData(chunk);
                }
                continue;
            }
            Malformed(R);
        }
        switch (t) {
        case QXmlStreamReader::DTD:
            throw ESOAPResponseError(QStringLiteral("Resposta com declaração de tipo de documento (DTD) recusada."));
        case QXmlStreamReader::StartElement:
            // The mark is pushed before this element's declarations, so they are in scope for the
            // element itself and its content.
            if (++FDepth > kMaxDepth) throw ESOAPResponseError(QStringLiteral("Resposta aninhada demais."));
            FNamespaceMarks.push_back(qsizetype(FNamespaces.size()));
            for (const QXmlStreamNamespaceDeclaration& d : R.namespaceDeclarations()) FNamespaces.push_back(d);
            break;
        case QXmlStreamReader::EndElement:
            if (--FDepth == 0) FRootDone = true;
            // Drops the declarations made on the element that just closed.
            FNamespaces.resize(size_t(FNamespaceMarks.back()));
            FNamespaceMarks.pop_back();
            break;
        default: break;
        }
        return t;
    }
}

// Reads the current element to its end, copying tokens into XML text and collecting top-level text
// alongside.
QString TStreamReader::Content(bool outer, bool* hasChildren)
{
    QString xml, text;
    QXmlStreamWriter w(&xml);
    // The outer copy starts with the element's own start tag.
    if (outer) w.writeCurrentToken(R);
    bool children = false;
    // level counts nested open elements. An end tag at level 0 is the element's own, which ends
    // the loop.
    for (int level = 0;;) {
        const auto t = Next();
        if (t == QXmlStreamReader::StartElement) {
            children = true;
            ++level;
        } else if (t == QXmlStreamReader::EndElement) {
            if (level-- == 0) break;
        } else if (t == QXmlStreamReader::Characters) {
            if (level == 0) text += R.text();
            if (R.isWhitespace()) continue;   // layout between elements
        } else {
            continue;   // comments and processing instructions are not content
        }
        w.writeCurrentToken(R);
    }
    // The element's own end tag was consumed without being copied, so it is closed here.
    if (outer) w.writeEndElement();
    if (hasChildren) *hasChildren = children;
    // Plain text is returned only when not outer and no child appeared. <a> 5 </a> gives " 5 "; an
    // element with children gives their serialized XML.
    QString& content = !outer && !children ? text : xml;
    content.squeeze();
    return content;
}

// Reads one element into p. Every case consumes the element up to its end tag, so the caller's
// NextChild goes on at the next sibling.
void TStreamReader::Value(const TStart& e, TKind kind, const TTypeInfo* type, void* p)
{
    const bool nil = e.IsNil();
    switch (kind) {
    case TKind::Object: {
        std::unique_ptr<TRemotable> obj;
        if (nil) Skip();
        else obj = Object(e, static_cast<const TClassInfo*>(type));
        *static_cast<std::unique_ptr<TRemotable>*>(p) = std::move(obj);
        return;
    }
    case TKind::Array: {
        const auto* arr = static_cast<const TArrayInfo*>(type);
        // A byte array is accepted either as base64 text or as one child element per byte. Each
        // child is read by TextValue, and a nil child counts as 0.
        if (arr->ElementKind == TKind::UnsignedByte) {
            // One base64 text, or (from some stacks) one element per byte.
            QString text;
            QByteArray items;
            bool perByte = false;
            for (;;) {
                const auto t = Next();
                if (t == QXmlStreamReader::Characters) {
                    text += R.text();
                } else if (t == QXmlStreamReader::StartElement) {
                    perByte = true;
                    const TStart item = Current();
                    quint8 v = 0;
                    TextValue(TKind::UnsignedByte, nullptr, Text(), item.IsNil(), item.Name, &v);
                    items.append(char(v));
                } else if (t == QXmlStreamReader::EndElement) {
                    break;
                }
            }
            // With per-byte children, any text between them is ignored.
            if (perByte) *static_cast<QByteArray*>(p) = nil ? QByteArray() : items;
            else BytesValue(text, nil, e.Name, p);
            return;
        }
        // A nil array is skipped, and its container is emptied.
        if (nil) {
            Skip();
            ClearArray(arr, p);
            return;
        }
        Items(arr, p);
        return;
    }
    case TKind::Any: {
        bool children = false;
        // The content is read first because it consumes the element; nil is decided only
        // afterwards.
        const QString content = Content(false, &children);
        if (nil) *static_cast<QVariant*>(p) = QVariant();
        else if (children) *static_cast<QVariant*>(p) = content;
        else {
            const auto [typeNs, typeName] = XsiType(e);
            *static_cast<QVariant*>(p) = AnyText(typeNs, typeName, content, e.Name);
        }
        return;
    }
    case TKind::XmlDocument: {
        if (nil) {
            Skip();
            *static_cast<TXMLDocumentRef*>(p) = TXMLDocumentRef();
            return;
        }
        *static_cast<TXMLDocumentRef*>(p) = TXMLDocumentRef::create(Content(true));
        return;
    }
    case TKind::None: Skip(); return;
    // Simple kinds take the element's own text. Text() reads past any child elements, discarding
    // their text.
    default: TextValue(kind, type, Text(), nil, e.Name, p); return;
    }
}

std::unique_ptr<TRemotable> TStreamReader::Object(const TStart& e, const TClassInfo* declared)
{
    const auto [typeNs, typeName] = XsiType(e);
    // As in the tree reader, xsi:type may select a registered subclass of the declared class.
    const TClassInfo* cls = ClassOf(declared, typeNs, typeName, e.Name);
    std::unique_ptr<TRemotable> obj(cls->Create());
    Fields(obj.get(), cls);
    return obj;
}

void TStreamReader::Fields(TRemotable* obj, const TClassInfo* cls)
{
    auto known = FFieldsByName.find(cls);
    // Filled from the class toward its base, each class from its last field to its first, so the
    // earliest declaration of a name stays in the hash. This holds within a class as well as
    // across the chain.
    if (known == FFieldsByName.end()) {
        QHash<QString, const TFieldInfo*> byName;
        for (const TClassInfo* c = cls; c; c = c->Base)   // a name in the base and the class: the base's, as declared first
            for (int i = c->FieldCount - 1; i >= 0; --i) byName.insert(QLatin1String(c->Fields[i].Name), &c->Fields[i]);
        known = FFieldsByName.insert(cls, byName);
    }
    // Inline (unbounded) arrays: their items come one by one as elements of the field's name.
    QList<const TFieldInfo*> inlineOrder;
    while (NextChild()) {
        const TStart child = Current();
        // Children are matched by local name only. Unknown ones are skipped along with all their
        // content.
        const TFieldInfo* f = known->value(child.Name);
        if (!f) {   // an element this binding does not know: a newer service version
            Skip();
            continue;
        }
        if (f->Kind == TKind::Array && (f->Flags & ffUnbounded) &&
            static_cast<const TArrayInfo*>(f->Type)->ElementKind != TKind::UnsignedByte) {
            const auto* arr = static_cast<const TArrayInfo*>(f->Type);
            // The first item of an inline array clears the field's container, so earlier contents
            // don't survive; later items append.
            if (!inlineOrder.contains(f)) {
                inlineOrder.append(f);
                ClearArray(arr, f->Addr(obj));
            }
            AppendItem(child, arr, f->Addr(obj));
            continue;
        }
        Value(child, f->Kind, f->Type, f->Addr(obj));
        // Presence is set only for fields that actually appeared in the answer.
        if (f->Present) *f->Present(obj) = true;
    }
    // Inline arrays get their presence flag once all their items have been read.
    for (const TFieldInfo* f : inlineOrder)
        if (f->Present) *f->Present(obj) = true;
}

// Reads e fully with Value and appends the result. A nil object item becomes a null entry.
void TStreamReader::AppendItem(const TStart& e, const TArrayInfo* arr, void* p)
{
    switch (arr->ElementKind) {
    case TKind::Object: {
        std::unique_ptr<TRemotable> obj;
        Value(e, TKind::Object, arr->Element, &obj);
        static_cast<TObjectArray*>(p)->AppendItem(std::move(obj));
        return;
    }
    case TKind::Text: {
        QString v;
        Value(e, TKind::Text, nullptr, &v);
        static_cast<QStringList*>(p)->append(v);
        return;
    }
    case TKind::Int:
    case TKind::Enumeration: {
        qint32 v = 0;
        Value(e, arr->ElementKind, arr->Element, &v);
        static_cast<QList<qint32>*>(p)->append(v);
        return;
    }
    case TKind::UnsignedByte: {
        quint8 v = 0;
        Value(e, TKind::UnsignedByte, nullptr, &v);
        static_cast<QByteArray*>(p)->append(char(v));
        return;
    }
    default: {
        QVariant v;
        Value(e, TKind::Any, nullptr, &v);
        static_cast<QVariantList*>(p)->append(v);
        return;
    }
    }
}

void TStreamReader::ClearArray(const TArrayInfo* arr, void* p)
{
    switch (arr->ElementKind) {
    // Move-assigning an empty array clears the old one, destroying its elements.
    case TKind::Object: *static_cast<TObjectArray*>(p) = TObjectArray(); return;
    case TKind::Text: static_cast<QStringList*>(p)->clear(); return;
    case TKind::Int:
    case TKind::Enumeration: static_cast<QList<qint32>*>(p)->clear(); return;
    case TKind::UnsignedByte: static_cast<QByteArray*>(p)->clear(); return;
    default: static_cast<QVariantList*>(p)->clear(); return;
    }
}

void TStreamReader::Items(const TArrayInfo* arr, void* p)
{
    // The items go to a fresh array that replaces the old one only when all were read.
    switch (arr->ElementKind) {
    case TKind::Object: {
        TObjectArray a;
        while (NextChild()) AppendItem(Current(), arr, &a);
        *static_cast<TObjectArray*>(p) = std::move(a);
        return;
    }
    case TKind::Text: {
        QStringList a;
        while (NextChild()) AppendItem(Current(), arr, &a);
        *static_cast<QStringList*>(p) = std::move(a);
        return;
    }
    case TKind::Int:
    case TKind::Enumeration: {
        QList<qint32> a;
        while (NextChild()) AppendItem(Current(), arr, &a);
        *static_cast<QList<qint32>*>(p) = std::move(a);
        return;
    }
    default: {
        QVariantList a;
        while (NextChild()) AppendItem(Current(), arr, &a);
        *static_cast<QVariantList*>(p) = std::move(a);
        return;
    }
    }
}

void TStreamReader::Fault()
{
    QString code, text, detail;
    // Parts are matched by local name; any others are skipped. The throw comes only after the
    // Fault element is fully read.
    while (NextChild()) {
        const QString name = R.name().toString();
        if (name == QLatin1String("faultcode")) code = Text().trimmed();
        else if (name == QLatin1String("faultstring")) text = Text();
        else if (name == QLatin1String("detail")) detail = Content(false);
        else Skip();
    }
    throw ESOAPFault(code, text, detail);
}

void TStreamReader::Wrapper(const TRegisteredInterface& intf, int method, void* const* args, void* result)
{
    const TMethodDef& m = intf.Info->Methods[method];
    const TRegisteredMethod* reg = intf.Method(QLatin1String(m.Name));
    // The namespace a child of this name should carry. ffUnqualified gives none, and a registered
    // namespace wins over the interface's.
    auto expectedNs = [&](const QString& name) {
        const TRegisteredParam* rp = reg ? reg->Param(name) : nullptr;
        if (rp && (rp->Flags & ffUnqualified)) return QString();
        return rp && !rp->Namespace.isEmpty() ? rp->Namespace : intf.Namespace;
    };
    // With a null result pointer, or a method that returns nothing, result children are skipped.
    const bool wantResult = m.ResultKind != TKind::None && result;
    const QString resultName = ResultName(intf, method);
    const QString resultNs = expectedNs(resultName);
    // A child in the expected namespace wins over one of the same local name in another, which is taken
    // only while nothing better came: a service may answer in its own namespace what is registered in the type's.
    QList<int> matched(m.ParamCount, 0);   // 0 none, 1 by name, 2 by name and namespace
    int resultMatch = 0;
    while (NextChild()) {
        const TStart child = Current();
        bool taken = false;
        for (int i = 0; i < m.ParamCount && !taken; ++i) {
            const TParamDef& p = m.Params[i];
            // In parameters are never read back. Out and InOut parameters are matched by local
            // name.
            if (p.Dir == TParamDir::In || child.Name != QLatin1String(p.Name)) continue;
            const int quality = child.Ns == expectedNs(child.Name) ? 2 : 1;
            // A later child of the same name is read again only if it matches better. An <x> in
            // another namespace is overwritten by a later <x> in the expected one; a second equal
            // match is skipped.
            if (matched[i] >= quality) continue;
            matched[i] = quality;
            Value(child, p.Kind, p.Type, args[i]);
            taken = true;
        }
        if (taken) continue;
        if (wantResult) {
            // A better candidate overwrites the result already read. For <foo/> then <MResult>,
            // foo is read first at quality 1 and is then replaced.
            int quality = 0;   // 3 by name and namespace, 2 by name, 1 the first other child
            if (child.Name == resultName) quality = child.Ns == resultNs ? 3 : 2;
            else if (resultMatch == 0) quality = 1;
            if (quality > resultMatch) {
                resultMatch = quality;
                Value(child, m.ResultKind, m.ResultType, result);
                continue;
            }
        }
        Skip();
    }
    // A missing result of a simple kind is an error. Object and array results are left null or
    // empty.
    if (wantResult && resultMatch == 0 && m.ResultKind != TKind::Object && m.ResultKind != TKind::Array)
        throw ESOAPResponseError(QStringLiteral("Resposta sem o resultado de %1.").arg(QLatin1String(m.Name)));
}

void TStreamReader::Read(const TRegisteredInterface& intf, int method, void* const* args, void* result)
{
    // The first start element is the root.
    for (;;) {
        // Text, comments and processing instructions before the root are passed over.
        const auto t = Next();
        if (t == QXmlStreamReader::StartElement) break;
    }
    if (R.namespaceUri() != ns::Envelope || R.name() != QLatin1String("Envelope"))
        throw ESOAPResponseError(QStringLiteral("A resposta não é um envelope SOAP (elemento raiz %1).").arg(R.name()));
    bool body = false, answered = false;
    while (NextChild()) {
        // Only the first Body is read; Header and every other envelope child are skipped.
        if (body || R.namespaceUri() != ns::Envelope || R.name() != QLatin1String("Body")) {
            Skip();
            continue;
        }
        body = true;
        while (NextChild()) {
            // A fault anywhere in the body is thrown as soon as it is reached.
            if (R.namespaceUri() == ns::Envelope && R.name() == QLatin1String("Fault")) Fault();
            // The first body child without an id is the answer. Later children and those carrying
            // ids are skipped.
            if (answered || !R.attributes().value(QStringLiteral("id")).isEmpty()) {
                Skip();
                continue;
            }
            answered = true;
            Wrapper(intf, method, args, result);
        }
    }
    if (!body) throw ESOAPResponseError(QStringLiteral("Envelope SOAP sem corpo."));
    if (!answered)
        throw ESOAPResponseError(
            QStringLiteral("Resposta SOAP sem elemento de retorno para %1.").arg(QLatin1String(intf.Info->Methods[method].Name)));
    // The rest of the answer is read too: it may still turn out cut short or too large.
    while (Next() != QXmlStreamReader::EndDocument) {}
    // Any chunk left after the document must be whitespace only; other content is refused.
    while (!FEnded) {
        const QByteArray rest = FSource.Next();
        FEnded = rest.isEmpty();
        if (!rest.trimmed().isEmpty()) throw ESOAPResponseError(QStringLiteral("Conteúdo após o fim do envelope SOAP."));
    }
}

// The bytes of an answer already in memory, handed out in slices so that the parser decodes a slice
// at a time rather than the whole text at once.
class TBytesSource : public TResponseSource {
public:
    // Keeps a reference to the array, which must outlive the source.
    explicit TBytesSource(const QByteArray& bytes) : FBytes(bytes) {}
    QByteArray Next() override
    {
        // Slices of 256 KiB; an empty result tells the reader the answer has ended.
        const qsizetype slice = qsizetype{256} * 1024;
        if (FAt >= FBytes.size()) return {};
        const QByteArray out = FBytes.mid(FAt, slice);
        FAt += out.size();
        return out;
    }

private:
    const QByteArray& FBytes;
    qsizetype FAt = 0;
};

}   // namespace

// Uses the registered return name when there is one. Otherwise it is the method name plus "Result"
// in document mode (GetQuote gives "GetQuoteResult"), and "return" in RPC mode.
QString ResultName(const TRegisteredInterface& intf, int method)
{
    const TMethodDef& m = intf.Info->Methods[method];
    if (const TRegisteredMethod* reg = intf.Method(QLatin1String(m.Name)))
        if (!reg->ReturnName.isEmpty()) return reg->ReturnName;
    return intf.Document ? QLatin1String(m.Name) + QLatin1String("Result") : QStringLiteral("return");
}

QByteArray BuildRequest(const TRegisteredInterface& intf, int method, void* const* args)
{
    // A fresh writer for each request, since prefixes and text accumulate in it.
    TWriter w(intf);
    return w.Build(method, args);
}

QByteArray RequestContentType(const TRegisteredInterface& intf)
{
    // The charset parameter repeats the encoding named in the request's XML declaration.
    if (intf.Encoding.isEmpty()) return "text/xml";
    return "text/xml; charset=" + intf.Encoding.toLatin1();
}

bool IsFault(const QByteArray& response)
{
    // Parses the whole answer as a tree. Only ESOAPFault counts as a fault; any other ESOAPError
    // gives false.
    try {
        const auto root = ParseTree(response);
        ThrowIfFault(*Body(*root));
    } catch (const ESOAPFault&) {
        return true;
    } catch (const ESOAPError&) {}
    return false;
}

namespace {
// RPC answers may refer to values by multi-reference anywhere in the body: read through a tree.
void ReadTree(const QByteArray& response, const TRegisteredInterface& intf, int method, void* const* args, void* result)
{
    const TMethodDef& m = intf.Info->Methods[method];
    // Faults are thrown before the answer wrapper is looked for.
    const auto root = ParseTree(response);
    const XNode* body = Body(*root);
    ThrowIfFault(*body);
    const XNode* wrapper = nullptr;
    // The wrapper is the first body child without an id; children with ids hold referenced values.
    for (const auto& c : body->Children)
        if (c->Attr(QString(), QStringLiteral("id")).isEmpty()) {
            wrapper = c.get();
            break;
        }
    if (!wrapper)
        throw ESOAPResponseError(QStringLiteral("Resposta SOAP sem elemento de retorno para %1.").arg(QLatin1String(m.Name)));
    TReader reader(!intf.Document, body);
    const TRegisteredMethod* reg = intf.Method(QLatin1String(m.Name));
    // RPC mode expects unqualified children. Child then falls back to any namespace by local name.
    auto expectedNs = [&](const QString& name) {
        const TRegisteredParam* rp = reg ? reg->Param(name) : nullptr;
        if (!intf.Document || (rp && (rp->Flags & ffUnqualified))) return QString();
        return rp && !rp->Namespace.isEmpty() ? rp->Namespace : intf.Namespace;
    };
    QSet<const XNode*> used;
    // Each Out and InOut parameter is read when a child of its name exists; otherwise its argument
    // is left as it was.
    for (int i = 0; i < m.ParamCount; ++i) {
        const TParamDef& p = m.Params[i];
        if (p.Dir == TParamDir::In) continue;
        const QString name = QLatin1String(p.Name);
        if (const XNode* n = wrapper->Child(expectedNs(name), name)) {
            reader.Value(*n, p.Kind, p.Type, args[i], 0);
            used.insert(n);
        }
    }
    // Out parameters are read even when there is no result to fill.
    if (m.ResultKind == TKind::None || !result) return;
    const QString resultName = ResultName(intf, method);
    // The result is looked up by name first.
    const XNode* r = wrapper->Child(expectedNs(resultName), resultName);
    if (!r)   // without a registered name the first other child is the result
        for (const auto& c : wrapper->Children)
            if (!used.contains(c.get())) {
                r = c.get();
                break;
            }
    if (!r) {
        if (m.ResultKind == TKind::Object || m.ResultKind == TKind::Array) return;   // absent: null, empty
        throw ESOAPResponseError(QStringLiteral("Resposta sem o resultado de %1.").arg(QLatin1String(m.Name)));
    }
    // Result and parameters go through the same reader, so href references resolve the same way
    // for both.
    reader.Value(*r, m.ResultKind, m.ResultType, result, 0);
}

}   // namespace

void ReadResponse(TResponseSource& source, const TRegisteredInterface& intf, int method, void* const* args, void* result)
{
    // Document answers are read as they stream in, without keeping the whole text.
    if (intf.Document) {
        TStreamReader reader(source);
        // Only the result slot is released on failure; Out arguments keep what was read.
        try {
            reader.Read(intf, method, args, result);
        } catch (...) {
            // A fault or a fault in the rest of the answer after the result was read: nothing is handed over.
            ReleaseValue(intf.Info->Methods[method].ResultKind, result);
            throw;
        }
        return;
    }
    QByteArray all;
    // RPC answers are gathered whole, because references may point anywhere in the body. The size
    // is checked before each append.
    for (QByteArray chunk = source.Next(); !chunk.isEmpty(); chunk = source.Next()) {
        if (all.size() + chunk.size() > kMaxResponse) throw ESOAPResponseError(QStringLiteral("Resposta grande demais."));
        all += chunk;
    }
    ReadTree(all, intf, method, args, result);
}

void ReadResponse(const QByteArray& response, const TRegisteredInterface& intf, int method, void* const* args, void* result)
{
    // The whole buffer is checked before either path is taken.
    if (response.size() > kMaxResponse) throw ESOAPResponseError(QStringLiteral("Resposta grande demais."));
    if (!intf.Document) return ReadTree(response, intf, method, args, result);
    // Document answers still go through the streaming reader, a slice at a time.
    TBytesSource source(response);
    ReadResponse(source, intf, method, args, result);
}

// Frees the object held by a result slot of an object kind. Other kinds, and a null pointer, are
// left alone.
void ReleaseValue(TKind kind, void* p)
{
    if (!p) return;
    switch (kind) {
    case TKind::Object: static_cast<std::unique_ptr<TRemotable>*>(p)->reset(); return;
    case TKind::Decimal: static_cast<std::unique_ptr<TXSDecimal>*>(p)->reset(); return;
    case TKind::DateTime: static_cast<std::unique_ptr<TXSDateTime>*>(p)->reset(); return;
    default: return;
    }
}

}   // namespace platform::soap
