#pragma once
#include "platform/ui/Controls.h"

#include <cstdint>

// Single-line edit for one number: filters the typed characters, shows the plain number while
// focused and the formatted one (thousands separators optional) otherwise, checks a range when
// the focus leaves, and exposes the number as Value, always read back from the text.
class TNumEdit : public platform::ui::TWinControl<QLineEdit> {
    Q_OBJECT
public:
    using TAlignment = platform::ui::TAlignment;

    TNumEdit(QWidget* AOwner, const QString& name);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);
    std::uint8_t Decimals() const { return FDecimals; }
    void SetDecimals(std::uint8_t d);
    long double MaxValue() const { return FMaxValue; }
    void SetMaxValue(long double v) { FMaxValue = v; }
    long double MinValue() const { return FMinValue; }
    void SetMinValue(long double v) { FMinValue = v; }
    bool ShowSeparator() const { return FShowSeparator; }
    void SetShowSeparator(bool s);
    double Value() const;
    void SetValue(double v);
    platform::ui::TNotifyEvent OnOutOfRange;

    QString Text() const { return text(); }
    void SetText(const QString& t) { setText(t); }
    // What the control shows while it does not have the focus.
    QString PaintedText() const;
    // Whether typing or pasting may make the text `t`: it fits the visible width (the text never
    // scrolls) and reads as a finite number. A digit string too long for a number is refused, so it
    // can never read as 0, which in a code field means "all".
    bool Accepts(const QString& t) const;
    // The number a text reads as (the rules of Value); an overflowing digit string gives +-infinity.
    static double ValueOf(const QString& t);

protected:
    void FocusEntered() override;
    void FocusLeft() override;
    void TypeKey(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
    int SelLength() const { return selectedText().size(); }
    bool AllSelected() const { return SelLength() == text().size(); }
    void SelectAllIfFocused()
    {
        if (hasFocus()) selectAll();
    }

    TAlignment FAlignment = TAlignment::taRightJustify;
    std::uint8_t FDecimals = 2;
    long double FMaxValue = 0;
    long double FMinValue = 0;
    bool FShowSeparator = true;
    bool FFocusByClick = false;
    QString FLastText;   // the text before the edit being checked
    friend class TNumEditFilter;
};
