/*
 * Modal password prompt for one mailbox. Ask fills in the prompt and an optional problem line,
 * empties the field, shows the form and reports whether it ended with OK. keyPressEvent maps
 * Escape to cancel and Enter to the OK button.
 */
#include "ui/PasswordUnit.h"

#include <QKeyEvent>

TPasswordForm::TPasswordForm(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Loaded();

}

bool TPasswordForm::Ask(const QString &mailboxName, const QString &login, const QString &problem)
{
    lbPrompt->setText(QStringLiteral("Введите пароль ящика «%1» (%2).").arg(mailboxName, login));
    lbProblem->setText(problem);
    lbProblem->setVisible(!problem.isEmpty());
    edPassword->clear();
    SelectFirst();
    const bool confirmed = ShowModal() == mrOk;
    // A cancelled prompt leaves nothing for Password() to return.
    if (!confirmed)
        edPassword->clear();
    return confirmed;
}

void TPasswordForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Clicking the button, rather than setting the result directly, runs whatever the OK
        // button is wired to, just as a mouse click would.
        btOk->click();
        return;
    }
    TForm::keyPressEvent(event);
}
