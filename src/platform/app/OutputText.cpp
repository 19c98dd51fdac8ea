/*
 * Two checks on text headed for output. VisibleText rewrites control characters in caret notation,
 * and ReadsAsFormula says whether a text would be taken as a spreadsheet formula. ReadsAsFormula
 * settles a leading '=' or a plain signed number directly. Otherwise it runs TFormulaShape, a
 * recursive-descent parser whose Expression, Operand and NameOrCall advance one shared position P
 * over the text.
 */
#include "platform/app/OutputText.h"

#include <QRegularExpression>

namespace platform::app {

QString VisibleText(const QString& text)
{
    // C0 controls other than tab, LF and CR are rewritten, as are DEL and the C1 range 0x80..0x9F.
    // Everything else, including all text above 0x9F, passes through.
    auto acted = [](char16_t c) { return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F); };
    qsizetype i = 0;
    while (i < text.size() && !acted(text.at(i).unicode())) ++i;
    if (i == text.size()) return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!acted(c)) {
            out += QChar(c);
            continue;
        }
        // C1 codes get "M-" followed by the caret form of their low seven bits. So 0x01 gives
        // "^A", 0x1B "^[", 0x7F "^?" and 0x85 "M-^E".
        if (c >= 0x80) out += QStringLiteral("M-");
        const char16_t low = c & 0x7F;
        out += u'^';
        out += QChar(low == 0x7F ? u'?' : char16_t(low + 0x40));
    }
    return out;
}

namespace {

// A lenient reader of spreadsheet formula syntax: it says whether a whole text parses as an expression.
class TFormulaShape {
public:
    explicit TFormulaShape(QStringView s) : S(s) {}

    bool WholeExpression()
    {
        if (!Expression()) return false;
        Blanks();
        // The whole text must be consumed. Trailing blanks are skipped, but only spaces, so a
        // trailing tab or newline fails.
        return P == S.size();
    }

private:
    QStringView S;
    qsizetype P = 0;
    // Shared by parentheses and calls; beyond 64 levels the parse fails instead of recursing
    // further.
    int Depth = 0;

    QChar At(qsizetype k = 0) const { return P + k < S.size() ? S.at(P + k) : QChar(); }
    void Blanks()
    {
        while (P < S.size() && S.at(P) == u' ') ++P;
    }
    static bool NameStart(QChar c) { return c.isLetter() || c == u'_' || c == u'$' || c == u'\\'; }
    static bool NamePart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'.'; }

    bool Number()
    {
        const qsizetype start = P;
        while (At().isDigit()) ++P;
        if (At() == u'.') {
            ++P;
            while (At().isDigit()) ++P;
        }
        // At least one digit is required and a lone "." is not a number, while "5." and ".5" are.
        if (P == start || (P == start + 1 && S.at(start) == u'.')) {
            P = start;
            return false;
        }
        // An 'e' counts as an exponent only when digits follow, optionally after a sign. Otherwise
        // the number ends before the 'e'.
        if ((At() == u'e' || At() == u'E') && (At(1).isDigit() || ((At(1) == u'+' || At(1) == u'-') && At(2).isDigit()))) {
            P += 2;
            while (At().isDigit()) ++P;
        }
        return true;
    }

    bool String()
    {
        if (At() != u'"') return false;
        for (++P; P < S.size(); ++P) {
            if (S.at(P) != u'"') continue;
            // A doubled quote is an escaped quote inside the string, and a string with no closing
            // quote fails.
            if (At(1) == u'"') {
                ++P;
                continue;
            }
            ++P;
            return true;
        }
        return false;
    }

    // A reference, a name or a function call; `reference` tells whether it may take part in an intersection.
    bool NameOrCall(bool& reference)
    {
        if (!NameStart(At())) return false;
        while (NamePart(At())) ++P;
        if (At() == u'!') {   // a sheet's cell
            ++P;
            if (!NameStart(At()) && !At().isDigit()) return false;
            while (NamePart(At())) ++P;
        }
        reference = true;
        if (At() != u'(') return true;
        reference = false;
        ++P;
        if (++Depth > 64) return false;
        Blanks();
        if (At() != u')') {
            for (;;) {
                Blanks();
                // An empty argument is allowed, so "F(,1)" and "F(;)" parse.
                if (At() != u',' && At() != u';' && At() != u')' && !Expression()) return false;
                Blanks();
                if (At() == u',' || At() == u';') {
                    ++P;
                    continue;
                }
                break;
            }
        }
        --Depth;
        if (At() != u')') return false;
        ++P;
        return true;
    }

    bool Operand(bool& reference)
    {
        reference = false;
        Blanks();
        // Any run of unary signs and '@' may come before an operand, and any run of '%' may follow
        // it.
        while (At() == u'+' || At() == u'-' || At() == u'@') {
            ++P;
            Blanks();
        }
        if (At() == u'(') {
            ++P;
            if (++Depth > 64 || !Expression()) return false;
            --Depth;
            Blanks();
            if (At() != u')') return false;
            ++P;
        } else if (!String() && !Number() && !NameOrCall(reference)) {
            return false;
        }
        while (At() == u'%') ++P;
        return true;
    }

    bool BinaryOperator()
    {
        static const QString single = QStringLiteral("+-*/^&=<>:");
        // Two-character operators are tried before single ones, so "<=" is one operator rather
        // than '<' followed by '='.
        if (At() == u'<' && (At(1) == u'>' || At(1) == u'=')) {
            P += 2;
            return true;
        }
        if (At() == u'>' && At(1) == u'=') {
            P += 2;
            return true;
        }
        if (!At().isNull() && single.contains(At())) {
            ++P;
            return true;
        }
        return false;
    }

    bool Expression()
    {
        bool reference = false;
        if (!Operand(reference)) return false;
        for (;;) {
            const qsizetype before = P;
            Blanks();
            if (BinaryOperator()) {
                if (!Operand(reference)) return false;
                continue;
            }
            // Blanks between two references are an intersection; anything else ends the expression here.
            bool next = false;
            // `reference` describes the last operand read. So "A1 B2" continues as an
            // intersection, but "1 2" stops after the 1 and, with P reset, fails the whole-text
            // check.
            if (P > before && reference && Operand(next) && next) continue;
            P = before;
            return true;
        }
    }
};

}   // namespace

bool ReadsAsFormula(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\r' || text.at(i) == u'\n')) ++i;
    if (i == text.size()) return false;
    const QChar first = text.at(i);
    if (first == u'=') return true;
    if (first != u'+' && first != u'-' && first != u'@') return false;
    // Plain signed numbers such as "-5", "+1,5" or "-2.5e3%" count as numbers, not formulas, with
    // '.' or ',' as the decimal mark.
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?%?$)"));
    const QStringView rest = QStringView(text).mid(i);
    if (number.match(rest).hasMatch()) return false;
    // The leading sign stays in the text, so the parser reads it as a unary operator. This makes
    // "-A1" and "+SUM(B1:B3)" formulas, and "-hello world" as well, as an intersection of two
    // names.
    return TFormulaShape(rest).WholeExpression();
}

}   // namespace platform::app
