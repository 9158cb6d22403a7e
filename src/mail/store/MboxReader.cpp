/*
 * Splits an mbox read from a QIODevice into messages, one per call to next(). The first call skips
 * any text before the first "From " line. Each call then collects lines up to the next "From "
 * line that follows a blank line, removes one '>' from quoted From lines and drops the blank line
 * before the separator. A candidate whose first line is not a header field is counted in
 * m_skipped. Flags come from the X-Mozilla-Status, Status and X-Status headers, and a message
 * marked deleted is left out without being counted. The separator that ends one message stays in
 * m_line and opens the next.
 */
#include "mail/store/MboxReader.h"

#include <QIODevice>

namespace Mail {
namespace {

bool isBlank(const QByteArray &line)
{
    // Only an exact LF or CRLF line counts, so a line holding spaces, or a last line without a
    // newline, is not blank.
    return line == "\n" || line == "\r\n";
}

// ">From ", ">>From ", ...: quoted body lines; one '>' was added when the mbox was written.
bool isQuotedFrom(const QByteArray &line)
{
    int i = 0;
    while (i < line.size() && line.at(i) == '>')
        ++i;
    // For example, ">>From x" gives i = 2 and matches, while a plain "From x" gives i = 0 and does
    // not.
    return i > 0 && line.mid(i, 5) == "From ";
}

QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    // The name must be followed directly by the colon, and the name is matched without regard to
    // case. The first matching line wins, and folded continuation lines are not joined. The input
    // is expected with LF line ends only.
    for (const QByteArray &line : head.split('\n')) {
        if (line.size() > name.size() && line.at(name.size()) == ':'
            && line.left(name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(name.size() + 1).trimmed();
    }
    return QByteArray();
}

} // namespace

// The reader never deletes the device, and it reads from the device's current position onward.
MboxReader::MboxReader(QIODevice *device) : m_device(device)
{
}

qint64 MboxReader::position() const
{
    // This is the offset after the lookahead line, so after next() returns it already lies past
    // the separator of the following message.
    return m_device->pos();
}

// An empty read also clears m_haveLine, and next() treats that like the end of the input.
bool MboxReader::readLine()
{
    if (m_device->atEnd()) {
        m_haveLine = false;
        return false;
    }
    m_line = m_device->readLine();
    m_haveLine = !m_line.isEmpty();
    return m_haveLine;
}

bool MboxReader::isSeparator(const QByteArray &line)
{
    // Any line starting with "From " qualifies here; next() treats it as a boundary only after a
    // blank line.
    return line.startsWith("From ");
}

bool MboxReader::looksLikeHeader(const QByteArray &raw)
{
    // The first line of a message is a header field: a name of printable characters and a colon.
    const int colon = raw.indexOf(':');
    // If there is no newline at all, a colon anywhere in the data is accepted. For example,
    // "Subject: x\n" has colon 7 and end 10, so its name is checked.
    const int end = raw.indexOf('\n');
    if (colon <= 0 || (end >= 0 && colon > end))
        return false;
    for (int i = 0; i < colon; ++i) {
        const char c = raw.at(i);
        // This also rejects bytes of 128 and above whether char is signed (they are negative, so c
        // <= 32) or unsigned (c >= 127).
        if (c <= 32 || c >= 127)
            return false;
    }
    return true;
}

MaildirFlags MboxReader::flagsOf(const QByteArray &raw, bool *deleted)
{
    // The head ends at whichever empty line comes first, LF or CRLF. Without one, the whole
    // message is the head. CRLFs are then turned into LF for headerValue.
    int headEnd = raw.indexOf("\n\n");
    const int crlfEnd = raw.indexOf("\r\n\r\n");
    if (crlfEnd >= 0 && (headEnd < 0 || crlfEnd < headEnd))
        headEnd = crlfEnd;
    const QByteArray head = raw.left(headEnd < 0 ? raw.size() : headEnd).replace("\r\n", "\n");
    MaildirFlags flags;
    *deleted = false;
    const QByteArray mozilla = headerValue(head, "X-Mozilla-Status");
    if (!mozilla.isEmpty()) {
        bool ok = false;
        // The value is parsed as hex. For example, "0009" sets Seen and deleted. A value that does
        // not parse leaves all flags clear.
        const uint bits = mozilla.toUInt(&ok, 16);
        if (ok) {
            flags = flags.withState(MaildirFlags::Seen, bits & 0x0001);
            flags = flags.withState(MaildirFlags::Replied, bits & 0x0002);
            flags = flags.withState(MaildirFlags::Flagged, bits & 0x0004);
            *deleted = bits & 0x0008;
        }
    }
    // Status and X-Status can only add flags to those from X-Mozilla-Status; they never clear
    // them. The letters are looked for anywhere in the value.
    const QByteArray status = headerValue(head, "Status");
    if (status.contains('R'))
        flags = flags.with(MaildirFlags::Seen);
    const QByteArray xStatus = headerValue(head, "X-Status");
    if (xStatus.contains('A'))
        flags = flags.with(MaildirFlags::Replied);
    if (xStatus.contains('F'))
        flags = flags.with(MaildirFlags::Flagged);
    if (xStatus.contains('D'))
        *deleted = true;
    return flags;
}

bool MboxReader::next(MboxMessage *message)
{
    for (;;) {
        if (m_atStart) {
            m_atStart = false;
            // Text before the first separator is not a message of this mbox.
            bool garbage = false;
            // Any number of non-blank lines before the first separator counts as one skip. If no
            // separator exists, m_haveLine ends false and next() returns false.
            while (readLine() && !isSeparator(m_line))
                garbage = garbage || !isBlank(m_line);
            if (garbage)
                ++m_skipped;
        }
        if (!m_haveLine)
            return false;
        // m_line is a separator: collect until the next separator that follows a blank line.
        QByteArray raw;
        bool previousBlank = false;
        // The separator line itself is never part of raw. The loop stops either on a separator,
        // which stays in m_line for the next call, or at the end of the input.
        while (readLine()) {
            if (previousBlank && isSeparator(m_line))
                break;
            previousBlank = isBlank(m_line);
            if (isQuotedFrom(m_line))
                raw += QByteArray::fromRawData(m_line.constData() + 1, m_line.size() - 1);
            else
                raw += m_line;
        }
        // The blank line before a separator belongs to the mbox, not to the message.
        if (m_haveLine || raw.endsWith("\n\n") || raw.endsWith("\r\n\r\n"))
            raw.chop(raw.endsWith("\r\n") ? 2 : (raw.endsWith('\n') ? 1 : 0));
        // At this point the trailing blank line has been chopped. A rejected candidate is counted,
        // and the loop moves on from the separator already held in m_line.
        if (raw.trimmed().isEmpty() || !looksLikeHeader(raw)) {
            ++m_skipped;
            continue;
        }
        bool deleted = false;
        message->flags = flagsOf(raw, &deleted);
        // A deleted message is not counted in m_skipped, but message->flags has already been
        // overwritten.
        if (deleted)
            continue;
        message->raw = raw;
        return true;
    }
}

} // namespace Mail
