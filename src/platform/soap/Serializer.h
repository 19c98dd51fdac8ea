#pragma once
// Builds SOAP 1.1 requests and reads responses, driven only by what the registries hold:
// document/literal (wrapped) or RPC/encoded by the interface's registration.
#include "platform/soap/TypeInfo.h"

#include <QByteArray>
#include <QString>

namespace platform::soap {

struct TRegisteredInterface;

namespace ns {
inline const QString Envelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString Encoding = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
inline const QString XSD = QStringLiteral("http://www.w3.org/2001/XMLSchema");
inline const QString XSI = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
}   // namespace ns

// Each argument is the address of its value in the storage of its kind, except that of an object kind
// (object, decimal, date-time): the address of a const pointer to the caller's object, null for nil.
// In/out and out parameters are of the other kinds. A result is in the storage of its kind (owned).
// The request of one call: the envelope's bytes in the interface's character set.
QByteArray BuildRequest(const TRegisteredInterface& intf, int method, void* const* args);
// Content-Type header of a request of that interface.
QByteArray RequestContentType(const TRegisteredInterface& intf);
// Where an answer's bytes come from: all at once, or chunk by chunk as they arrive.
class TResponseSource {
public:
    virtual ~TResponseSource() = default;
    // The next bytes; empty at the end. May throw to abandon the answer.
    virtual QByteArray Next() = 0;
};
// Reads an answer as its bytes come: a document answer goes straight into the result without being
// held whole; an RPC answer, whose values may refer to each other, is gathered first.
void ReadResponse(TResponseSource& source, const TRegisteredInterface& intf, int method, void* const* args, void* result);
// Frees what ReadResponse left in a result of an owning kind (object, decimal, date-time) and clears it.
void ReleaseValue(TKind kind, void* p);
// Reads a response into the result and the in/out and out parameters. Throws ESOAPFault for a fault
// and ESOAPResponseError for anything unreadable; the result is only set when all went well.
void ReadResponse(const QByteArray& response, const TRegisteredInterface& intf, int method, void* const* args, void* result);
// True when the bytes hold a SOAP fault (used to tell an HTTP 500 with a fault from one without).
bool IsFault(const QByteArray& response);

// Result element name of an operation: the registered one, else the runtime's default.
QString ResultName(const TRegisteredInterface& intf, int method);

}   // namespace platform::soap
