// Freight requests as they go on the wire: what is written, nil or left out, in which namespace,
// and who owns what a load holds.
#include "platform/soap/Registry.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"

#include "WSCTe.h"
#include "WSCargas.h"

#include <QXmlStreamReader>
#include <QtTest>

using namespace platform::soap;

namespace {

const QString kDc = QStringLiteral("http://schemas.datacontract.org/2004/07/");

struct TElement {
    bool Found = false;
    QString Namespace;
    QString Text;
    bool Nil = false;
    QStringList Children;  // local names of the direct child elements
};

// The first element of that local name in the request, with its direct children.
TElement Element(const QByteArray& xml, const QString& name)
{
    TElement e;
    QXmlStreamReader r(xml);
    int depth = 0, at = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (at < 0 && r.name() == name) {
                e.Found = true;
                at = depth;
                e.Namespace = r.namespaceUri().toString();
                e.Nil = r.attributes().value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                                             QStringLiteral("nil")) == QLatin1String("true");
            } else if (at >= 0 && depth == at + 1) {
                e.Children << r.name().toString();
            }
        } else if (r.isCharacters() && at == depth) {
            e.Text += r.text();
        } else if (r.isEndElement()) {
            if (depth == at) break;
            --depth;
        }
    }
    return e;
}

const TRegisteredInterface& Intf(const char* name)
{
    const TRegisteredInterface* i = InvRegistry().Find(QLatin1String(name));
    if (!i) qFatal("%s not registered", name);
    return *i;
}

const TRegisteredMethod& Method(const TRegisteredInterface& intf, const char* op)
{
    const TRegisteredMethod* m = intf.Method(QLatin1String(op));
    if (!m) qFatal("%s not registered", op);
    return *m;
}

int MethodIndex(const TRegisteredInterface& intf, const char* op)
{
    for (int i = 0; i < intf.Info->MethodCount; ++i)
        if (qstrcmp(intf.Info->Methods[i].Name, op) == 0) return i;
    qFatal("%s not found", op);
    return -1;
}

const TFieldInfo& Field(const TClassInfo& cls, const char* name)
{
    for (int i = 0; i < cls.FieldCount; ++i)
        if (qstrcmp(cls.Fields[i].Name, name) == 0) return cls.Fields[i];
    qFatal("no field %s", name);
    return cls.Fields[0];
}

QList<const TRemotable*> gDestroyed;
void Record(const TRemotable* r) { gDestroyed << r; }

} // namespace

class TestFreightWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { RegisterServiceUnits(); }
    void cleanup() { TRemotable::SetDestroyObserver(nullptr); }

    void operationWithoutParametersSendsEmptyElement_data()
    {
        QTest::addColumn<QByteArray>("op");
        QTest::newRow("BuscarCargasPorTransportador") << QByteArray("BuscarCargasPorTransportador");
        QTest::newRow("BuscarCargasAgrupadasAguardandoIntegracao") << QByteArray("BuscarCargasAgrupadasAguardandoIntegracao");
        QTest::newRow("BuscarCargasCanceladasPorTransportador") << QByteArray("BuscarCargasCanceladasPorTransportador");
        QTest::newRow("BuscarCargaPedidoDestinado") << QByteArray("BuscarCargaPedidoDestinado");
    }
    void operationWithoutParametersSendsEmptyElement()
    {
        QFETCH(QByteArray, op);
        const TRegisteredInterface& intf = Intf("ICargas");
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, op.constData()), nullptr);
        const TElement e = Element(xml, QString::fromLatin1(op));
        QVERIFY2(e.Found, xml.constData());
        QCOMPARE(e.Namespace, intf.Namespace);
        QVERIFY(e.Children.isEmpty());
    }

    void averbarCargaQualifiesFormaWithItsEnumeration()
    {
        const TRegisteredInterface& intf = Intf("ICargas");
        qint32 protocolo = 7, booking = 0, ordem = 0;
        QString numeroBooking, numeroOrdem;
        int forma = int(WSCargas::FormaAverbacaoCTE::Provisoria);
        auto* valor = new TXSDecimal(QStringLiteral("1234.50"));
        void* args[] = {&protocolo, &booking, &numeroBooking, &ordem, &numeroOrdem, &forma, &valor};
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, "AverbarCarga"), args);
        delete valor;
        const TElement f = Element(xml, QStringLiteral("forma"));
        QVERIFY2(f.Found, xml.constData());
        // Registered with the enumeration's namespace (checked by the census); the runtime still
        // writes document parameters in the interface's namespace.
        QCOMPARE(Method(intf, "AverbarCarga").Param(QStringLiteral("forma"))->Namespace,
                 kDc + QLatin1String("Dominio.Enumeradores"));
        QEXPECT_FAIL("", "document parameters are written in the interface's namespace, not the registered one", Continue);
        QCOMPARE(f.Namespace, kDc + QLatin1String("Dominio.Enumeradores"));
        QCOMPARE(f.Text, QStringLiteral("Provisoria"));
        const TElement v = Element(xml, QStringLiteral("novoValorMercadoria"));
        QCOMPARE(v.Text, QStringLiteral("1234.50"));
        QVERIFY(!v.Nil);
    }

    // Only the assigned field is written, whatever the other value members hold.
    void cargaIntegracaoWithOnlyNumeroCarga()
    {
        WSCargas::CargaIntegracao2 carga;
        const TClassInfo& cls = WSCargas::CargaIntegracao2::TypeInfo;
        *static_cast<qint32*>(Field(cls, "NumeroPaletes").Addr(&carga)) = 12;
        *static_cast<bool*>(Field(cls, "PedidoPallet").Addr(&carga)) = true;
        *static_cast<QString*>(Field(cls, "Observacao").Addr(&carga)) = QStringLiteral("não enviar");
        carga.SetNumeroCarga(QStringLiteral("C-1"));
        const TRegisteredInterface& intf = Intf("ICargas");
        TRemotable* arg = &carga;
        void* args[] = {&arg};
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, "AdicionarCarga"), args);
        const TElement e = Element(xml, QStringLiteral("cargaIntegracao"));
        QVERIFY2(e.Found, xml.constData());
        QCOMPARE(e.Children, QStringList{QStringLiteral("NumeroCarga")});
        QCOMPARE(Element(xml, QStringLiteral("NumeroCarga")).Text, QStringLiteral("C-1"));
    }

    void threePessoaFieldsOwnedOnceEach()
    {
        const qint64 before = TRemotable::LiveCount();
        auto* carga = new WSCargas::CargaIntegracao2;
        auto* a = new WSCargas::Pessoa2;
        auto* b = new WSCargas::Pessoa2;
        auto* c = new WSCargas::Pessoa2;
        carga->SetClienteAdicional(a);
        carga->SetClienteDonoContainer(b);
        carga->SetClientePropostaComercial(c);
        gDestroyed.clear();
        TRemotable::SetDestroyObserver(Record);
        delete carga;
        TRemotable::SetDestroyObserver(nullptr);
        QCOMPARE(gDestroyed, (QList<const TRemotable*>{a, b, c, carga}));
        QCOMPARE(TRemotable::LiveCount(), before);
    }

    // Required object fields with nothing assigned go as nil elements, in the schema's order.
    void bookingWritesNils()
    {
        WSCargas::Booking2 booking;
        booking.SetReference(QStringLiteral("R1"));
        const TRegisteredInterface& intf = Intf("ICargas");
        TRemotable* arg = &booking;
        void* args[] = {&arg};
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, "RecebimentoBooking"), args);
        const TElement e = Element(xml, QStringLiteral("booking"));
        QCOMPARE(e.Children, (QStringList{"ProtocolReferenceIntegration", "ClientReference", "Reference",
                                          "ModeOfTransport", "TypeOfTransport", "Status", "Portage", "Container"}));
        for (const char* name : {"Status", "Portage", "Container"})
            QVERIFY2(Element(xml, QLatin1String(name)).Nil, name);
        QCOMPARE(Element(xml, QStringLiteral("ModeOfTransport")).Text, QStringLiteral("0"));
    }

    // The token of the ...Tk queries: third in BuscarCTesTk, last in BuscarCTesPorPeriodoTk.
    void tokenPosition()
    {
        const TRegisteredInterface& intf = Intf("ICTe");
        const TMethodDef& tk = intf.Info->Methods[MethodIndex(intf, "BuscarCTesTk")];
        const TMethodDef& plain = intf.Info->Methods[MethodIndex(intf, "BuscarCTes")];
        QCOMPARE(tk.ParamCount, plain.ParamCount + 1);
        QCOMPARE(QLatin1String(tk.Params[2].Name), QLatin1String("token"));
        QCOMPARE(tk.Params[2].Kind, TKind::Text);
        const TMethodDef& ptk = intf.Info->Methods[MethodIndex(intf, "BuscarCTesPorPeriodoTk")];
        const TMethodDef& pplain = intf.Info->Methods[MethodIndex(intf, "BuscarCTesPorPeriodo")];
        QCOMPARE(ptk.ParamCount, pplain.ParamCount + 1);
        QCOMPARE(QLatin1String(ptk.Params[ptk.ParamCount - 1].Name), QLatin1String("token"));
    }
};

QTEST_GUILESS_MAIN(TestFreightWire)
#include "tst_freight_wire.moc"
