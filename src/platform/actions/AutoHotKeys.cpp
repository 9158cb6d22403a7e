/*
 * Reads and chooses keyboard accelerators marked with '&' in captions. HotKeyOf finds an existing
 * mark; WithAutoHotKey adds one before the first free letter or digit, recording claimed keys in a
 * string the caller keeps; WithAutoHotKeys runs that over one menu after claiming the captions'
 * own marks.
 */
#include "platform/actions/AutoHotKeys.h"

namespace {
const QChar Marker = QLatin1Char('&');
}

QChar HotKeyOf(const QString &caption)
{
    // Stops one before the end, so a trailing '&' marks nothing; "Fish && &Chips" gives 'c'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != Marker)
            continue;
        if (caption[i + 1] != Marker)
            return caption[i + 1].toLower();
        ++i; // "&&" is a literal ampersand
    }
    return QChar();
}

bool IsAutoHotKeyCandidate(QChar character)
{
    const char16_t c = character.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString WithAutoHotKey(const QString &caption, QString &used)
{
    const QChar marked = HotKeyOf(caption);
    if (!marked.isNull()) {
        // A caption's own mark is kept even when another caption already claimed that key.
        if (!used.contains(marked))
            used += marked;
        return caption;
    }
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar character = caption[i];
        // Skips the ampersand and the character after it, so a literal "&&" is neither chosen nor
        // split.
        if (character == Marker) {
            ++i; // skip the second half of a literal "&&"
            continue;
        }
        // Lower-cased so 'S' and 's' count as one key: with `used` "s", "Save" becomes "S&ave" and
        // `used` becomes "sa".
        if (!IsAutoHotKeyCandidate(character) || used.contains(character.toLower()))
            continue;
        used += character.toLower();
        QString result = caption;
        result.insert(i, Marker);
        return result;
    }
    return caption;
}

QString StripHotKey(const QString &caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&x" skips to x and keeps it; a lone '&' at the end is dropped, so "Fish && &Chips"
        // shows as "Fish & Chips".
        if (caption[i] == Marker && i + 1 < caption.size())
            ++i;
        else if (caption[i] == Marker)
            continue;
        text += caption[i];
    }
    return text;
}

QStringList WithAutoHotKeys(const QStringList &captions)
{
    QString used;
    // Own marks are claimed first so an earlier caption's automatic choice cannot take a key a
    // later caption marks.
    for (const QString &caption : captions) {
        const QChar marked = HotKeyOf(caption);
        if (!marked.isNull() && !used.contains(marked))
            used += marked;
    }
    QStringList result;
    result.reserve(captions.size());
    for (const QString &caption : captions)
        result << WithAutoHotKey(caption, used);
    return result;
}
