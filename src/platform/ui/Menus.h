#pragma once
#include "platform/app/Events.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace platform::ui {

// Menu item: caption, shortcut and OnClick. Its shortcut acts where its menu is the context
// menu (see SetPopupMenu), ahead of the window's key preview, as the platform's menu keys did.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    TMenuItem(QObject* parent, const QString& name, const QString& caption = {}, const QKeySequence& shortCut = {});
    platform::app::TNotifyEvent OnClick;
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    // Runs the bound handler directly; exceptions reach the caller.
    void Click();
    int Tag = 0;
};

class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    TPopupMenu(QWidget* parent, const QString& name);
    TMenuItem* Add(const QString& name, const QString& caption, const QKeySequence& shortCut = {});
    void AddSeparator(const QString& name = {});
    QList<TMenuItem*> Items() const;
    // The enabled item whose shortcut matches the key, if any.
    TMenuItem* FindShortCut(int key, Qt::KeyboardModifiers mods) const;
};

}   // namespace platform::ui
