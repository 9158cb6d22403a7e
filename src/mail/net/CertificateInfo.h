#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSslError>
#include <QString>
#include <QStringList>

class QSslCertificate;

namespace Mail {

// What the user is shown about a server certificate that failed verification, so that they
// can decide to trust exactly this certificate (by its SHA-256 fingerprint) for one mailbox.
struct CertificateInfo {
    QString subjectCommonName;
    QString subjectOrganization;
    QString issuer;                // issuer's CN (and O, when present)
    QDateTime validFrom;
    QDateTime validTo;
    QString sha256Fingerprint;     // "AB:CD:...", upper-case hex with colons
    QStringList reasons;           // why verification failed, in Russian, without duplicates

    bool isNull() const { return sha256Fingerprint.isEmpty(); }

    static CertificateInfo describe(const QSslCertificate &certificate,
                                    const QList<QSslError> &errors);
    // "AB:CD:..." of the DER encoding; the form a mailbox keeps as its trusted fingerprint.
    static QString fingerprintOf(const QSslCertificate &certificate);
    // Compares fingerprints ignoring case, colons and blanks.
    static bool sameFingerprint(const QString &a, const QString &b);
    static QString reasonText(QSslError::SslError error);
};

} // namespace Mail

Q_DECLARE_METATYPE(Mail::CertificateInfo)
