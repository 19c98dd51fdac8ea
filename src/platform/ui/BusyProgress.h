#pragma once
// The wait of a long operation that runs on the interface thread, shown and stoppable: the busy cursor at
// once and, after a short delay, a small window with "Cancelar". The operation calls Tick() from its
// progress callback; Tick() lets the interface handle its events and says whether the user asked to stop
// (the button or Esc). No thread: the events are handled inside Tick().
#include "platform/app/Cursor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

namespace platform::ui {

class TBusyProgress {
public:
    explicit TBusyProgress(QWidget* owner, int delayMs = 500);
    ~TBusyProgress();
    TBusyProgress(const TBusyProgress&) = delete;
    TBusyProgress& operator=(const TBusyProgress&) = delete;

    // True once the user asked to stop.
    bool Tick();
    bool Cancelled() const { return FCancelled; }
    // The window, once shown (tests drive it).
    QDialog* Window() const { return FWindow; }

private:
    void Show();

    QWidget* FOwner;
    int FDelayMs;
    platform::app::CursorGuard FCursor;
    QElapsedTimer FSinceStart;
    QElapsedTimer FSinceEvents;
    QPointer<QDialog> FWindow;
    bool FCancelled = false;
};

}   // namespace platform::ui
