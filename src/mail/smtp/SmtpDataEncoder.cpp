/*
 * Prepares a message for the SMTP DATA phase: it turns every line ending into CRLF, doubles a
 * leading dot and adds the ".\r\n" terminator. wireSize counts bytes with the line endings
 * converted in the same way.
 */
#include "SmtpDataEncoder.h"

namespace Mail {

QByteArray SmtpDataEncoder::encode(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 32 + 8);
    bool lineStart = true;
    const int n = int(message.size());
    for (int i = 0; i < n; ++i) {
        const char c = message.at(i);
        // A bare CR, a bare LF and a CRLF pair each become exactly one CRLF, so "a\rb" becomes
        // "a\r\nb".
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && message.at(i + 1) == '\n')
                ++i;
            out.append("\r\n", 2);
            lineStart = true;
            continue;
        }
        // Dot-stuffing: a line ".x" goes out as "..x", so the server does not read it as the end
        // of the data.
        if (lineStart && c == '.')
            out.append('.');
        out.append(c);
        lineStart = false;
    }
    // An unfinished last line is closed first; an empty message encodes to ".\r\n" alone.
    if (!lineStart)
        out.append("\r\n", 2);
    out.append(".\r\n", 3);
    return out;
}

qint64 SmtpDataEncoder::wireSize(const QByteArray &message)
{
    qint64 size = 0;
    const int n = int(message.size());
    for (int i = 0; i < n; ++i) {
        const char c = message.at(i);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && message.at(i + 1) == '\n')
                ++i;
            size += 2;
        } else {
            ++size;
        }
    }
    // This adds CRLF for an unfinished last line; neither stuffing dots nor the terminator are
    // counted.
    const bool openLastLine = n > 0 && message.at(n - 1) != '\n' && message.at(n - 1) != '\r';
    return openLastLine ? size + 2 : size;
}

} // namespace Mail
