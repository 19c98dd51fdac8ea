// Peak memory of a SOAP call against the size of its answer: a page of CT-e records whose XML text is
// most of the answer (the large answers the freight platform sends), served by a separate process so
// that only the client's memory is counted. The goal: at most 2.5 times the answer's size at 60 MB.
//   bench_soap_memory [MB ...]   (default 10 30 60)
#include "platform/soap/Proxy.h"
#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <cstdio>
#include <memory>

using namespace platform::soap;

namespace {

// Serves the file given to it for any POST, on a port it prints.
const char kServer[] = R"(
import http.server, sys
body = open(sys.argv[1], 'rb').read()
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        self.send_response(200)
        self.send_header('Content-Type', 'text/xml; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
print(s.server_port, flush=True)
s.handle_request()
)";

// Only widens access: the constructors are inherited and Invoke becomes public, so main can call
// an operation by its index.
class TCaller : public TSoapProxy {
public:
    using TSoapProxy::Invoke;
    using TSoapProxy::TSoapProxy;
};

// Returns the number after `key` in the status file, in kB, or -1 when the file or the key is
// missing; "VmRSS:   20480 kB" gives 20480.
long StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

// Lets VmHWM start again from the present size.
void ResetPeak()
{
    // On Linux, writing 5 to clear_refs sets the peak resident size back to the current one; if
    // the file can't be opened, VmHWM keeps the older peak and the measured peak may include
    // memory used before the call.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The answer of BuscarCTesPorCarga with as many CT-e as make about `bytes`, each carrying its XML.
QByteArray Answer(const TRegisteredInterface& intf, qint64 bytes, int& count)
{
    // The namespaces of the CTe, page and wrapper types are taken from the registered types of
    // WSCTe, so the answer uses the namespaces as registered; any that is not found stays empty.
    const QString tns = intf.Namespace;
    QString cteNs, pageNs, wrapperNs;
    for (const TRegisteredType* t : RemClassRegistry().TypesOf(QStringLiteral("WSCTe"))) {
        if (t->XmlName == QLatin1String("CTe") && t->Namespace.endsWith(QLatin1String("WebService.CTe"))) cteNs = t->Namespace;
        if (t->XmlName == QLatin1String("PaginacaoOfCTepIzbOyUQ")) pageNs = t->Namespace;
        if (t->XmlName == QLatin1String("RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU")) wrapperNs = t->Namespace;
    }
    QString document = QStringLiteral("<cteProc versao=\"4.00\"><CTe><infCte Id=\"CTe4326\">");
    // One embedded document is built first and grown past 20000 characters; every CT-e then
    // carries it, so its XML text is most of each record.
    while (document.size() < 20000)
        document += QStringLiteral("<det><xNome>Frigorífico São João &amp; Cia</xNome><vCarga>12345.67</vCarga></det>");
    document += QStringLiteral("</infCte></CTe></cteProc>");
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"), QStringLiteral("s"));
    w.writeNamespace(tns, QStringLiteral("t"));
    w.writeNamespace(wrapperNs, QStringLiteral("w"));
    w.writeNamespace(pageNs, QStringLiteral("p"));
    w.writeNamespace(cteNs, QStringLiteral("c"));
    w.writeStartElement(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"), QStringLiteral("Envelope"));
    w.writeStartElement(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"), QStringLiteral("Body"));
    w.writeStartElement(tns, QStringLiteral("BuscarCTesPorCargaResponse"));
    w.writeStartElement(wrapperNs, QStringLiteral("BuscarCTesPorCargaResult"));
    w.writeTextElement(wrapperNs, QStringLiteral("CodigoMensagem"), QStringLiteral("200"));
    w.writeStartElement(wrapperNs, QStringLiteral("Objeto"));
    w.writeStartElement(pageNs, QStringLiteral("Itens"));
    count = 0;
    // Records are added until the buffer is within 4096 bytes of the target, the room kept for the
    // closing tags; at 10 MB the loop stops once out reaches 10481664 bytes, so the last record,
    // over 20 KB, can carry it past the target.
    while (out.size() < bytes - 4096) {
        ++count;
        w.writeStartElement(cteNs, QStringLiteral("CTe"));
        w.writeTextElement(cteNs, QStringLiteral("Chave"),
                           QStringLiteral("4326111234567800019957001%1").arg(count, 19, 10, QLatin1Char('0')));
        w.writeTextElement(cteNs, QStringLiteral("DataEmissao"), QStringLiteral("30/11/2026 08:00:00"));
        w.writeTextElement(cteNs, QStringLiteral("Numero"), QString::number(count));
        w.writeTextElement(cteNs, QStringLiteral("Peso"), QStringLiteral("24500.125"));
        w.writeTextElement(cteNs, QStringLiteral("Serie"), QStringLiteral("1"));
        w.writeTextElement(cteNs, QStringLiteral("ValorTotalMercadoria"), QStringLiteral("198765.43"));
        w.writeTextElement(cteNs, QStringLiteral("XML"), document);
        w.writeEndElement();
    }
    // Closes Itens so that the total count follows the list; the next end closes Objeto.
    w.writeEndElement();
    w.writeTextElement(pageNs, QStringLiteral("NumeroTotalDeRegistro"), QString::number(count));
    w.writeEndElement();
    w.writeTextElement(wrapperNs, QStringLiteral("Status"), QStringLiteral("true"));
    // writeEndDocument closes the elements still open: the result, the response, Body and
    // Envelope.
    w.writeEndDocument();
    return out;
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    // A non-numeric argument becomes 0.
    for (int i = 1; i < argc; ++i) sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty()) sizes = {10, 30, 60};
    // With more than one size, the program runs itself once for each size and only collects the
    // exit codes; each child gets a single size and takes the path below.
    if (sizes.size() > 1) {
        // Each size in a process of its own: memory freed by one run would hide the next one's growth.
        std::printf("%8s %10s %8s %12s %12s %8s\n", "MB", "CT-e", "bytes", "result (MB)", "peak (MB)", "ratio");
        std::fflush(stdout);
        bool within = true;
        for (const int mb : sizes) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QString::number(mb)});
            // Waits without a time limit; the goal counts as met only if every child exits with 0.
            child.waitForFinished(-1);
            within = within && child.exitCode() == 0;
        }
        std::printf("goal (at most 2.5x at 60 MB): %s\n", within ? "met" : "NOT met");
        return within ? 0 : 1;
    }
    RegisterServiceUnits();
    const TRegisteredInterface* intf = InvRegistry().Find(QStringLiteral("ICTe"));
    if (!intf) return 1;
    // Stays -1 if no method has that name; if several do, the last one wins.
    int method = -1;
    for (int m = 0; m < intf->Info->MethodCount; ++m)
        if (qstrcmp(intf->Info->Methods[m].Name, "BuscarCTesPorCarga") == 0) method = m;
    QTemporaryDir dir;
    bool within = true;
    for (const int mb : sizes) {
        int count = 0;
        const QString path = dir.filePath(QStringLiteral("answer%1.xml").arg(mb));
        qint64 size = 0;
        {
            // The answer is built in its own scope, so its buffer is freed before the measured
            // call.
            const QByteArray answer = Answer(*intf, qint64(mb) * 1024 * 1024, count);
            size = answer.size();
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(answer) != answer.size()) return 1;
        }
        QProcess server;
        // The server takes the file path as its argument, prints its port and answers one request
        // before it exits.
        server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kServer), path});
        // The first line the server writes is its port; if it does not come within 30 s, the
        // program exits with 1.
        if (!server.waitForReadyRead(30000)) return 1;
        const int port = server.readLine().trimmed().toInt();
        TCaller proxy(intf->Info, QStringLiteral("http://127.0.0.1:%1/").arg(port));
        proxy.SetTimeout(600000);
        // limite is the count that was written, so the one page asks for every CT-e in the answer.
        qint32 carga = 1, inicio = 0, limite = count;
        int tipo = 0;
        std::unique_ptr<TRemotable> result;
        // The peak is reset just before the call so that VmHWM afterwards is the highest point
        // during the call; for example, 50000 kB before, 200000 kB peak and a 62914560-byte answer
        // give 150000 × 1024 / 62914560 ≈ 2.44.
        ResetPeak();
        const long before = StatusKb("VmRSS:");
        proxy.Invoke(method,
                     {Arg<TKind::Int>(carga), Arg<TKind::Enumeration>(tipo), Arg<TKind::Int>(inicio), Arg<TKind::Int>(limite)},
                     Result<TKind::Object>(result));
        const long peak = StatusKb("VmHWM:");
        // Read while `result` still holds the deserialized object, so after minus before is what
        // the result keeps.
        const long after = StatusKb("VmRSS:");
        // The server exits after its one request; this waits up to 30 s for it.
        server.waitForFinished(30000);
        const double ratio = double(peak - before) * 1024.0 / double(size);
        // Only sizes of 60 MB and above are held to the 2.5 ratio; smaller sizes are only printed.
        within = within && (mb < 60 || ratio <= 2.5);
        std::printf("%8d %10d %8.1f %12.1f %12.1f %8.2f\n", mb, count, size / 1048576.0, (after - before) / 1024.0,
                    (peak - before) / 1024.0, ratio);
    }
    return within ? 0 : 1;
}
