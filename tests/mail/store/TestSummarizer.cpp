/*
 * Builds a MessageSummary from raw bytes with plain searches instead of a MIME parser. It finds
 * where the header ends, pulls single header values with headerValue and takes the first body line
 * as preview; values are neither unfolded nor decoded.
 */
#include "TestSummarizer.h"

#include <QDateTime>

namespace {

// Matches "\nName:" case-sensitively, so the caller prepends a newline for the first header to
// match. It returns the rest of that line trimmed, which also drops a trailing \r.
QByteArray headerValue(const QByteArray &head, const char *name)
{
    const QByteArray wanted = QByteArray("\n") + name + ':';
    const int at = head.indexOf(wanted);
    if (at < 0)
        return QByteArray();
    const int start = at + wanted.size();
    const int end = head.indexOf('\n', start);
    return head.mid(start, end < 0 ? -1 : end - start).trimmed();
}

} // namespace

Mail::MessageSummary summarizeForTests(const QByteArray &raw)
{
    Mail::MessageSummary summary;
    int headEnd = raw.indexOf("\n\n");
    int bodyStart = headEnd + 2;
    const int crlfEnd = raw.indexOf("\r\n\r\n");
    // The earlier blank line wins. With an LF-only blank line at 120 and no CRLF one, headEnd is
    // 120 and bodyStart is 122.
    if (crlfEnd >= 0 && (headEnd < 0 || crlfEnd < headEnd)) {
        headEnd = crlfEnd;
        bodyStart = crlfEnd + 4;
    }
    const QByteArray head = '\n' + raw.left(headEnd < 0 ? raw.size() : headEnd);
    summary.subject = QString::fromUtf8(headerValue(head, "Subject"));
    const QByteArray from = headerValue(head, "From");
    const int lt = from.indexOf('<');
    if (lt >= 0) {
        summary.fromName = QString::fromUtf8(from.left(lt).trimmed()).remove(QLatin1Char('"'));
        summary.fromAddr = QString::fromUtf8(from.mid(lt + 1, from.indexOf('>') - lt - 1));
    } else {
        summary.fromAddr = QString::fromUtf8(from);
    }
    summary.toText = QString::fromUtf8(headerValue(head, "To"));
    summary.date = QDateTime::fromString(QString::fromLatin1(headerValue(head, "Date")), Qt::RFC2822Date)
                       .toSecsSinceEpoch();
    // Negative epoch values are clamped to 0.
    if (summary.date < 0)
        summary.date = 0;
    QByteArray id = headerValue(head, "Message-ID");
    if (id.startsWith('<') && id.endsWith('>'))
        id = id.mid(1, id.size() - 2);
    summary.messageId = id;
    summary.size = raw.size();
    // Counts exact-case occurrences anywhere in the raw bytes, body included.
    summary.attachments = raw.count("Content-Disposition: attachment");
    if (headEnd >= 0) {
        const int lineEnd = raw.indexOf('\n', bodyStart);
        summary.preview = QString::fromUtf8(raw.mid(bodyStart, lineEnd < 0 ? -1 : lineEnd - bodyStart)).trimmed();
    }
    return summary;
}
