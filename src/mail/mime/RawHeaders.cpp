#include "mail/mime/RawHeaders.h"

namespace Mail {

namespace {

bool isFieldNameChar(char c)
{
    return c > 32 && c < 127 && c != ':';
}

// Where the line starting at from ends (at its '\n', or the end).
qsizetype lineEnd(QByteArrayView bytes, qsizetype from)
{
    const qsizetype end = bytes.indexOf('\n', from);
    return end < 0 ? bytes.size() : end;
}

bool isEmptyLine(QByteArrayView bytes, qsizetype from, qsizetype end)
{
    return end == from || (end == from + 1 && bytes[from] == '\r');
}

} // namespace

RawHeaders RawHeaders::parse(QByteArrayView bytes, qsizetype *bodyOffset)
{
    RawHeaders headers;
    qsizetype position = 0;
    // An mbox "From " line in front of the header is not a field.
    if (bytes.startsWith("From "))
        position = qMin(lineEnd(bytes, 0) + 1, bytes.size());
    while (position < bytes.size()) {
        qsizetype end = lineEnd(bytes, position);
        if (isEmptyLine(bytes, position, end)) {
            position = qMin(end + 1, bytes.size());
            break;
        }
        // Continuation lines belong to the field above.
        qsizetype fieldEnd = end;
        while (fieldEnd + 1 < bytes.size() && (bytes[fieldEnd + 1] == ' ' || bytes[fieldEnd + 1] == '\t'))
            fieldEnd = lineEnd(bytes, fieldEnd + 1);
        const QByteArrayView line = bytes.sliced(position, fieldEnd - position);
        qsizetype colon = 0;
        while (colon < line.size() && isFieldNameChar(line[colon]))
            ++colon;
        // Blanks before the colon are tolerated ("Subject : x"); a line with no colon is junk.
        qsizetype nameEnd = colon;
        while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t'))
            ++colon;
        if (nameEnd > 0 && colon < line.size() && line[colon] == ':'
            && headers.m_fields.size() < kMaxFields) {
            QByteArrayView value = line.sliced(colon + 1);
            while (!value.isEmpty() && (value.back() == '\r' || value.back() == '\n'))
                value.chop(1);
            headers.m_fields.append({line.first(nameEnd), value});
        } else if (headers.m_fields.isEmpty()) {
            break; // text before any field: no header at all, all of it is body
        }
        position = qMin(fieldEnd + 1, bytes.size());
    }
    if (bodyOffset)
        *bodyOffset = position;
    return headers;
}

QByteArrayView RawHeaders::value(QByteArrayView name) const
{
    for (const Field &field : m_fields) {
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return field.value;
    }
    return {};
}

QList<QByteArrayView> RawHeaders::values(QByteArrayView name) const
{
    QList<QByteArrayView> found;
    for (const Field &field : m_fields) {
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            found.append(field.value);
    }
    return found;
}

} // namespace Mail
