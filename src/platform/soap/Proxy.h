#pragma once
// The client side of one registered interface: builds the request from the registries, posts it,
// reads the answer back into the caller's values. Calls are synchronous.
#include "platform/soap/TypeInfo.h"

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
    int Timeout() const { return FTimeout; }  // milliseconds for the whole exchange
    void SetTimeout(int ms) { FTimeout = ms; }

    const TInterfaceInfo* Interface() const { return FInterface; }
    // The last exchange, as bytes on the wire (for diagnostics and tests).
    const QByteArray& LastRequest() const { return FLastRequest; }
    const QByteArray& LastResponse() const { return FLastResponse; }

protected:
    // args[i] points at the value of parameter i in the storage of its kind; result at the result's.
    void Invoke(int method, void* const* args, void* result);

private:
    const TInterfaceInfo* FInterface;
    QString FURL;
    int FTimeout = 60000;
    QByteArray FLastRequest, FLastResponse;
};

} // namespace platform::soap
