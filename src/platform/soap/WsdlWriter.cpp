/*
 * Generates a unit's service description from the type and interface registries: one XML schema
 * per namespace that the unit's types and document interfaces use, and a WSDL document that embeds
 * those schemas and adds messages, port types, bindings and one service. A TSchemaWriter is built
 * for each output. Its constructor gathers the namespaces, collects parameters that belong in
 * other namespaces as global elements, decides whether arrays are SOAP-encoded and assigns q1, q2…
 * prefixes in sorted order; Schema then writes one target namespace at a time.
 * WriteDescriptionFiles calls WriteSchemas twice: first only to learn the namespaces and number
 * the files, then with those file names as import locations.
 */
#include "platform/soap/WsdlWriter.h"

#include "platform/soap/Registry.h"
#include "platform/soap/Serializer.h"
#include "platform/soap/SoapErrors.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamWriter>

namespace platform::soap {

namespace {

// Namespaces of WSDL, of its SOAP binding extension, and of the HTTP transport that each binding
// declares.
const QString kWsdl = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString kWsdlSoap = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
const QString kHttp = QStringLiteral("http://schemas.xmlsoap.org/soap/http");

// The part of the SOAP 1.1 encoding schema that encoded arrays refer to, written beside the unit's own
// schemas so that a validator needs no network.
const char kEncodingSchema[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:tns="http://schemas.xmlsoap.org/soap/encoding/"
           targetNamespace="http://schemas.xmlsoap.org/soap/encoding/">
  <xs:attribute name="root">
    <xs:simpleType><xs:restriction base="xs:boolean"><xs:pattern value="0|1"/></xs:restriction></xs:simpleType>
  </xs:attribute>
  <xs:attributeGroup name="commonAttributes">
    <xs:attribute name="id" type="xs:ID"/>
    <xs:attribute name="href" type="xs:anyURI"/>
    <xs:anyAttribute namespace="##other" processContents="lax"/>
  </xs:attributeGroup>
  <xs:attribute name="arrayType" type="xs:string"/>
  <xs:attribute name="offset" type="xs:string"/>
  <xs:attributeGroup name="arrayAttributes">
    <xs:attribute ref="tns:arrayType"/>
    <xs:attribute ref="tns:offset"/>
  </xs:attributeGroup>
  <xs:group name="Array">
    <xs:sequence>
      <xs:any namespace="##any" minOccurs="0" maxOccurs="unbounded" processContents="lax"/>
    </xs:sequence>
  </xs:group>
  <xs:element name="Array" type="tns:Array"/>
  <xs:complexType name="Array">
    <xs:group ref="tns:Array" minOccurs="0"/>
    <xs:attributeGroup ref="tns:arrayAttributes"/>
    <xs:attributeGroup ref="tns:commonAttributes"/>
  </xs:complexType>
</xs:schema>
)";
// Name under which WriteDescriptionFiles saves the encoding schema; the encoded schemas import it
// from this location.
const QString kEncodingSchemaFile = QStringLiteral("soap-encoding.xsd");

// Where no endpoint is configured the port still needs an address; a reserved name that never resolves.
QString PlaceholderAddress(const QString& unit, const QString& intf)
{
    return QStringLiteral("http://endereco-nao-configurado.invalid/%1/%2").arg(unit, intf);
}

// A namespace URI and a local name; QNameText turns it into prefixed text.
struct TQName {
    QString Ns, Name;
};

// A parameter or result registered in another namespace than its interface's: a global element
// there, which the operation's wrapper refers to.
struct TGlobalParam {
    TKind Kind;
    const TTypeInfo* Type;
    int Flags;
    QString ItemName;
    // Two declarations of one global element agree when kind, type, nillability and item name
    // agree; the other flags take no part in the comparison.
    bool operator==(const TGlobalParam& o) const
    {
        return Kind == o.Kind && Type == o.Type && (Flags & ffNillable) == (o.Flags & ffNillable) && ItemName == o.ItemName;
    }
};

// Holds the unit's namespace set, prefix map, global elements and conflicts. All of them are fixed
// by the constructor, so every Schema call on one writer agrees on the prefixes.
class TSchemaWriter {
public:
    explicit TSchemaWriter(const QString& unit) : FUnit(unit)
    {
        // Namespaces come from every registered type of the unit and from document interfaces
        // only; RPC interfaces add none, since their messages name types rather than wrapper
        // elements.
        for (const TRegisteredType* t : RemClassRegistry().TypesOf(unit)) FNamespaces.insert(t->Namespace);
        bool anyDocument = false;
        for (const TRegisteredInterface* i : InvRegistry().InterfacesOf(unit))
            if (i->Document) {
                anyDocument = true;
                FNamespaces.insert(i->Namespace);
                CollectGlobals(*i);
            }
        // The proxy writes SOAP-ENC arrays for RPC calls; a unit that also has document calls keeps literal ones.
        FEncoded = !anyDocument && !InvRegistry().InterfacesOf(unit).isEmpty();
        // Prefixes are numbered after sorting, so the same namespace set always yields the same
        // prefixes: namespaces "ns-b" and "ns-a" get ns-a→q1 and ns-b→q2. FPrefix.size()+1 grows
        // by one with each insert because the set holds each namespace once.
        QStringList sorted(FNamespaces.begin(), FNamespaces.end());
        sorted.sort();
        for (const QString& n : sorted) FPrefix.insert(n, QStringLiteral("q%1").arg(FPrefix.size() + 1));
    }

    const QMap<QString, QString>& Prefixes() const { return FPrefix; }
    bool Encoded() const { return FEncoded; }

    void Schema(QXmlStreamWriter& w, const QString& target, const QMap<QString, QString>& locations);
    // XSD names use the "xs" prefix that WriteSchemas and WriteWsdl declare on the document root;
    // any other namespace takes its q-prefix from FPrefix.
    QString QNameText(const TQName& q) const
    {
        if (q.Ns == ns::XSD) return QStringLiteral("xs:") + q.Name;
        return FPrefix.value(q.Ns) + u':' + q.Name;
    }
    TQName TypeName(TKind kind, const TTypeInfo* type) const;

private:
    // A class with no fields of its own whose registered base has the same XML name and namespace
    // adds nothing to the type. Schema then writes only a nillable global element of that name,
    // typed by the base's complexType.
    static bool IsTwin(const TRegisteredType& t)
    {
        const auto* cls = static_cast<const TClassInfo*>(t.Info);
        const TRegisteredType* base = cls->Base ? RemClassRegistry().Find(cls->Base) : nullptr;
        return base && cls->FieldCount == 0 && base->XmlName == t.XmlName && base->Namespace == t.Namespace;
    }
    // The item name an array gets when none is registered: the local name of its element type,
    // such as "int" for an Int array or a registered class's XML name, with the namespace dropped.
    QString DefaultItem(const TArrayInfo* arr) const
    {
        if (arr->Element) return TypeName(arr->ElementKind, arr->Element).Name;
        return TypeName(arr->ElementKind, nullptr).Name;
    }
    enum class TPlace { Field, Param, Global };
    void Element(QXmlStreamWriter& w, const QString& name, TKind kind, const TTypeInfo* type, int flags, const QString& itemName,
                 TPlace place);
    // The namespace a parameter's element is written in, empty for the interface's own.
    static QString ForeignNamespace(const TRegisteredInterface& intf, const TRegisteredParam* rp)
    {
        // Unregistered parameters, unqualified ones and those without a namespace stay local to
        // the wrapper.
        if (!rp || (rp->Flags & ffUnqualified) || rp->Namespace.isEmpty() || rp->Namespace == intf.Namespace) return {};
        return rp->Namespace;
    }
    // For every registered method of a document interface, records each parameter and the result
    // that ForeignNamespace places elsewhere, keyed by namespace and then by element name. Methods
    // without a registration contribute nothing. It runs from the constructor before prefixes are
    // numbered, so these namespaces get prefixes too.
    void CollectGlobals(const TRegisteredInterface& intf)
    {
        for (int i = 0; i < intf.Info->MethodCount; ++i) {
            const TMethodDef& m = intf.Info->Methods[i];
            const TRegisteredMethod* reg = intf.Method(QLatin1String(m.Name));
            if (!reg) continue;
            auto add = [&](const QString& name, TKind kind, const TTypeInfo* type, const TRegisteredParam* rp) {
                const QString ns = ForeignNamespace(intf, rp);
                if (ns.isEmpty()) return;
                FNamespaces.insert(ns);
                // rp is never null here, because ForeignNamespace returns empty for a null rp and
                // add has already returned.
                const TGlobalParam g{kind, type, rp->Flags, rp->ItemName};
                auto& byName = FGlobals[ns];
                const auto it = byName.constFind(name);
                // The first declaration of a name is kept; a later, different one marks the name
                // as a conflict instead of replacing it.
                if (it == byName.constEnd()) byName.insert(name, g);
                else if (!(*it == g)) FConflicts.insert(ns + u'#' + name);
            };
            for (int p = 0; p < m.ParamCount; ++p)
                add(QLatin1String(m.Params[p].Name), m.Params[p].Kind, m.Params[p].Type,
                    reg->Param(QLatin1String(m.Params[p].Name)));
            if (m.ResultKind != TKind::None) {
                const QString rn = ResultName(intf, i);
                // The result is looked up under its element name, like a parameter, so a result
                // registered in a foreign namespace also becomes a global element.
                add(rn, m.ResultKind, m.ResultType, reg->Param(rn));
            }
        }
    }
    // The wrapper's particle for a parameter in another namespace: a reference to its global
    // element, or any element of that namespace where two operations declare the name differently.
    void ParamRef(QXmlStreamWriter& w, const QString& ns, const QString& name, int flags)
    {
        // For example, two operations that both have a parameter "Id" in namespace X, one as int
        // and one as string, put "X#Id" in FConflicts, and both wrappers get <xs:any
        // namespace="X"> instead of a ref.
        if (FConflicts.contains(ns + u'#' + name)) {
            w.writeEmptyElement(ns::XSD, QStringLiteral("any"));
            w.writeAttribute(QStringLiteral("namespace"), ns);
            w.writeAttribute(QStringLiteral("processContents"), QStringLiteral("lax"));
        } else {
            w.writeEmptyElement(ns::XSD, QStringLiteral("element"));
            w.writeAttribute(QStringLiteral("ref"), QNameText({ns, name}));
        }
        // minOccurs="0" goes on whichever particle was written, because a global element cannot
        // carry it itself.
        if (flags & ffOptional) w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
    }
    // <complexType [name]><sequence><element name=item .../></sequence></complexType> of an array.
    void ArrayType(QXmlStreamWriter& w, const QString& typeName, const TArrayInfo* arr, const QString& itemName)
    {
        w.writeStartElement(ns::XSD, QStringLiteral("complexType"));
        if (!typeName.isEmpty()) w.writeAttribute(QStringLiteral("name"), typeName);
        w.writeStartElement(ns::XSD, QStringLiteral("sequence"));
        w.writeEmptyElement(ns::XSD, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("name"), itemName);
        w.writeAttribute(QStringLiteral("type"), QNameText(TypeName(arr->ElementKind, arr->Element)));
        // Items may be absent or repeated, so an empty array is valid; items of an object array
        // may be nil.
        w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
        if (arr->ElementKind == TKind::Object) w.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
        w.writeEndElement();
        w.writeEndElement();
    }
    // What an RPC call writes: a SOAP-ENC array whose items the arrayType attribute names.
    void EncodedArrayType(QXmlStreamWriter& w, const QString& typeName, const TArrayInfo* arr)
    {
        w.writeStartElement(ns::XSD, QStringLiteral("complexType"));
        // Called only when FEncoded is set. Schema then declares the soapenc and wsdl prefixes
        // that the literal "soapenc:Array" and "soapenc:arrayType" texts rely on.
        w.writeAttribute(QStringLiteral("name"), typeName);
        w.writeStartElement(ns::XSD, QStringLiteral("complexContent"));
        w.writeStartElement(ns::XSD, QStringLiteral("restriction"));
        w.writeAttribute(QStringLiteral("base"), QStringLiteral("soapenc:Array"));
        w.writeEmptyElement(ns::XSD, QStringLiteral("attribute"));
        w.writeAttribute(QStringLiteral("ref"), QStringLiteral("soapenc:arrayType"));
        // The arrayType attribute in the WSDL namespace declares the item type of a SOAP-encoded
        // array; "[]" marks one dimension of any length, as in "xs:int[]".
        w.writeAttribute(kWsdl, QStringLiteral("arrayType"),
                         QNameText(TypeName(arr->ElementKind, arr->Element)) + QLatin1String("[]"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    }
    void Operations(QXmlStreamWriter& w, const TRegisteredInterface& intf);

    QString FUnit;
    QSet<QString> FNamespaces;
    QMap<QString, QString> FPrefix;
    // Filled only by CollectGlobals and read by Schema for its target namespace.
    QHash<QString, QMap<QString, TGlobalParam>> FGlobals;   // namespace -> element name -> declaration
    QSet<QString> FConflicts;   // namespace#name declared differently
    bool FEncoded = false;
};

// A registered type takes precedence over its kind's built-in XSD type, except for Any and
// XmlDocument, whose Type is never looked up. Unregistered Enumeration, Array and Object types and
// the Any and XmlDocument kinds fall back to xs:anyType. Examples: Int with a null type gives
// xs:int; Object with a registered class gives that class's namespace and XmlName.
TQName TSchemaWriter::TypeName(TKind kind, const TTypeInfo* type) const
{
    if (type && kind != TKind::Any && kind != TKind::XmlDocument) {
        if (const TRegisteredType* r = RemClassRegistry().Find(type)) return {r->Namespace, r->XmlName};
    }
    switch (kind) {
    case TKind::Text: return {ns::XSD, QStringLiteral("string")};
    case TKind::Int: return {ns::XSD, QStringLiteral("int")};
    case TKind::Short: return {ns::XSD, QStringLiteral("short")};
    case TKind::Long: return {ns::XSD, QStringLiteral("long")};
    case TKind::UnsignedByte: return {ns::XSD, QStringLiteral("unsignedByte")};
    case TKind::Double: return {ns::XSD, QStringLiteral("double")};
    case TKind::Boolean: return {ns::XSD, QStringLiteral("boolean")};
    case TKind::Decimal: return {ns::XSD, QStringLiteral("decimal")};
    case TKind::DateTime: return {ns::XSD, QStringLiteral("dateTime")};
    default: return {ns::XSD, QStringLiteral("anyType")};
    }
}

// Writes one element declaration of a field, a wrapper parameter or a global element. Unbounded
// arrays become a repeated element of the item type; arrays with a non-default item name get an
// anonymous complexType; byte arrays become base64; everything else names its type. Global
// elements get neither minOccurs nor form, which top-level XSD elements do not allow.
void TSchemaWriter::Element(QXmlStreamWriter& w, const QString& name, TKind kind, const TTypeInfo* type, int flags,
                            const QString& itemName, TPlace place)
{
    const bool global = place == TPlace::Global;
    if (kind == TKind::XmlDocument) {
        // A reference to the schema element: any element of the schema namespace.
        w.writeEmptyElement(ns::XSD, QStringLiteral("any"));
        w.writeAttribute(QStringLiteral("namespace"), ns::XSD);
        w.writeAttribute(QStringLiteral("processContents"), QStringLiteral("lax"));
        if (flags & ffOptional) w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        return;
    }
    const bool nillable = flags & ffNillable;
    // Bytes travel as one base64 text whatever the item name or the unbounded flag say.
    const bool bytes = kind == TKind::Array && static_cast<const TArrayInfo*>(type)->ElementKind == TKind::UnsignedByte;
    const auto* arr = kind == TKind::Array && !bytes ? static_cast<const TArrayInfo*>(type) : nullptr;
    // For example, a QStringList field with item name "Nome" has the default item "string", so its
    // element nests a complexType whose item is <element name="Nome" type="xs:string"/>. With item
    // name "string" or none, it just names the array's type. Encoded units never inline, since
    // their arrays follow SOAP-ENC.
    const bool inlineItems = arr && !FEncoded && !(flags & ffUnbounded) && !itemName.isEmpty() && itemName != DefaultItem(arr);
    // Inline items need a start element so the anonymous complexType can be nested inside it;
    // every other declaration is empty.
    if (inlineItems) w.writeStartElement(ns::XSD, QStringLiteral("element"));
    else w.writeEmptyElement(ns::XSD, QStringLiteral("element"));
    w.writeAttribute(QStringLiteral("name"), name);
    if (arr && (flags & ffUnbounded)) {
        w.writeAttribute(QStringLiteral("type"), QNameText(TypeName(arr->ElementKind, arr->Element)));
        w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
    } else {
        // An unregistered byte array is xs:base64Binary; a registered byte type is referenced by
        // name, and Schema writes it as a restriction of base64Binary.
        const TQName typeName = bytes && !RemClassRegistry().Find(type) ? TQName{ns::XSD, QStringLiteral("base64Binary")}
                                                                        : TypeName(kind, type);
        // With inline items, the nested complexType is the type, so no type attribute is written.
        if (!inlineItems) w.writeAttribute(QStringLiteral("type"), QNameText(typeName));
        if ((flags & ffOptional) && !global) w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
    }
    if (nillable) w.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
    if ((flags & ffUnqualified) && !global) w.writeAttribute(QStringLiteral("form"), QStringLiteral("unqualified"));
    if (inlineItems) {
        ArrayType(w, QString(), arr, itemName);
        // Closes the element opened with writeStartElement above.
        w.writeEndElement();
    }
}

// For each method of a document interface, writes two global wrapper elements, "Name" and
// "NameResponse". In each, the result comes first in the response only, followed by the parameters
// in declaration order: In and InOut in the request, InOut and Out in the response. A method
// missing from the registration still gets both wrappers, with no flags or item names.
void TSchemaWriter::Operations(QXmlStreamWriter& w, const TRegisteredInterface& intf)
{
    for (int i = 0; i < intf.Info->MethodCount; ++i) {
        const TMethodDef& m = intf.Info->Methods[i];
        const TRegisteredMethod* reg = intf.Method(QLatin1String(m.Name));
        auto wrapper = [&](const QString& name, bool response) {
            w.writeStartElement(ns::XSD, QStringLiteral("element"));
            w.writeAttribute(QStringLiteral("name"), name);
            w.writeStartElement(ns::XSD, QStringLiteral("complexType"));
            w.writeStartElement(ns::XSD, QStringLiteral("sequence"));
            if (response && m.ResultKind != TKind::None) {
                const QString rn = ResultName(intf, i);
                const TRegisteredParam* rp = reg ? reg->Param(rn) : nullptr;
                // The result's flags merge the method's return flags with those registered on the
                // result element, so nillable from one and optional from the other both apply.
                const int flags = (reg ? reg->ReturnFlags : 0) | (rp ? rp->Flags : 0);
                const QString foreign = ForeignNamespace(intf, rp);
                if (!foreign.isEmpty()) ParamRef(w, foreign, rn, flags);
                else Element(w, rn, m.ResultKind, m.ResultType, flags, rp ? rp->ItemName : QString(), TPlace::Param);
            }
            for (int p = 0; p < m.ParamCount; ++p) {
                const TParamDef& pd = m.Params[p];
                if (response ? pd.Dir == TParamDir::In : pd.Dir == TParamDir::Out) continue;
                const TRegisteredParam* rp = reg ? reg->Param(QLatin1String(pd.Name)) : nullptr;
                const QString foreign = ForeignNamespace(intf, rp);
                if (!foreign.isEmpty()) ParamRef(w, foreign, QLatin1String(pd.Name), rp ? rp->Flags : 0);
                else
                    Element(w, QLatin1String(pd.Name), pd.Kind, pd.Type, rp ? rp->Flags : 0, rp ? rp->ItemName : QString(),
                            TPlace::Param);
            }
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        };
        wrapper(QLatin1String(m.Name), false);
        wrapper(QLatin1String(m.Name) + QLatin1String("Response"), true);
    }
}

// Writes the schema of one target namespace: prefix declarations for all the unit's namespaces, an
// import of every other namespace, then the unit's types registered there, the global elements
// collected for it and the wrappers of its document interfaces. Callers invoke it once per key of
// Prefixes().
void TSchemaWriter::Schema(QXmlStreamWriter& w, const QString& target, const QMap<QString, QString>& locations)
{
    w.writeStartElement(ns::XSD, QStringLiteral("schema"));
    for (auto it = FPrefix.constBegin(); it != FPrefix.constEnd(); ++it) w.writeNamespace(it.key(), it.value());
    if (FEncoded) {
        // These prefixes are needed only by the encoded array types written below.
        w.writeNamespace(ns::Encoding, QStringLiteral("soapenc"));
        w.writeNamespace(kWsdl, QStringLiteral("wsdl"));
    }
    w.writeAttribute(QStringLiteral("targetNamespace"), target);
    // RPC calls write the fields of their structures without a namespace.
    w.writeAttribute(QStringLiteral("elementFormDefault"),
                     FEncoded ? QStringLiteral("unqualified") : QStringLiteral("qualified"));
    if (FEncoded) {
        w.writeEmptyElement(ns::XSD, QStringLiteral("import"));
        w.writeAttribute(QStringLiteral("namespace"), ns::Encoding);
        // A location is written only when the caller supplies one; WriteWsdl passes none because
        // all the schemas sit together in its types section.
        if (locations.contains(ns::Encoding)) w.writeAttribute(QStringLiteral("schemaLocation"), locations.value(ns::Encoding));
    }
    for (auto it = FPrefix.constBegin(); it != FPrefix.constEnd(); ++it) {
        // Every other namespace of the unit is imported, whether or not this schema refers to it.
        if (it.key() == target) continue;
        w.writeEmptyElement(ns::XSD, QStringLiteral("import"));
        w.writeAttribute(QStringLiteral("namespace"), it.key());
        if (locations.contains(it.key())) w.writeAttribute(QStringLiteral("schemaLocation"), locations.value(it.key()));
    }
    QSet<QString> written;
    QSet<QString> elements;   // global element names of this namespace
    const QMap<QString, TGlobalParam> globals = FGlobals.value(target);
    for (const TRegisteredType* t : RemClassRegistry().TypesOf(FUnit)) {
        if (t->Namespace != target) continue;
        if (t->IsClass && IsTwin(*t)) {
            // Recording the name lets the global-element loop below skip a parameter of the same
            // name.
            elements.insert(t->XmlName);
            w.writeEmptyElement(ns::XSD, QStringLiteral("element"));
            w.writeAttribute(QStringLiteral("name"), t->XmlName);
            w.writeAttribute(QStringLiteral("type"), QNameText({t->Namespace, t->XmlName}));
            w.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
            continue;
        }
        if (written.contains(t->XmlName)) continue;   // a type declared twice in the unit is written once
        written.insert(t->XmlName);
        switch (t->Info->Kind) {
        case TKind::Object: {
            const auto* cls = static_cast<const TClassInfo*>(t->Info);
            w.writeStartElement(ns::XSD, QStringLiteral("complexType"));
            w.writeAttribute(QStringLiteral("name"), t->XmlName);
            // A derived class extends its base's complexType, so its own sequence lists only the
            // fields it adds.
            if (cls->Base) {
                w.writeStartElement(ns::XSD, QStringLiteral("complexContent"));
                w.writeStartElement(ns::XSD, QStringLiteral("extension"));
                w.writeAttribute(QStringLiteral("base"), QNameText(TypeName(TKind::Object, cls->Base)));
            }
            w.writeStartElement(ns::XSD, QStringLiteral("sequence"));
            for (int i = 0; i < cls->FieldCount; ++i) {
                const TFieldInfo& f = cls->Fields[i];
                // Only array fields need an item name, which comes from the class registry for
                // that class and field.
                const QString item = f.Kind == TKind::Array ? RemClassRegistry().ItemName(cls, f) : QString();
                Element(w, QLatin1String(f.Name), f.Kind, f.Type, f.Flags, item, TPlace::Field);
            }
            w.writeEndElement();
            if (cls->Base) {
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
            break;
        }
        case TKind::Array: {
            const auto* arr = static_cast<const TArrayInfo*>(t->Info);
            if (arr->ElementKind == TKind::UnsignedByte) {   // a byte stream: base64 text
                w.writeStartElement(ns::XSD, QStringLiteral("simpleType"));
                w.writeAttribute(QStringLiteral("name"), t->XmlName);
                w.writeEmptyElement(ns::XSD, QStringLiteral("restriction"));
                w.writeAttribute(QStringLiteral("base"), QStringLiteral("xs:base64Binary"));
                w.writeEndElement();
                break;
            }
            // Encoded units declare named SOAP-ENC arrays; literal units declare a sequence of
            // items named after the item type.
            if (FEncoded) EncodedArrayType(w, t->XmlName, arr);
            else ArrayType(w, t->XmlName, arr, DefaultItem(arr));
            break;
        }
        case TKind::Enumeration: {
            const auto* e = static_cast<const TEnumInfo*>(t->Info);
            w.writeStartElement(ns::XSD, QStringLiteral("simpleType"));
            w.writeAttribute(QStringLiteral("name"), t->XmlName);
            w.writeStartElement(ns::XSD, QStringLiteral("restriction"));
            // Enumerations are strings restricted to their XML texts, written in ordinal order.
            w.writeAttribute(QStringLiteral("base"), QStringLiteral("xs:string"));
            for (int i = 0; i < e->Count; ++i) {
                w.writeEmptyElement(ns::XSD, QStringLiteral("enumeration"));
                w.writeAttribute(QStringLiteral("value"), QString::fromUtf8(e->Values[i]));
            }
            w.writeEndElement();
            w.writeEndElement();
            break;
        }
        default: {   // a text alias
            w.writeStartElement(ns::XSD, QStringLiteral("simpleType"));
            w.writeAttribute(QStringLiteral("name"), t->XmlName);
            w.writeEmptyElement(ns::XSD, QStringLiteral("restriction"));
            w.writeAttribute(QStringLiteral("base"), QStringLiteral("xs:string"));
            w.writeEndElement();
            break;
        }
        }
    }
    // Global elements come from the parameters of document interfaces in other namespaces that
    // CollectGlobals assigned to this one.
    for (auto it = globals.constBegin(); it != globals.constEnd(); ++it) {
        // A parameter named like an element twin of its own type is that element already.
        if (elements.contains(it.key())) continue;
        Element(w, it.key(), it->Kind, it->Type, it->Flags, it->ItemName, TPlace::Global);
    }
    // Only document interfaces registered in this target namespace get wrappers; RPC interfaces
    // declare no elements.
    for (const TRegisteredInterface* i : InvRegistry().InterfacesOf(FUnit))
        if (i->Document && i->Namespace == target) Operations(w, *i);
    w.writeEndElement();
}

}   // namespace

// Builds a whole writer only to apply the constructor's rule: encoded only when the unit has
// interfaces and none of them is document.
bool UsesEncodedArrays(const QString& unit) { return TSchemaWriter(unit).Encoded(); }

// The bytes of the embedded schema text, which declares UTF-8.
QByteArray EncodingSchema() { return QByteArray(kEncodingSchema); }

// Returns one schema text per namespace in the prefix map, keyed by namespace URI; a unit without
// types or document interfaces yields an empty map. Each text is its own document, and xs is
// declared before Schema's root element so that it lands on that element.
QMap<QString, QString> WriteSchemas(const QString& unit, const QMap<QString, QString>& locations)
{
    TSchemaWriter s(unit);
    QMap<QString, QString> out;
    for (auto it = s.Prefixes().constBegin(); it != s.Prefixes().constEnd(); ++it) {
        QString text;
        QXmlStreamWriter w(&text);
        w.setAutoFormatting(true);
        w.writeStartDocument();
        w.writeNamespace(ns::XSD, QStringLiteral("xs"));
        s.Schema(w, it.key(), locations);
        w.writeEndDocument();
        out.insert(it.key(), text);
    }
    return out;
}

// Throws ESOAPError when the unit has no interfaces. The first interface's namespace becomes the
// target and the "tns" prefix, so every message, port type and binding name lives there, even for
// interfaces registered in other namespaces.
QString WriteWsdl(const QString& unit, const QMap<QString, QString>& endpoints)
{
    const QList<const TRegisteredInterface*> intfs = InvRegistry().InterfacesOf(unit);
    if (intfs.isEmpty()) throw ESOAPError(QStringLiteral("Unidade %1 sem interfaces registradas.").arg(unit));
    TSchemaWriter s(unit);
    const QString target = intfs.first()->Namespace;
    QString text;
    QXmlStreamWriter w(&text);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeNamespace(kWsdl, QStringLiteral("wsdl"));
    w.writeNamespace(kWsdlSoap, QStringLiteral("soap"));
    w.writeNamespace(ns::XSD, QStringLiteral("xs"));
    w.writeNamespace(target, QStringLiteral("tns"));
    // The q-prefixes are declared on the root as well, so that RPC part types written with
    // QNameText resolve.
    for (auto it = s.Prefixes().constBegin(); it != s.Prefixes().constEnd(); ++it) w.writeNamespace(it.key(), it.value());
    w.writeStartElement(kWsdl, QStringLiteral("definitions"));
    w.writeAttribute(QStringLiteral("name"), unit);
    w.writeAttribute(QStringLiteral("targetNamespace"), target);
    w.writeStartElement(kWsdl, QStringLiteral("types"));
    // The schemas are inlined without locations; imports between them resolve by namespace within
    // this document.
    for (auto it = s.Prefixes().constBegin(); it != s.Prefixes().constEnd(); ++it) s.Schema(w, it.key(), {});
    w.writeEndElement();
    for (const TRegisteredInterface* i : intfs) {
        const QString intfName = QLatin1String(i->Info->Name);
        // Document interfaces always have a q-prefix, since the constructor added their namespace;
        // only RPC interfaces reach the "tns" fallback, and they do not use it.
        const QString tp = s.Prefixes().value(i->Namespace, QStringLiteral("tns"));
        for (int m = 0; m < i->Info->MethodCount; ++m) {
            const TMethodDef& md = i->Info->Methods[m];
            for (bool response : {false, true}) {
                w.writeStartElement(kWsdl, QStringLiteral("message"));
                // Message names have the form interface_method_In or interface_method_Out, for
                // example "Svc_Get_In", which the portType refers to below.
                w.writeAttribute(QStringLiteral("name"),
                                 QStringLiteral("%1_%2_%3").arg(intfName, QLatin1String(md.Name), response ? "Out" : "In"));
                // A document message has a single "parameters" part naming the wrapper element. An
                // RPC message has one typed part per value, with the result first.
                if (i->Document) {
                    w.writeEmptyElement(kWsdl, QStringLiteral("part"));
                    w.writeAttribute(QStringLiteral("name"), QStringLiteral("parameters"));
                    w.writeAttribute(QStringLiteral("element"),
                                     tp + u':' + QLatin1String(md.Name) +
                                         (response ? QLatin1String("Response") : QLatin1String()));
                } else {
                    if (response && md.ResultKind != TKind::None) {
                        w.writeEmptyElement(kWsdl, QStringLiteral("part"));
                        w.writeAttribute(QStringLiteral("name"), ResultName(*i, m));
                        w.writeAttribute(QStringLiteral("type"), s.QNameText(s.TypeName(md.ResultKind, md.ResultType)));
                    }
                    for (int p = 0; p < md.ParamCount; ++p) {
                        const TParamDef& pd = md.Params[p];
                        if (response ? pd.Dir == TParamDir::In : pd.Dir == TParamDir::Out) continue;
                        w.writeEmptyElement(kWsdl, QStringLiteral("part"));
                        w.writeAttribute(QStringLiteral("name"), QLatin1String(pd.Name));
                        w.writeAttribute(QStringLiteral("type"), s.QNameText(s.TypeName(pd.Kind, pd.Type)));
                    }
                }
                w.writeEndElement();
            }
        }
        w.writeStartElement(kWsdl, QStringLiteral("portType"));
        w.writeAttribute(QStringLiteral("name"), intfName);
        for (int m = 0; m < i->Info->MethodCount; ++m) {
            const QString op = QLatin1String(i->Info->Methods[m].Name);
            w.writeStartElement(kWsdl, QStringLiteral("operation"));
            w.writeAttribute(QStringLiteral("name"), op);
            w.writeEmptyElement(kWsdl, QStringLiteral("input"));
            w.writeAttribute(QStringLiteral("message"), QStringLiteral("tns:%1_%2_In").arg(intfName, op));
            w.writeEmptyElement(kWsdl, QStringLiteral("output"));
            w.writeAttribute(QStringLiteral("message"), QStringLiteral("tns:%1_%2_Out").arg(intfName, op));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeStartElement(kWsdl, QStringLiteral("binding"));
        w.writeAttribute(QStringLiteral("name"), intfName + QLatin1String("Binding"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("tns:") + intfName);
        w.writeEmptyElement(kWsdlSoap, QStringLiteral("binding"));
        w.writeAttribute(QStringLiteral("style"), i->Document ? QStringLiteral("document") : QStringLiteral("rpc"));
        w.writeAttribute(QStringLiteral("transport"), kHttp);
        for (int m = 0; m < i->Info->MethodCount; ++m) {
            const QString op = QLatin1String(i->Info->Methods[m].Name);
            w.writeStartElement(kWsdl, QStringLiteral("operation"));
            w.writeAttribute(QStringLiteral("name"), op);
            w.writeEmptyElement(kWsdlSoap, QStringLiteral("operation"));
            // The soapAction comes from the interface's registration of that operation.
            w.writeAttribute(QStringLiteral("soapAction"), i->ActionFor(op));
            for (const char* dir : {"input", "output"}) {
                w.writeStartElement(kWsdl, QLatin1String(dir));
                w.writeEmptyElement(kWsdlSoap, QStringLiteral("body"));
                if (i->Document) {
                    w.writeAttribute(QStringLiteral("use"), QStringLiteral("literal"));
                } else {
                    // RPC bodies are encoded and named in the interface's own namespace, matching
                    // what the proxy sends.
                    w.writeAttribute(QStringLiteral("use"), QStringLiteral("encoded"));
                    w.writeAttribute(QStringLiteral("encodingStyle"), ns::Encoding);
                    w.writeAttribute(QStringLiteral("namespace"), i->Namespace);
                }
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    // One service for the unit, one port per binding, so a client can call it without editing the file.
    w.writeStartElement(kWsdl, QStringLiteral("service"));
    w.writeAttribute(QStringLiteral("name"), unit);
    for (const TRegisteredInterface* i : intfs) {
        const QString intfName = QLatin1String(i->Info->Name);
        // The address is the interface's own entry if present, otherwise the entry under the empty
        // key, otherwise the placeholder. For example, endpoints {"": X} gives every port the
        // address X.
        const QString address = endpoints.value(intfName, endpoints.value(QString()));
        w.writeStartElement(kWsdl, QStringLiteral("port"));
        w.writeAttribute(QStringLiteral("name"), intfName + QLatin1String("Port"));
        w.writeAttribute(QStringLiteral("binding"), QStringLiteral("tns:") + intfName + QLatin1String("Binding"));
        w.writeEmptyElement(kWsdlSoap, QStringLiteral("address"));
        w.writeAttribute(QStringLiteral("location"), address.isEmpty() ? PlaceholderAddress(unit, intfName) : address);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return text;
}

// Creates the folder if needed and writes the schemas, the encoding schema when arrays are
// encoded, and then the WSDL. Each file is written through QSaveFile, so it only replaces the old
// one on commit. Returns each namespace's schema path and throws ESOAPError when the folder or any
// file cannot be written.
QMap<QString, QString> WriteDescriptionFiles(const QString& unit, const QString& folder, const QMap<QString, QString>& endpoints)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) throw ESOAPError(QStringLiteral("Não foi possível criar a pasta %1").arg(folder));
    QMap<QString, QString> locations;
    int n = 0;
    // Schema files are numbered in the map's key order, sorted by URI: unit "U" with two
    // namespaces gets "U.1.xsd" and "U.2.xsd".
    for (const QString& uri : WriteSchemas(unit).keys()) locations.insert(uri, QStringLiteral("%1.%2.xsd").arg(unit).arg(++n));
    auto save = [&](const QString& name, const QByteArray& bytes) {
        QSaveFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) < 0 || !f.commit())
            throw ESOAPError(QStringLiteral("Não foi possível gravar %1: %2").arg(f.fileName(), f.errorString()));
    };
    // The encoding schema is saved and mapped before the second WriteSchemas call, so the soapenc
    // import of the encoded schemas gets a location.
    if (UsesEncodedArrays(unit)) {
        save(kEncodingSchemaFile, EncodingSchema());
        locations.insert(ns::Encoding, kEncodingSchemaFile);
    }
    // This second call writes the import locations that the first call's file names provide, so
    // the saved schemas refer to each other by file.
    const QMap<QString, QString> schemas = WriteSchemas(unit, locations);
    QMap<QString, QString> paths;
    for (auto it = schemas.constBegin(); it != schemas.constEnd(); ++it) {
        save(locations.value(it.key()), it.value().toUtf8());
        paths.insert(it.key(), dir.filePath(locations.value(it.key())));
    }
    // The WSDL embeds its own copy of the schemas, so it does not depend on the saved .xsd files.
    save(unit + QLatin1String(".wsdl"), WriteWsdl(unit, endpoints).toUtf8());
    return paths;
}

}   // namespace platform::soap
