/*
 * Splits incoming bytes into lines, checks each line against the SMTP reply syntax and groups
 * lines that share a code into replies, which are queued in the order they arrive. feed() keeps
 * any unfinished line in m_buffer for the next call. parseLine() builds m_current until a line
 * with a space, or nothing, after the code ends it. Any error is recorded by setError(), which
 * empties the buffer; every later feed() then does nothing until reset().
 */
#include "SmtpResponseParser.h"

#include <QRegularExpression>

namespace Mail {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// RFC 3463: class.subject.detail, the class matching the reply's first digit.
QByteArray enhancedStatusOf(int code, const QByteArray &text)
{
    // The class digit must equal the reply's first digit: code 550 with "5.1.1 No such user"
    // yields "5.1.1", while code 250 with the same text yields nothing. The match includes a
    // trailing space, which is trimmed off.
    static const QRegularExpression re(QStringLiteral(R"(^([245])\.(\d{1,3})\.(\d{1,3})(?:\s|$))"));
    const QRegularExpressionMatch match = re.match(QString::fromLatin1(text));
    if (!match.hasMatch() || match.captured(1).toInt() != code / 100)
        return {};
    return match.captured(0).trimmed().toLatin1();
}

} // namespace

void SmtpResponseParser::feed(const QByteArray &bytes)
{
    // Errors are sticky: once one is set, further bytes are dropped until reset().
    if (hasError())
        return;
    m_buffer.append(bytes);
    int start = 0;
    while (!hasError()) {
        const int end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = m_buffer.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = end + 1;
        if (line.size() > kMaxLineLength) {
            setError(Problem::LineTooLong, QStringLiteral("строка ответа сервера длиннее %1 байт").arg(kMaxLineLength), line);
            break;
        }
        parseLine(line);
    }
    // Consumed lines are dropped and an unfinished tail waits for more bytes. The tail may hold
    // kMaxLineLength bytes plus a '\r' still waiting for its '\n', 4097 in all; one byte more is
    // an error before the line has even ended.
    m_buffer.remove(0, start);
    if (!hasError() && m_buffer.size() > kMaxLineLength + 1)
        setError(Problem::LineTooLong, QStringLiteral("строка ответа сервера длиннее %1 байт").arg(kMaxLineLength), m_buffer);
}

void SmtpResponseParser::parseLine(const QByteArray &line)
{
    const bool wellFormed = line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2])
                            && line[0] >= '2' && line[0] <= '5'
                            && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!wellFormed) {
        setError(Problem::Malformed, QStringLiteral("строка ответа сервера не по протоколу SMTP"), line);
        return;
    }
    const int code = line.left(3).toInt();
    // "250-PIPELINING" continues a reply, while "250 OK" and a bare "250" end it.
    const bool last = line.size() == 3 || line[3] == ' ';
    const QByteArray text = line.size() > 4 ? line.mid(4) : QByteArray();

    if (m_inReply && code != m_current.code) {
        setError(Problem::Malformed, QStringLiteral("строки одного ответа сервера с разными кодами"), line);
        return;
    }
    if (!m_inReply) {
        m_current = SmtpReply();
        m_current.code = code;
        m_current.enhancedStatus = enhancedStatusOf(code, text);
        m_inReply = true;
    }
    // This is checked before appending, so a reply holds at most kMaxReplyLines lines and the next
    // line is an error.
    if (m_current.lines.size() >= kMaxReplyLines) {
        setError(Problem::TooManyLines, QStringLiteral("ответ сервера длиннее %1 строк").arg(kMaxReplyLines), line);
        return;
    }
    m_current.lines.append(text);
    if (last) {
        m_replies.append(m_current);
        m_current = SmtpReply();
        m_inReply = false;
    }
}

SmtpReply SmtpResponseParser::takeReply()
{
    // An empty queue gives a default reply with code 0.
    return m_replies.isEmpty() ? SmtpReply() : m_replies.takeFirst();
}

void SmtpResponseParser::setError(Problem problem, const QString &text, const QByteArray &line)
{
    m_problem = problem;
    m_error = text;
    // The kept line is cut to 200 bytes, and the buffer is cleared so no data lingers after an
    // error.
    m_errorLine = line.left(200);
    m_buffer.clear();
}

void SmtpResponseParser::reset()
{
    m_buffer.clear();
    m_current = SmtpReply();
    m_inReply = false;
    m_replies.clear();
    m_problem = Problem::None;
    m_error.clear();
    m_errorLine.clear();
}

} // namespace Mail
