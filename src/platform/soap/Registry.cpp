/*
 * Keeps two process-wide registries that generated registration data fills while a module loads:
 * interfaces with their operations and parameters, and types with their XML names and namespaces.
 * RegisterUnit walks a unit's constant tables inside a TRegistrationUnit scope, so every entry
 * that Entry or Add creates records that unit's name, and UnregisterUnit later removes entries by
 * that name. Attribute texts go through TAttributeText::Parse, which throws on anything malformed.
 * The type registry holds its entries in a deque so their addresses stay fixed, and it rebuilds
 * its by-XML-name index lazily, under a mutex, after any change.
 */
#include "platform/soap/Registry.h"

#include "platform/soap/SoapErrors.h"

namespace platform::soap {

namespace {
// Name set by the innermost live TRegistrationUnit; Entry and Add copy it into each new entry, and
// it is empty outside any scope.
QString gCurrentUnit;
// Set as each registry is destroyed at exit: a module still loaded then unloads after them.
bool gInterfacesGone = false;
bool gTypesGone = false;

ESOAPError BadAttributes(const QString& text) { return ESOAPError(QStringLiteral("Texto de atributos inválido: %1").arg(text)); }
}   // namespace

// Accepts blank text, giving all-empty fields, or a bracketed, comma-separated list of Key="value"
// pairs using only the three known keys. For example, [Namespace="urn:x", ArrayItemName="Pedido"]
// sets Namespace to urn:x and ArrayItemName to Pedido. A repeated key keeps its last value. "[]"
// and a trailing comma both throw, because they leave an empty key.
TAttributeText TAttributeText::Parse(const QString& text)
{
    TAttributeText result;
    const QString t = text.trimmed();
    if (t.isEmpty()) return result;
    if (!t.startsWith(u'[') || !t.endsWith(u']')) throw BadAttributes(text);
    qsizetype pos = 1;
    // Index of the closing bracket: every scan stops before it, so the bracket is never read as
    // part of a key or value.
    const qsizetype end = t.size() - 1;
    auto skipBlanks = [&] {
        while (pos < end && t[pos].isSpace()) ++pos;
    };
    while (true) {
        skipBlanks();
        const qsizetype keyStart = pos;
        while (pos < end && t[pos].isLetter()) ++pos;
        const QString key = t.mid(keyStart, pos - keyStart);
        skipBlanks();
        if (key.isEmpty() || pos >= end || t[pos] != u'=') throw BadAttributes(text);
        ++pos;
        skipBlanks();
        if (pos >= end || t[pos] != u'"') throw BadAttributes(text);
        // The value runs to the next quote, with no escaping, so a value can never contain '"'.
        const qsizetype close = t.indexOf(u'"', pos + 1);
        if (close < 0 || close >= end) throw BadAttributes(text);
        const QString value = t.mid(pos + 1, close - pos - 1);
        pos = close + 1;
        if (key == QLatin1String("ReturnName")) result.ReturnName = value;
        else if (key == QLatin1String("Namespace")) result.Namespace = value;
        else if (key == QLatin1String("ArrayItemName")) result.ArrayItemName = value;
        else throw BadAttributes(text);
        skipBlanks();
        // After each pair only the closing bracket or a comma may follow.
        if (pos == end) break;
        if (t[pos] != u',') throw BadAttributes(text);
        ++pos;
    }
    return result;
}

// --- interfaces

const TRegisteredParam* TRegisteredMethod::Param(const QString& name) const
{
    for (const TRegisteredParam& p : Params)
        if (p.Name == name) return &p;
    return nullptr;
}

const TRegisteredMethod* TRegisteredInterface::Method(const QString& name) const
{
    for (const TRegisteredMethod& m : Methods)
        if (m.Name == name) return &m;
    return nullptr;
}

// Works on a copy, because replace edits in place; every %operationName% is replaced, e.g.
// "urn:Svc#%operationName%" with "Enviar" gives "urn:Svc#Enviar".
QString TRegisteredInterface::ActionFor(const QString& operation) const
{
    QString a = SOAPAction;
    return a.replace(QLatin1String("%operationName%"), operation);
}

// The list owns the entries. The flag lets a module unloading after this point skip the destroyed
// registry.
TInvokableClassRegistry::~TInvokableClassRegistry()
{
    qDeleteAll(FList);
    gInterfacesGone = true;
}

// Get-or-create: the unit is recorded only when the entry is made, so later registrations from
// another unit do not change its owner. FList keeps registration order, and FByInfo serves
// look-ups.
TRegisteredInterface& TInvokableClassRegistry::Entry(const TInterfaceInfo* intf)
{
    if (TRegisteredInterface* e = FByInfo.value(intf)) return *e;
    auto* e = new TRegisteredInterface;
    e->Info = intf;
    e->Unit = TRegistrationUnit::Current();
    FList.append(e);
    FByInfo.insert(intf, e);
    return *e;
}

// The documentation and external-name arguments are accepted and ignored.
void TInvokableClassRegistry::RegisterInterface(const TInterfaceInfo* intf, const QString& ns, const QString& encoding,
                                                const QString&, const QString&)
{
    TRegisteredInterface& e = Entry(intf);
    e.Namespace = ns;
    e.Encoding = encoding;
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const TInterfaceInfo* intf, const QString& action)
{
    Entry(intf).SOAPAction = action;
}

void TInvokableClassRegistry::RegisterInvokeOptions(const TInterfaceInfo* intf, TInvokeOption option)
{
    // Only ioDocument exists; once set, Document is never cleared.
    if (option == TInvokeOption::ioDocument) Entry(intf).Document = true;
}

// Get-or-create by operation name, so registering a name again returns the same entry rather than
// adding a duplicate.
TRegisteredMethod& TInvokableClassRegistry::MethodEntry(const TInterfaceInfo* intf, const QString& method)
{
    TRegisteredInterface& e = Entry(intf);
    // An operation's registrations come one after another: the last entry first.
    if (!e.Methods.isEmpty() && e.Methods.last().Name == method) return e.Methods.last();
    for (TRegisteredMethod& m : e.Methods)
        if (m.Name == method) return m;
    e.Methods.append(TRegisteredMethod{});
    e.Methods.last().Name = method;
    return e.Methods.last();
}

void TInvokableClassRegistry::RegisterMethodInfo(const TInterfaceInfo* intf, const QString& method, const QString& externalName,
                                                 const QString& returnAttributes, int returnFlags)
{
    // Parsing happens first, so a malformed text throws before the method entry is created or
    // changed.
    SetMethodInfo(intf, method, externalName, TAttributeText::Parse(returnAttributes), returnFlags);
}

void TInvokableClassRegistry::SetMethodInfo(const TInterfaceInfo* intf, const QString& method, const QString& externalName,
                                            const TAttributeText& a, int flags)
{
    TRegisteredMethod& m = MethodEntry(intf, method);
    // Each call overwrites the previous values; only ReturnName is taken from the attributes.
    m.ExternalName = externalName;
    m.ReturnName = a.ReturnName;
    m.ReturnFlags = flags;
}

void TInvokableClassRegistry::RegisterParamInfo(const TInterfaceInfo* intf, const QString& method, const QString& param,
                                                const QString& externalName, const QString& attributes, int flags)
{
    SetParamInfo(intf, method, param, externalName, TAttributeText::Parse(attributes), flags);
}

void TInvokableClassRegistry::SetParamInfo(const TInterfaceInfo* intf, const QString& method, const QString& param,
                                           const QString& externalName, const TAttributeText& a, int flags)
{
    TRegisteredMethod& m = MethodEntry(intf, method);
    TRegisteredParam p;
    p.Name = param;
    p.ExternalName = externalName;
    p.Namespace = a.Namespace;
    p.ItemName = a.ArrayItemName;
    p.Flags = flags;
    // A parameter registered again replaces its entry in place and keeps its position; new ones
    // are appended, so Params stays in first-registration order.
    for (TRegisteredParam& existing : m.Params)
        if (existing.Name == param) {
            existing = p;
            return;
        }
    m.Params.append(p);
}

const TRegisteredInterface* TInvokableClassRegistry::Find(const TInterfaceInfo* intf) const { return FByInfo.value(intf); }

// Linear search in registration order, so the first entry whose info name matches wins.
const TRegisteredInterface* TInvokableClassRegistry::Find(const QString& name) const
{
    for (const TRegisteredInterface* e : FList)
        if (QLatin1String(e->Info->Name) == name) return e;
    return nullptr;
}

QList<const TRegisteredInterface*> TInvokableClassRegistry::InterfacesOf(const QString& unit) const
{
    QList<const TRegisteredInterface*> r;
    for (const TRegisteredInterface* e : FList)
        if (e->Unit == unit) r.append(e);
    return r;
}

// Removes each of the unit's entries from both containers and deletes it; any pointer obtained
// earlier from Find or InterfacesOf for those entries must not be used afterwards.
void TInvokableClassRegistry::UnregisterUnit(const QString& unit)
{
    FList.removeIf([&](TRegisteredInterface* e) {
        if (e->Unit != unit) return false;
        FByInfo.remove(e->Info);
        delete e;
        return true;
    });
}

// --- types

TRemotableTypeRegistry::~TRemotableTypeRegistry() { gTypesGone = true; }

// RegisterUnit passes its whole type-row count, external property rows included, so this can
// reserve more than it adds.
void TRemotableTypeRegistry::Reserve(qsizetype more)
{
    FList.reserve(FList.size() + more);
    FByInfo.reserve(FByInfo.size() + more);
}

// Get-or-create by type info: a repeated registration overwrites the namespace and names but keeps
// IsClass and Unit. The XML index is marked stale so that the next FindXml rebuilds it.
TRegisteredType& TRemotableTypeRegistry::Add(const TTypeInfo* type, const QString& ns, const QString& bindingName,
                                             const QString& xmlName)
{
    TRegisteredType* e = FByInfo.value(type);
    if (!e) {
        // Appending to a deque moves no existing element, so the pointers held in FList and
        // FByInfo stay valid.
        e = &FStore.emplace_back();
        e->Info = type;
        e->Unit = TRegistrationUnit::Current();
        FList.append(e);
        FByInfo.insert(type, e);
    }
    e->Namespace = ns;
    e->BindingName = bindingName;
    e->XmlName = xmlName.isEmpty() ? bindingName : xmlName;
    FByXmlStale = true;
    return *e;
}

void TRemotableTypeRegistry::RegisterXSClass(const TClassInfo* cls, const QString& ns, const QString& bindingName,
                                             const QString& xmlName, bool, int)
{
    // Only sets IsClass; a later RegisterXSInfo for the same type does not clear it.
    Add(cls, ns, bindingName, xmlName).IsClass = true;
}

void TRemotableTypeRegistry::RegisterXSInfo(const TTypeInfo* type, const QString& ns, const QString& bindingName,
                                            const QString& xmlName)
{
    Add(type, ns, bindingName, xmlName);
}

void TRemotableTypeRegistry::RegisterExternalPropName(const TClassInfo* cls, const QString& field, const QString& attributes)
{
    // The class must already be registered, otherwise this throws. Only ArrayItemName is kept from
    // the attributes, and it is stored empty when the text lacks one.
    TRegisteredType* e = FByInfo.value(cls);
    if (!e) throw ESOAPError(QStringLiteral("Classe não registrada: %1").arg(QLatin1String(cls->Name)));
    e->ItemNames.insert(field, TAttributeText::Parse(attributes).ArrayItemName);
}

const TRegisteredType* TRemotableTypeRegistry::Find(const TTypeInfo* type) const { return FByInfo.value(type); }

// Rebuilds the whole index under the lock when it is stale, keyed by namespace and XML name
// together. Entries are appended in FList order, so each list follows registration order. An
// unknown key yields an empty list.
QList<const TRegisteredType*> TRemotableTypeRegistry::FindXml(const QString& ns, const QString& xmlName) const
{
    const QMutexLocker lock(&FByXmlLock);
    if (FByXmlStale) {
        FByXml.clear();
        FByXml.reserve(FList.size());
        for (const TRegisteredType* e : FList) FByXml[TXmlKey{e->Namespace, e->XmlName}].append(e);
        FByXmlStale = false;
    }
    return FByXml.value(TXmlKey{ns, xmlName});
}

// Linear replace-or-append, so each field keeps at most one item name.
void TRegisteredType::TItemNames::insert(const QString& field, const QString& item)
{
    for (auto& [f, i] : Entries)
        if (f == field) {
            i = item;
            return;
        }
    Entries.append({field, item});
}

const QString* TRegisteredType::TItemNames::find(QStringView field) const
{
    for (const auto& [f, i] : Entries)
        if (f == field) return &i;
    return nullptr;
}

// Overload for the Latin-1 field names held by the type infos, so no QString has to be built to
// search.
const QString* TRegisteredType::TItemNames::find(QLatin1String field) const
{
    for (const auto& [f, i] : Entries)
        if (f == field) return &i;
    return nullptr;
}

QList<const TRegisteredType*> TRemotableTypeRegistry::TypesOf(const QString& unit) const
{
    QList<const TRegisteredType*> r;
    for (const TRegisteredType* e : FList)
        if (e->Unit == unit) r.append(e);
    return r;
}

// The lock keeps a concurrent FindXml from rebuilding the index while FList is being edited.
void TRemotableTypeRegistry::UnregisterUnit(const QString& unit)
{
    const QMutexLocker lock(&FByXmlLock);
    FList.removeIf([&](TRegisteredType* e) {
        if (e->Unit != unit) return false;
        FByInfo.remove(e->Info);
        *e = TRegisteredType();   // its place in the store stays, so that the other entries keep their addresses
        return true;
    });
    FByXmlStale = true;
}

// Walks the class and then its bases, so the nearest class with an item name registered for the
// field wins. Otherwise, for an array field, the answer is the element's registered XML name, else
// its type name, else a name by element kind. Any other field answers its own name. For example,
// an unregistered int array gives "int".
QString TRemotableTypeRegistry::ItemName(const TClassInfo* cls, const TFieldInfo& field) const
{
    for (const TClassInfo* c = cls; c; c = c->Base)
        if (const TRegisteredType* e = FByInfo.value(c)) {
            if (const QString* item = e->ItemNames.find(QLatin1String(field.Name))) return *item;
        }
    if (field.Kind == TKind::Array && field.Type) {
        const auto* arr = static_cast<const TArrayInfo*>(field.Type);
        if (arr->Element) {
            if (const TRegisteredType* el = FByInfo.value(arr->Element)) return el->XmlName;
            return QLatin1String(arr->Element->Name);
        }
        switch (arr->ElementKind) {
        case TKind::Text: return QStringLiteral("string");
        case TKind::Int: return QStringLiteral("int");
        case TKind::UnsignedByte: return QStringLiteral("unsignedByte");
        default: return QStringLiteral("anyType");
        }
    }
    return QLatin1String(field.Name);
}

// Function-local static: made on first use and destroyed at exit, when its destructor sets
// gInterfacesGone.
TInvokableClassRegistry& InvRegistry()
{
    static TInvokableClassRegistry r;
    return r;
}

TRemotableTypeRegistry& RemClassRegistry()
{
    static TRemotableTypeRegistry r;
    return r;
}

namespace {
// The tables repeat a few texts many times at one address (namespaces, operation names, attribute
// texts): each is made into a QString once, and shared.
class TInterned {
public:
    // Keyed by address, not contents: two equal texts at different addresses become two strings,
    // and a repeated address returns a copy that shares the first one's data.
    QString operator()(const char* text)
    {
        const auto it = FByAddress.constFind(text);
        if (it != FByAddress.constEnd()) return *it;
        return *FByAddress.insert(text, QString::fromUtf8(text));
    }

private:
    QHash<const char*, QString> FByAddress;
};
}   // namespace

// Method rows must follow the order of the interface rows. The cursor m only advances while a
// row's interface matches the current one, so a row out of that order is never registered. Each
// attribute text is parsed once per address. A malformed text throws out of this function, and
// rows already processed stay registered.
void RegisterUnit(const char* unit, const TInterfaceRegistration* interfaces, int interfaceCount,
                  const TMethodRegistration* methods, int methodCount, const TTypeRegistration* types, int typeCount)
{
    const TRegistrationUnit scope(QString::fromUtf8(unit));
    TInvokableClassRegistry& inv = InvRegistry();
    TRemotableTypeRegistry& rem = RemClassRegistry();
    TInterned text;
    QHash<const char*, TAttributeText> attributes;
    auto parsed = [&](const char* a) -> const TAttributeText& {
        const auto it = attributes.constFind(a);
        if (it != attributes.constEnd()) return *it;
        return *attributes.insert(a, TAttributeText::Parse(QString::fromUtf8(a)));
    };
    int m = 0;
    for (int i = 0; i < interfaceCount; ++i) {
        const TInterfaceRegistration& r = interfaces[i];
        inv.RegisterInterface(r.Intf, text(r.Namespace), text(r.Encoding));
        inv.RegisterDefaultSOAPAction(r.Intf, QString::fromUtf8(r.Action));
        if (r.Document) inv.RegisterInvokeOptions(r.Intf, TInvokeOption::ioDocument);
        for (; m < methodCount && methods[m].Intf == r.Intf; ++m) {
            const TMethodRegistration& mr = methods[m];
            // A null Param marks the method's own row; its attributes then describe the return
            // value.
            if (!mr.Param) inv.SetMethodInfo(r.Intf, text(mr.Method), QString(), parsed(mr.Attributes), mr.Flags);
            else
                inv.SetParamInfo(r.Intf, text(mr.Method), QString::fromUtf8(mr.Param), QString(), parsed(mr.Attributes),
                                 mr.Flags);
        }
    }
    // Reserves space in both containers up front so they grow once per unit rather than row by
    // row.
    rem.Reserve(typeCount);
    for (int t = 0; t < typeCount; ++t) {
        const TTypeRegistration& r = types[t];
        switch (r.What) {
        case TTypeRegistrationKind::Class:
            rem.RegisterXSClass(static_cast<const TClassInfo*>(r.Type), text(r.Namespace), QString::fromUtf8(r.Name),
                                QString::fromUtf8(r.Xml));
            break;
        case TTypeRegistrationKind::Info:
            rem.RegisterXSInfo(r.Type, text(r.Namespace), QString::fromUtf8(r.Name), QString::fromUtf8(r.Xml));
            break;
        case TTypeRegistrationKind::ExternalPropName:
            rem.RegisterExternalPropName(static_cast<const TClassInfo*>(r.Type), QString::fromUtf8(r.Name),
                                         QString::fromUtf8(r.Xml));
            break;
        }
    }
}

// Each registry is skipped once its flag shows it was destroyed at exit, so a module unloading
// after the registries does not touch dead objects.
void UnregisterUnit(const char* unit)
{
    const QString name = QString::fromUtf8(unit);
    if (!gTypesGone) RemClassRegistry().UnregisterUnit(name);
    if (!gInterfacesGone) InvRegistry().UnregisterUnit(name);
}

// Saves the outer unit name so scopes nest; the destructor restores it.
TRegistrationUnit::TRegistrationUnit(const QString& unit) : FPrevious(gCurrentUnit) { gCurrentUnit = unit; }
TRegistrationUnit::~TRegistrationUnit() { gCurrentUnit = FPrevious; }
QString TRegistrationUnit::Current() { return gCurrentUnit; }

}   // namespace platform::soap
