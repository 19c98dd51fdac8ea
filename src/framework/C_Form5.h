#pragma once
#include "framework/C_Global_Form5.h"
#include "platform/ui/Menus.h"

// Single window: "&Sair" closes it, Esc clicks "&Sair", Enter moves to the next field.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* AOwner = nullptr, const QString& name = QStringLiteral("F_Single_Form5"));

    platform::ui::TSpeedButton* B_Sair;
    platform::ui::TPopupMenu* PopupMenu3;
    platform::ui::TMenuItem* Sair1;

    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormDestroy(QObject* Sender);
    virtual void FormKeyPress(QObject* Sender, QChar& Key);
    virtual void B_SairClick(QObject* Sender);
    virtual void Sair1Click(QObject* Sender);
};
