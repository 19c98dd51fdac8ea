// The service descriptions written from the registries: schemas that compile, and a WSDL whose
// operations and types are the ones registered.
#include "platform/soap/Registry.h"
#include "platform/soap/WsdlWriter.h"
#include "services/ServiceUnits.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include "SchemaCheck.h"

#include <QXmlStreamReader>
#include <QtTest>

using namespace platform::soap;

class TestSoapWsdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { RegisterServiceUnits(); }

    void units_data()
    {
        QTest::addColumn<QString>("unit");
        for (const char* u : {"ApisulLog", "WSIntegracaoRavex", "WS_PamCard", "WS_CEP", "WS_MDE", "WSIntegracaoSafeTrace",
                              "InvoiceCareServices1", "U_RoterizacaoVisilogWS", "U_AverbacaoSeguroATM"})
            QTest::newRow(u) << QString::fromLatin1(u);
    }

    void units()
    {
        QFETCH(QString, unit);
        QTemporaryDir dir;
        const QMap<QString, QString> files = WriteDescriptionFiles(unit, dir.path());

        const QString problems = SchemaProblems(files, dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        // The WSDL: its port types and operations, complex types and global elements against the registry.
        QFile wsdl(dir.filePath(unit + QLatin1String(".wsdl")));
        QVERIFY(wsdl.open(QIODevice::ReadOnly));
        QXmlStreamReader r(&wsdl);
        QStringList portTypes;
        QMap<QString, int> operations;
        QSet<QString> complexTypes, elements;
        QString currentPort;
        int schemaDepth = 0, depth = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                ++depth;
                const QString name = r.attributes().value(QStringLiteral("name")).toString();
                if (r.name() == QLatin1String("schema")) schemaDepth = depth;
                if (r.name() == QLatin1String("portType")) {
                    currentPort = name;
                    portTypes << name;
                } else if (r.name() == QLatin1String("binding")) {
                    currentPort.clear();
                } else if (r.name() == QLatin1String("operation") && !currentPort.isEmpty()) {
                    ++operations[currentPort];
                } else if (r.name() == QLatin1String("complexType") && depth == schemaDepth + 1) {
                    complexTypes << name;
                } else if (r.name() == QLatin1String("element") && depth == schemaDepth + 1) {
                    elements << name;
                }
            } else if (r.isEndElement()) {
                --depth;
            }
        }
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));

        QStringList expectedPorts;
        for (const TRegisteredInterface* i : InvRegistry().InterfacesOf(unit)) {
            expectedPorts << QLatin1String(i->Info->Name);
            QCOMPARE(operations.value(QLatin1String(i->Info->Name)), i->Info->MethodCount);
            if (i->Document)
                for (int m = 0; m < i->Info->MethodCount; ++m) {
                    QVERIFY(elements.contains(QLatin1String(i->Info->Methods[m].Name)));
                    QVERIFY(elements.contains(QLatin1String(i->Info->Methods[m].Name) + QLatin1String("Response")));
                }
        }
        QCOMPARE(portTypes, expectedPorts);
        QSet<QString> expectedTypes;
        for (const TRegisteredType* t : RemClassRegistry().TypesOf(unit))
            if (t->Info->Kind == TKind::Object || t->Info->Kind == TKind::Array) {
                expectedTypes << t->XmlName;
                if (t->IsClass && static_cast<const TClassInfo*>(t->Info)->FieldCount == 0 &&
                    static_cast<const TClassInfo*>(t->Info)->Base)
                    QVERIFY2(elements.contains(t->XmlName), qPrintable(t->XmlName));  // twins: global elements
            }
        QCOMPARE(complexTypes, expectedTypes);
    }
};

QTEST_GUILESS_MAIN(TestSoapWsdl)
#include "tst_wsdl.moc"
