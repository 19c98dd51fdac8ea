#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPrintDialog>
#include <QPrinter>

namespace platform::ui {

using platform::app::Dispatch;

void RunExitNow(QWidget* w);   // Controls.cpp

TForm::TForm(QWidget* AOwner, const QString& name) : QDialog(AOwner)
{
    setObjectName(name);
    // A module window never ends the host's application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(DefaultFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    // Key preview and menu keys: the window sees each key at the focused control before the control does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this && now != this) now->installEventFilter(this);
    });
}

TForm::~TForm()
{
    // Owned windows are still whole here: let them run their destroy handlers first.
    for (TForm* child : findChildren<TForm*>(QString(), Qt::FindDirectChildrenOnly)) child->BeforeDestruction();
    FDestroying = true;
}

void TForm::AfterConstruction()
{
    Dispatch(this, [this] {
        if (OnCreate) OnCreate(this);
    });
}

void TForm::BeforeDestruction()
{
    if (FDestroyDone) return;
    FDestroyDone = true;
    Dispatch(this, [this] {
        if (OnDestroy) OnDestroy(this);
    });
}

void TForm::SetClientSize(int width, int height)
{
    resize(width, height);
    if (FBorderStyle != TBorderStyle::bsSizeable) setFixedSize(width, height);
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    FBorderStyle = style;
    if (style == TBorderStyle::bsSizeable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizeGripEnabled(false);
    } else {
        setFixedSize(size());
    }
}

// ---- showing and closing -------------------------------------------------------------------

void TForm::SetModalResult(int result)
{
    FModalResult = result;
    // While ShowModal is still showing the window, it closes the window itself afterwards.
    if (result != mrNone && FInModal && isVisible() && !FShowingModal) CloseModal();
}

int TForm::ShowModal()
{
    FModalResult = mrNone;
    FInModal = true;
    setModal(true);
    // The show handlers may end the dialog at once (a search that confirms by itself); then the
    // modal loop is not entered.
    FShowingModal = true;
    show();
    FShowingModal = false;
    if (FModalResult != mrNone) CloseModal();
    if (FModalResult == mrNone && isVisible()) {
        activateWindow();
        exec();
    }
    FInModal = false;
    setModal(false);
    return FModalResult;
}

void TForm::Show()
{
    show();
    activateWindow();
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery) Dispatch(this, [&] { OnCloseQuery(this, canClose); });
    return canClose;
}

void TForm::CloseModal()
{
    TCloseAction action = TCloseAction::caNone;
    if (CloseQuery()) {
        action = TCloseAction::caHide;
        if (OnClose) Dispatch(this, [&] { OnClose(this, action); });
    }
    if (action == TCloseAction::caNone) {
        FModalResult = mrNone;
        return;
    }
    FClosing = true;
    done(FModalResult);
    FClosing = false;
    if (action == TCloseAction::caFree) Release();
}

void TForm::Close()
{
    if (FInModal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) Dispatch(this, [&] { OnClose(this, action); });
    switch (action) {
    case TCloseAction::caNone: return;
    case TCloseAction::caHide:
        FClosing = true;
        hide();
        FClosing = false;
        return;
    case TCloseAction::caMinimize: showMinimized(); return;
    case TCloseAction::caFree:
        FClosing = true;
        hide();
        FClosing = false;
        Release();
        return;
    }
}

void TForm::Release() { deleteLater(); }

void TForm::Free()
{
    BeforeDestruction();
    delete this;
}

void TForm::closeEvent(QCloseEvent* e)
{
    if (FClosing || FDestroying) {
        e->accept();
        return;
    }
    // The close box and QWidget::close() take the window's own close path.
    e->ignore();
    Close();
    // A window that path hid must not stay behind an ignored close event: Qt would not let it
    // become active again when it is next shown.
    if (!isVisible()) e->accept();
}

bool TForm::event(QEvent* e)
{
    if (e->type() == QEvent::DeferredDelete) BeforeDestruction();
    if (e->type() == QEvent::WindowActivate && OnActivate) Dispatch(this, [this] { OnActivate(this); });
    return QDialog::event(e);
}

void TForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous()) return;
    if (QWidget* f = focusWidget(); f && f != this) f->installEventFilter(this);
    Dispatch(this, [this] {
        if (OnShow) OnShow(this);
    });
}

void TForm::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (!e->spontaneous() && OnHide) Dispatch(this, [this] { OnHide(this); });
}

// ---- focus ---------------------------------------------------------------------------------

QWidget* TForm::ActiveControl() const
{
    QWidget* f = focusWidget();
    return f == this ? nullptr : f;
}

void TForm::SetActiveControl(QWidget* control)
{
    if (control) {
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* f = ActiveControl();
    if (!f) return;
    RunExitNow(f);
}

void TForm::SelectNext(bool forward) { focusNextPrevChild(forward); }

// ---- keys ----------------------------------------------------------------------------------

bool TForm::HandleShortCut(QWidget* from, QKeyEvent* e)
{
    if (e->key() == 0 || e->key() == Qt::Key_unknown) return false;
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (TPopupMenu* m = PopupMenuOf(w)) {
            if (TMenuItem* item = m->FindShortCut(e->key(), e->modifiers())) {
                Dispatch(item, [item] { item->Click(); });
                return true;
            }
        }
        if (w == this) break;
    }
    return false;
}

bool TForm::PreviewKeyDown(QObject* target, int& key, Qt::KeyboardModifiers mods)
{
    if (!KeyPreview || !OnKeyDown) return true;
    Dispatch(this, [&] { OnKeyDown(this, key, mods); });
    return key != 0;
}

bool TForm::PreviewKeyPress(QObject* target, QChar& ch)
{
    if (!KeyPreview || !OnKeyPress || ch.isNull()) return true;
    Dispatch(this, [&] { OnKeyPress(this, ch); });
    return !ch.isNull();
}

// Returns true when the key was consumed by a menu key or the preview.
bool TForm::HandleKeyEvent(QObject* target, QKeyEvent* e)
{
    auto* w = qobject_cast<QWidget*>(target);
    if (HandleShortCut(w, e)) return true;
    int key = e->key();
    if (!PreviewKeyDown(target, key, e->modifiers())) return true;
    QChar ch = CharOfKey(e);
    const QChar orig = ch;
    if (!PreviewKeyPress(target, ch)) return true;
    if (ch != orig && w && w != this) {
        // The preview changed the character: the control types the new one.
        QKeyEvent changed(QEvent::KeyPress, e->key(), e->modifiers(), QString(ch));
        w->removeEventFilter(this);
        QApplication::sendEvent(w, &changed);
        w->installEventFilter(this);
        return true;
    }
    return false;
}

bool TForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(o);
        // Only the first delivery (to the focused control), not the propagation to its parents.
        if (w && w->window() == this && w == QApplication::focusWidget()) return HandleKeyEvent(o, static_cast<QKeyEvent*>(e));
    }
    return QDialog::eventFilter(o, e);
}

void TForm::keyPressEvent(QKeyEvent* e)
{
    QWidget* f = QApplication::focusWidget();
    const bool direct = !f || f == this || f->window() != this;
    if (direct && HandleKeyEvent(this, e)) return;
    // Unlike a plain dialog, Esc and Enter do nothing by themselves in the platform's windows.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- print dialog --------------------------------------------------------------------------

std::function<bool(TPrintDialog*)> TPrintDialog::ExecuteHook;

TPrintDialog::TPrintDialog(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

bool TPrintDialog::Execute()
{
    ++ExecuteCount;
    if (ExecuteHook) return ExecuteHook(this);
    QPrinter printer;
    QPrintDialog dlg(&printer, qobject_cast<QWidget*>(parent()));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, AllowPageNumbers);
    if (MaxPage > 0) dlg.setMinMax(MinPage, MaxPage);
    if (AllowPageNumbers && FromPage > 0) dlg.setFromTo(FromPage, ToPage);
    const bool ok = dlg.exec() == QDialog::Accepted;
    if (ok) {
        FromPage = dlg.fromPage();
        ToPage = dlg.toPage();
    }
    return ok;
}

}   // namespace platform::ui
