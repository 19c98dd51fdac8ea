#pragma once
#include "platform/app/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QLabel>

// The module's exception handler and the small borderless window that shows an error.
// One instance, F_Erro, is created at load and installed by DBSync as the application's
// exception event: Application()->OnException = [](QObject* s, const Exception& e) { F_Erro->Translate(s, e); };
class TF_Erro : public platform::ui::TForm {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* AOwner = nullptr);

    QLabel* Image1;
    QLabel* Image2;
    platform::ui::TMemo* Memo1;
    platform::ui::TSpeedButton* SpeedButton1;
    platform::ui::TPopupMenu* PopupMenu1;
    platform::ui::TMenuItem* Copiarinformaestcnicas1;
    platform::ui::TMenuItem* Fechar1;

    // The raw text of the last error shown, kept until the next one.
    QString sMensagemTecnica;

    // The application's exception event. Never throws: whatever fails here, the user still
    // gets a message (the raw text at worst).
    void Translate(QObject* Sender, const platform::app::Exception& E);

    void SpeedButton1Click(QObject* Sender);
    void Copiarinformaestcnicas1Click(QObject* Sender);

    // The clipboard text of "Copiar informações técnicas".
    QString TechnicalInformation() const;

    // The window's two pictures, drawn here rather than shipped as files.
    static QPixmap BackgroundBitmap(const QSize& size);
    static QPixmap IconBitmap(const QSize& size);

private:
    void ShowMessageText(const QString& text);
    void ShowRaw(const QString& raw) noexcept;
    void ShowError(const QString& raw);
    void AccountingPath(const QString& raw);
    void CenterOnScreen();
};

extern TF_Erro* F_Erro;
