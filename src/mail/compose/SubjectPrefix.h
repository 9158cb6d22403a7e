#pragma once

#include <QString>

namespace Mail {

// The "Re: " and "Fwd: " prefixes: one of each kind, whatever other clients put there before
// ("RE:", "Re[2]:", "Ответ:", "Fw:", repeated ones).
class SubjectPrefix
{
public:
    static QString forReply(const QString &subject);
    static QString forForward(const QString &subject);
    static QString withoutReplyPrefixes(const QString &subject);
    static QString withoutForwardPrefixes(const QString &subject);
};

} // namespace Mail
