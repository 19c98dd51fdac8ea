#pragma once
// Database text as every output (CSV, XLSX, PDF) writes it.
#include <QString>

namespace platform::app {

// One rule for control characters: those that a terminal or a reader would act on, or that cut a text
// short - C0 other than tab, line feed and carriage return, DEL, and C1 - are written in caret notation, as
// `cat -v` shows them (NUL "^@", ESC "^[", DEL "^?", CSI "M-^["): plain ASCII, which every output and
// font can show. Nothing else changes, so the outputs of one run hold the same text.
QString VisibleText(const QString& text);

// True when a spreadsheet that opens the text as a CSV cell would evaluate it: it begins (after blanks)
// with "=", or with "+", "-" or "@" followed by a whole formula ("-3-4", "+A1", "@SUM(A1)", "-Ana Maria").
// A number ("-12,5", "-5%") is a number, and a text that no formula reads ("-", "-5 kg",
// "+55 11 9999-9999") is a text.
bool ReadsAsFormula(const QString& text);

}   // namespace platform::app
