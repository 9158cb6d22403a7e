#pragma once

#include "OutgoingAddress.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Mail {

// What a reply or a forward needs from the message it answers, already decoded. Message ids
// are without angle brackets.
struct OriginalMessage {
    OutgoingAddress from;
    QList<OutgoingAddress> replyTo;
    QList<OutgoingAddress> to;
    QList<OutgoingAddress> cc;
    QString subject;
    QDateTime date;
    QString messageId;
    QStringList references;
    QString text;
};

} // namespace Mail
