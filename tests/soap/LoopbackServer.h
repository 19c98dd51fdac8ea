/*
 * Serves canned HTTP answers from a QTcpServer on a loopback port that the system picks. A
 * response must be queued with Enqueue or Answer before the client sends its request. Each
 * socket's bytes are buffered until the header and the Content-Length body are complete. The
 * request is then stored, the next queued response is taken, OnRequest runs, and the response is
 * written and the connection closed, unless the response is Silent.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the SOAP tests: records each request and answers with the
// next canned response. It runs on the test's thread; the proxy's wait loop serves it.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

class LoopbackServer : public QObject {
public:
    // Silent records the request but writes nothing and leaves the socket open. Truncate declares
    // twice the body's length and then closes, so the reader gets a short body.
    enum class Mode { Answer, Silent, Truncate };
    struct Response {
        int Status = 200;
        QByteArray Body;
        QByteArray ContentType = "text/xml; charset=utf-8";
        Mode How = Mode::Answer;
        QByteArray Headers{};   // more header lines, each ending in \r\n
    };
    struct Request {
        QByteArray Head;   // request line and headers
        QByteArray Body;
        // Matches the text before the first colon without regard to case and returns the first
        // matching line's trimmed value, or an empty array when no line matches.
        QByteArray Header(const QByteArray& name) const
        {
            for (const QByteArray& line : Head.split('\n')) {
                const int colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
            }
            return {};
        }
    };

    LoopbackServer()
    {
        connect(&FServer, &QTcpServer::newConnection, this, &LoopbackServer::Accept);
        // Port 0 lets the system choose a free port; Url reads it back through serverPort.
        FServer.listen(QHostAddress::LocalHost, 0);
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/soap").arg(FServer.serverPort()); }
    void Enqueue(const Response& r) { FQueue.append(r); }
    void Answer(const QByteArray& body, int status = 200) { Enqueue({status, body}); }
    const QList<Request>& Requests() const { return FRequests; }
    const Request& Last() const { return FRequests.last(); }
    // Run when a request has arrived, before it is answered (the caller is still waiting then).
    std::function<void()> OnRequest;

private:
    void Accept()
    {
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    void Read(QTcpSocket* s)
    {
        // Bytes can arrive over several readyRead calls, so they pile up per socket. Example: a
        // header ending at 100 with Content-Length 50 needs 154 bytes before parsing goes on; a
        // missing Content-Length reads as 0, giving an empty body.
        QByteArray& buf = FBuffers[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request r;
        r.Head = buf.left(end);
        const int length = r.Header("Content-Length").toInt();
        if (buf.size() < end + 4 + length) return;
        r.Body = buf.mid(end + 4, length);
        FBuffers.remove(s);
        FRequests.append(r);
        // The response is dequeued before OnRequest runs. With nothing queued, the client gets a
        // 500 carrying a plain message.
        const Response answer = FQueue.isEmpty() ? Response{500, "no canned response"} : FQueue.takeFirst();
        if (OnRequest) OnRequest();
        if (answer.How == Mode::Silent) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.Status) + (answer.Status == 200 ? " OK" : " Error") +
            "\r\nContent-Type: " + answer.ContentType + "\r\n" + answer.Headers + "Connection: close\r\nContent-Length: " +
            QByteArray::number(answer.How == Mode::Truncate ? answer.Body.size() * 2 : answer.Body.size()) + "\r\n\r\n" +
            answer.Body;
        s->write(out);
        s->flush();
        s->disconnectFromHost();
    }

    QTcpServer FServer;
    QList<Response> FQueue;
    QList<Request> FRequests;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};
