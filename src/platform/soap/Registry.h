#pragma once
// The two registries the bindings fill while the library loads: invokable interfaces with their
// operations and parameter settings, and remotable types with their XML names and namespaces.
#include "platform/soap/TypeInfo.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <deque>

namespace platform::soap {

// Settings parsed from an attribute text such as [Namespace="urn:x", ArrayItemName="Pedido"].
struct TAttributeText {
    QString ReturnName;
    QString Namespace;
    QString ArrayItemName;
    static TAttributeText Parse(const QString& text);   // throws ESOAPError on a malformed text
};

enum class TInvokeOption { ioDocument };

struct TInterfaceRegistration;
struct TMethodRegistration;
struct TTypeRegistration;

struct TRegisteredParam {
    QString Name;
    QString ExternalName;
    QString Namespace;
    QString ItemName;
    int Flags = 0;
};

struct TRegisteredMethod {
    QString Name;
    QString ExternalName;
    QString ReturnName;
    int ReturnFlags = 0;
    QList<TRegisteredParam> Params;   // in registration order; the result's under its result name
    const TRegisteredParam* Param(const QString& name) const;
};

struct TRegisteredInterface {
    const TInterfaceInfo* Info = nullptr;
    QString Unit;
    QString Namespace;
    QString Encoding;
    QString SOAPAction;   // pattern with %operationName%
    bool Document = false;
    QList<TRegisteredMethod> Methods;
    const TRegisteredMethod* Method(const QString& name) const;
    QString ActionFor(const QString& operation) const;
};

class TInvokableClassRegistry {
public:
    void RegisterInterface(const TInterfaceInfo* intf, const QString& ns, const QString& encoding, const QString& doc = {},
                           const QString& externalName = {});
    void RegisterDefaultSOAPAction(const TInterfaceInfo* intf, const QString& action);
    void RegisterInvokeOptions(const TInterfaceInfo* intf, TInvokeOption option);
    void RegisterMethodInfo(const TInterfaceInfo* intf, const QString& method, const QString& externalName,
                            const QString& returnAttributes, int returnFlags);
    void RegisterParamInfo(const TInterfaceInfo* intf, const QString& method, const QString& param, const QString& externalName,
                           const QString& attributes, int flags);

    const TRegisteredInterface* Find(const TInterfaceInfo* intf) const;
    const TRegisteredInterface* Find(const QString& name) const;   // first registered under that name
    const QList<TRegisteredInterface*>& Interfaces() const { return FList; }
    QList<const TRegisteredInterface*> InterfacesOf(const QString& unit) const;
    // Forgets the interfaces the unit registered (it is being unloaded, with the infos they point at).
    void UnregisterUnit(const QString& unit);

    ~TInvokableClassRegistry();

private:
    friend void RegisterUnit(const char*, const TInterfaceRegistration*, int, const TMethodRegistration*, int,
                             const TTypeRegistration*, int);
    TRegisteredInterface& Entry(const TInterfaceInfo* intf);
    TRegisteredMethod& MethodEntry(const TInterfaceInfo* intf, const QString& method);
    void SetMethodInfo(const TInterfaceInfo* intf, const QString& method, const QString& externalName,
                       const TAttributeText& attributes, int flags);
    void SetParamInfo(const TInterfaceInfo* intf, const QString& method, const QString& param, const QString& externalName,
                      const TAttributeText& attributes, int flags);
    QList<TRegisteredInterface*> FList;
    QHash<const TInterfaceInfo*, TRegisteredInterface*> FByInfo;
};

struct TRegisteredType {
    const TTypeInfo* Info = nullptr;
    QString Unit;
    QString Namespace;
    QString BindingName;
    QString XmlName;   // the binding name when registered empty
    bool IsClass = false;
    // Field name -> item element name (external property names). A class has a few array fields at
    // most: a short list costs far less to build at load than a hash per class.
    struct TItemNames {
        QList<QPair<QString, QString>> Entries;
        void insert(const QString& field, const QString& item);
        const QString* find(QStringView field) const;
        const QString* find(QLatin1String field) const;
        QString value(QStringView field) const
        {
            const QString* v = find(field);
            return v ? *v : QString();
        }
    } ItemNames;
};

class TRemotableTypeRegistry {
public:
    void RegisterXSClass(const TClassInfo* cls, const QString& ns, const QString& bindingName, const QString& xmlName = {},
                         bool isScalar = false, int multiRef = 0);
    void RegisterXSInfo(const TTypeInfo* type, const QString& ns, const QString& bindingName, const QString& xmlName = {});
    void RegisterExternalPropName(const TClassInfo* cls, const QString& field, const QString& attributes);

    const TRegisteredType* Find(const TTypeInfo* type) const;
    // Classes registered under an XML name, in registration order (a complex type before its twin).
    QList<const TRegisteredType*> FindXml(const QString& ns, const QString& xmlName) const;
    const QList<TRegisteredType*>& Types() const { return FList; }
    QList<const TRegisteredType*> TypesOf(const QString& unit) const;
    void UnregisterUnit(const QString& unit);
    // Item element name of an array field: the registered one, else the element type's XML name.
    QString ItemName(const TClassInfo* cls, const TFieldInfo& field) const;

    ~TRemotableTypeRegistry();

private:
    friend void RegisterUnit(const char*, const TInterfaceRegistration*, int, const TMethodRegistration*, int,
                             const TTypeRegistration*, int);
    struct TXmlKey {
        QString Ns, Name;
        bool operator==(const TXmlKey& o) const { return Name == o.Name && Ns == o.Ns; }
        friend size_t qHash(const TXmlKey& k, size_t seed = 0) { return qHashMulti(seed, k.Ns, k.Name); }
    };
    TRegisteredType& Add(const TTypeInfo* type, const QString& ns, const QString& bindingName, const QString& xmlName);
    void Reserve(qsizetype more);
    QList<TRegisteredType*> FList;
    std::deque<TRegisteredType> FStore;   // the entries FList points at: few allocations, stable addresses
    QHash<const TTypeInfo*, TRegisteredType*> FByInfo;
    // Built on the first look-up by XML name (answers with xsi:type), not at load.
    mutable QMutex FByXmlLock;
    mutable QHash<TXmlKey, QList<const TRegisteredType*>> FByXml;
    mutable bool FByXmlStale = true;
};

TInvokableClassRegistry& InvRegistry();
TRemotableTypeRegistry& RemClassRegistry();

// A unit's registrations as constant data (what the generated routines hold), run in order by
// RegisterUnit: each interface with its method and parameter infos, then the types.
struct TInterfaceRegistration {
    const TInterfaceInfo* Intf;
    const char* Namespace;
    const char* Encoding;
    const char* Action;
    bool Document;
};
struct TMethodRegistration {   // Param null: the method info, Attributes its return attribute text
    const TInterfaceInfo* Intf;
    const char* Method;
    const char* Param;
    const char* Attributes;
    int Flags;
};
enum class TTypeRegistrationKind : quint8 { Class, Info, ExternalPropName };
struct TTypeRegistration {   // ExternalPropName: Name is the field, Xml the attribute text
    TTypeRegistrationKind What;
    const TTypeInfo* Type;
    const char* Namespace;
    const char* Name;
    const char* Xml;
};
void RegisterUnit(const char* unit, const TInterfaceRegistration* interfaces, int interfaceCount,
                  const TMethodRegistration* methods, int methodCount, const TTypeRegistration* types, int typeCount);
// What a unit registered, taken out of both registries as its library unloads: the registries outlive a
// module that the host unloads and loads again, and their entries point into the module's own data.
void UnregisterUnit(const char* unit);

// While alive, every registration is recorded as belonging to the named unit.
class TRegistrationUnit {
public:
    explicit TRegistrationUnit(const QString& unit);
    ~TRegistrationUnit();
    static QString Current();

private:
    QString FPrevious;
};

}   // namespace platform::soap
