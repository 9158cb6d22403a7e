/*
 * Parses an EHLO reply into extension flags, a size limit and an upper-case list of AUTH
 * mechanisms. It then answers mechanism and size questions from those values.
 */
#include "SmtpCapabilities.h"

namespace Mail {

bool SmtpCapabilities::supportsAuth(const QByteArray &mechanism) const
{
    // The lookup ignores case because the mechanisms are stored in upper case.
    return authMechanisms.contains(mechanism.toUpper());
}

bool SmtpCapabilities::fits(qint64 bytes) const
{
    // With no SIZE, or SIZE 0, every message fits; otherwise the limit is inclusive, so a limit of
    // 1000 takes 1000 bytes but not 1001.
    return !maxSize || *maxSize == 0 || bytes <= *maxSize;
}

SmtpCapabilities SmtpCapabilities::fromEhloReply(const SmtpReply &reply)
{
    SmtpCapabilities caps;
    // The first line is the server's name and greeting, the rest one extension each.
    for (int i = 1; i < reply.lines.size(); ++i) {
        // simplified() collapses runs of whitespace, so splitting on a single space gives clean
        // words.
        const QByteArrayList words = reply.lines.at(i).simplified().split(' ');
        if (words.isEmpty() || words.first().isEmpty())
            continue;
        QByteArray keyword = words.first().toUpper();
        QByteArrayList params = words.mid(1);
        // Old servers write "AUTH=LOGIN PLAIN".
        if (keyword.startsWith("AUTH=")) {
            // "AUTH=LOGIN PLAIN" becomes the keyword AUTH with the parameters LOGIN and PLAIN.
            params.prepend(keyword.mid(5));
            keyword = "AUTH";
        }
        if (keyword == "PIPELINING") {
            caps.pipelining = true;
        } else if (keyword == "STARTTLS") {
            caps.startTls = true;
        } else if (keyword == "8BITMIME") {
            caps.eightBitMime = true;
        } else if (keyword == "ENHANCEDSTATUSCODES") {
            caps.enhancedStatusCodes = true;
        } else if (keyword == "SMTPUTF8") {
            caps.smtpUtf8 = true;
        } else if (keyword == "SIZE") {
            bool ok = false;
            const qint64 size = params.isEmpty() ? 0 : params.first().toLongLong(&ok);
            // A missing, unparsable or non-positive value is stored as 0, which fits() treats as
            // no limit.
            caps.maxSize = (ok && size > 0) ? size : 0;
        } else if (keyword == "AUTH") {
            for (const QByteArray &mechanism : params) {
                const QByteArray upper = mechanism.toUpper();
                // A mechanism announced on both an AUTH line and an AUTH= line is listed once.
                if (!upper.isEmpty() && !caps.authMechanisms.contains(upper))
                    caps.authMechanisms.append(upper);
            }
        }
    }
    return caps;
}

} // namespace Mail
