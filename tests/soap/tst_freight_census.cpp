// The freight platform's four binding units as registered: the counts of the service table per
// unit and for the platform as a whole, shared types alike in every unit, field order, names that
// repeat in other namespaces, enumeration texts and the parameter registrations.
#include "platform/soap/Registry.h"
#include "platform/soap/WsdlWriter.h"
#include "services/ServiceUnits.h"

#include "WSCTe.h"
#include "WSCargas.h"
#include "WSMDFe.h"
#include "WSNFe.h"

#include "SchemaCheck.h"
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <QtTest>

using namespace platform::soap;

namespace {

// Prefix of the data-contract namespaces. platformCensus and FindOne work with the path that
// follows it.
const QString kDc = QStringLiteral("http://schemas.datacontract.org/2004/07/");
const QStringList kUnits{QStringLiteral("WSCargas"), QStringLiteral("WSNFe"), QStringLiteral("WSCTe"), QStringLiteral("WSMDFe")};

// Wire identity of a registration: the namespace and the XML name joined by #.
QString Key(const TRegisteredType* t) { return t->Namespace + u'#' + t->XmlName; }

// A twin is an object registration with no fields of its own whose base resolves to the same
// namespace and XML name, so both stand for one wire type. Info is cast to a class without a
// check, so callers must pass object registrations only.
bool IsTwin(const TRegisteredType* t)
{
    const auto* cls = static_cast<const TClassInfo*>(t->Info);
    const TRegisteredType* base = cls->Base ? RemClassRegistry().Find(cls->Base) : nullptr;
    return base && cls->FieldCount == 0 && Key(base) == Key(t);
}

// What a field is on the wire: name, kind, flags and the XML name and namespace of its type.
QString FieldText(const TFieldInfo& f)
{
    // The type part stays empty for a field with no type and becomes ? when the type is not
    // registered, so unresolved fields still compare.
    QString type;
    if (f.Type) {
        const TRegisteredType* t = RemClassRegistry().Find(f.Type);
        type = t ? Key(t) : QStringLiteral("?");
    }
    // Example: a field named Unidade gives Unidade, its TKind number, its flags, then
    // namespace#UnidadeMedida, all joined by colons.
    return QStringLiteral("%1:%2:%3:%4").arg(QLatin1String(f.Name)).arg(int(f.Kind)).arg(f.Flags).arg(type);
}

// One comparable string per registration: object fields in declared order, enumeration texts in
// ordinal order, or an array's element kind and element key, joined by |. Any other kind gives an
// empty string.
QString Shape(const TRegisteredType* t)
{
    QStringList parts;
    if (t->Info->Kind == TKind::Object) {
        const auto* cls = static_cast<const TClassInfo*>(t->Info);
        for (int i = 0; i < cls->FieldCount; ++i) parts << FieldText(cls->Fields[i]);
    } else if (t->Info->Kind == TKind::Enumeration) {
        const auto* e = static_cast<const TEnumInfo*>(t->Info);
        for (int i = 0; i < e->Count; ++i) parts << QString::fromUtf8(e->Values[i]);
    } else if (t->Info->Kind == TKind::Array) {
        const auto* a = static_cast<const TArrayInfo*>(t->Info);
        const TRegisteredType* el = a->Element ? RemClassRegistry().Find(a->Element) : nullptr;
        parts << QString::number(int(a->ElementKind)) << (el ? Key(el) : QString());
    }
    return parts.join(u'|');
}

const TRegisteredType* FindOne(const QString& path, const QString& xml, TKind kind)
{
    // FindXml may return more than one registration; the first one of the requested kind is
    // returned, whatever its unit.
    for (const TRegisteredType* t : RemClassRegistry().FindXml(kDc + path, xml))
        if (t->Info->Kind == kind) return t;
    return nullptr;
}

const TRegisteredMethod& Method(const char* intf, const char* op)
{
    const TRegisteredInterface* i = InvRegistry().Find(QLatin1String(intf));
    const TRegisteredMethod* m = i ? i->Method(QLatin1String(op)) : nullptr;
    // qFatal stops the whole test run instead of failing one slot, so the returned reference never
    // refers to nothing.
    if (!m) qFatal("%s.%s not registered", intf, op);
    return *m;
}

}   // namespace

class TestFreightCensus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The registries must be filled before any slot reads them.
    void initTestCase() { RegisterServiceUnits(); }

    // The whole of each unit: complex types (twins counted), twins, arrays, enumerations, operations.
    void unitCensus_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("twins");
        QTest::addColumn<int>("arrays");
        QTest::addColumn<int>("enums");
        QTest::addColumn<QString>("interface");
        // The classes count includes the twins, and in each row twins is exactly half of classes.
        QTest::newRow("WSCargas") << "WSCargas" << 468 << 234 << 89 << 91 << "ICargas:101";
        QTest::newRow("WSNFe") << "WSNFe" << 174 << 87 << 30 << 50 << "INFe:34";
        QTest::newRow("WSCTe") << "WSCTe" << 238 << 119 << 49 << 62 << "ICTe:42";
        QTest::newRow("WSMDFe") << "WSMDFe" << 94 << 47 << 17 << 32 << "IMDFe:11";
    }
    void unitCensus()
    {
        QFETCH(QString, unit);
        QFETCH(int, classes);
        QFETCH(int, twins);
        QFETCH(int, arrays);
        QFETCH(int, enums);
        QFETCH(QString, interface);
        int c = 0, tw = 0, a = 0, e = 0;
        for (const TRegisteredType* t : RemClassRegistry().TypesOf(unit)) {
            if (t->Info->Kind == TKind::Object) {
                ++c;
                // IsTwin is reached only for object registrations, which its unchecked cast
                // requires.
                tw += IsTwin(t) ? 1 : 0;
            }
            a += t->Info->Kind == TKind::Array ? 1 : 0;
            e += t->Info->Kind == TKind::Enumeration ? 1 : 0;
        }
        QCOMPARE(c, classes);
        QCOMPARE(tw, twins);
        QCOMPARE(a, arrays);
        QCOMPARE(e, enums);
        const auto intfs = InvRegistry().InterfacesOf(unit);
        // Each unit registers exactly one interface; its name and method count are compared as a
        // single Name:count string.
        QCOMPARE(intfs.size(), 1);
        const TRegisteredInterface* i = intfs.first();
        QCOMPARE(QStringLiteral("%1:%2").arg(QLatin1String(i->Info->Name)).arg(i->Info->MethodCount), interface);
        QVERIFY(i->Document);
        QCOMPARE(i->Encoding, QStringLiteral("utf-8"));
        // The SOAP action is the interface's namespace, then the interface name, a slash and the
        // operation. The proxy test checks the same form in the request header.
        QCOMPARE(i->ActionFor(QStringLiteral("X")), i->Namespace + QLatin1String(i->Info->Name) + QLatin1String("/X"));
    }

    // The schemas written from each unit's registrations compile (the probe names an undeclared
    // element, which is all that may fail).
    void schemasCompile_data()
    {
        QTest::addColumn<QString>("unit");
        for (const QString& u : kUnits) QTest::newRow(qPrintable(u)) << u;
    }
    void schemasCompile()
    {
        QFETCH(QString, unit);
        QTemporaryDir dir;
        // The map goes from namespace to written schema file; an empty map means nothing was
        // written.
        const QMap<QString, QString> files = WriteDescriptionFiles(unit, dir.path());
        QVERIFY(!files.isEmpty());
        const QString problems = SchemaProblems(files, dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The platform as a whole: distinct XML types over the four units, and those found in several.
    void platformCensus()
    {
        QHash<QString, QStringList> units;   // "kind#ns#xml" -> units registering it
        QHash<QString, QString> shapes;
        QSet<QString> enumPaths, paths;
        for (const QString& unit : kUnits) {
            for (const TRegisteredType* t : RemClassRegistry().TypesOf(unit)) {
                // Twins are skipped so that each wire type is counted once per unit.
                if (t->Info->Kind == TKind::Object && IsTwin(t)) continue;
                // The kind number leads the key, so an enumeration and a class with the same
                // namespace and XML name stay apart.
                const QString key = QString::number(int(t->Info->Kind)) + u'#' + Key(t);
                units[key] << unit;
                // shapes.value(key, shape) falls back to the current shape, so the first sighting
                // always passes and later sightings must match it.
                const QString shape = Shape(t);
                // Every XML type found in several units has the same fields, kinds and flags in each.
                QVERIFY2(shapes.value(key, shape) == shape, qPrintable(key + QLatin1String(" differs in ") + unit));
                shapes.insert(key, shape);
                // Only data-contract namespaces count toward paths; enumerations also go into a
                // separate set of paths.
                if (t->Namespace.startsWith(kDc)) {
                    paths << t->Namespace.mid(kDc.size());
                    if (t->Info->Kind == TKind::Enumeration) enumPaths << t->Namespace.mid(kDc.size());
                }
            }
        }
        int classes = 0, arrays = 0, enums = 0, shared = 0;
        for (auto it = units.cbegin(); it != units.cend(); ++it) {
            // The kind is read back from the key's first section.
            const TKind kind = TKind(it.key().section(u'#', 0, 0).toInt());
            classes += kind == TKind::Object;
            arrays += kind == TKind::Array;
            enums += kind == TKind::Enumeration;
            // A wire type is shared when more than one unit registered it.
            shared += it.value().size() > 1;
        }
        QCOMPARE(classes, 295);
        QCOMPARE(arrays, 109);
        QCOMPARE(enums, 105);
        QCOMPARE(shared, 231);
        QCOMPARE(paths.size(), 40);   // data-contract namespace paths, the wrappers' one included
        QCOMPARE(enumPaths.size(), 3);
    }

    // Fields in ascending character-code order of element name; the booking types keep the schema's.
    void fieldOrder()
    {
        int checked = 0;
        for (const TRegisteredType* t : RemClassRegistry().TypesOf(QStringLiteral("WSCargas"))) {
            if (t->Info->Kind != TKind::Object || t->XmlName.startsWith(QLatin1String("Booking"))) continue;
            const auto* cls = static_cast<const TClassInfo*>(t->Info);
            // qstrcmp compares bytes, so upper-case names sort before lower-case ones, and
            // strictly-less also rules out duplicate names.
            for (int i = 1; i < cls->FieldCount; ++i)
                QVERIFY2(qstrcmp(cls->Fields[i - 1].Name, cls->Fields[i].Name) < 0, qPrintable(t->XmlName));
            ++checked;
        }
        // Guards against an empty or mostly skipped unit passing trivially.
        QVERIFY(checked > 400);
        const TRegisteredType* freight = FindOne(QStringLiteral("Dominio.ObjetosDeValor.WebService.Carga"),
                                                 QStringLiteral("BookingPortageFreight"), TKind::Object);
        QVERIFY(freight);
        const auto* cls = static_cast<const TClassInfo*>(freight->Info);
        QCOMPARE(cls->FieldCount, 18);
        QCOMPARE(QLatin1String(cls->Fields[0].Name), QLatin1String("BookingDate"));
        QCOMPARE(QLatin1String(cls->Fields[17].Name), QLatin1String("DraftDeadline"));
        QCOMPARE(cls->Fields[2].Flags, int(ffNillable));   // required text: nillable, never omitted
        QCOMPARE(cls->Fields[0].Flags, 0);   // required dateTime
        // CargaIntegracao2 is read directly from its generated TypeInfo, not through the registry.
        QCOMPARE(WSCargas::CargaIntegracao2::TypeInfo.FieldCount, 269);
    }

    // One XML name, two namespaces: each field points at the type of its own namespace.
    void unidadeMedidaByNamespace()
    {
        const TRegisteredType* e = FindOne(QStringLiteral("Dominio.Enumeradores"), QStringLiteral("UnidadeMedida"),
                                           TKind::Enumeration);
        const TRegisteredType* c = FindOne(QStringLiteral("Dominio.ObjetosDeValor.Embarcador.CTe"),
                                           QStringLiteral("UnidadeMedida"), TKind::Object);
        QVERIFY(e && c);
        // The two registrations share an XML name but not a binding name.
        QVERIFY(e->BindingName != c->BindingName);
        const TClassInfo& q = WSCTe::QuantidadeCarga2::TypeInfo;
        QCOMPARE(q.FieldCount, 4);
        QCOMPARE(QLatin1String(q.Fields[2].Name), QLatin1String("Unidade"));
        QCOMPARE(QLatin1String(q.Fields[3].Name), QLatin1String("UnidadeMedida"));
        // Fields 2 and 3 of QuantidadeCarga2 must resolve to different registrations: the
        // enumeration and the class that share an XML name, each matched by namespace to the ones
        // found above.
        const TRegisteredType* unidade = RemClassRegistry().Find(q.Fields[2].Type);
        const TRegisteredType* medida = RemClassRegistry().Find(q.Fields[3].Type);
        QVERIFY(unidade && medida);
        // Both resolve within WSCTe, while FindOne may have returned another unit's registration,
        // so only the namespaces are compared with those.
        QCOMPARE(unidade->Unit, QStringLiteral("WSCTe"));
        QCOMPARE(unidade->Info->Kind, TKind::Enumeration);
        QCOMPARE(unidade->Namespace, e->Namespace);
        QCOMPARE(unidade->XmlName, QStringLiteral("UnidadeMedida"));
        QCOMPARE(medida->Unit, QStringLiteral("WSCTe"));
        QCOMPARE(medida->Info->Kind, TKind::Object);
        QCOMPARE(medida->Namespace, c->Namespace);
        QCOMPARE(medida->XmlName, QStringLiteral("UnidadeMedida"));
    }

    void accentedEnumerationTexts_data()
    {
        QTest::addColumn<QString>("enumeration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ordinal");
        QTest::newRow("TipoEmbarcacao") << "TipoEmbarcacao" << QString::fromUtf8("LançamentoDeLinhas") << 50;
        QTest::newRow("TipoContaBanco") << "TipoContaBanco" << QString::fromUtf8("Poupança") << 2;
    }
    void accentedEnumerationTexts()
    {
        QFETCH(QString, enumeration);
        QFETCH(QString, text);
        QFETCH(int, ordinal);
        const TRegisteredType* t = FindOne(QStringLiteral("Dominio.ObjetosDeValor.Embarcador.Enumeradores"), enumeration,
                                           TKind::Enumeration);
        QVERIFY(t);
        const auto* e = static_cast<const TEnumInfo*>(t->Info);
        // Values hold UTF-8 bytes, and decoding them shows that the accented letters are kept. The
        // ordinal indexes Values directly, counting from 0.
        QCOMPARE(QString::fromUtf8(e->Values[ordinal]), text);
    }

    // Which parameters get parameter info, with what flags and namespace.
    void parameterRegistrations()
    {
        // Flag values are compared as raw numbers.
        const TRegisteredMethod& v2 = Method("ICargas", "BuscarCargasPorTransportadorV2");
        QVERIFY(v2.Param(QStringLiteral("naoRetornarCargasComplementares")));
        QCOMPARE(v2.Param(QStringLiteral("naoRetornarCargasComplementares"))->Flags, 4);
        QCOMPARE(v2.ReturnName, QStringLiteral("BuscarCargasPorTransportadorV2Result"));
        QCOMPARE(v2.ReturnFlags, 5);
        // The return value is looked up as a parameter under its ReturnName and carries a
        // namespace of its own.
        QCOMPARE(v2.Param(v2.ReturnName)->Namespace, kDc + QLatin1String("SGT.WebService"));

        const TRegisteredMethod& averbar = Method("ICargas", "AverbarCarga");
        const TRegisteredParam* forma = averbar.Param(QStringLiteral("forma"));
        QVERIFY(forma);
        QCOMPARE(forma->Flags, 0);
        QCOMPARE(forma->Namespace, kDc + QLatin1String("Dominio.Enumeradores"));
        QVERIFY(!averbar.Param(QStringLiteral("protocoloIntegracaoCarga")));   // plain int: none
        QVERIFY(!averbar.Param(QStringLiteral("novoValorMercadoria")));   // plain decimal: none
        QCOMPARE(averbar.Param(QStringLiteral("numeroOrgemServico"))->Flags, 4);

        // An int list is registered with ItemName int, the element name of each item.
        const TRegisteredParam* list = Method("ICargas", "AgruparCargas").Param(QStringLiteral("ProtocoloCargas"));
        QVERIFY(list);
        QCOMPARE(list->ItemName, QStringLiteral("int"));
        QCOMPARE(list->Flags, 4);

        // A byte-stream parameter is registered with flags 0 and no item name.
        const TRegisteredParam* stream = Method("INFe", "EnviarArquivoXMLNFe").Param(QStringLiteral("arquivo"));
        QVERIFY(stream);
        QCOMPARE(stream->Flags, 0);
        QVERIFY(stream->ItemName.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFreightCensus)
#include "tst_freight_census.moc"
