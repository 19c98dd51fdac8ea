#pragma once

namespace platform::app {

enum class TCursor { crDefault, crHourGlass, crSQLWait };

// The screen cursor the module shows; changes nest like the platform's Screen.Cursor assignments.
void SetScreenCursor(TCursor cursor);
TCursor ScreenCursor();

// Shows a cursor for a scope and puts the previous one back on every path.
class CursorGuard {
public:
    explicit CursorGuard(TCursor cursor) : FSaved(ScreenCursor()) { SetScreenCursor(cursor); }
    ~CursorGuard() { SetScreenCursor(FSaved); }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    TCursor FSaved;
};

}   // namespace platform::app
