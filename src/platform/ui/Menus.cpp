/*
 * Menu items and context menus whose shortcuts are matched by the owning window rather than by
 * Qt's shortcut map. A TMenuItem runs OnClick through the application's Dispatch when Qt triggers
 * it, while Click calls OnClick directly. TPopupMenu::FindShortCut finds the item that a key press
 * belongs to.
 */
#include "platform/ui/Menus.h"
#include "platform/app/Application.h"

namespace platform::ui {

TMenuItem::TMenuItem(QObject* parent, const QString& name, const QString& caption, const QKeySequence& shortCut)
    : QAction(caption, parent)
{
    setObjectName(name);
    if (!shortCut.isEmpty()) {
        setShortcut(shortCut);
        // Shown in the menu, but acted on by the owning window (see TForm), not by Qt's shortcut map.
        setShortcutContext(Qt::WidgetShortcut);
    }
    connect(this, &QAction::triggered, this, [this] {
        platform::app::Dispatch(this, [this] {
            if (OnClick) OnClick(this);
        });
    });
}

void TMenuItem::Click()
{
    if (OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(QWidget* parent, const QString& name) : QMenu(parent) { setObjectName(name); }

TMenuItem* TPopupMenu::Add(const QString& name, const QString& caption, const QKeySequence& shortCut)
{
    auto* item = new TMenuItem(this, name, caption, shortCut);
    addAction(item);
    return item;
}

void TPopupMenu::AddSeparator(const QString& name)
{
    QAction* s = addSeparator();
    s->setObjectName(name);
}

QList<TMenuItem*> TPopupMenu::Items() const
{
    QList<TMenuItem*> out;
    // qobject_cast skips separators and any action that is not a TMenuItem.
    for (QAction* a : actions())
        if (auto* i = qobject_cast<TMenuItem*>(a)) out.append(i);
    return out;
}

TMenuItem* TPopupMenu::FindShortCut(int key, Qt::KeyboardModifiers mods) const
{
    // Keypad Enter and Return are the same key to the menus.
    if (key == Qt::Key_Enter) key = Qt::Key_Return;
    // With the keypad flag also dropped, keypad Enter and a Return shortcut build the same key
    // sequence, so they match.
    mods &= ~Qt::KeypadModifier;
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(key)));
    // The first enabled item in menu order wins; a partial match, such as the first chord of a
    // two-chord shortcut, does not count.
    for (TMenuItem* i : Items())
        if (i->isEnabled() && !i->shortcut().isEmpty() && i->shortcut().matches(pressed) == QKeySequence::ExactMatch) return i;
    return nullptr;
}

}   // namespace platform::ui
