/*
 * Tracks one module-wide cursor state and shows it as a single Qt override cursor, where every
 * non-default value appears as the wait cursor.
 */
#include "platform/app/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::app {

namespace {
TCursor gCursor = TCursor::crDefault;
}

void SetScreenCursor(TCursor cursor)
{
    if (cursor == gCursor) return;
    if (qGuiApp) {
        // At most one override is pushed at a time, so the old one is popped before another is
        // set.
        if (gCursor != TCursor::crDefault) QGuiApplication::restoreOverrideCursor();
        if (cursor != TCursor::crDefault) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    gCursor = cursor;
}

TCursor ScreenCursor() { return gCursor; }

}   // namespace platform::app
