#include "framework/NumEdit.h"
#include "platform/app/Formatting.h"

#include <QPainter>
#include <QStyleOptionFrame>
#include <QValidator>
#include <cmath>

using namespace platform::app;
using platform::ui::Beep;

// Checks every change the user makes (typing, pasting, dropping); the program's own setText is not checked.
class TNumEditFilter : public QValidator {
public:
    explicit TNumEditFilter(TNumEdit* edit) : QValidator(edit), FEdit(edit) {}
    State validate(QString& input, int&) const override
    {
        // Deleting is always allowed, so a text put in by the program can still be corrected.
        if (input.size() < FEdit->FLastText.size()) return Acceptable;
        return FEdit->Accepts(input) ? Acceptable : Invalid;
    }

private:
    TNumEdit* FEdit;
};

TNumEdit::TNumEdit(QWidget* AOwner, const QString& name) : TWinControl<QLineEdit>(AOwner, name)
{
    // A new edit shows its own name until a value is given; Value reads that as 0.
    setText(name);
    FLastText = name;
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new TNumEditFilter(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        FLastText = t;
        Dispatch(this, [this] {
            if (OnChange) OnChange(this);
        });
    });
}

bool TNumEdit::Accepts(const QString& t) const
{
    if (!std::isfinite(ValueOf(t))) return false;
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
    // The edit keeps 2 pixels on each side of its text, and the caret needs one more.
    return fontMetrics().horizontalAdvance(t) <= r.width() - 2 * 2 - 1;
}

void TNumEdit::SetAlignment(TAlignment a)
{
    if (a != FAlignment) {
        FAlignment = a;
        switch (a) {
        case TAlignment::taLeftJustify: setAlignment(Qt::AlignLeft | Qt::AlignVCenter); break;
        case TAlignment::taRightJustify: setAlignment(Qt::AlignRight | Qt::AlignVCenter); break;
        case TAlignment::taCenter: setAlignment(Qt::AlignHCenter | Qt::AlignVCenter); break;
        }
    }
    SelectAllIfFocused();
}

void TNumEdit::SetDecimals(std::uint8_t d)
{
    const double v = Value();
    FDecimals = d;
    setText(FormatFixed(v, FDecimals));
    SelectAllIfFocused();
    update();
}

void TNumEdit::SetShowSeparator(bool s)
{
    if (s == FShowSeparator) return;
    FShowSeparator = s;
    update();
}

double TNumEdit::Value() const
{
    const QString t = text();
    if (t == objectName()) return 0;
    return ValueOf(t);
}

double TNumEdit::ValueOf(const QString& t)
{
    const QChar sep = FormatSettings().DecimalSeparator;
    QString digits = QStringLiteral("0");
    for (QChar c : t) {
        if (c >= u'0' && c <= u'9') digits += c;
        else if (c == sep && !digits.contains(sep)) digits += c;
    }
    digits.replace(sep, u'.');
    bool ok = false;
    // A digit string too large for a double converts to infinity: it must not read as 0.
    double v = digits.toDouble(&ok);
    if (!ok && !std::isinf(v)) v = 0;
    if (digits != QLatin1String("0") && t.startsWith(u'-')) v = -v;
    return v;
}

void TNumEdit::SetValue(double v)
{
    setText(FormatFixed(v, FDecimals));
    SelectAllIfFocused();
    update();
}

QString TNumEdit::PaintedText() const
{
    return FShowSeparator ? FormatNumber(Value(), FDecimals) : FormatFixed(Value(), FDecimals);
}

void TNumEdit::FocusEntered()
{
    setText(FormatFixed(Value(), FDecimals));
    DoEnter();
    selectAll();
}

void TNumEdit::FocusLeft()
{
    const double v = Value();
    const bool ok = (FMaxValue == 0 && FMinValue == 0) || (FMinValue <= v && v <= FMaxValue);
    if (ok) {
        update();
        DoExit();
        return;
    }
    if (OnOutOfRange) OnOutOfRange(this);
    else Beep();
    // The focus comes straight back: this is still the entered control, so no second OnEnter.
    FEntered = true;
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void TNumEdit::TypeKey(QKeyEvent* e)
{
    QChar c = platform::ui::CharOfKey(e);
    if (c.isNull()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QChar sep = FormatSettings().DecimalSeparator;
    const QChar typed = c;

    // 1. filter
    if (c == u',' || c == u'.') c = sep;
    const ushort u = c.unicode();
    const bool allowedChar = (u >= '0' && u <= '9') || c == u',' || c == u'-' || c == u'.' || u == 8 || u == 3 || u == 22 ||
        u == 24;
    const bool signOk = Value() >= 0 || SelStart() > 0 || SelLength() > 0 || c == u'-';
    if (!allowedChar || !signOk || (c == sep && FDecimals == 0)) {
        Beep();
        return;
    }

    // 2. minus sign toggles unless it replaces the whole text
    if (c == u'-' && !AllSelected()) {
        const double v = Value();
        const int pos = SelStart();
        const int len = text().size();
        if (v > 0) setText(u'-' + text());
        else if (v < 0) setText(text().mid(1));
        setCursorPosition(qBound(0, pos + (text().size() - len), int(text().size())));
        return;
    }

    // 3. decimal separator
    if (c == sep) {
        const int at = text().indexOf(sep);
        if (at >= 0 && !AllSelected()) {
            setCursorPosition(at + 1);
            return;
        }
        if (!AllSelected() && SelStart() + FDecimals < text().size()) {
            const int pos = SelStart();
            setText(text().left(pos + FDecimals));
            setCursorPosition(pos);
        }
    }

    // 4. decimal limit: a typed digit takes the place of the last decimal
    if (u != 8 && u != 3 && u != 22 && u != 24) {
        const int at = text().indexOf(sep);
        if (at >= 0 && SelStart() > at && text().size() - at - 1 >= FDecimals && SelLength() == 0) {
            if (SelStart() < text().size()) {
                const int pos = SelStart();
                setText(text().left(text().size() - 1));
                setCursorPosition(pos);
            } else {
                Beep();
                return;
            }
        }
    }

    // 5. the edit types what is left, when the text still fits the field (it never scrolls)
    if (u != 8 && u != 3 && u != 22 && u != 24) {
        const QString after = text().left(SelStart()) + c + text().mid(SelStart() + SelLength());
        if (!Accepts(after)) {
            Beep();
            return;
        }
    }
    if (c == typed && !(c == sep && e->text() != QString(sep))) {
        QLineEdit::keyPressEvent(e);
    } else {
        insert(QString(c));
    }
}

void TNumEdit::focusInEvent(QFocusEvent* e)
{
    // The window gives the focus before the press reaches the control: remember who did it.
    FFocusByClick = e->reason() == Qt::MouseFocusReason;
    TWinControl<QLineEdit>::focusInEvent(e);
}

void TNumEdit::mousePressEvent(QMouseEvent* e)
{
    const bool firstClick = FFocusByClick || !hasFocus();
    FFocusByClick = false;
    QLineEdit::mousePressEvent(e);
    if (firstClick && e->button() == Qt::LeftButton) selectAll();
}

void TNumEdit::paintEvent(QPaintEvent* e)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    const QMargins m = textMargins();
    r = r.marginsRemoved(m).adjusted(2, 0, -2, 0);
    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::Text) : palette().color(QPalette::Disabled, QPalette::Text));
    p.setClipRect(r);
    Qt::Alignment a = Qt::AlignVCenter;
    switch (FAlignment) {
    case TAlignment::taLeftJustify: a |= Qt::AlignLeft; break;
    case TAlignment::taRightJustify: a |= Qt::AlignRight; break;
    case TAlignment::taCenter: a |= Qt::AlignHCenter; break;
    }
    p.drawText(r, int(a), PaintedText());
}
