#pragma once
#include "platform/app/Application.h"
#include "platform/app/Events.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

class QCalendarWidget;

namespace platform::ui {

using platform::app::TKeyEvent;
using platform::app::TKeyPressEvent;
using platform::app::TNotifyEvent;

class TPopupMenu;
class TForm;
void RunExitNow(QWidget* w);

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Key codes of the original platform that the windows compare against.
constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27;

// The character a key press types, as the platform's character message carried it
// (Enter 13, Esc 27, Backspace 8, Ctrl+letter 1..26); null when the key types nothing.
QChar CharOfKey(const QKeyEvent* e);

// Default system beep (counted, so tests can see it).
void Beep();
int BeepCount();

// The window a control sits in, when that window is one of ours.
TForm* GetParentForm(const QWidget* w);

// Placement of a child inside its parent by edge, re-applied whenever the parent resizes.
void SetAlign(QWidget* w, TAlign align);
// A context menu for a widget: right click shows it, and its shortcuts act while the focus is
// inside that widget (the nearest menu up the parent chain wins).
void SetPopupMenu(QWidget* w, TPopupMenu* menu);
TPopupMenu* PopupMenuOf(const QWidget* w);
// Hint text shown as a tool tip.
void SetHint(QWidget* w, const QString& hint);
// The window class library's look: "MS Sans Serif" -11 (with metric fall-backs), optional bold/colour.
QFont DefaultFont(bool bold = false);
void SetFontColor(QWidget* w, const QColor& c);

// What the Enter rule needs from a data grid: its field columns and the selected one.
class TColumnSelector {
public:
    virtual ~TColumnSelector() = default;
    virtual int SelectedIndex() const = 0;
    virtual void SetSelectedIndex(int index) = 0;
    virtual int FieldCount() const = 0;
};

// Events every focusable control carries. Handlers are values; the control calls them through
// the application's dispatch when Qt reports the event.
class TControl {
public:
    virtual ~TControl() = default;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    int Tag = 0;

    virtual QWidget* AsWidget() = 0;
    bool CanFocus();

    // Called directly (exceptions reach the caller); the focus events call them through the dispatch.
    virtual void DoEnter();
    virtual void DoExit();
    // What the control does when the focus arrives / leaves for another control of the window.
    virtual void FocusEntered() { DoEnter(); }
    virtual void FocusLeft() { DoExit(); }

protected:
    void HandleFocusIn(QFocusEvent* e);
    void HandleFocusOut(QFocusEvent* e);
    // Runs OnKeyDown and OnKeyPress; returns false when the key was consumed. `ch` is the
    // (possibly changed) character to type.
    bool HandleKey(QKeyEvent* e, QChar& ch);
    void KeepFocus();
    bool FEntered = false;

    friend class TForm;
    friend void RunExitNow(QWidget* w);
};

// Wraps a Qt widget with the common events. Controls pass key presses on with the character the
// handlers left (a changed character is typed instead of the original).
template <class W>
class TWinControl : public W, public TControl {
public:
    explicit TWinControl(QWidget* parent, const QString& name) : W(parent) { this->setObjectName(name); }
    QWidget* AsWidget() override { return this; }

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        W::focusInEvent(e);
        HandleFocusIn(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        W::focusOutEvent(e);
        HandleFocusOut(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        QChar ch = CharOfKey(e);
        const QChar orig = ch;
        if (!HandleKey(e, ch)) {
            e->accept();
            return;
        }
        if (ch != orig && !ch.isNull()) {
            QKeyEvent changed(QEvent::KeyPress, e->key(), e->modifiers(), QString(ch));
            TypeKey(&changed);
            return;
        }
        TypeKey(e);
    }
    // Hands the key to the wrapped widget; controls with their own typing override it.
    virtual void TypeKey(QKeyEvent* e) { W::keyPressEvent(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        W::mouseDoubleClickEvent(e);
        if (OnDblClick) platform::app::Dispatch(this, [&] { OnDblClick(this); });
    }
};

// Flat tool-bar button: caption above the glyph area, hint, OnClick. It never takes the focus,
// so clicking it leaves the focused field where it is.
class TSpeedButton : public TWinControl<QToolButton> {
    Q_OBJECT
public:
    TSpeedButton(QWidget* parent, const QString& name);
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    void SetGlyph(const QIcon& icon);
    // Runs the bound handler directly, also when the button is disabled; exceptions reach the caller.
    void Click();
    void SetBounds(int left, int top, int width, int height);

protected:
    // Glyph above the caption, the caption whole at its font's real height and its accelerator
    // letter underlined.
    void paintEvent(QPaintEvent* e) override;
};

class TButton : public TWinControl<QPushButton> {
    Q_OBJECT
public:
    TButton(QWidget* parent, const QString& name);
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    void Click();
};

class TEdit : public TWinControl<QLineEdit> {
    Q_OBJECT
public:
    TEdit(QWidget* parent, const QString& name);
    QString Text() const { return text(); }
    void SetText(const QString& t) { setText(t); }
    void SelectAll() { selectAll(); }
};

// Masked edit taking the original platform's mask notation "mask;keepLiterals;blank"
// (0 required digit, 9 optional digit, L/l letter, A/a letter or digit, C/c any, > < case).
class TMaskEdit : public TWinControl<QLineEdit> {
    Q_OBJECT
public:
    TMaskEdit(QWidget* parent, const QString& name);
    void SetEditMask(const QString& mask);
    QString EditMask() const { return FMask; }
    void SetCharCase(int upper) { FUpper = upper; }   // 1: upper case
    // The text as the program sees it: literals only when the mask keeps them; blanks as the blank character.
    QString Text() const;
    void SetText(const QString& t);
    // What the field shows, literals and blanks included.
    QString EditText() const { return displayText(); }
    static QString ToQtMask(const QString& delphiMask, bool* keepLiterals = nullptr, QChar* blank = nullptr);

protected:
    void TypeKey(QKeyEvent* e) override;

private:
    QString FMask;
    bool FKeepLiterals = true;
    QChar FBlank = u'_';
    int FUpper = 0;
};

// Date field typed through a dd/mm/yyyy mask; an empty or incomplete date reads as NullDate.
// Leaving it with a date that is only partly typed or does not exist is refused. Alt+Down or the
// button at its right edge drops down a calendar in the active language.
class TDateEdit : public TWinControl<QLineEdit> {
    Q_OBJECT
public:
    static constexpr double NullDate = -700000.0;
    TDateEdit(QWidget* parent, const QString& name);
    ~TDateEdit() override;
    double Date() const;
    void SetDate(double d);
    QString Text() const { return displayText(); }
    // No digit typed at all.
    bool IsEmpty() const;
    void FocusLeft() override;
    void DropDown();
    // The calendar while it is dropped down, else null.
    QCalendarWidget* Calendar() const;
    QAction* DropDownButton() const { return FDropDown; }

protected:
    void TypeKey(QKeyEvent* e) override;

private:
    void CloseUp(bool accept);
    QAction* FDropDown = nullptr;
    QPointer<QWidget> FPopup;
};

class TMemo : public TWinControl<QPlainTextEdit> {
    Q_OBJECT
public:
    TMemo(QWidget* parent, const QString& name);
    QString Text() const { return toPlainText(); }
    void SetText(const QString& t) { setPlainText(t); }
};

class TComboBox : public TWinControl<QComboBox> {
    Q_OBJECT
public:
    TComboBox(QWidget* parent, const QString& name);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int i) { setCurrentIndex(i); }
    QString Text() const { return currentText(); }
};

class TCheckBox : public TWinControl<QCheckBox> {
    Q_OBJECT
public:
    TCheckBox(QWidget* parent, const QString& name);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool c) { setChecked(c); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
};

class TRadioButton : public TWinControl<QRadioButton> {
    Q_OBJECT
public:
    TRadioButton(QWidget* parent, const QString& name);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool c) { setChecked(c); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
};

class TLabel : public QLabel {
    Q_OBJECT
public:
    TLabel(QWidget* parent, const QString& name, const QString& caption = {});
    QString Caption() const { return text(); }
    void SetCaption(const QString& c);
    int Tag = 0;
    // A caption wider than the label ends in "…", and the whole caption becomes its tool tip.
    void SetEllipsis(bool on);
    // What the label shows of its caption.
    QString DisplayedText() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void UpdateTip();
    bool FEllipsis = false;
    bool FOwnTip = false;
};

class TPanel : public QFrame {
    Q_OBJECT
public:
    TPanel(QWidget* parent, const QString& name);
    void SetColor(const QColor& c);
    void SetBevel(bool raised);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& c)
    {
        FCaption = c;
        update();
    }
    int Tag = 0;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString FCaption;
};

// A bevel drawn as a single bottom line (the separator under a tool bar).
class TBevel : public QWidget {
    Q_OBJECT
public:
    TBevel(QWidget* parent, const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Tool bar: children are laid out left to right in the order of their design-time left,
// hidden ones taking no room, at the tool bar's button height.
class TToolBar : public QWidget {
    Q_OBJECT
public:
    TToolBar(QWidget* parent, const QString& name);
    int ButtonHeight = 26;
    int ButtonWidth = 70;
    // Adds a control at its design-time left position.
    void Place(QWidget* control, int left);
    void Arrange();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override { Arrange(); }
};

// Tool-bar divider.
class TToolButton : public QWidget {
    Q_OBJECT
public:
    TToolButton(QWidget* parent, const QString& name, int width = 8);

protected:
    void paintEvent(QPaintEvent*) override;
};

}   // namespace platform::ui
