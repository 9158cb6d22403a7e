/*
 * Builds MailError values. make() takes the standard Russian text for a code, fills in the host
 * where that text names the server, and appends the server's own words. withText() stores a text
 * the caller gives as it is. untrustedCertificate() adds the certificate's reasons to make()'s
 * text and attaches the certificate. errorCodeName() gives the enumerator's name for logs.
 */
#include "mail/net/MailError.h"

namespace Mail {
namespace {

// An empty server text leaves the text unchanged, so errors without server words get no dangling
// suffix; otherwise the words follow the text after a period.
QString withServerWords(const QString &text, const QString &serverText)
{
    if (serverText.isEmpty())
        return text;
    return QStringLiteral("%1. Ответ сервера: %2").arg(text, serverText);
}

// Only HostNotFound and CertificateUntrusted use host; every other code ignores it, so callers may
// pass an empty host. None maps to an empty text.
QString standardText(ErrorCode code, const QString &host)
{
    switch (code) {
    case ErrorCode::None:
        return QString();
    case ErrorCode::HostNotFound:
        return QStringLiteral("Сервер %1 не найден").arg(host);
    case ErrorCode::ConnectionRefused:
        return QStringLiteral("Сервер отказал в соединении");
    case ErrorCode::Timeout:
        return QStringLiteral("Сервер не отвечает");
    case ErrorCode::ConnectionLost:
        return QStringLiteral("Сервер разорвал соединение");
    case ErrorCode::NetworkError:
        return QStringLiteral("Ошибка сети");
    case ErrorCode::TlsFailed:
        return QStringLiteral("Не удалось установить защищённое соединение с сервером");
    case ErrorCode::CertificateUntrusted:
        return QStringLiteral("Сертификат сервера %1 не прошёл проверку").arg(host);
    case ErrorCode::StartTlsUnavailable:
        return QStringLiteral("Сервер не поддерживает защищённое соединение (STARTTLS); "
                              "без шифрования соединение не установлено");
    case ErrorCode::AuthFailed:
        return QStringLiteral("Неверный логин или пароль");
    case ErrorCode::AuthUnavailable:
        return QStringLiteral("Сервер не предлагает подходящего способа входа");
    case ErrorCode::ProtocolError:
        return QStringLiteral("Сервер ответил не по протоколу");
    case ErrorCode::ServerError:
        return QStringLiteral("Сервер сообщил об ошибке");
    case ErrorCode::LineTooLong:
        return QStringLiteral("Сервер прислал слишком длинную строку");
    case ErrorCode::MessageTooLarge:
        return QStringLiteral("Письмо на сервере слишком велико");
    case ErrorCode::NoUidl:
        return QStringLiteral("Сервер не поддерживает команду UIDL: нельзя отличить новые "
                              "письма от уже полученных");
    case ErrorCode::StoreFailed:
        return QStringLiteral("Не удалось сохранить полученные письма; на сервере ничего "
                              "не удалено");
    case ErrorCode::Cancelled:
        return QStringLiteral("Операция отменена");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; the text
    // is then empty.
    return QString();
}

} // namespace

MailError MailError::make(ErrorCode code, const QString &host, const QString &serverText)
{
    // The server text ends up twice: once inside the readable text, and once verbatim in the
    // serverText field, where callers can use it without the Russian wording around it.
    return withText(code, withServerWords(standardText(code, host), serverText), serverText);
}

MailError MailError::withText(ErrorCode code, const QString &text, const QString &serverText)
{
    MailError error;
    error.code = code;
    error.text = text;
    error.serverText = serverText;
    return error;
}

MailError MailError::untrustedCertificate(const QString &host, const CertificateInfo &info)
{
    MailError error = make(ErrorCode::CertificateUntrusted, host);
    // Reasons are joined after the standard text. With the reasons "expired" and "wrong host", the
    // text ends in ": expired; wrong host". No server text is involved here.
    if (!info.reasons.isEmpty())
        error.text += QStringLiteral(": ") + info.reasons.join(QStringLiteral("; "));
    error.certificate = info;
    return error;
}

const char *errorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None: return "None";
    case ErrorCode::HostNotFound: return "HostNotFound";
    case ErrorCode::ConnectionRefused: return "ConnectionRefused";
    case ErrorCode::Timeout: return "Timeout";
    case ErrorCode::ConnectionLost: return "ConnectionLost";
    case ErrorCode::NetworkError: return "NetworkError";
    case ErrorCode::TlsFailed: return "TlsFailed";
    case ErrorCode::CertificateUntrusted: return "CertificateUntrusted";
    case ErrorCode::StartTlsUnavailable: return "StartTlsUnavailable";
    case ErrorCode::AuthFailed: return "AuthFailed";
    case ErrorCode::AuthUnavailable: return "AuthUnavailable";
    case ErrorCode::ProtocolError: return "ProtocolError";
    case ErrorCode::ServerError: return "ServerError";
    case ErrorCode::LineTooLong: return "LineTooLong";
    case ErrorCode::MessageTooLarge: return "MessageTooLarge";
    case ErrorCode::NoUidl: return "NoUidl";
    case ErrorCode::StoreFailed: return "StoreFailed";
    case ErrorCode::Cancelled: return "Cancelled";
    }
    // Fallback for values outside the enumerators, in line with the empty text that standardText()
    // gives them.
    return "?";
}

} // namespace Mail
