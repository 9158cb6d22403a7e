/*
 * Turns raw POP3 bytes into Pop3Response values without a socket. feed() cuts the input into lines
 * and keeps an unfinished tail in m_partial. processLine() either adds to the current multi-line
 * body, or parses a status line; an OK answer to a MultiLine expectation switches it into body
 * mode until the lone dot. Each finished response pops one entry from m_expected, so expect() must
 * be called once per command, in send order. The static helpers parse the bodies of CAPA, UIDL and
 * LIST.
 */
#include "mail/pop3/Pop3Parser.h"

#include <climits>
#include <cstring>

namespace Mail {
namespace {

// The byte comparison is case-sensitive, so "+ok" is not a status.
bool startsWith(const char *line, int length, const char *prefix)
{
    const int n = int(std::strlen(prefix));
    return length >= n && std::memcmp(line, prefix, size_t(n)) == 0;
}

bool parsePositive(const QByteArray &text, qint64 *value)
{
    // At most 18 digits, so the result stays below 10^18 and cannot overflow qint64. Signs, blanks
    // and empty text are refused; "0" is accepted and left for the caller to reject.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

// Splits "a b" into two words separated by single or multiple blanks; false otherwise.
bool splitPair(const QByteArray &line, QByteArray *first, QByteArray *second)
{
    // simplified() collapses runs of blanks and trims both ends, so "3   ab\t" gives "3" and "ab".
    // An empty line yields one empty word and fails.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() != 2)
        return false;
    *first = words.at(0);
    *second = words.at(1);
    return true;
}

bool isValidUidl(const QByteArray &uidl)
{
    if (uidl.isEmpty() || uidl.size() > 70)
        return false;
    for (const char c : uidl) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

// Iterates the lines of a body (CRLF-separated), skipping a final empty piece.
template <typename Visit>
bool forEachLine(const QByteArray &body, Visit visit)
{
    int start = 0;
    // For "a\r\nb\r\n" this visits "a" and "b", then stops when start reaches the end. A blank
    // line in the middle is still visited as an empty piece. A false from visit stops the walk and
    // is returned.
    while (start < body.size()) {
        int end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        int stop = end;
        if (stop > start && body.at(stop - 1) == '\r')
            --stop;
        if (!visit(body.mid(start, stop - start)))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

Pop3Parser::Pop3Parser(int maxLineLength, qint64 maxMessageSize)
    : m_maxLineLength(maxLineLength), m_maxMessageSize(maxMessageSize)
{
}

void Pop3Parser::expect(Kind kind) { m_expected.push_back(kind); }

void Pop3Parser::reset()
{
    m_expected.clear();
    m_responses.clear();
    m_partial.clear();
    m_current = Pop3Response();
    m_inBody = false;
    m_error = Error::None;
}

// Precondition: hasResponse() is true, since front() on an empty deque is undefined.
Pop3Response Pop3Parser::takeResponse()
{
    Pop3Response response = std::move(m_responses.front());
    m_responses.pop_front();
    return response;
}

// Only the first error is kept, and the parser stays failed until reset(). The partial line is
// dropped because feed() stops feeding once failed() is true.
void Pop3Parser::setError(Error error)
{
    if (m_error == Error::None)
        m_error = error;
    m_partial.clear();
}

void Pop3Parser::feed(const char *data, qint64 size)
{
    const char *end = data + size;
    while (data < end && !failed()) {
        // A body line may be as long as the message may be; anything else is a protocol line.
        const qint64 limit = m_inBody ? m_maxMessageSize : qint64(m_maxLineLength);
        const char *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
        const qint64 piece = (newline ? newline + 1 : end) - data;
        // piece includes the newline, and the +2 leaves room for a CRLF beyond the limit. With a
        // limit of 10, ten characters plus CRLF (12 bytes) pass, and eleven plus CRLF (13) fail.
        // The check runs before anything is buffered, so m_partial never grows past limit + 2.
        if (m_partial.size() + piece > limit + 2) {
            setError(m_inBody ? Error::MessageTooLarge : Error::LineTooLong);
            return;
        }
        if (!newline) {
            m_partial.append(data, int(piece));
            return;
        }
        if (m_partial.isEmpty()) {
            int length = int(newline - data);
            if (length > 0 && data[length - 1] == '\r')
                --length;
            processLine(data, length);
        } else {
            m_partial.append(data, int(piece));
            int length = m_partial.size() - 1;
            if (length > 0 && m_partial.at(length - 1) == '\r')
                --length;
            const QByteArray line = std::move(m_partial);
            m_partial = QByteArray();
            processLine(line.constData(), length);
        }
        data = newline + 1;
    }
}

void Pop3Parser::processLine(const char *line, int length)
{
    if (m_inBody) {
        // A lone dot ends the body; this terminator is the only thing that finishes a multi-line
        // response.
        if (length == 1 && line[0] == '.') {
            m_inBody = false;
            finishResponse();
            return;
        }
        if (length > 0 && line[0] == '.') {  // dot-stuffing
            ++line;
            --length;
        }
        // The +2 counts the CRLF appended below, so m_maxMessageSize bounds the stored,
        // dot-unstuffed body.
        if (m_current.body.size() + length + 2 > m_maxMessageSize) {
            setError(Error::MessageTooLarge);
            return;
        }
        m_current.body.append(line, length);
        m_current.body.append("\r\n", 2);
        return;
    }
    if (m_expected.empty()) {
        setError(Error::UnexpectedData);
        return;
    }
    if (!parseStatusLine(line, length)) {
        setError(Error::BadStatusLine);
        return;
    }
    // -ERR and continuation answers never carry a body, even when they answer a MultiLine command,
    // so they finish at once.
    if (m_current.status == Pop3Response::Status::Ok && m_expected.front() == Kind::MultiLine)
        m_inBody = true;
    else
        finishResponse();
}

bool Pop3Parser::parseStatusLine(const char *line, int length)
{
    m_current = Pop3Response();
    int skip = 0;
    // "+OK" must be tested before the bare "+". Otherwise every OK line would be taken as a
    // continuation and then rejected at the blank check below.
    if (startsWith(line, length, "+OK")) {
        m_current.status = Pop3Response::Status::Ok;
        skip = 3;
    } else if (startsWith(line, length, "-ERR")) {
        m_current.status = Pop3Response::Status::Err;
        skip = 4;
    } else if (startsWith(line, length, "+")) {
        m_current.status = Pop3Response::Status::Continuation;
        skip = 1;
    } else {
        return false;
    }
    if (length > skip && line[skip] != ' ')
        return false;  // "+OKAY", "-ERROR": not a status
    QByteArray text(line + skip, length - skip);
    m_current.text = text.trimmed();
    // "[in-use] busy" gives the code "IN-USE". "[]" or a missing ']' leaves the code empty.
    if (m_current.text.startsWith('[')) {
        const int close = m_current.text.indexOf(']');
        if (close > 1)
            m_current.code = m_current.text.mid(1, close - 1).toUpper();
    }
    return true;
}

void Pop3Parser::finishResponse()
{
    // Pairs the response with the oldest expectation. m_current is reset because it was moved
    // from.
    m_expected.pop_front();
    m_responses.push_back(std::move(m_current));
    m_current = Pop3Response();
}

bool Pop3Parser::parseCapabilities(const QByteArray &body, Pop3Capabilities *capabilities)
{
    Pop3Capabilities result;
    // Blank lines are skipped, and a later SASL line replaces an earlier one. This parser always
    // reports success.
    forEachLine(body, [&result](const QByteArray &line) {
        const QList<QByteArray> words = line.simplified().toUpper().split(' ');
        if (words.isEmpty() || words.first().isEmpty())
            return true;
        result.names.insert(words.first());
        if (words.first() == "SASL")
            result.saslMechanisms = words.mid(1);
        return true;
    });
    *capabilities = result;
    return true;
}

bool Pop3Parser::parseUidlList(const QByteArray &body, QVector<QPair<int, QByteArray>> *list)
{
    QVector<QPair<int, QByteArray>> result;
    const bool ok = forEachLine(body, [&result](const QByteArray &line) {
        QByteArray number, uidl;
        qint64 n = 0;
        // Any malformed line rejects the whole list and leaves *list unchanged. Message numbers
        // must be 1 to INT_MAX so that the int cast below is exact. Duplicate numbers or UIDLs
        // pass here.
        if (!splitPair(line, &number, &uidl) || !parsePositive(number, &n) || n < 1 || n > INT_MAX
            || !isValidUidl(uidl))
            return false;
        result.append({int(n), uidl});
        return true;
    });
    if (ok)
        *list = std::move(result);
    return ok;
}

bool Pop3Parser::parseSizeList(const QByteArray &body, QVector<QPair<int, qint64>> *list)
{
    QVector<QPair<int, qint64>> result;
    const bool ok = forEachLine(body, [&result](const QByteArray &line) {
        QByteArray number, size;
        qint64 n = 0, bytes = 0;
        // The rules are the same as for UIDL lines, except that the size may be any value
        // parsePositive() accepts, including 0.
        if (!splitPair(line, &number, &size) || !parsePositive(number, &n) || n < 1 || n > INT_MAX
            || !parsePositive(size, &bytes))
            return false;
        result.append({int(n), bytes});
        return true;
    });
    if (ok)
        *list = std::move(result);
    return ok;
}

} // namespace Mail
