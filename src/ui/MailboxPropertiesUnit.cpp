/*
 * Edits a mailbox's account values in a modal form. Edit fills the fields and runs the dialog, Ok
 * accepts only after the field checks pass, and the caller then reads EditedMailbox and
 * EditedSettings. The mailbox number and the trusted certificate are held in members between Edit
 * and those reads. Forgetting the certificate clears only the form's copy, so it takes effect only
 * through EditedSettings.
 */
#include "ui/MailboxPropertiesUnit.h"

#include "mail/accounts/MailboxRules.h"

#include <QKeyEvent>

TMailboxPropertiesForm::TMailboxPropertiesForm(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Loaded();
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(btOk); });
    connect(btForgetCertificate, &QPushButton::clicked, this,
            [this] { btForgetCertificateClick(btForgetCertificate); });
    // Either security box changing may show or hide the plain-text warning.
    for (QComboBox *box : {cbPOPSecurity, cbSMTPSecurity})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdateSecurityWarning(); });
    // Any typing in a checked or credential field clears the last shown problem.
    for (QLineEdit *field : {edPostBoxName, edNickName, edEMailName, edLogin, edPassword,
                             edPOPServer, edSMTPServer})
        connect(field, &QLineEdit::textEdited, this, [this] { lbProblem->clear(); });
}

bool TMailboxPropertiesForm::Edit(const Mailbox &mailbox, const MailboxSettings &settings,
                                  const QStringList &otherNames)
{
    // Kept for EditedMailbox, since no field holds the number.
    number_ = mailbox.number;
    otherNames_ = otherNames;
    edPostBoxName->setText(mailbox.postBoxName);
    edNickName->setText(mailbox.nickName);
    edEMailName->setText(mailbox.eMailName);
    edLogin->setText(settings.login);
    // Starts empty on every Edit, so no earlier typed password carries over between calls.
    edPassword->clear();
    edPOPServer->setText(mailbox.popServer);
    edSMTPServer->setText(mailbox.smtpServer);
    cbPOPSecurity->setCurrentIndex(SecurityIndex(settings.popSecurity));
    cbSMTPSecurity->setCurrentIndex(SecurityIndex(settings.smtpSecurity));
    cbLeaveOnServer->setChecked(settings.leaveOnServer);
    trustedCertificate_ = settings.trustedCertificate;
    lbProblem->clear();
    UpdateSecurityWarning();
    UpdateCertificateLine();
    edPostBoxName->setFocus();
    // Only btOkClick sets mrOk, and only after CheckFields passes; Escape gives mrCancel.
    return ShowModal() == mrOk;
}

Mailbox TMailboxPropertiesForm::EditedMailbox() const
{
    // Every field but the nickname is trimmed of surrounding spaces.
    Mailbox mailbox{edPostBoxName->text().trimmed(), edNickName->text(),
                    edEMailName->text().trimmed(), edSMTPServer->text().trimmed(),
                    edPOPServer->text().trimmed()};
    mailbox.number = number_;
    return mailbox;
}

MailboxSettings TMailboxPropertiesForm::EditedSettings() const
{
    MailboxSettings settings;
    settings.login = edLogin->text().trimmed();
    settings.popSecurity = SecurityAt(cbPOPSecurity->currentIndex());
    settings.smtpSecurity = SecurityAt(cbSMTPSecurity->currentIndex());
    settings.leaveOnServer = cbLeaveOnServer->isChecked();
    settings.trustedCertificate = trustedCertificate_;
    return settings;
}

void TMailboxPropertiesForm::btOkClick(QObject *)
{
    if (CheckFields())
        SetModalResult(mrOk);
}

void TMailboxPropertiesForm::btForgetCertificateClick(QObject *)
{
    trustedCertificate_.clear();
    UpdateCertificateLine();
}

// The && stops at the first failing check, so only that field's problem is shown and focused.
bool TMailboxPropertiesForm::CheckFields()
{
    // The wizard's rules and words (MailboxRules), so that a mailbox the wizard refuses cannot
    // come in through its properties either.
    return CheckField(edPostBoxName, MailboxNameFieldProblem(edPostBoxName->text(), otherNames_)) &&
           CheckField(edEMailName, EmailFieldProblem(edEMailName->text())) &&
           CheckField(edPOPServer, PopServerFieldProblem(edPOPServer->text())) &&
           CheckField(edSMTPServer, SmtpServerFieldProblem(edSMTPServer->text()));
}

bool TMailboxPropertiesForm::CheckField(QLineEdit *field, const std::optional<FieldProblem> &problem)
{
    if (problem)
        ShowProblem(field, problem->text);
    return !problem;
}

void TMailboxPropertiesForm::ShowProblem(QWidget *field, const QString &text)
{
    lbProblem->setText(text);
    field->setFocus();
}

void TMailboxPropertiesForm::UpdateSecurityWarning()
{
    // Index 0 maps to no value, not to None, so it does not bring the warning.
    const bool plain = SecurityAt(cbPOPSecurity->currentIndex()) == Mail::Security::None ||
                       SecurityAt(cbSMTPSecurity->currentIndex()) == Mail::Security::None;
    lbSecurityWarning->setVisible(plain);
}

void TMailboxPropertiesForm::UpdateCertificateLine()
{
    const bool trusted = !trustedCertificate_.isEmpty();
    lbCertificate->setText(trusted ? QStringLiteral("Доверенный сертификат: %1").arg(trustedCertificate_)
                                   : QString());
    lbCertificate->setVisible(trusted);
    btForgetCertificate->setVisible(trusted);
}

// Mapping: no value is 0, Ssl is 1, StartTls is 2, and None breaks out of the switch to 3.
// SecurityAt reverses it.
int TMailboxPropertiesForm::SecurityIndex(std::optional<Mail::Security> security)
{
    if (!security)
        return 0;
    switch (*security) {
    case Mail::Security::Ssl:
        return 1;
    case Mail::Security::StartTls:
        return 2;
    case Mail::Security::None:
        break;
    }
    return 3;
}

std::optional<Mail::Security> TMailboxPropertiesForm::SecurityAt(int index)
{
    switch (index) {
    case 1:
        return Mail::Security::Ssl;
    case 2:
        return Mail::Security::StartTls;
    case 3:
        return Mail::Security::None;
    // Index 0, and any index outside 1 to 3 such as -1 from an empty box, gives no value.
    default:
        return std::nullopt;
    }
}

void TMailboxPropertiesForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    // On a button or combo box, Enter keeps its usual handling there. Elsewhere it clicks Ok, so
    // it passes through the same checks as a mouse click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!qobject_cast<QPushButton *>(focusWidget()) && !qobject_cast<QComboBox *>(focusWidget())) {
            btOk->click();
            return;
        }
    }
    TForm::keyPressEvent(event);
}
