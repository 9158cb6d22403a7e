#pragma once

#include <QByteArray>
#include <QString>

namespace Mail {

// The decoded fields of one message that the mail index keeps in its row.
struct MessageSummary
{
    QString subject;
    QString fromName;
    QString fromAddr;
    QString toText;       // the recipients' names (or addresses), comma separated
    qint64 date = 0;      // Unix seconds UTC, from Date:, 0 if none
    qint64 size = 0;      // bytes of raw
    int attachments = 0;  // counted as the full parse lists them
    QString preview;      // first 200 characters of the readable text, whitespace collapsed
    QByteArray messageId; // without the angle brackets
};

// Reads the header and only as much of the body as the preview needs; never builds a MIME tree.
MessageSummary summarizeMessage(const QByteArray &raw);

} // namespace Mail
