#include "platform/ui/BusyProgress.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform::ui {

TBusyProgress::TBusyProgress(QWidget* owner, int delayMs)
    : FOwner(owner), FDelayMs(delayMs), FCursor(platform::app::TCursor::crSQLWait)
{
    FSinceStart.start();
    FSinceEvents.start();
}

TBusyProgress::~TBusyProgress() { delete FWindow.data(); }

bool TBusyProgress::Tick()
{
    if (FCancelled) return true;
    // Forty times a second is enough for a cursor, a button and a key; more would slow the work down.
    if (FSinceEvents.elapsed() < 25) return false;
    FSinceEvents.restart();
    if (!FWindow && FSinceStart.elapsed() >= FDelayMs) Show();
    // Until the window is up, the input waits: a click on the report window must not start anything.
    QCoreApplication::processEvents(FWindow ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return FCancelled;
}

void TBusyProgress::Show()
{
    auto* w = new QDialog(FOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    w->setObjectName(QStringLiteral("BusyProgress"));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // Only this window takes input while the work goes on.
    w->setWindowModality(Qt::ApplicationModal);
    w->setWindowTitle(QCoreApplication::translate("TBusyProgress", "Aguarde"));
    auto* text = new QLabel(QCoreApplication::translate("TBusyProgress", "Consultando o banco de dados..."), w);
    auto* cancel = new QPushButton(QCoreApplication::translate("TBusyProgress", "Cancelar"), w);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    cancel->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // Esc rejects the dialog, as the button does.
    QObject::connect(cancel, &QPushButton::clicked, w, &QDialog::reject);
    QObject::connect(w, &QDialog::rejected, w, [this] { FCancelled = true; });
    FWindow = w;
    w->show();
}

}   // namespace platform::ui
