#pragma once

#include "platform/kernel/TForm.h"
#include "ui_PasswordUnit.h"

// The password question of a receive: the field focused, Enter confirms, Esc cancels, and
// "Запомнить пароль" says whether the keychain should keep it. Why it asks again (the server
// refused the last one) shows in red with the server's own words.
class TPasswordForm : public TForm, public Ui::TPasswordForm
{
    Q_OBJECT

public:
    explicit TPasswordForm(QWidget *parent = nullptr);

    // Shows the question modally; true when the user confirmed. The field starts empty.
    bool Ask(const QString &mailboxName, const QString &login, const QString &problem);
    QString Password() const { return edPassword->text(); }
    bool Remember() const { return cbRemember->isChecked(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
