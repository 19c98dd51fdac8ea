#pragma once
#include <QString>

namespace platform::xlsx {

// What started to show a file to the user.
struct TOpenedBy {
    QString program;   // the program started, or "QDesktopServices"
    qint64 pid = 0;   // its process id, when it is known and still running
    QString url;   // the document as a file URL
};

// Opens `path` with the desktop's application for its type (xdg-open on Linux and other Unix
// desktops, the system's file association elsewhere). False when no application took the file.
bool OpenWithDesktop(const QString& path, TOpenedBy* by = nullptr);

// Opens `path` in LibreOffice Calc (or OpenOffice), when one is installed (found on PATH).
bool OpenWithOfficeCalc(const QString& path, TOpenedBy* by = nullptr);

}   // namespace platform::xlsx
