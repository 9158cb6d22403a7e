/*
 * Pulls ids out of header values: each '<'...'>' pair gives one id, with blanks and line breaks
 * inside it removed, so a folded id joins back together. Text between pairs is passed over, empty
 * pairs are dropped, and at most kMaxIds ids are read.
 */
#include "mail/mime/MessageIds.h"

namespace Mail {

namespace {

QByteArray withoutBlanks(QByteArrayView id)
{
    QByteArray out;
    out.reserve(id.size());
    for (const char c : id) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out.append(c);
    }
    return out;
}

} // namespace

QList<QByteArray> MessageIds::all(QByteArrayView raw)
{
    QList<QByteArray> ids;
    qsizetype position = 0;
    while (ids.size() < kMaxIds) {
        const qsizetype open = raw.indexOf('<', position);
        if (open < 0)
            break;
        const qsizetype close = raw.indexOf('>', open + 1);
        if (close < 0)
            break;
        const QByteArray id = withoutBlanks(raw.sliced(open + 1, close - open - 1));
        if (!id.isEmpty())
            ids.append(id);
        position = close + 1;
    }
    return ids;
}

QByteArray MessageIds::first(QByteArrayView raw)
{
    const QList<QByteArray> ids = all(raw);
    if (!ids.isEmpty())
        return ids.first();
    // With no bracketed id, the whole value without blanks is the id.
    return withoutBlanks(raw);
}

} // namespace Mail
