#pragma once
#include <QObject>
#include <QString>

namespace platform::ui {

// The standard file-save dialog. Execute() shows it modally (a window named like the component);
// a name typed without an extension gets DefaultExt. Overwriting is left to the caller to ask.
class TSaveDialog : public QObject {
    Q_OBJECT
public:
    TSaveDialog(QObject* owner, const QString& name);
    QString DefaultExt;
    QString FileName;
    QString Filter;   // "Planilhas (*.xlsx)" style; empty: every file
    QString Title;
    QString InitialDir;
    bool Execute();
};

}   // namespace platform::ui
