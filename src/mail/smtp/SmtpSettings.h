#pragma once

#include "mail/net/Security.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace Mail {

// How to reach one SMTP server and log in. The password is used for AUTH only and never
// written anywhere.
struct SmtpSettings {
    Endpoint endpoint;
    QString user;                 // empty: no AUTH
    QString password;
    QString heloName;             // empty: this host's FQDN, or its address as a literal
    QList<QSslCertificate> extraCaCertificates;
    QString trustedFingerprint;   // a certificate the user accepted for this mailbox
    int connectTimeoutMs = 30'000;
    int idleTimeoutMs = 60'000;
};

} // namespace Mail
