#pragma once

#include "OriginalMessage.h"
#include "OutgoingMessage.h"

namespace Mail {

// Makes the draft of a reply, a reply to all, or a forward from a received message. `self` is the
// user's own mailbox: it becomes the sender and is never among the recipients of a reply to all.
class ReplyBuilder
{
public:
    static constexpr int kMaxReferences = 20;

    static OutgoingMessage reply(const OriginalMessage &original, const OutgoingAddress &self);
    static OutgoingMessage replyAll(const OriginalMessage &original, const OutgoingAddress &self);
    static OutgoingMessage forward(const OriginalMessage &original, const OutgoingAddress &self,
                                   const QList<OutgoingAttachment> &attachments);

    // "12.12.2026 10:15, Иван Петров пишет:"
    static QString attributionLine(const OriginalMessage &original);
    // Each line under "> "; the original's signature is left out.
    static QString quote(const QString &text);
    // The original's References plus its Message-ID, the first kept and the newest at most
    // kMaxReferences in all, so that a long thread does not grow the header without end.
    static QStringList references(const OriginalMessage &original);

private:
    static QList<OutgoingAddress> replyTargets(const OriginalMessage &original, const OutgoingAddress &self);
    static OutgoingMessage replySkeleton(const OriginalMessage &original, const OutgoingAddress &self);
};

} // namespace Mail
