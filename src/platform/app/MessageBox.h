#pragma once
#include <QList>
#include <QString>
#include <functional>

namespace platform::app {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button set flags and the modal results they give (the original platform's values).
enum TMsgDlgBtn : int { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64 };
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

struct MessageBoxRequest {
    QString text;
    QString caption;
    TMsgDlgType icon = TMsgDlgType::mtInformation;
    int buttons = mbOK;
};

// Every message box of the module goes through one service, so tests can answer and record them.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int Show(const MessageBoxRequest& request) = 0;
};

void SetMessageBoxService(MessageBoxService* service);   // nullptr restores the real boxes
MessageBoxService* CurrentMessageBoxService();

int MessageBox(const QString& text, const QString& caption, TMsgDlgType icon, int buttons = mbOK);
// Captioned by its type in the active language ("Warning", "Error", "Information", "Confirm").
QString MessageDlgCaption(TMsgDlgType icon);
int MessageDlg(const QString& text, TMsgDlgType icon, int buttons = mbOK);
void ShowMessage(const QString& text);

// Test double: remembers each box and answers from a queue (OK/first button when empty).
class MessageBoxRecorder : public MessageBoxService {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;
    int Show(const MessageBoxRequest& request) override;
    QList<MessageBoxRequest> shown;
    QList<int> answers;
    std::function<int(const MessageBoxRequest&)> onShow;   // optional, runs before the answer is taken
private:
    MessageBoxService* FPrevious;
};

}   // namespace platform::app
