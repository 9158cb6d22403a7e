#pragma once

// The store summarizes messages through a function it is given, so it never links the MIME
// library. The summary type comes from the MIME part when it is there.
#if __has_include("mail/mime/MessageSummary.h")
#include "mail/mime/MessageSummary.h"
#else
#include <QByteArray>
#include <QString>

namespace Mail {

struct MessageSummary
{
    QString subject, fromName, fromAddr, toText;
    qint64 date = 0; // Unix seconds UTC
    qint64 size = 0;
    int attachments = 0;
    QString preview;
    QByteArray messageId;
};

} // namespace Mail
#endif

#include <functional>

namespace Mail {

// Must be safe to call from a worker thread (it is a pure function of the bytes).
using Summarizer = std::function<MessageSummary(const QByteArray &raw)>;

} // namespace Mail
