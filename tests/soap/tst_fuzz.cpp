// The response reader fed mutated answers (flipped, cut, repeated and spliced bytes) for a fixed
// number of rounds from a fixed seed: every answer is read or refused with an ESOAPError, and no
// object outlives the call. Under the address sanitizer this also checks for leaks and bad reads.
#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"
#include "platform/soap/Serializer.h"
#include "platform/soap/SoapErrors.h"
#include "services/ServiceUnits.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace platform::soap;

namespace {

// Returns the position of the method whose name matches exactly in the interface's method table,
// or -1 when no name matches. The test passes that position to ReadResponse to choose which
// method's answer is decoded.
int MethodIndex(const TRegisteredInterface& intf, const char* name)
{
    for (int i = 0; i < intf.Info->MethodCount; ++i)
        if (qstrcmp(intf.Info->Methods[i].Name, name) == 0) return i;
    return -1;
}

// Applies one to six random edits to a copy of the seed. Each edit picks its position inside the
// current bytes, so later edits act on the results of earlier ones.
QByteArray Mutate(const QByteArray& seed, QRandomGenerator& rng)
{
    QByteArray b = seed;
    // bounded(6) yields 0 to 5, so edits runs from 1 to 6.
    const int edits = 1 + rng.bounded(6);
    // These fragments have special meaning to XML, to SOAP encoding references and to number
    // parsing. Case 2 inserts one of them whole.
    static const QByteArray tokens[] = {
        "<",   ">",    "/>",       "</",  "\"",   "&",  "&#0;",        "xsi:nil=\"true\" ", "href=\"#1\" ", "xsi:type=\"q:X\" ",
        "<a>", "</a>", "\xff\xfe", "]]>", "<!--", "-1", "999999999999"};
    // Stops early once a truncation or removal has emptied the buffer, because an empty buffer has
    // no position for the next edit.
    for (int e = 0; e < edits && !b.isEmpty(); ++e) {
        const int pos = rng.bounded(int(b.size()));
        switch (rng.bounded(6)) {
        // Overwrites one byte with any value from 0 to 255, including bytes that are not valid
        // UTF-8.
        case 0: b[pos] = char(rng.bounded(256)); break;
        // Cuts everything from pos on. With pos 0 the buffer becomes empty and the loop ends.
        case 1: b.truncate(pos); break;
        case 2: b.insert(pos, tokens[rng.bounded(int(std::size(tokens)))]); break;
        // Removes 1 to 16 bytes. QByteArray::remove stops at the end, so a count past it removes
        // only what is left.
        case 3: b.remove(pos, 1 + rng.bounded(16)); break;
        case 4: {   // repeat a slice: duplicated elements, deep nesting
            // size - pos is at least 1 because pos < size, so the slice length runs from 1 to
            // min(200, bytes left). For example, size 50 and pos 45 give a length of 1 to 5.
            const int len = 1 + rng.bounded(qMin(200, int(b.size()) - pos));
            const QByteArray slice = b.mid(pos, len);
            // k starts at 0 to 3 and counts down to 0, so the slice is inserted 1 to 4 times at
            // pos.
            for (int k = rng.bounded(4); k >= 0; --k) b.insert(pos, slice);
            break;
        }
        default: {   // splice a slice from elsewhere
            // from is chosen independently of pos. mid() returns a copy, so inserting part of b
            // into b itself reads the bytes before they move. A length past the end is shortened
            // to what remains.
            const int from = rng.bounded(int(b.size()));
            b.insert(pos, b.mid(from, 1 + rng.bounded(64)));
            break;
        }
        }
    }
    return b;
}

}   // namespace

// Feeds the response reader well-formed and mutated answers and checks the outcome and the live
// object count after each one.
class TestSoapFuzz : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Registers the service units so that the registry lookups below find ISMP and ISDMCep.
    void initTestCase() { RegisterServiceUnits(); }

    void mutatedResponses()
    {
        const TRegisteredInterface* ismp = InvRegistry().Find(QStringLiteral("ISMP"));
        const TRegisteredInterface* cep = InvRegistry().Find(QStringLiteral("ISDMCep"));
        QVERIFY(ismp && cep);
        // These are positions in each interface's method table. They pick the answer shape
        // ReadResponse expects: one object, an object array, or a result plus out values.
        const int busca = MethodIndex(*ismp, "BuscaSMP");
        const int consulta = MethodIndex(*cep, "ConsultaCep");
        const int records = MethodIndex(*cep, "AS_GetRecords");
        // Common envelope prefix declaring the prefixes the seeds use. Each seed appends its body
        // and the closing tags.
        const QByteArray env =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:E=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
        // Four answers: a document-style result with nested arrays, an RPC array whose items point
        // to multi-ref elements by href, an RPC answer with several out values, and a fault.
        const QByteArray seeds[] = {
            env +
                "<BuscaSMPResponse xmlns=\"http://tempuri.org/\"><BuscaSMPResult "
                "xmlns:a=\"http://schemas.datacontract.org/2004/07/ApisulLog.Modelo.Retorno\" "
                "xmlns:b=\"http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo.Retorno\" "
                "xmlns:c=\"http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo\">"
                "<a:MensagensErro><a:RetornoMensagem><a:Codigo>1</a:Codigo><a:Mensagem>m</a:Mensagem></a:RetornoMensagem>"
                "</a:MensagensErro><a:TransacaoOk>true</a:TransacaoOk><b:SMP><c:AnoSMP>2026</c:AnoSMP>"
                "<c:DataInicioViagem>2026-11-30T08:00:00.123-03:00</"
                "c:DataInicioViagem><c:Motoristas><c:MotoristaModeloIntegracao>"
                "<c:Nome>Ana</c:Nome></c:MotoristaModeloIntegracao></c:Motoristas><c:Pontos><c:SMPPontoModeloIntegracao>"
                "<c:Cargas><c:SMPPontoCargaModeloIntegracao><c:ValorCarga>10.50</c:ValorCarga></c:SMPPontoCargaModeloIntegracao>"
                "</c:Cargas><c:IdSMPPonto>5</c:IdSMPPonto></c:SMPPontoModeloIntegracao></c:Pontos></b:SMP></BuscaSMPResult>"
                "</BuscaSMPResponse></s:Body></s:Envelope>",
            env +
                "<n:ConsultaCepResponse xmlns:n=\"urn:U_SDM-ISDMCep\" xmlns:q=\"urn:ActionWebService\"><return "
                "i:type=\"E:Array\"><item href=\"#1\"/><item href=\"#2\"/></return></n:ConsultaCepResponse>"
                "<q:CepStruct id=\"1\" xmlns:q=\"urn:ActionWebService\"><cep>1</cep><uf>RS</uf></q:CepStruct>"
                "<q:CepStruct id=\"2\" xmlns:q=\"urn:ActionWebService\"><cep>2</cep></q:CepStruct></s:Body></s:Envelope>",
            env +
                "<n:AS_GetRecordsResponse xmlns:n=\"urn:U_SDM-ISDMCep\"><return i:type=\"xsd:base64Binary\">AQID</return>"
                "<Params i:type=\"xsd:int\">4</Params><OwnerData i:type=\"xsd:string\">o</OwnerData><RecsOut>2</RecsOut>"
                "</n:AS_GetRecordsResponse></s:Body></s:Envelope>",
            env +
                "<s:Fault><faultcode>s:Client</faultcode><faultstring>x</faultstring><detail><a>1</a></detail></s:Fault></"
                "s:Body></s:Envelope>",
        };
        // A fixed seed gives every run the same sequence of mutations, so a failing round can be
        // reproduced.
        QRandomGenerator rng(20261130);
        // Live object count before any read. It must be back to this value after every round,
        // whether the read returned or threw.
        const qint64 live = TRemotable::LiveCount();
        int read = 0, refused = 0;
        for (int round = 0; round < 4000; ++round) {
            // Rounds cycle through the seeds. For example, round 6 uses seeds[2] and round 7 uses
            // seeds[3].
            const int which = round % int(std::size(seeds));
            // The first four rounds send each seed unchanged, so each answer shape is read once as
            // written before mutation begins.
            const QByteArray input = round < int(std::size(seeds)) ? seeds[which] : Mutate(seeds[which], rng);
            try {
                // The fault seed is read with the BuscaSMP method, so the fault arrives where a
                // result object is expected.
                if (which == 0 || which == 3) {
                    std::unique_ptr<TRemotable> result;
                    ReadResponse(input, *ismp, busca, nullptr, &result);
                } else if (which == 1) {
                    TObjectArray result;
                    ReadResponse(input, *cep, consulta, nullptr, &result);
                } else {
                    QString provider;
                    qint32 count = 0, options = 0, recs = 0;
                    QString command;
                    QVariant params, owner, result;
                    // One pointer per parameter slot, in the order listed here. The answer's
                    // Params, OwnerData and RecsOut elements correspond to params, owner and recs.
                    void* args[] = {&provider, &count, &options, &command, &params, &owner, &recs};
                    ReadResponse(input, *cep, records, args, &result);
                }
                // Counted only when ReadResponse returns normally. Any exception type other than
                // ESOAPError escapes and fails the test.
                ++read;
            } catch (const ESOAPError&) {
                ++refused;
            }
            // Locals of the try block are destroyed before the catch runs. This check therefore
            // covers objects released during unwinding as well as after a normal return.
            QCOMPARE(TRemotable::LiveCount(), live);
        }
        // Both outcomes must occur. If every answer were read, the mutations never reached the
        // refusal path; if every answer were refused, even the plain seeds failed.
        QVERIFY(read > 0);
        QVERIFY(refused > 0);
    }
};

QTEST_GUILESS_MAIN(TestSoapFuzz)
#include "tst_fuzz.moc"
