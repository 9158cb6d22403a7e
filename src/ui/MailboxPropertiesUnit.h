#pragma once

#include "mail/accounts/MailboxRules.h"
#include "mail/accounts/MailboxSettings.h"
#include "platform/kernel/TForm.h"
#include "ui_MailboxPropertiesUnit.h"

#include <QStringList>

// "Свойства ящика": every value of a mailbox, the password included, with the wizard's checks.
// An empty password field leaves the stored password as it is. A security of "Без шифрования"
// brings a warning that the password goes over the network in the clear.
class TMailboxPropertiesForm : public TForm, public Ui::TMailboxPropertiesForm
{
    Q_OBJECT

public:
    explicit TMailboxPropertiesForm(QWidget *parent = nullptr);

    // Shows the mailbox's values modally; true when the user confirmed values that passed the
    // checks. `otherNames` are the names the mailbox may not take.
    bool Edit(const Mailbox &mailbox, const MailboxSettings &settings, const QStringList &otherNames);

    // The values as confirmed (the number is the edited mailbox's).
    Mailbox EditedMailbox() const;
    MailboxSettings EditedSettings() const;
    QString TypedPassword() const { return edPassword->text(); }
    bool RememberPassword() const { return cbRemember->isChecked(); }

    void btOkClick(QObject *Sender);
    void btForgetCertificateClick(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool CheckFields();
    bool CheckField(QLineEdit *field, const std::optional<FieldProblem> &problem);
    void ShowProblem(QWidget *field, const QString &text);
    void UpdateSecurityWarning();
    void UpdateCertificateLine();

    static int SecurityIndex(std::optional<Mail::Security> security);
    static std::optional<Mail::Security> SecurityAt(int index);

    qint64 number_ = 0;
    QString trustedCertificate_;
    QStringList otherNames_;
};
