/*
 * Asks the user whether to trust a server certificate that failed verification. Ask fills the
 * question and the details text from DetailsText, moves the focus to the cancel button and runs
 * ShowModal. Only mrOk counts as trust. keyPressEvent makes Esc answer mrCancel and makes Enter
 * click the focused push button, or the cancel button when no push button has the focus.
 */
#include "ui/CertificateUnit.h"

#include <QKeyEvent>
#include <QLocale>

namespace {

QString DateText(const QDateTime &moment)
{
    // An invalid moment shows as "не указано". A valid one is converted to local time and written
    // with the Russian month name and a 24-hour clock.
    return moment.isValid() ? QLocale(QLocale::Russian).toString(moment.toLocalTime(), QStringLiteral("d MMMM yyyy, HH:mm"))
                            : QStringLiteral("не указано");
}

} // namespace

TCertificateForm::TCertificateForm(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Loaded();
}

bool TCertificateForm::Ask(const QString &mailboxName, const QString &host,
                           const Mail::CertificateInfo &info)
{
    lbQuestion->setText(QStringLiteral("Сертификат сервера %1 (ящик «%2») не прошёл проверку. "
                                       "Соединение не установлено.")
                            .arg(host, mailboxName));
    meDetails->setPlainText(DetailsText(info));
    // Starting on the cancel button means a plain Enter, handled in keyPressEvent, declines to
    // trust.
    btCancel->setFocus();
    // Any result other than mrOk, including the mrCancel sent by Esc, reads as not trusted.
    return ShowModal() == mrOk;
}

QString TCertificateForm::DetailsText(const Mail::CertificateInfo &info)
{
    // With common name "A" and organization "B" the subject reads "A (B)". With only "B" it reads
    // "B". With both empty it reads "не указано".
    QString subject = info.subjectCommonName;
    if (!info.subjectOrganization.isEmpty())
        subject += subject.isEmpty() ? info.subjectOrganization
                                     : QStringLiteral(" (%1)").arg(info.subjectOrganization);
    QStringList lines;
    lines << QStringLiteral("Выдан для: %1").arg(subject.isEmpty() ? QStringLiteral("не указано") : subject)
          << QStringLiteral("Кем выдан: %1").arg(info.issuer.isEmpty() ? QStringLiteral("не указано") : info.issuer)
          << QStringLiteral("Действителен: с %1 по %2").arg(DateText(info.validFrom), DateText(info.validTo))
          << QStringLiteral("Отпечаток SHA-256: %1").arg(info.sha256Fingerprint)
          << QString() << QStringLiteral("Почему не прошёл проверку:");
    // Each reason gets its own dash line. With no reasons the text ends at the heading line.
    for (const QString &reason : info.reasons)
        lines << QStringLiteral("– %1").arg(reason);
    return lines.join(u'\n');
}

void TCertificateForm::keyPressEvent(QKeyEvent *event)
{
    // Enter takes the focused button, which is "Отмена" unless the user moved to the other.
    if (event->key() == Qt::Key_Escape) {
        // The key is not passed on, so Esc only sets the modal result.
        SetModalResult(mrCancel);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Both the main Return key and the keypad Enter key arrive here.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            btCancel->click();
        return;
    }
    // Every other key takes the form's usual handling.
    TForm::keyPressEvent(event);
}
