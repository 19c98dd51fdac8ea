#pragma once
// Errors of the SOAP runtime, raised to the caller of an operation.
#include "platform/app/Exceptions.h"

namespace platform::soap {

class ESOAPError : public app::Exception {
public:
    using app::Exception::Exception;
    const char* ClassName() const noexcept override { return "ESOAPError"; }
};

// The service answered with a SOAP fault.
class ESOAPFault : public ESOAPError {
public:
    ESOAPFault(QString faultCode, QString faultString, QString detail)
        : ESOAPError(faultString.isEmpty() ? QStringLiteral("Falha SOAP %1").arg(faultCode) : faultString),
          FFaultCode(std::move(faultCode)), FFaultString(std::move(faultString)), FDetail(std::move(detail))
    {}
    const QString& FaultCode() const { return FFaultCode; }
    const QString& FaultString() const { return FFaultString; }
    const QString& Detail() const { return FDetail; }   // the detail element's content as XML text
    const char* ClassName() const noexcept override { return "ESOAPFault"; }

private:
    QString FFaultCode, FFaultString, FDetail;
};

// The HTTP exchange failed: connection, status other than success without a fault, time-out.
class ESOAPHTTPError : public ESOAPError {
public:
    ESOAPHTTPError(QString message, int statusCode = 0, QString detail = {})
        : ESOAPError(std::move(message)), FStatusCode(statusCode), FDetail(std::move(detail))
    {}
    int StatusCode() const { return FStatusCode; }
    // What the transport or the server said, as said (the reason phrase, the network library's text).
    const QString& Detail() const { return FDetail; }
    const char* ClassName() const noexcept override { return "ESOAPHTTPError"; }

private:
    int FStatusCode;
    QString FDetail;
};

class ESOAPTimeout : public ESOAPHTTPError {
public:
    using ESOAPHTTPError::ESOAPHTTPError;
    const char* ClassName() const noexcept override { return "ESOAPTimeout"; }
};

// The answer arrived but is not a message this binding can read.
class ESOAPResponseError : public ESOAPError {
public:
    ESOAPResponseError(QString message, QString detail = {}) : ESOAPError(std::move(message)), FDetail(std::move(detail)) {}
    // What the XML parser said, as said.
    const QString& Detail() const { return FDetail; }
    const char* ClassName() const noexcept override { return "ESOAPResponseError"; }

private:
    QString FDetail;
};

}   // namespace platform::soap
