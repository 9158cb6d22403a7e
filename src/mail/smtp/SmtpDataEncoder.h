#pragma once

#include <QByteArray>

namespace Mail {

// The message as it goes after DATA: every line end CRLF (bare CR or LF too), a dot at the
// start of a line doubled (RFC 5321 4.5.2), and the closing "CRLF.CRLF".
class SmtpDataEncoder
{
public:
    static QByteArray encode(const QByteArray &message);
    // The size the server counts for SIZE: the message with CRLF line ends (the last line closed),
    // before dot-stuffing.
    static qint64 wireSize(const QByteArray &message);
};

} // namespace Mail
