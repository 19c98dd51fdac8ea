#pragma once
#include "platform/app/Events.h"
#include "platform/app/MessageBox.h"
#include "platform/ui/Controls.h"

#include <QDialog>
#include <QPointer>

namespace platform::ui {

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(QObject* Sender, TCloseAction& Action)>;
using platform::app::mrCancel;
using platform::app::mrNone;
using platform::app::mrOk;
using platform::app::TCloseQueryEvent;

enum class TBorderStyle { bsSingle, bsSizeable, bsDialog, bsNone };

// The platform's window. A window is a class deriving from TForm whose constructor builds its
// components and binds its handlers; the creation handlers run in AfterConstruction, which the
// application's CreateForm calls once the whole object exists.
//
//   class TF_Exemplo : public TForm {
//   public:
//       explicit TF_Exemplo(QWidget* AOwner) : TForm(AOwner, "F_Exemplo") {
//           B_Ok = new TSpeedButton(this, "B_Ok");
//           B_Ok->OnClick = [this](QObject* s) { B_OkClick(s); };
//           OnCreate = [this](QObject* s) { FormCreate(s); };
//       }
//       ...
//   };
//
// Destroy a window with Free(), Release() or by destroying its owner, so its OnDestroy runs
// while the derived object still exists.
class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* AOwner = nullptr, const QString& name = {});
    ~TForm() override;

    // Runs OnCreate (through the dispatch). Called once by Application()->CreateForm.
    virtual void AfterConstruction();
    Q_INVOKABLE void BeforeDestruction();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    bool KeyPreview = false;
    int Tag = 0;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& c) { setWindowTitle(c); }
    QWidget* Owner() const { return parentWidget(); }
    void SetClientSize(int width, int height);
    void SetBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return FBorderStyle; }

    int ModalResult() const { return FModalResult; }
    // A non-zero result while shown modally closes the window (if the close query allows it).
    void SetModalResult(int result);
    int ShowModal();
    void Show();
    void Hide() { hide(); }
    // Modal: modal result Cancel. Modeless: close query, OnClose, then hide / free.
    void Close();
    // Frees the window once the current handler has returned.
    void Release();
    // Runs OnDestroy, then deletes the window now.
    void Free();
    bool IsModal() const { return FInModal; }

    QWidget* ActiveControl() const;
    // Focuses `control`; none (nullptr) takes the focus away from the focused control and runs its
    // exit handling now, letting its exceptions reach the caller.
    void SetActiveControl(QWidget* control);
    // Moves the focus to the next control in tab order, like the Tab key.
    void SelectNext(bool forward = true);

    // Key preview entry points, also for keys sent to the window itself. Returns false when consumed.
    bool PreviewKeyDown(QObject* target, int& key, Qt::KeyboardModifiers mods);
    bool PreviewKeyPress(QObject* target, QChar& ch);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override { Close(); }

private:
    bool CloseQuery();
    void CloseModal();
    bool HandleShortCut(QWidget* from, QKeyEvent* e);
    bool HandleKeyEvent(QObject* target, QKeyEvent* e);

    int FModalResult = mrNone;
    bool FInModal = false;
    bool FShowingModal = false;
    bool FClosing = false;
    bool FDestroying = false;
    bool FDestroyDone = false;
    bool FShown = false;
    TBorderStyle FBorderStyle = TBorderStyle::bsSizeable;
};

// Print dialog with the page-range choice; tests replace ExecuteHook to answer it.
class TPrintDialog : public QObject {
    Q_OBJECT
public:
    TPrintDialog(QObject* owner, const QString& name);
    bool AllowPageNumbers = false;
    int FromPage = 0, ToPage = 0, MinPage = 0, MaxPage = 0;
    bool Execute();
    int ExecuteCount = 0;
    static std::function<bool(TPrintDialog*)> ExecuteHook;
};

}   // namespace platform::ui
