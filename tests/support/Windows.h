#pragma once
// Finding and driving top-level windows by name, for tests that reach the module's windows from
// outside (a modal window blocks the test's own flow until it closes).
#include <QApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

// The visible top-level window named `name`, or null.
inline QWidget* TopLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// Runs `step` once the window `name` shows. A step still waiting when `owner` goes (the end of its
// test) is dropped with it.
inline void WhenShown(const QString& name, std::function<void(QWidget*)> step, QObject* owner = nullptr)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, step] {
        if (QWidget* w = TopLevel(name)) {
            timer->stop();
            timer->deleteLater();
            step(w);
        }
    });
    timer->start();
}
