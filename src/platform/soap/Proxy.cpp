/*
 * Sends one SOAP call over HTTP and reads the answer as it arrives. Invoke checks the given
 * arguments and the result slot against the method's declared kinds, builds the request, posts it
 * through one shared network manager, and waits in a local event loop that is woken by the reply's
 * signals, a timer or a size check. TReplySource feeds the body to ReadResponse chunk by chunk
 * from that same loop, holding back the head until any XML declaration is whole, so that a charset
 * given only in the HTTP header can be declared. A global guard refuses a second call while one is
 * waiting. After the read, the timeout, the size cutoff, the HTTP status, the transport error and
 * the read error are weighed in a fixed order to choose what is thrown.
 */
#include "platform/soap/Proxy.h"

#include "platform/soap/Registry.h"
#include "platform/soap/Serializer.h"
#include "platform/soap/SoapErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>
#include <vector>

namespace platform::soap {

namespace {
// The answer as it arrives, handed to the reader chunk by chunk while the wait loop runs; nothing
// holds the whole answer.
class TReplySource : public TResponseSource {
public:
    // The flags and the kept buffer belong to the caller: Invoke's timer and download check set
    // abandoned and tooLarge from outside, and the first kKept bytes of the answer are copied into
    // kept, which is FLastResponse.
    TReplySource(QNetworkReply& reply, QEventLoop& loop, bool& abandoned, bool& tooLarge, qint64 max, QByteArray& kept)
        : FReply(reply), FLoop(loop), FAbandoned(abandoned), FTooLarge(tooLarge), FMax(max), FKept(kept)
    {
        // DeclaredCharset maps "latin1" to iso-8859-1, so both spellings turn on the rewrite in
        // WithCharset.
        FLatin1 = DeclaredCharset(reply.header(QNetworkRequest::ContentTypeHeader).toByteArray()) == "iso-8859-1";
    }
    // Returns the next piece of the body, or an empty array once the answer has ended or the call
    // is abandoned. Between chunks it runs the caller's wait loop until a signal or the timer ends
    // that pass.
    QByteArray Next() override
    {
        for (;;) {
            if (FAbandoned) return {};
            const qint64 available = FReply.bytesAvailable();
            if (available > 0) {
                // Reads at most 256 KB at a time, so the reader gets the body in bounded pieces.
                QByteArray chunk = FReply.read(qMin<qint64>(available, 256 * 1024));
                FRead += chunk.size();
                // Counts the bytes actually read. The downloadProgress handler in Invoke checks
                // the same limit against bytes received.
                if (FRead > FMax) {   // a runaway answer is cut off before it fills the memory
                    FTooLarge = FAbandoned = true;
                    FReply.abort();
                    return {};
                }
                // Only the first kKept bytes are copied. For example, with 1,048,000 bytes kept
                // and a 4,000-byte chunk, 576 bytes are appended.
                if (FKept.size() < kKept) FKept += chunk.left(kKept - FKept.size());
                if (FHeadPending) {
                    FHead += chunk;
                    // Chunks are gathered rather than returned until the head holds the whole XML
                    // declaration or the reply has finished, so that WithCharset sees the
                    // declaration in one piece.
                    if (!HeadComplete() && !FReply.isFinished()) continue;
                    FHeadPending = false;
                    chunk = WithCharset(std::exchange(FHead, {}));
                }
                return chunk;
            }
            if (FReply.isFinished()) {
                // No bytes are left. A head still held back, as with a short answer, is handed
                // over once; after that the answer has ended.
                if (!FHeadPending || FHead.isEmpty()) return {};
                FHeadPending = false;
                return WithCharset(std::exchange(FHead, {}));
            }
            // ExcludeUserInputEvents keeps clicks and keys out during the wait, while timers and
            // socket events still run.
            FLoop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }

private:
    static constexpr qsizetype kKept = qsizetype{1024} * 1024;
    static QByteArray DeclaredCharset(const QByteArray& contentType)
    {
        // For example, "text/xml; charset=\"ISO-8859-1\"" gives "iso-8859-1": the text after
        // "charset=" is trimmed, stripped of quotes and lowercased.
        const qsizetype at = contentType.toLower().indexOf("charset=");
        if (at < 0) return {};
        const QByteArray charset = contentType.mid(at + 8).trimmed().replace('"', "").toLower();
        return charset == "latin1" ? QByteArray("iso-8859-1") : charset;
    }
    bool HeadComplete() const
    {
        // Fewer than five bytes cannot yet show whether the head starts with "<?xml". A head that
        // does not start with it is complete at once.
        if (FHead.size() < 5) return false;
        return !FHead.startsWith("<?xml") || FHead.contains("?>");
    }
    // An answer whose charset only the HTTP header gives (no encoding in an XML declaration) is read in
    // that charset; the XML reader would assume UTF-8.
    QByteArray WithCharset(const QByteArray& head) const
    {
        if (!FLatin1) return head;
        const qsizetype declEnd = head.startsWith("<?xml") ? head.indexOf("?>") : -1;
        // An encoding that the document declares itself wins over the header.
        if (declEnd > 0 && head.left(declEnd).contains("encoding")) return head;
        const QByteArray rest = declEnd > 0 ? head.mid(declEnd + 2) : head;
        // Otherwise an ISO-8859-1 declaration replaces the existing one, or is prepended. For
        // example, "<?xml version=\"1.0\"?><a/>" becomes the fixed declaration followed by "<a/>".
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + rest;
    }

    QNetworkReply& FReply;
    QEventLoop& FLoop;
    bool& FAbandoned;
    bool& FTooLarge;
    const qint64 FMax;
    qint64 FRead = 0;
    QByteArray& FKept;
    bool FLatin1 = false;
    bool FHeadPending = true;
    QByteArray FHead;
};

// One network manager serves every call of the module: it keeps connections and their TLS sessions
// between calls. It lives with the application object, whose thread is the only one that calls.
QNetworkAccessManager& SharedManager()
{
    // The manager is parented to the application object. If that object is destroyed, the QPointer
    // goes null and the next call creates a new manager under the current application.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) throw ESOAPError(QStringLiteral("Chamada SOAP sem o objeto de aplicação do Qt criado."));
        manager = new QNetworkAccessManager(app);
    }
    // The manager is used only from the thread it lives in; a call from any other thread is
    // refused.
    if (manager->thread() != QThread::currentThread())
        throw ESOAPError(QStringLiteral("Chamada SOAP feita fora da linha de execução da interface do módulo."));
    return *manager;
}

// While a call waits for its answer, the wait loop runs timers and socket events; a handler run from
// there that starts another call would nest a second wait inside the first.
bool gCallWaiting = false;
// This name appears in the message that refuses a nested call.
QString gWaitingOperation;

class TCallGuard {
public:
    // A call started while another is waiting is refused, and both operation names are given. The
    // destructor clears the flag on every exit from Invoke, including exceptions, so a failed call
    // does not block the next one.
    TCallGuard(const QString& operation)
    {
        if (gCallWaiting)
            throw ESOAPError(QStringLiteral("A chamada a %1 foi recusada: a chamada a %2 ainda aguarda a resposta do serviço.")
                                 .arg(operation, gWaitingOperation));
        gCallWaiting = true;
        gWaitingOperation = operation;
    }
    ~TCallGuard()
    {
        gCallWaiting = false;
        gWaitingOperation.clear();
    }
    TCallGuard(const TCallGuard&) = delete;
    TCallGuard& operator=(const TCallGuard&) = delete;
};

// Qt's texts for transport errors are English; the user reads ours, and Qt's stays as the detail.
QString NetworkErrorText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("o servidor recusou a conexão");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("o servidor fechou a conexão antes de responder");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("servidor não encontrado");
    case QNetworkReply::TimeoutError: return QStringLiteral("a conexão excedeu o tempo limite");
    case QNetworkReply::OperationCanceledError: return QStringLiteral("a chamada foi cancelada");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("falha na negociação da conexão segura (TLS)");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("a rede está indisponível");
    case QNetworkReply::BackgroundRequestNotAllowedError: return QStringLiteral("a rede não permite a chamada agora");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return QStringLiteral("redirecionamento recusado");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError: return QStringLiteral("falha no servidor proxy");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError: return QStringLiteral("protocolo não suportado");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("a resposta não segue o protocolo HTTP (corrompida ou incompleta)");
    // Codes not listed keep Qt's numeric value in the text.
    default: return QStringLiteral("erro de rede %1").arg(int(error));
    }
}
}   // namespace

TSoapProxy::TSoapProxy(const TInterfaceInfo* intf, const QString& url) : FInterface(intf), FURL(url) {}
TSoapProxy::~TSoapProxy() = default;

namespace {
// The kinds must be equal. For arrays, the declared element kind must match as well, and an array
// with no type information never matches.
template <class TGiven>
bool SameKind(const TGiven& given, TKind kind, const TTypeInfo* type)
{
    if (given.Kind != kind) return false;
    if (kind != TKind::Array) return true;
    return type && static_cast<const TArrayInfo*>(type)->ElementKind == given.ElementKind;
}

QString KindName(TKind kind)
{
    // Indexed by the enum's value, so this order must follow the declaration order of TKind.
    static const char* const names[] = {"nenhum",       "texto",  "int",     "short",         "long",
                                        "unsignedByte", "double", "boolean", "enumeração",    "decimal",
                                        "dateTime",     "objeto", "array",   "documento XML", "any"};
    return QString::fromUtf8(names[int(kind)]);
}

// An array is told with the kind of its elements: two arrays differ only there.
QString KindName(TKind kind, TKind elementKind)
{
    if (kind != TKind::Array || elementKind == TKind::None) return KindName(kind);
    return QStringLiteral("array de %1").arg(KindName(elementKind));
}

TKind ElementKind(const TTypeInfo* type)
{
    return type && type->Kind == TKind::Array ? static_cast<const TArrayInfo*>(type)->ElementKind : TKind::None;
}
}   // namespace

// The method's declared result must be of kind Object; otherwise Invoke throws before anything is
// sent. On success the caller owns the object.
std::unique_ptr<TRemotable> TSoapProxy::InvokeObject(int method, std::initializer_list<TArg> args)
{
    std::unique_ptr<TRemotable> r;
    Invoke(method, args, Result<TKind::Object>(r));
    return r;
}

void TSoapProxy::Invoke(int method, std::initializer_list<TArg> given, TResultArg resultArg)
{
    const TRegisteredInterface* intf = InvRegistry().Find(FInterface);
    if (!intf) throw ESOAPError(QStringLiteral("Interface %1 não registrada.").arg(QLatin1String(FInterface->Name)));
    const TMethodDef& def = FInterface->Methods[method];
    const QString operation = QLatin1String(def.Name);
    // The serializer takes each value in the storage of its kind: one stored otherwise would be misread.
    if (int(given.size()) != def.ParamCount)
        throw ESOAPError(QStringLiteral("Chamada de %1 com %2 argumento(s); a operação tem %3.")
                             .arg(operation)
                             .arg(given.size())
                             .arg(def.ParamCount));
    std::vector<void*> argv;
    argv.reserve(given.size());
    // The count check above guarantees that given.begin()[i] stays within the list.
    for (int i = 0; i < def.ParamCount; ++i) {
        const TArg& a = given.begin()[i];
        if (!SameKind(a, def.Params[i].Kind, def.Params[i].Type))
            throw ESOAPError(QStringLiteral("Chamada de %1: o parâmetro %2 recebeu um valor de tipo %3, mas é declarado %4.")
                                 .arg(operation, QLatin1String(def.Params[i].Name), KindName(a.Kind, a.ElementKind),
                                      KindName(def.Params[i].Kind, ElementKind(def.Params[i].Type))));
        argv.push_back(a.Value);
    }
    // A method without a result accepts any resultArg unchecked.
    if (def.ResultKind != TKind::None && !SameKind(resultArg, def.ResultKind, def.ResultType))
        throw ESOAPError(QStringLiteral("Chamada de %1: o resultado é declarado %2, mas foi pedido como %3.")
                             .arg(operation, KindName(def.ResultKind, ElementKind(def.ResultType)),
                                  KindName(resultArg.Kind, resultArg.ElementKind)));
    void* const* args = argv.data();
    void* result = resultArg.Value;
    const QUrl url(FURL);
    // The address is checked before the guard is taken and the manager is touched, so a bad
    // address fails without marking a call as waiting.
    if (FURL.isEmpty() || !url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw ESOAPError(QStringLiteral("Endereço do serviço %1 inválido ou não configurado: \"%2\"")
                             .arg(QLatin1String(FInterface->Name), FURL));
    // Until Invoke returns or throws, any nested call is refused.
    const TCallGuard guard(operation);
    QNetworkAccessManager& manager = SharedManager();

    // These members hold this exchange's request and up to kKept bytes of its answer after the
    // call returns or throws.
    FLastRequest = BuildRequest(*intf, method, args);
    FLastResponse.clear();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, RequestContentType(*intf));
    request.setRawHeader("SOAPAction", '"' + intf->ActionFor(operation).toUtf8() + '"');
    // With manual redirects, a 3xx answer comes back as the answer itself and is reported below
    // with its target, instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The reply is owned here and deleted by reset below, before any exception is built.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, FLastRequest));
    // The answer is read while it arrives; the network waits while the reader is behind.
    reply->setReadBufferSize(qint64{1024} * 1024);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false, tooLarge = false, abandoned = false;
    // Each of these signals only ends one pass of loop.exec. The wait loops then check the reply's
    // state and the flags before waiting again.
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    // Setting abandoned makes TReplySource return empty and ends the header wait. The message
    // below divides FTimeout by 1000 to show it in seconds.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = abandoned = true;
        reply->abort();
        loop.quit();
    });
    // A runaway answer is cut off before it fills the memory.
    const qint64 maxResponse = qint64{64} * 1024 * 1024;
    // Counts bytes received by the network, which can be ahead of what the reader has consumed.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > maxResponse && !tooLarge) {
            tooLarge = abandoned = true;
            reply->abort();
            loop.quit();
        }
    });
    timer.start(FTimeout);
    // The headers first: the charset and the status are known before the body is read.
    while (!reply->isFinished() && !abandoned && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::exception_ptr readError;
    bool fault = false;
    // If the call was abandoned before the headers arrived, nothing is read, and the timeout or
    // size flag picks the error below.
    if (!abandoned) {
        TReplySource source(*reply, loop, abandoned, tooLarge, maxResponse, FLastResponse);
        try {
            // Exceptions from the read are captured so that the HTTP status can decide which
            // exception is thrown.
            ReadResponse(source, *intf, method, args, result);
        } catch (const ESOAPFault&) {
            readError = std::current_exception();
            fault = true;
        } catch (const ESOAPError&) {
            readError = std::current_exception();
        }
    }
    timer.stop();
    // The status is 0 when no status line arrived, as on a transport failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    // A read that stopped early leaves the rest unread: the exchange ends here, and that end is no failure
    // of the network.
    const bool cutHere = !reply->isFinished();
    if (cutHere) reply->abort();
    // Errors caused by this code's own abort are ignored; the timeout and the size cutoff are
    // reported through their own flags.
    const QNetworkReply::NetworkError error = abandoned || cutHere ? QNetworkReply::NoError : reply->error();
    const QString errorText = reply->errorString();
    // The reply is deleted only after its attributes have been copied.
    reply.reset();

    const TKind resultKind = FInterface->Methods[method].ResultKind;
    // When the read succeeded, the value it filled is released so that the caller gets nothing
    // from a failed call. When the read threw, ReleaseValue is skipped.
    auto fail = [&](const auto& e) {
        if (!readError) ReleaseValue(resultKind, result);   // what was read is not handed over
        throw e;
    };
    // The checks run in this order: timeout, size, error status, redirect, transport error, read
    // error, then any other status outside 2xx.
    if (timedOut)
        throw ESOAPTimeout(QStringLiteral("Tempo esgotado (%1 s) aguardando a resposta de %2 em %3.")
                               .arg(FTimeout / 1000.0)
                               .arg(operation, FURL));
    if (tooLarge)
        throw ESOAPResponseError(QStringLiteral("A resposta de %1 em %2 passou de %3 MB e foi interrompida.")
                                     .arg(operation, FURL)
                                     .arg(maxResponse / (qint64{1024} * 1024)));
    // For example, a 500 whose body held a fault rethrows that ESOAPFault, while a 500 whose body
    // could not be read as a fault becomes ESOAPHTTPError.
    if (status >= 400) {
        // A server reports a fault with status 500 and the fault in the body.
        if (fault) std::rethrow_exception(readError);
        fail(ESOAPHTTPError(
            QStringLiteral("O serviço respondeu com erro HTTP %1 à chamada de %2 em %3.").arg(status).arg(operation, FURL),
            status, reason));
    }
    if (status >= 300 && status < 400) {
        const QString target = location.isEmpty() ? QStringLiteral("um endereço não informado")
                                                  : url.resolved(QUrl(location)).toString();
        fail(ESOAPHTTPError(QStringLiteral("O serviço respondeu à chamada de %1 em %2 com um redirecionamento (HTTP %3) "
                                           "para %4; atualize o endereço configurado.")
                                .arg(operation, FURL)
                                .arg(status)
                                .arg(target),
                            status, reason));
    }
    // For example, status 0 with HostNotFoundError ends here.
    if (error != QNetworkReply::NoError)
        fail(ESOAPHTTPError(
            QStringLiteral("Falha de comunicação na chamada de %1 em %2: %3.").arg(operation, FURL, NetworkErrorText(error)),
            status, errorText));
    // A 2xx answer whose body failed to read rethrows the reader's exception.
    if (readError) std::rethrow_exception(readError);
    // For example, status 0 with no network error, or a 1xx status, ends here.
    if (status < 200 || status >= 300)
        fail(ESOAPHTTPError(QStringLiteral("Resposta HTTP %1 inesperada à chamada de %2 em %3.").arg(status).arg(operation, FURL),
                            status, reason));
}

}   // namespace platform::soap
