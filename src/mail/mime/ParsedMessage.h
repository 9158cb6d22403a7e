#pragma once

#include "mail/mime/Address.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace Mail {

// One attachment as the message lists it; index is what attachmentData() takes.
struct AttachmentInfo
{
    QString name;      // decoded, without any folder part; empty when the mail gives none
    QByteArray mimeType; // lower case, "application/pdf"
    qint64 size = 0;   // bytes after the transfer decoding
    int index = 0;
};

// A message as the reading pane shows it.
struct ParsedMessage
{
    QString subject;
    Address from;
    AddressList to;
    AddressList cc;
    AddressList replyTo;
    QDateTime date; // invalid when the message has none that can be read
    QByteArray messageId; // without the angle brackets
    QByteArray inReplyTo;
    QList<QByteArray> references;

    QString text;           // the readable text
    bool textFromHtml = false;
    QByteArray charset;     // the charset the text was read in ("UTF-8", "KOI8-R", ...)
    QList<AttachmentInfo> attachments;

    // The MIME structure could not be read (or was cut short); text then holds what could be
    // read, and raw the whole message.
    bool parseFailed = false;
    QByteArray raw;
};

} // namespace Mail
