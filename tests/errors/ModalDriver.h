#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts on a modal window while its loop runs: a timer looks for a visible top-level window of
// type W and hands it to the action (which normally closes it).
template <class W>
class ModalDriver : public QObject {
public:
    explicit ModalDriver(std::function<void(W*)> action) : FAction(std::move(action))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
        FTimer.start();
    }
    int Handled = 0;

private:
    void Tick()
    {
        if (FBusy) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* target = qobject_cast<W*>(w);
            if (!target || !target->isVisible() || !target->isModal()) continue;
            FBusy = true;
            ++Handled;
            FAction(target);
            FBusy = false;
            return;
        }
    }
    std::function<void(W*)> FAction;
    QTimer FTimer;
    bool FBusy = false;
};
