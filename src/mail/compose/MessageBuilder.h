#pragma once

#include "ComposeError.h"
#include "Envelope.h"
#include "OutgoingMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace Mail {

struct BuildOptions {
    QString programName;     // for User-Agent, e.g. "Tesk - Vadederar"
    QString programVersion;  // e.g. "1.0.0"
    QDateTime date;          // the Date header; invalid means now, in local time
    bool crlf = true;        // line ends of the bytes: CRLF (wire form) or LF
};

// The message ready to send: its bytes (7-bit clean, no Bcc header), the envelope, and the
// Message-ID given to it (without angle brackets). On error only `error` is set.
struct BuiltMessage {
    QByteArray data;
    Envelope envelope;
    QString messageId;
    ComposeError error;
};

// Turns an OutgoingMessage into MIME bytes with GMime: UTF-8 text in quoted-printable or base64,
// RFC 2047 UTF-8 words in names and subject, RFC 2231 UTF-8 file names for attachments.
class MessageBuilder
{
public:
    explicit MessageBuilder(BuildOptions options);

    BuiltMessage build(const OutgoingMessage &message) const;

    // "Thu, 12 Dec 2026 10:15:00 +0300": RFC 5322 date with the offset of `when`.
    static QByteArray formatDate(const QDateTime &when);
    // A fresh random id under the domain of `from` (ACE form), without angle brackets.
    static QString generateMessageId(const OutgoingAddress &from);

private:
    ComposeError validate(const OutgoingMessage &message) const;
    Envelope makeEnvelope(const OutgoingMessage &message) const;

    BuildOptions m_options;
};

} // namespace Mail
