/*
 * Turns a server certificate and its verification errors into what the user is shown: subject and
 * issuer names, validity dates, a SHA-256 fingerprint and reasons in Russian. describe fills the
 * certificate fields only for a non-null certificate, but it always collects reasons, so a result
 * can carry reasons while isNull is true. sameFingerprint strips everything but letters and digits
 * before comparing. A stored fingerprint therefore matches regardless of its case or separators.
 */
#include "mail/net/CertificateInfo.h"

#include <QCryptographicHash>
#include <QSslCertificate>

namespace Mail {
namespace {

// Fields with several values become one string: {"A", "B"} gives "A, B".
QString joinedInfo(const QStringList &values) { return values.join(QStringLiteral(", ")); }

QString normalizedFingerprint(const QString &fingerprint)
{
    QString result;
    result.reserve(fingerprint.size());
    // Keeps letters and digits only, upper-cased: "ab:cd 01" becomes "ABCD01".
    for (const QChar c : fingerprint) {
        if (c.isLetterOrNumber())
            result.append(c.toUpper());
    }
    return result;
}

} // namespace

CertificateInfo CertificateInfo::describe(const QSslCertificate &certificate,
                                          const QList<QSslError> &errors)
{
    CertificateInfo info;
    if (!certificate.isNull()) {
        info.subjectCommonName = joinedInfo(certificate.subjectInfo(QSslCertificate::CommonName));
        info.subjectOrganization =
            joinedInfo(certificate.subjectInfo(QSslCertificate::Organization));
        QString issuer = joinedInfo(certificate.issuerInfo(QSslCertificate::CommonName));
        const QString issuerOrganization =
            joinedInfo(certificate.issuerInfo(QSslCertificate::Organization));
        // The issuer becomes the CN alone, the O alone, or "CN (O)": CN "X" with O "Y" gives "X
        // (Y)".
        if (!issuerOrganization.isEmpty())
            issuer += issuer.isEmpty() ? issuerOrganization
                                       : QStringLiteral(" (%1)").arg(issuerOrganization);
        info.issuer = issuer;
        info.validFrom = certificate.effectiveDate();
        info.validTo = certificate.expiryDate();
        info.sha256Fingerprint = fingerprintOf(certificate);
    }
    // Errors that map to the same text appear once, in the order each first occurs. For example,
    // UnableToGetIssuerCertificate and UnableToVerifyFirstCertificate together give one reason.
    for (const QSslError &error : errors) {
        const QString reason = reasonText(error.error());
        if (!info.reasons.contains(reason))
            info.reasons.append(reason);
    }
    return info;
}

QString CertificateInfo::fingerprintOf(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return QString();
    // The digest bytes are hex-encoded with ':' between them and upper-cased, so the 32 bytes of a
    // SHA-256 digest give 95 characters.
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

bool CertificateInfo::sameFingerprint(const QString &a, const QString &b)
{
    const QString left = normalizedFingerprint(a);
    // An empty normalized left side never matches. Two empty or separator-only strings therefore
    // do not count as the same fingerprint, and an unset trust never passes.
    return !left.isEmpty() && left == normalizedFingerprint(b);
}

QString CertificateInfo::reasonText(QSslError::SslError error)
{
    // Several errors share one text. Any error not listed falls to the default, which appends Qt's
    // own description in parentheses.
    switch (error) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("Сертификат выдан для другого узла");
    case QSslError::CertificateExpired:
        return QStringLiteral("Срок действия сертификата истёк");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("Срок действия сертификата ещё не начался");
    case QSslError::SelfSignedCertificate:
        return QStringLiteral("Сертификат подписан сам собой");
    case QSslError::SelfSignedCertificateInChain:
        return QStringLiteral("Цепочка сертификатов заканчивается сертификатом, подписанным сам собой");
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
        return QStringLiteral("Издатель сертификата неизвестен");
    case QSslError::CertificateRevoked:
        return QStringLiteral("Сертификат отозван");
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
        return QStringLiteral("Сертификат не заслуживает доверия");
    case QSslError::InvalidCaCertificate:
        return QStringLiteral("Сертификат издателя недействителен");
    case QSslError::CertificateSignatureFailed:
    case QSslError::UnableToDecryptCertificateSignature:
    case QSslError::UnableToDecodeIssuerPublicKey:
        return QStringLiteral("Подпись сертификата неверна");
    case QSslError::InvalidNotBeforeField:
    case QSslError::InvalidNotAfterField:
        return QStringLiteral("Срок действия сертификата записан неверно");
    case QSslError::InvalidPurpose:
        return QStringLiteral("Сертификат не предназначен для сервера");
    case QSslError::PathLengthExceeded:
        return QStringLiteral("Цепочка сертификатов слишком длинная");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("Сервер не предъявил сертификат");
    case QSslError::CertificateBlacklisted:
        return QStringLiteral("Сертификат в списке запрещённых");
    default:
        return QStringLiteral("Сертификат не прошёл проверку (%1)")
            .arg(QSslError(error).errorString());
    }
}

} // namespace Mail
