#include "platform/soap/Proxy.h"

#include "platform/soap/Registry.h"
#include "platform/soap/Serializer.h"
#include "platform/soap/SoapErrors.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace platform::soap {

namespace {
// An answer whose charset only the HTTP header gives (no encoding in an XML declaration) is
// re-encoded as UTF-8, which the XML reader assumes.
QByteArray WithDeclaredCharset(const QByteArray& body, const QByteArray& contentType)
{
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at < 0) return body;
    const QByteArray charset = contentType.mid(at + 8).trimmed().replace('"', "").toLower();
    if (charset != "iso-8859-1" && charset != "latin1") return body;
    const qsizetype declEnd = body.startsWith("<?xml") ? body.indexOf("?>") : -1;
    if (declEnd > 0 && body.left(declEnd).contains("encoding")) return body;
    const QByteArray rest = declEnd > 0 ? body.mid(declEnd + 2) : body;
    return QString::fromLatin1(rest).toUtf8();
}
} // namespace

TSoapProxy::TSoapProxy(const TInterfaceInfo* intf, const QString& url) : FInterface(intf), FURL(url) {}
TSoapProxy::~TSoapProxy() = default;

void TSoapProxy::Invoke(int method, void* const* args, void* result)
{
    const TRegisteredInterface* intf = InvRegistry().Find(FInterface);
    if (!intf) throw ESOAPError(QStringLiteral("Interface %1 não registrada.").arg(QLatin1String(FInterface->Name)));
    const QString operation = QLatin1String(FInterface->Methods[method].Name);
    const QUrl url(FURL);
    if (FURL.isEmpty() || !url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw ESOAPError(QStringLiteral("Endereço do serviço %1 inválido ou não configurado: \"%2\"")
                             .arg(QLatin1String(FInterface->Name), FURL));

    FLastRequest = BuildRequest(*intf, method, args);
    FLastResponse.clear();

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, RequestContentType(*intf));
    request.setRawHeader("SOAPAction", '"' + intf->ActionFor(operation).toUtf8() + '"');
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.post(request, FLastRequest);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // A runaway answer is cut off before it fills the memory.
    const qint64 maxResponse = 64 * 1024 * 1024;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > maxResponse && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (!reply->isFinished()) {
        timer.start(FTimeout);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (!timedOut && !tooLarge) FLastResponse = reply->readAll();
    delete reply;

    if (timedOut)
        throw ESOAPTimeout(QStringLiteral("Tempo esgotado (%1 s) aguardando a resposta de %2 em %3.")
                               .arg(FTimeout / 1000.0)
                               .arg(operation, FURL));
    if (tooLarge)
        throw ESOAPResponseError(QStringLiteral("A resposta de %1 em %2 passou de %3 MB e foi interrompida.")
                                     .arg(FURL, operation)
                                     .arg(maxResponse / (1024 * 1024)));
    if (status >= 400) {
        // A server reports a fault with status 500 and the fault in the body.
        if (!FLastResponse.isEmpty() && IsFault(FLastResponse)) ReadResponse(FLastResponse, *intf, method, args, result);
        throw ESOAPHTTPError(QStringLiteral("O serviço respondeu com erro HTTP %1 %2 em %3.").arg(status).arg(reason, operation),
                             status);
    }
    if (error != QNetworkReply::NoError)
        throw ESOAPHTTPError(QStringLiteral("Falha de comunicação com %1 em %2: %3").arg(FURL, operation, errorText));
    if (status < 200 || status >= 300)
        throw ESOAPHTTPError(QStringLiteral("Resposta HTTP %1 inesperada em %2.").arg(status).arg(operation), status);
    ReadResponse(WithDeclaredCharset(FLastResponse, contentType), *intf, method, args, result);
}

} // namespace platform::soap
