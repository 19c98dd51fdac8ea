#pragma once
#include <QChar>
#include <QObject>
#include <functional>

namespace platform::app {

// Handlers are values: they can be read, replaced and called, like the original's event properties.
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
using TCloseQueryEvent = std::function<void(QObject* Sender, bool& CanClose)>;

}   // namespace platform::app
