/*
 * Builds reply and forward drafts from a decoded OriginalMessage. replySkeleton sets the sender, a
 * single Re: subject, In-Reply-To, a capped References list and a quoted body; reply adds the
 * reply targets as To, and replyAll also moves the original To and Cc into Cc, skipping self and
 * anyone already listed. forward writes a block of the original's fields above its unquoted text.
 * Mailbox equality goes through sameMailbox throughout.
 */
#include "ReplyBuilder.h"

#include "SubjectPrefix.h"

namespace Mail {

namespace {

QString formatDate(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

bool containsMailbox(const QList<OutgoingAddress> &list, const OutgoingAddress &address)
{
    for (const OutgoingAddress &entry : list) {
        if (entry.sameMailbox(address))
            return true;
    }
    return false;
}

QString joinForDisplay(const QList<OutgoingAddress> &addresses)
{
    QStringList parts;
    for (const OutgoingAddress &address : addresses)
        parts.append(address.toDisplayString());
    return parts.join(QStringLiteral(", "));
}

QString withoutSignature(const QString &text)
{
    // A signature starts at a line that is exactly "-- "; everything from there is dropped but the
    // line break before it is kept, e.g. "hi\n-- \nBob" gives "hi\n".
    const int signature = text.indexOf(QStringLiteral("\n-- \n"));
    if (signature >= 0)
        return text.left(signature + 1);
    // A text that opens with the signature line has nothing to quote.
    return text.startsWith(QStringLiteral("-- \n")) ? QString() : text;
}

} // namespace

QString ReplyBuilder::attributionLine(const OriginalMessage &original)
{
    const QString author = original.from.displayName();
    if (!original.date.isValid())
        return QStringLiteral("%1 пишет:").arg(author);
    return QStringLiteral("%1, %2 пишет:").arg(formatDate(original.date), author);
}

QString ReplyBuilder::quote(const QString &text)
{
    QString normalised = text;
    // CRLF becomes LF first so that the signature search and the line split see one kind of line
    // end.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised = withoutSignature(normalised);
    while (normalised.endsWith(QLatin1Char('\n')))
        normalised.chop(1);
    QStringList lines = normalised.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // Lines already quoted get one more '>' with no space, giving ">>" nesting; empty lines
        // become a lone ">" rather than "> " with a trailing blank.
        if (line.startsWith(QLatin1Char('>')))
            line.prepend(QLatin1Char('>'));
        else if (line.isEmpty())
            line = QStringLiteral(">");
        else
            line.prepend(QStringLiteral("> "));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList ReplyBuilder::references(const OriginalMessage &original)
{
    QStringList ids = original.references;
    if (!original.messageId.isEmpty() && !ids.contains(original.messageId))
        ids.append(original.messageId);
    // Over the cap the first id is kept plus the newest kMaxReferences - 1; e.g. 25 ids keep
    // ids[0] and ids[6..24], 20 in all.
    if (ids.size() > kMaxReferences)
        ids = QStringList{ids.first()} + ids.mid(ids.size() - (kMaxReferences - 1));
    return ids;
}

// Reply-To if given, else From; to one's own message, the reply goes to its recipients.
QList<OutgoingAddress> ReplyBuilder::replyTargets(const OriginalMessage &original,
                                                  const OutgoingAddress &self)
{
    if (!original.replyTo.isEmpty())
        return original.replyTo;
    // When the original came from the user, replying to its sender would address oneself, so its
    // To list is used instead; an empty To falls back to From.
    if (original.from.sameMailbox(self) && !original.to.isEmpty())
        return original.to;
    return {original.from};
}

OutgoingMessage ReplyBuilder::replySkeleton(const OriginalMessage &original, const OutgoingAddress &self)
{
    OutgoingMessage message;
    message.from = self;
    message.subject = SubjectPrefix::forReply(original.subject);
    message.inReplyTo = original.messageId;
    message.references = references(original);
    message.text = QStringLiteral("\n\n") + attributionLine(original) + QLatin1Char('\n') + quote(original.text);
    return message;
}

OutgoingMessage ReplyBuilder::reply(const OriginalMessage &original, const OutgoingAddress &self)
{
    OutgoingMessage message = replySkeleton(original, self);
    message.to = replyTargets(original, self);
    return message;
}

OutgoingMessage ReplyBuilder::replyAll(const OriginalMessage &original, const OutgoingAddress &self)
{
    OutgoingMessage message = replySkeleton(original, self);
    for (const OutgoingAddress &target : replyTargets(original, self)) {
        if (!containsMailbox(message.to, target))
            message.to.append(target);
    }
    for (const auto *list : {&original.to, &original.cc}) {
        for (const OutgoingAddress &address : *list) {
            // Self never goes into Cc, and anyone already in To or Cc is skipped, so an address in
            // both To and Cc of the original appears once.
            if (address.sameMailbox(self) || containsMailbox(message.to, address)
                || containsMailbox(message.cc, address))
                continue;
            message.cc.append(address);
        }
    }
    return message;
}

OutgoingMessage ReplyBuilder::forward(const OriginalMessage &original, const OutgoingAddress &self,
                                      const QList<OutgoingAttachment> &attachments)
{
    OutgoingMessage message;
    message.from = self;
    message.subject = SubjectPrefix::forForward(original.subject);
    message.attachments = attachments;

    QStringList header;
    header << QStringLiteral("-------- Пересылаемое сообщение --------");
    header << QStringLiteral("Тема: ") + original.subject;
    if (original.date.isValid())
        header << QStringLiteral("Дата: ") + formatDate(original.date);
    header << QStringLiteral("От: ") + original.from.toDisplayString();
    if (!original.to.isEmpty())
        header << QStringLiteral("Кому: ") + joinForDisplay(original.to);
    if (!original.cc.isEmpty())
        header << QStringLiteral("Копия: ") + joinForDisplay(original.cc);

    QString body = original.text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Unlike a reply, the forwarded text is neither quoted nor stripped of its signature; only its
    // line ends are made LF.
    message.text = QStringLiteral("\n\n") + header.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + body;
    return message;
}

} // namespace Mail
