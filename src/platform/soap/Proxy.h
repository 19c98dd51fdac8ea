#pragma once
// The client side of one registered interface: builds the request from the registries, posts it,
// reads the answer back into the caller's values. Calls are synchronous.
#include "platform/soap/Arg.h"
#include "platform/soap/TypeInfo.h"

#include <initializer_list>

#include <QByteArray>
#include <QString>

namespace platform::soap {

struct TRegisteredInterface;

class TSoapProxy {
public:
    TSoapProxy(const TInterfaceInfo* intf, const QString& url);
    virtual ~TSoapProxy();

    const QString& URL() const { return FURL; }
    void SetURL(const QString& url) { FURL = url; }
    int Timeout() const { return FTimeout; }   // milliseconds for the whole exchange
    void SetTimeout(int ms) { FTimeout = ms; }

    const TInterfaceInfo* Interface() const { return FInterface; }
    // The last exchange, as bytes on the wire (for diagnostics and tests); of the answer, its first megabyte.
    const QByteArray& LastRequest() const { return FLastRequest; }
    const QByteArray& LastResponse() const { return FLastResponse; }

protected:
    // One argument per parameter, each of its parameter's kind, and the result's storage; a wrong kind
    // or count is refused before anything is sent.
    void Invoke(int method, std::initializer_list<TArg> args, TResultArg result);
    // An operation that answers an object: made here, once, so that each generated call stays small.
    std::unique_ptr<TRemotable> InvokeObject(int method, std::initializer_list<TArg> args);

private:
    const TInterfaceInfo* FInterface;
    QString FURL;
    int FTimeout = 60000;
    QByteArray FLastRequest, FLastResponse;
};

}   // namespace platform::soap
