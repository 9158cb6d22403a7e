#pragma once

#include "OutgoingAddress.h"
#include "OutgoingAttachment.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Mail {

// Everything the user decided about a message to send. Message ids are given without angle
// brackets. Bcc recipients travel in the envelope only.
struct OutgoingMessage {
    OutgoingAddress from;
    QList<OutgoingAddress> replyTo;
    QList<OutgoingAddress> to;
    QList<OutgoingAddress> cc;
    QList<OutgoingAddress> bcc;
    QString subject;
    QString text;
    QList<OutgoingAttachment> attachments;
    QString inReplyTo;
    QStringList references;
};

} // namespace Mail
