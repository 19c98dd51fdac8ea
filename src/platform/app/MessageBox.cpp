/*
 * Sends every message box through one MessageBoxService. That is the installed service when one is
 * set, otherwise a static Qt implementation that builds a modal QMessageBox. MessageDlg and
 * ShowMessage derive the caption from the icon type. MessageBoxRecorder installs itself for its
 * lifetime so tests can record each box and supply its answer.
 */
#include "platform/app/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform::app {

namespace {

class QtMessageBoxService : public MessageBoxService {
public:
    int Show(const MessageBoxRequest& r) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(r.caption);
        box.setText(r.text);
        switch (r.icon) {
        case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
        case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
        case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
        case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
        case TMsgDlgType::mtCustom: box.setIcon(QMessageBox::NoIcon); break;
        }
        // The button texts follow the module's language table (its Portuguese column keeps the English words).
        struct B {
            int flag;
            int result;
            const char* text;
            QMessageBox::ButtonRole role;
        };
        // Buttons are added in this table's order whatever the order of the flags, and each added
        // button maps back to its modal result.
        static const B all[] = {
            {mbYes, mrYes, QT_TRANSLATE_NOOP("TMsgDlg", "&Yes"), QMessageBox::YesRole},
            {mbNo, mrNo, QT_TRANSLATE_NOOP("TMsgDlg", "&No"), QMessageBox::NoRole},
            {mbOK, mrOk, QT_TRANSLATE_NOOP("TMsgDlg", "OK"), QMessageBox::AcceptRole},
            {mbCancel, mrCancel, QT_TRANSLATE_NOOP("TMsgDlg", "Cancel"), QMessageBox::RejectRole},
            {mbAbort, mrAbort, QT_TRANSLATE_NOOP("TMsgDlg", "&Abort"), QMessageBox::RejectRole},
            {mbRetry, mrRetry, QT_TRANSLATE_NOOP("TMsgDlg", "&Retry"), QMessageBox::AcceptRole},
            {mbIgnore, mrIgnore, QT_TRANSLATE_NOOP("TMsgDlg", "&Ignore"), QMessageBox::AcceptRole},
        };
        QList<QPair<QAbstractButton*, int>> map;
        for (const B& b : all) {
            if (r.buttons & b.flag) {
                QPushButton* btn = box.addButton(QCoreApplication::translate("TMsgDlg", b.text), b.role);
                map.append({btn, b.result});
            }
        }
        // A flag set that matches no entry, such as 0, still gets an OK button answering mrOk, so
        // the box can always be closed.
        if (map.isEmpty()) map.append({box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), mrOk});
        box.exec();
        for (const auto& p : map)
            if (box.clickedButton() == p.first) return p.second;
        // When the clicked button is none of those added, the result is mrCancel if Cancel was
        // offered and mrNone otherwise.
        return (r.buttons & mbCancel) ? mrCancel : mrNone;
    }
};

QtMessageBoxService& RealService()
{
    static QtMessageBoxService s;
    return s;
}

// Never deleted here: whoever installs a service must keep it alive until it is replaced or reset.
MessageBoxService* gService = nullptr;

}   // namespace

void SetMessageBoxService(MessageBoxService* service) { gService = service; }
MessageBoxService* CurrentMessageBoxService() { return gService ? gService : &RealService(); }

int MessageBox(const QString& text, const QString& caption, TMsgDlgType icon, int buttons)
{
    return CurrentMessageBoxService()->Show({text, caption, icon, buttons});
}

QString MessageDlgCaption(TMsgDlgType icon)
{
    // The standard captions of the module's language table (its Portuguese column keeps the English words).
    switch (icon) {
    case TMsgDlgType::mtWarning: return QCoreApplication::translate("TMsgDlg", "Warning");
    case TMsgDlgType::mtError: return QCoreApplication::translate("TMsgDlg", "Error");
    case TMsgDlgType::mtInformation: return QCoreApplication::translate("TMsgDlg", "Information");
    case TMsgDlgType::mtConfirmation: return QCoreApplication::translate("TMsgDlg", "Confirm");
    case TMsgDlgType::mtCustom: break;
    }
    // A box without a type carries the caption of the window it belongs to; the host's name never.
    const QWidget* w = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    // The active modal widget is preferred over the active window, so a box raised from a dialog
    // takes the dialog's title. With neither present, the caption is empty.
    return w ? w->windowTitle() : QString();
}

int MessageDlg(const QString& text, TMsgDlgType icon, int buttons)
{
    return MessageBox(text, MessageDlgCaption(icon), icon, buttons);
}

// mtCustom makes the caption the active window's title, as MessageDlgCaption chooses it.
void ShowMessage(const QString& text) { MessageDlg(text, TMsgDlgType::mtCustom, mbOK); }

// Installs itself and restores the previously current service on destruction. Nested recorders
// must therefore be destroyed in reverse order of creation to leave the right service in place.
MessageBoxRecorder::MessageBoxRecorder() : FPrevious(gService) { gService = this; }
MessageBoxRecorder::~MessageBoxRecorder() { gService = FPrevious; }

int MessageBoxRecorder::Show(const MessageBoxRequest& request)
{
    shown.append(request);
    // When set, onShow answers every box and the queue is left untouched. Otherwise queued answers
    // are used first in, first out.
    if (onShow) return onShow(request);
    if (!answers.isEmpty()) return answers.takeFirst();
    if (request.buttons & mbOK) return mrOk;
    if (request.buttons & mbYes) return mrYes;
    return mrOk;
}

}   // namespace platform::app
