#pragma once
#include <QString>
#include <exception>
#include <new>
#include <string>

namespace platform::app {

// Base of every error the module raises; the text is what the user (or the error window) sees.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString& Message() const noexcept { return FMessage; }
    void SetMessage(const QString& m)
    {
        FMessage = m;
        FUtf8 = m.toStdString();
    }
    const char* what() const noexcept override { return FUtf8.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    QString FMessage;
    std::string FUtf8;
};

// What the user reads of an exception from outside the module: its own text, which the libraries write
// in English, except for running out of memory, the one such failure a user may meet.
inline QString StdExceptionText(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("Memória insuficiente");
    return QString::fromUtf8(e.what());
}

// Ends the current action without any message; the exception dispatch drops it.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    const char* ClassName() const noexcept override { return "EAbort"; }
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EDatabaseError"; }
};

[[noreturn]] inline void Abort() { throw EAbort(); }

}   // namespace platform::app
