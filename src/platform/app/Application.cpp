/*
 * Holds the module's single application object, its list of owned objects and its exception
 * dispatch. Instance creates it on first use, and the constructor also creates a QApplication from
 * a fixed one-argument command line when no QCoreApplication exists yet. Registered objects are
 * held by guarded pointers, so objects deleted elsewhere drop out of Components and are pruned by
 * RemoveComponent. HandleException must run inside a catch block: it rethrows the active
 * exception, sends it to OnException or ShowException, and lets nothing escape.
 */
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

namespace platform::app {

namespace {
TApplication* gInstance = nullptr;
// QApplication keeps references to argc and argv, so both live in static storage for the life of
// the program; the argument list ends with a null pointer.
int gArgc = 1;
char gArg0[] = "ven124";
char* gArgv[] = {gArg0, nullptr};
}

TApplication::TApplication()
{
    if (!QCoreApplication::instance()) {
        // Loaded by a host without Qt: the module brings its own, which never quits on a window close.
        FOwnQApp = std::make_unique<QApplication>(gArgc, gArgv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

TApplication::~TApplication()
{
    // Creation order, as the module's shared objects were made.
    const auto list = FComponents;
    FComponents.clear();
    for (const QPointer<QObject>& p : list) {
        // Windows run their destroy handlers while still whole.
        if (p && p->metaObject()->indexOfMethod("BeforeDestruction()") >= 0)
            QMetaObject::invokeMethod(p.data(), "BeforeDestruction", Qt::DirectConnection);
        delete p.data();
    }
    delete FHandle.data();
}

TApplication* TApplication::Instance()
{
    if (!gInstance) gInstance = new TApplication();
    return gInstance;
}

void TApplication::DestroyInstance()
{
    delete gInstance;
    gInstance = nullptr;
}

void TApplication::HandleException(QObject* Sender) noexcept
{
    try {
        try {
            // Rethrows the exception currently being handled so the typed handlers below can sort
            // it.
            throw;
        } catch (const EAbort&) {
            return;
        } catch (const Exception& e) {
            if (OnException) {
                try {
                    OnException(Sender, e);
                    return;
                } catch (const EAbort&) {
                    return;
                } catch (...) {
                    // The handler itself failed: the user still gets the original message.
                }
            }
            ShowException(e);
        } catch (const std::exception& e) {
            // Standard exceptions are wrapped so OnException only ever receives the module's own
            // Exception type.
            const Exception wrapped(StdExceptionText(e));
            if (OnException) {
                try {
                    OnException(Sender, wrapped);
                    return;
                } catch (...) {}
            }
            ShowException(wrapped);
        } catch (...) {
            ShowException(Exception(QStringLiteral("Erro desconhecido.")));
        }
    } catch (...) {
        // Nothing may leave the dispatch.
    }
}

void TApplication::ShowException(const Exception& E) noexcept
{
    try {
        QString msg = E.Message();
        // Ends the message with a full stop: "Falhou" becomes "Falhou.", while an empty message or
        // one that already ends in '.' is left as it is.
        if (!msg.isEmpty() && !msg.endsWith(u'.')) msg += u'.';
        MessageBox(msg, FTitle.isEmpty() ? MessageDlgCaption(TMsgDlgType::mtError) : FTitle, TMsgDlgType::mtError, mbOK);
    } catch (...) {}
}

void TApplication::AddComponent(QObject* obj) { FComponents.append(obj); }

void TApplication::RemoveComponent(QObject* obj)
{
    // Walks backwards so that removeAt does not skip the next entry; entries whose objects are
    // already gone are dropped as well.
    for (int i = FComponents.size() - 1; i >= 0; --i)
        if (FComponents[i] == obj || FComponents[i].isNull()) FComponents.removeAt(i);
    if (FMainForm == obj) FMainForm = nullptr;
}

QList<QObject*> TApplication::Components() const
{
    QList<QObject*> out;
    for (const auto& p : FComponents)
        if (p) out.append(p.data());
    return out;
}

QWidget* TApplication::Handle()
{
    if (!FHandle) {
        FHandle = new QWidget(nullptr, Qt::Tool);
        FHandle->setObjectName(QStringLiteral("TApplicationHandle"));
        FHandle->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return FHandle;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Objects queued with deleteLater are deleted here as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TApplication::ExeName() const { return QCoreApplication::applicationFilePath(); }

}   // namespace platform::app
