#pragma once

#include "mail/net/CertificateInfo.h"
#include "platform/kernel/TForm.h"
#include "ui_CertificateUnit.h"

// The question about a server certificate that failed verification: whom it claims to be, who
// issued it, its validity, its SHA-256 fingerprint and why it failed. "Отмена" has the focus
// and Enter or Esc take it; only "Доверять этому сертификату" trusts it.
class TCertificateForm : public TForm, public Ui::TCertificateForm
{
    Q_OBJECT

public:
    explicit TCertificateForm(QWidget *parent = nullptr);

    // True when the user chose to trust this certificate for the mailbox.
    bool Ask(const QString &mailboxName, const QString &host, const Mail::CertificateInfo &info);

    static QString DetailsText(const Mail::CertificateInfo &info);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
