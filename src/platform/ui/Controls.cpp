/*
 * Wraps Qt widgets as form controls whose handlers (OnClick, OnChange, OnEnter/OnExit,
 * OnKeyDown/OnKeyPress) run through Dispatch, and adds the layout and focus rules those controls
 * rely on. Edge alignment and tool bar order live in dynamic properties on each widget and are
 * re-applied by event filters on show, hide and resize. TControl tracks entry with FEntered so a
 * control is entered once per visit, and an exit handler that throws keeps the focus. RunExitNow
 * uses a shared pointer so a form can run that exit handling in its own frame instead of the
 * focus-out path. TMaskEdit converts edit masks to Qt input masks and back.
 */
#include "platform/ui/Controls.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "platform/i18n/Translation.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Glyphs.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>

namespace platform::ui {

using platform::app::Dispatch;

namespace {
// Incremented by every Beep() call and read back by BeepCount().
int gBeeps = 0;
// Names of the dynamic properties kept on widgets: the alignment as an int of TAlign, the popup
// menu as a QObject*, and the tool bar ordering key.
const char* kAlign = "ven124_align";
const char* kPopup = "ven124_popup";
const char* kToolLeft = "ven124_toolLeft";

// Re-applies edge placement of a parent's aligned children whenever the parent changes size.
class AlignFilter : public QObject {
public:
    // One filter shared by every aligned parent and child, owned by qApp; the QPointer turns null
    // if it is destroyed, so the next call makes a new one.
    static AlignFilter* Instance()
    {
        static QPointer<AlignFilter> f;
        if (!f) f = new AlignFilter(qApp);
        return f;
    }
    // Children are visited in child order and each edge-aligned one takes a strip off the
    // remaining rect, keeping its own height or width; all alClient children get what is left
    // after the loop. Example: contents 200 high, a top child 30 high gets y 0, leaving the top at
    // 30; a bottom child 20 high gets y 180, leaving the bottom at 179; a client then gets y 30 to
    // 179, 150 high.
    static void Apply(QWidget* parent)
    {
        QRect r = parent->contentsRect();
        QList<QWidget*> clients;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Hidden children take no strip; hiding or showing one later reflows the parent
            // through the HideToParent and ShowToParent cases in eventFilter.
            if (!w || w->isWindow() || w->isHidden()) continue;
            const auto a = static_cast<TAlign>(w->property(kAlign).toInt());
            switch (a) {
            case TAlign::alTop:
                w->setGeometry(r.left(), r.top(), r.width(), w->height());
                r.setTop(r.top() + w->height());
                break;
            case TAlign::alBottom:
                w->setGeometry(r.left(), r.bottom() - w->height() + 1, r.width(), w->height());
                r.setBottom(r.bottom() - w->height());
                break;
            case TAlign::alLeft:
                w->setGeometry(r.left(), r.top(), w->width(), r.height());
                r.setLeft(r.left() + w->width());
                break;
            case TAlign::alRight:
                w->setGeometry(r.right() - w->width() + 1, r.top(), w->width(), r.height());
                r.setRight(r.right() - w->width());
                break;
            case TAlign::alClient: clients.append(w); break;
            case TAlign::alNone: break;
            }
        }
        // Several client children all receive the same rect and overlap.
        for (QWidget* w : clients) w->setGeometry(r);
    }

protected:
    // Installed on both the parent and its aligned children: a parent's resize or layout request
    // reflows its children, a child's show or hide reflows its parent. Returning false lets every
    // event go on.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) {
            if (auto* w = qobject_cast<QWidget*>(o)) Apply(w);
        } else if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) {
            if (auto* w = qobject_cast<QWidget*>(o); w && w->parentWidget()) Apply(w->parentWidget());
        }
        return false;
    }

private:
    using QObject::QObject;
};
}   // namespace

// Key events become the character key-press handlers expect: Return, Enter, Escape, Backspace and
// Tab map to their VK constants whatever the text, Ctrl plus a letter gives control codes 1 to 26
// (Ctrl+A gives 1, Ctrl+C gives 3), and any other key gives the first character of its text, or a
// null QChar when the text is empty.
QChar CharOfKey(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(VK_RETURN);
    case Qt::Key_Escape: return QChar(VK_ESCAPE);
    case Qt::Key_Backspace: return QChar(VK_BACK);
    case Qt::Key_Tab: return QChar(VK_TAB);
    default: break;
    }
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QChar(e->key() - Qt::Key_A + 1);
    const QString t = e->text();
    if (t.isEmpty() || (t.at(0).unicode() < 32 && t.at(0).unicode() != 0)) return t.isEmpty() ? QChar() : t.at(0);
    return t.at(0);
}

void Beep()
{
    ++gBeeps;
    QApplication::beep();
}

int BeepCount() { return gBeeps; }

// Null for a null widget or when the top-level window is not a TForm.
TForm* GetParentForm(const QWidget* w) { return w ? qobject_cast<TForm*>(w->window()) : nullptr; }

// The property is always stored, but the filter is installed and the children reflowed by this
// call only when the widget already has a parent.
void SetAlign(QWidget* w, TAlign align)
{
    w->setProperty(kAlign, static_cast<int>(align));
    if (QWidget* p = w->parentWidget()) {
        p->installEventFilter(AlignFilter::Instance());
        w->installEventFilter(AlignFilter::Instance());
        AlignFilter::Apply(p);
    }
}

// The connection is made once per widget, guarded by a flag property, so repeated calls do not
// stack lambdas; the lambda looks the menu up when the request comes, so swapping menus needs no
// reconnect. A null menu restores the default policy, under which Qt does not emit
// customContextMenuRequested.
void SetPopupMenu(QWidget* w, TPopupMenu* menu)
{
    w->setProperty(kPopup, QVariant::fromValue<QObject*>(menu));
    if (menu) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        if (!w->property("ven124_popupConnected").toBool()) {
            w->setProperty("ven124_popupConnected", true);
            QObject::connect(w, &QWidget::customContextMenuRequested, w, [w](const QPoint& pos) {
                if (TPopupMenu* m = PopupMenuOf(w)) m->popup(w->mapToGlobal(pos));
            });
        }
    } else {
        w->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
}

// Null when the property is unset or holds something that is not a TPopupMenu.
TPopupMenu* PopupMenuOf(const QWidget* w) { return qobject_cast<TPopupMenu*>(w->property(kPopup).value<QObject*>()); }

void SetHint(QWidget* w, const QString& hint) { w->setToolTip(hint); }

// The families are tried in order; the size is a fixed 11 pixels regardless of screen scale.
QFont DefaultFont(bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

// Three roles are set so labels, buttons and edits all show the color.
void SetFontColor(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// ---- TControl ------------------------------------------------------------------------------

namespace {
// The widget whose focus loss RunExitNow is causing; HandleFocusOut skips its exit handling so it
// runs once, in RunExitNow.
QPointer<QWidget> gExitRunByCaller;
}

bool TControl::CanFocus()
{
    QWidget* w = AsWidget();
    return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

void TControl::DoEnter()
{
    if (OnEnter) OnEnter(AsWidget());
}

void TControl::DoExit()
{
    if (OnExit) OnExit(AsWidget());
}

// Focus returning after a window switch or popup finds FEntered still set, because HandleFocusOut
// ignores those reasons, so FocusEntered runs once per visit.
void TControl::HandleFocusIn(QFocusEvent* e)
{
    if (FEntered) return;   // back from another window or a popup: still the same control
    FEntered = true;
    Dispatch(AsWidget(), [&] { FocusEntered(); });
}

void TControl::HandleFocusOut(QFocusEvent* e)
{
    // Losing focus to another window or to a popup is not leaving the control.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    if (!FEntered) return;
    FEntered = false;
    if (gExitRunByCaller == AsWidget()) return;   // the window runs it itself
    // Set only when FocusLeft throws; the exception is rethrown into Dispatch and the flag is read
    // after Dispatch returns.
    bool refused = false;
    Dispatch(AsWidget(), [&] {
        try {
            FocusLeft();
        } catch (...) {
            refused = true;
            throw;
        }
    });
    if (refused) KeepFocus();
}

// An exit handler that fails refuses the move: the focus stays (or comes back) here, without
// entering the control a second time.
void TControl::KeepFocus()
{
    // FEntered is set before setFocus so the focus-in that follows returns early and FocusEntered
    // does not run again; a hidden or disabled control lets the focus go.
    QWidget* self = AsWidget();
    if (!self->isVisible() || !self->isEnabled()) return;
    FEntered = true;
    self->setFocus(Qt::OtherFocusReason);
}

// Returns true when the key should go on to the widget's own handling. OnKeyDown may set the key
// to 0 and OnKeyPress may null the character to swallow it; a null character skips OnKeyPress.
bool TControl::HandleKey(QKeyEvent* e, QChar& ch)
{
    QWidget* self = AsWidget();
    if (OnKeyDown) {
        int key = e->key();
        Dispatch(self, [&] { OnKeyDown(self, key, e->modifiers()); });
        if (key == 0) return false;
    }
    if (!ch.isNull() && OnKeyPress) {
        Dispatch(self, [&] { OnKeyPress(self, ch); });
        if (ch.isNull()) return false;
    }
    return true;
}

// Used by TForm to run a control's exit handling in the caller's frame.
void RunExitNow(QWidget* w)
{
    // The entered state is read before clearFocus, whose focus-out clears it and then stops at the
    // gExitRunByCaller check; FocusLeft is then called directly, so what it throws reaches the
    // caller. A widget that is not a TControl only loses focus.
    auto* c = dynamic_cast<TControl*>(w);
    const bool entered = c && c->FEntered;
    gExitRunByCaller = w;
    w->clearFocus();
    gExitRunByCaller = nullptr;
    if (c && entered) {
        c->FEntered = false;
        c->FocusLeft();
    }
}

// ---- buttons -------------------------------------------------------------------------------

TSpeedButton::TSpeedButton(QWidget* parent, const QString& name) : TWinControl<QToolButton>(parent, name)
{
    // Without focus, clicking the button leaves the current control focused, so its exit handling
    // does not run.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFont(DefaultFont(true));
    SetFontColor(this, QColor(0, 0, 128));
    setIconSize(QSize(12, 12));
    resize(65, 26);
    // A click goes through Dispatch, while Click() calls OnClick directly, so the handler's
    // exceptions reach the caller of Click().
    connect(this, &QToolButton::clicked, this, [this] {
        Dispatch(this, [this] {
            if (OnClick) OnClick(this);
        });
    });
}

void TSpeedButton::SetGlyph(const QIcon& icon) { setIcon(icon); }

void TSpeedButton::Click()
{
    if (OnClick) OnClick(this);
}

void TSpeedButton::SetBounds(int left, int top, int width, int height) { setGeometry(left, top, width, height); }

// Only a text-under-icon button with a caption is drawn here. Example: height 26 and a font with
// ascent 9 and descent 2 give textHeight 12, glyph clamp(14, 0, 12) = 12, top (26 - 12 - 12) / 2 =
// 1, and the caption starts at y 13.
void TSpeedButton::paintEvent(QPaintEvent* e)
{
    if (toolButtonStyle() != Qt::ToolButtonTextUnderIcon || text().isEmpty()) {
        QToolButton::paintEvent(e);
        return;
    }
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // Copied before text and icon are cleared so the pressed and hover states read below come from
    // the full option.
    const QStyleOptionToolButton state = opt;
    // The style draws the button's face; glyph and caption are placed here.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);

    const QFontMetrics fm(font());
    const int textHeight = fm.ascent() + fm.descent() + 1;   // the underline sits below the baseline
    // The glyph shrinks when the button is too short for icon and caption, down to 0, which skips
    // the icon.
    const int glyph = std::clamp(height() - textHeight, 0, iconSize().height());
    int top = std::max(0, (height() - glyph - textHeight) / 2);
    int shift = 0;
    // A pressed or checked button moves glyph and caption by the style's vertical shift, applied
    // to both x and y.
    if (state.state & (QStyle::State_Sunken | QStyle::State_On))
        shift = style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &state, this);
    top += shift;
    if (glyph > 0 && !icon().isNull()) {
        const QIcon::Mode mode = !isEnabled()         ? QIcon::Disabled
            : (state.state & QStyle::State_MouseOver) ? QIcon::Active
                                                      : QIcon::Normal;
        icon().paint(&p, QRect((width() - glyph) / 2 + shift, top, glyph, glyph), Qt::AlignCenter, mode);
    }
    const QRect caption(shift, top + glyph, width(), height() - top - glyph);
    style()->drawItemText(&p, caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextDontClip, palette(),
                          isEnabled(), text(), QPalette::ButtonText);
}

TButton::TButton(QWidget* parent, const QString& name) : TWinControl<QPushButton>(parent, name)
{
    // With autoDefault off, the button never becomes a dialog's default by taking focus.
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        Dispatch(this, [this] {
            if (OnClick) OnClick(this);
        });
    });
}

void TButton::Click()
{
    if (OnClick) OnClick(this);
}

// ---- edits ---------------------------------------------------------------------------------

TEdit::TEdit(QWidget* parent, const QString& name) : TWinControl<QLineEdit>(parent, name)
{
    // textChanged also fires for setText, so OnChange runs for typed and assigned text alike.
    connect(this, &QLineEdit::textChanged, this, [this] {
        Dispatch(this, [this] {
            if (OnChange) OnChange(this);
        });
    });
}

TMaskEdit::TMaskEdit(QWidget* parent, const QString& name) : TWinControl<QLineEdit>(parent, name)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        Dispatch(this, [this] {
            if (OnChange) OnChange(this);
        });
    });
}

// The mask splits on ';' into mask, keep-literals flag and blank character; a missing second part
// keeps literals and a missing or empty third part uses '_'. Example: "00/00;0;_" gives "99/99",
// keepLiterals false and blank '_'.
QString TMaskEdit::ToQtMask(const QString& delphiMask, bool* keepLiterals, QChar* blank)
{
    const QStringList parts = delphiMask.split(u';');
    // The mask part may itself hold an escaped ';' only in exotic masks; not used here.
    const QString m = parts.value(0);
    if (keepLiterals) *keepLiterals = parts.size() < 2 || parts.value(1) != QLatin1String("0");
    if (blank) *blank = parts.size() >= 3 && !parts.value(2).isEmpty() ? parts.value(2).at(0) : QChar(u'_');
    QString out;
    for (int i = 0; i < m.size(); ++i) {
        const QChar c = m.at(i);
        switch (c.unicode()) {
        case '0': out += u'9'; break;
        case '9': out += u'0'; break;
        case 'L': out += u'A'; break;
        case 'l': out += u'a'; break;
        case 'A': out += u'N'; break;
        case 'a': out += u'n'; break;
        case 'C': out += u'X'; break;
        case 'c': out += u'x'; break;
        case '#': out += u'#'; break;
        // The pair "><" becomes '!', which ends Qt's case conversion.
        case '>':
            if (i + 1 < m.size() && m.at(i + 1) == u'<') {
                out += u'!';
                ++i;
            } else out += u'>';
            break;
        case '<': out += u'<'; break;
        case '!': break;   // blank trimming side: no counterpart needed
        case '\\':
            if (i + 1 < m.size()) {
                out += u'\\';
                out += m.at(++i);
            }
            break;
        default:
            // Any other character Qt would read as a mask character is escaped so it stays a
            // literal, e.g. 'H' becomes "\H".
            if (QStringLiteral("9ANaXxnHhBbDd#0\\<>!{}[]").contains(c)) out += u'\\';
            out += c;
        }
    }
    return out;
}

// An empty converted mask removes the input mask; otherwise the blank character follows ';' as
// Qt's blank.
void TMaskEdit::SetEditMask(const QString& mask)
{
    FMask = mask;
    const QString qt = ToQtMask(mask, &FKeepLiterals, &FBlank);
    setInputMask(qt.isEmpty() ? QString() : qt + u';' + FBlank);
}

// Walks the Qt mask in step with displayText and copies only input positions; case markers take no
// position and an escaped literal takes one. Example: mask "99/99" showing "12/34" gives "1234",
// and "1_/__" gives "1___", blanks kept.
QString TMaskEdit::Text() const
{
    if (inputMask().isEmpty()) return text();
    // displayText holds literals and blanks; drop the literals when the mask does not keep them.
    const QString shown = displayText();
    if (FKeepLiterals) return shown;
    const QString qt = ToQtMask(FMask);
    QString out;
    int pos = 0;
    for (int i = 0; i < qt.size() && pos < shown.size(); ++i) {
        QChar c = qt.at(i);
        if (c == u'>' || c == u'<' || c == u'!') continue;
        if (c == u'\\') {
            ++i;
            ++pos;   // literal
            continue;
        }
        if (QStringLiteral("9ANaXxn0#HhBbDd").contains(c)) out += shown.at(pos);
        ++pos;
    }
    return out;
}

// The reverse of Text(): input positions are filled from the given text in order, blanks once it
// runs out, literals from the mask. Example: "1234" into "99/99" gives "12/34", "12" gives
// "12/__"; characters beyond the positions are dropped.
void TMaskEdit::SetText(const QString& t)
{
    if (inputMask().isEmpty() || FKeepLiterals) {
        setText(t);
        return;
    }
    // The text without literals is poured into the mask's positions one by one.
    const QString qt = ToQtMask(FMask);
    QString full;
    int src = 0;
    for (int i = 0; i < qt.size(); ++i) {
        QChar c = qt.at(i);
        if (c == u'>' || c == u'<' || c == u'!') continue;
        if (c == u'\\') {
            if (++i < qt.size()) full += qt.at(i);
            continue;
        }
        if (QStringLiteral("9ANaXxn0#HhBbDd").contains(c)) full += src < t.size() ? t.at(src++) : FBlank;
        else full += c;
    }
    setText(full);
}

// When FUpper is 1, lowercase typed text is sent on as an uppercase copy of the event; any other
// value passes the event unchanged.
void TMaskEdit::TypeKey(QKeyEvent* e)
{
    if (FUpper == 1 && !e->text().isEmpty() && e->text() != e->text().toUpper()) {
        QKeyEvent up(QEvent::KeyPress, e->key(), e->modifiers(), e->text().toUpper());
        QLineEdit::keyPressEvent(&up);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// A fixed digit mask with '_' blanks; the trailing action opens the calendar.
TDateEdit::TDateEdit(QWidget* parent, const QString& name) : TWinControl<QLineEdit>(parent, name)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
    connect(this, &QLineEdit::textChanged, this, [this] {
        Dispatch(this, [this] {
            if (OnChange) OnChange(this);
        });
    });
    FDropDown = addAction(Glyph(QStringLiteral("calendario")), QLineEdit::TrailingPosition);
    FDropDown->setObjectName(name + QStringLiteral("_Calendario"));
    connect(FDropDown, &QAction::triggered, this, [this] { Dispatch(this, [this] { DropDown(); }); });
}

TDateEdit::~TDateEdit() { delete FPopup; }

// The mask always leaves slashes and blanks, so empty means no digit typed: "__/__/____" is empty.
bool TDateEdit::IsEmpty() const
{
    const QString t = text();
    return std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit(); });
}

// A partly typed or impossible date, such as day 31 in a 30-day month, shows the error, puts the
// focus back and calls Abort() before the base handler; when that ends the handler by throwing,
// HandleFocusOut treats the move as refused.
void TDateEdit::FocusLeft()
{
    if (!IsEmpty() && Date() == NullDate) {
        platform::app::MessageDlg(QStringLiteral("Atenção! Data inválida. Por favor verifique."),
                                  platform::app::TMsgDlgType::mtError, platform::app::mbOK);
        if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
        platform::app::Abort();
    }
    TControl::FocusLeft();
}

// Alt+Down opens the calendar; other keys go to the line edit.
void TDateEdit::TypeKey(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) {
        DropDown();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Null unless the popup exists and is visible.
QCalendarWidget* TDateEdit::Calendar() const
{
    return FPopup && FPopup->isVisible() ? FPopup->findChild<QCalendarWidget*>() : nullptr;
}

// One popup at a time, none for a read-only or disabled field; the selected date is the field's
// date when it parses, otherwise today.
void TDateEdit::DropDown()
{
    if (FPopup || isReadOnly() || !isEnabled()) return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(objectName() + QStringLiteral("_Popup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::Box);
    auto* cal = new QCalendarWidget(popup);
    cal->setObjectName(QStringLiteral("Calendario"));
    const QLocale locale = platform::i18n::LanguageLocale();
    cal->setLocale(locale);
    cal->setFirstDayOfWeek(locale.firstDayOfWeek());
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    cal->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    // Today stands out whichever day is selected.
    const QDate today = QDate::currentDate();
    QTextCharFormat mark = cal->dateTextFormat(today);
    mark.setFontWeight(QFont::Bold);
    mark.setForeground(QColor(0xc0, 0x20, 0x20));
    mark.setFontUnderline(true);
    cal->setDateTextFormat(today, mark);
    const QDate current = QDate::fromString(displayText(), QStringLiteral("dd/MM/yyyy"));
    cal->setSelectedDate(current.isValid() ? current : today);
    auto* box = new QVBoxLayout(popup);
    box->setContentsMargins(1, 1, 1, 1);
    box->addWidget(cal);
    // A click, or activation by Enter or double-click, accepts the date.
    connect(cal, &QCalendarWidget::clicked, this, [this] { CloseUp(true); });
    connect(cal, &QCalendarWidget::activated, this, [this] { CloseUp(true); });
    popup->adjustSize();
    // Below the field, kept on its screen.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        if (at.y() + popup->height() > avail.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - popup->width())));
    }
    popup->move(at);
    FPopup = popup;
    popup->show();
    // PopupFocusReason is ignored by HandleFocusOut, so opening the popup does not run the field's
    // exit handling.
    cal->setFocus(Qt::PopupFocusReason);
}

// The text is taken while the calendar is still visible, since Calendar() returns null once the
// popup is closed; focus returns with PopupFocusReason so no second entry happens.
void TDateEdit::CloseUp(bool accept)
{
    if (!FPopup) return;
    if (accept)
        if (QCalendarWidget* cal = Calendar()) setText(cal->selectedDate().toString(QStringLiteral("dd/MM/yyyy")));
    FPopup->close();
    setFocus(Qt::PopupFocusReason);
}

// Text with blanks or an impossible day fails to parse and gives NullDate.
double TDateEdit::Date() const
{
    const QDate d = QDate::fromString(displayText(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) return NullDate;
    return platform::app::EncodeDate(d.year(), d.month(), d.day());
}

// Zero or a negative value clears the field.
void TDateEdit::SetDate(double d)
{
    if (d <= 0) {
        clear();
        return;
    }
    setText(platform::app::FormatDateTime(QStringLiteral("dd/mm/yyyy"), d));
}

TMemo::TMemo(QWidget* parent, const QString& name) : TWinControl<QPlainTextEdit>(parent, name)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        Dispatch(this, [this] {
            if (OnChange) OnChange(this);
        });
    });
}

TComboBox::TComboBox(QWidget* parent, const QString& name) : TWinControl<QComboBox>(parent, name)
{
    // Fires for programmatic index changes as well as user picks.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        Dispatch(this, [this] {
            if (OnChange) OnChange(this);
        });
    });
}

// clicked comes only from the user, toggled from any change of state, setChecked included.
TCheckBox::TCheckBox(QWidget* parent, const QString& name) : TWinControl<QCheckBox>(parent, name)
{
    connect(this, &QCheckBox::clicked, this, [this] {
        Dispatch(this, [this] {
            if (OnClick) OnClick(this);
        });
    });
    connect(this, &QCheckBox::toggled, this, [this] {
        Dispatch(this, [this] {
            if (OnChange) OnChange(this);
        });
    });
}

TRadioButton::TRadioButton(QWidget* parent, const QString& name) : TWinControl<QRadioButton>(parent, name)
{
    connect(this, &QRadioButton::clicked, this, [this] {
        Dispatch(this, [this] {
            if (OnClick) OnClick(this);
        });
    });
}

TLabel::TLabel(QWidget* parent, const QString& name, const QString& caption) : QLabel(caption, parent) { setObjectName(name); }

// A new caption may start or stop being cut, so the tip is re-checked.
void TLabel::SetCaption(const QString& c)
{
    setText(c);
    UpdateTip();
}

void TLabel::SetEllipsis(bool on)
{
    FEllipsis = on;
    UpdateTip();
    update();
}

// Elided only with ellipsis on and word wrap off, to the width of the contents rect.
QString TLabel::DisplayedText() const
{
    if (!FEllipsis || wordWrap()) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// FOwnTip records that the tooltip was set here, so when the text fits again only a tip set here
// is cleared.
void TLabel::UpdateTip()
{
    const bool cut = DisplayedText() != text();
    if (cut) {
        setToolTip(text());
        FOwnTip = true;
    } else if (FOwnTip) {
        setToolTip(QString());
        FOwnTip = false;
    }
}

// A cut caption is drawn here with the label's own alignment and role.
void TLabel::paintEvent(QPaintEvent* e)
{
    const QString shown = DisplayedText();
    if (shown == text()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}

// A resize can change whether the caption fits.
void TLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    UpdateTip();
}

void TLabel::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) UpdateTip();
}

// ---- panels and tool bar -------------------------------------------------------------------

TPanel::TPanel(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
}

// autoFillBackground is needed for the Window color to be painted.
void TPanel::SetColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    setAutoFillBackground(true);
}

void TPanel::SetBevel(bool raised)
{
    setFrameShape(raised ? QFrame::Panel : QFrame::NoFrame);
    setFrameShadow(QFrame::Raised);
}

// The caption is drawn centered over the frame.
void TPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!FCaption.isEmpty()) {
        QPainter p(this);
        p.drawText(contentsRect(), Qt::AlignCenter, FCaption);
    }
}

TBevel::TBevel(QWidget* parent, const QString& name) : QWidget(parent) { setObjectName(name); }

// A two-line groove, dark over light, along the bottom edge.
void TBevel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int y = height() - 2;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, y, width(), y);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, y + 1, width(), y + 1);
}

TToolBar::TToolBar(QWidget* parent, const QString& name) : QWidget(parent) { setObjectName(name); }

// The left value is stored as an ordering key and the filter re-arranges the bar when the control
// is shown or hidden.
void TToolBar::Place(QWidget* control, int left)
{
    control->setParent(this);
    control->setProperty(kToolLeft, left);
    control->installEventFilter(this);
    Arrange();
}

// Items are sorted by their key, stable for equal keys, then packed from x 0 with their own widths
// at ButtonHeight; hidden items take no room. Example: keys 10, 5, 20 with widths 65, 30, 65 place
// the key-5 item at 0, key 10 at 30, key 20 at 95.
void TToolBar::Arrange()
{
    QList<QWidget*> items;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->property(kToolLeft).isValid()) items.append(w);
    std::stable_sort(items.begin(), items.end(),
                     [](QWidget* a, QWidget* b) { return a->property(kToolLeft).toInt() < b->property(kToolLeft).toInt(); });
    int x = 0;
    for (QWidget* w : items) {
        if (w->isHidden()) continue;
        w->setGeometry(x, 0, w->width(), ButtonHeight);
        x += w->width();
    }
}

bool TToolBar::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) Arrange();
    return false;
}

// Paints a vertical groove in its middle, dark then light, with a 2-pixel gap at top and bottom.
TToolButton::TToolButton(QWidget* parent, const QString& name, int width) : QWidget(parent)
{
    setObjectName(name);
    resize(width, 26);
}

void TToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int x = width() / 2 - 1;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(x, 2, x, height() - 3);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(x + 1, 2, x + 1, height() - 3);
}

}   // namespace platform::ui
