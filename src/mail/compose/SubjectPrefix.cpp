/*
 * Normalises subject prefixes: a regex strips the whole leading run of reply or forward markers,
 * and forReply or forForward put back exactly one "Re: " or "Fwd: ".
 */
#include "SubjectPrefix.h"

#include <QRegularExpression>

namespace Mail {

namespace {

QString stripLeading(const QString &subject, const QRegularExpression &prefixes)
{
    QString rest = subject.trimmed();
    const QRegularExpressionMatch match = prefixes.match(rest);
    if (match.hasMatch())
        rest = rest.mid(match.capturedLength());
    return rest.trimmed();
}

const QRegularExpression &replyPrefixes()
{
    // Repeated groups of marker, optional counter in [n] or (n), and colon match in one run, e.g.
    // "RE: Re[2]: Hi" becomes "Hi"; only one kind is stripped, so a reply to "Fwd: Hi" gives "Re:
    // Fwd: Hi".
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:\s*(?:re|aw|sv|ответ|отв)\s*(?:\[\d+\]|\(\d+\))?\s*:)+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &forwardPrefixes()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:\s*(?:fwd?|пересл)\s*(?:\[\d+\]|\(\d+\))?\s*:)+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QString SubjectPrefix::withoutReplyPrefixes(const QString &subject)
{
    return stripLeading(subject, replyPrefixes());
}

QString SubjectPrefix::withoutForwardPrefixes(const QString &subject)
{
    return stripLeading(subject, forwardPrefixes());
}

QString SubjectPrefix::forReply(const QString &subject)
{
    return QStringLiteral("Re: ") + withoutReplyPrefixes(subject);
}

QString SubjectPrefix::forForward(const QString &subject)
{
    return QStringLiteral("Fwd: ") + withoutForwardPrefixes(subject);
}

} // namespace Mail
