#pragma once

#include "SmtpReply.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Mail {

// Turns the bytes an SMTP server sends into replies. No socket: bytes in, replies out, so it
// is tested and fuzzed alone. Lines end in CRLF (a bare LF is accepted); a reply of several
// lines is "250-..." lines closed by "250 ...". Lines and replies are bounded, so a hostile
// server cannot make the client hold endless data; any violation is a sticky error.
class SmtpResponseParser
{
public:
    static constexpr int kMaxLineLength = 4096;
    static constexpr int kMaxReplyLines = 512;

    // Consumes the bytes; complete replies become available through takeReply().
    void feed(const QByteArray &bytes);

    bool hasReply() const { return !m_replies.isEmpty(); }
    SmtpReply takeReply();
    int pendingReplies() const { return int(m_replies.size()); }

    enum class Problem { None, LineTooLong, TooManyLines, Malformed };

    bool hasError() const { return m_problem != Problem::None; }
    Problem problem() const { return m_problem; }
    // Russian, what was wrong; the offending line (shortened) is in errorLine().
    QString errorText() const { return m_error; }
    QByteArray errorLine() const { return m_errorLine; }

    // Forgets everything: used after STARTTLS, where nothing from before counts.
    void reset();

private:
    void parseLine(const QByteArray &line);
    void setError(Problem problem, const QString &text, const QByteArray &line);

    QByteArray m_buffer;
    SmtpReply m_current;
    bool m_inReply = false;
    QList<SmtpReply> m_replies;
    Problem m_problem = Problem::None;
    QString m_error;
    QByteArray m_errorLine;
};

} // namespace Mail
