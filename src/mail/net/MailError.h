#pragma once

#include "mail/net/CertificateInfo.h"

#include <QMetaType>
#include <QString>

namespace Mail {

// What went wrong in a mail job. Errors are values: the mail core never throws across the
// event loop.
enum class ErrorCode {
    None,
    HostNotFound,
    ConnectionRefused,
    Timeout,               // no connection, no handshake or no answer in time
    ConnectionLost,        // the server closed the connection unexpectedly
    NetworkError,          // any other socket error
    TlsFailed,             // the TLS handshake failed for a reason other than the certificate
    CertificateUntrusted,  // see MailError::certificate; retry with its fingerprint trusted
    StartTlsUnavailable,   // STARTTLS/STLS was required but the server does not offer it
    AuthFailed,            // wrong login or password (serverText: the server's words)
    AuthUnavailable,       // no authentication method both sides know
    ProtocolError,         // the server's answer does not follow the protocol
    ServerError,           // the server refused a command (serverText: its words)
    LineTooLong,
    MessageTooLarge,
    NoUidl,                // a POP3 server without UIDL: we could not tell new mail from old
    StoreFailed,           // received mail could not be saved; nothing was deleted on the server
    Cancelled
};

// An error code with a Russian text for the user and the server's own words, if any.
struct MailError {
    ErrorCode code = ErrorCode::None;
    QString text;              // Russian, ready to show
    QString serverText;        // verbatim server line(s), may be empty
    CertificateInfo certificate;  // filled for CertificateUntrusted

    bool isOk() const { return code == ErrorCode::None; }
    explicit operator bool() const { return !isOk(); }  // true when there is an error

    // The standard Russian text for a code. `host` fills texts that name the server,
    // `serverText` is appended as "Ответ сервера: ..." where it helps the user.
    static MailError make(ErrorCode code, const QString &host = QString(),
                          const QString &serverText = QString());
    static MailError withText(ErrorCode code, const QString &text,
                              const QString &serverText = QString());
    static MailError untrustedCertificate(const QString &host, const CertificateInfo &info);
};

// A short name of the code for logs and test messages ("AuthFailed").
const char *errorCodeName(ErrorCode code);

} // namespace Mail

Q_DECLARE_METATYPE(Mail::MailError)
