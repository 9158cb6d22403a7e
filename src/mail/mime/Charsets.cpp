/*
 * Normalises charset labels to canonical names, first through an alias table and then through
 * QStringDecoder, and converts bytes to text. decode takes the cheapest path that fits: the ASCII
 * fast path, UTF-8, the Cyrillic tables, then QStringDecoder. effectiveCharset decides how far a
 * label is trusted: UTF-16/32 labels stand, valid UTF-8 wins over Cyrillic and careless labels,
 * and CharsetGuesser handles missing or doubtful labels. decode hands empty or unknown names to
 * decodeUnlabelled, which picks a name and calls decode again.
 */
#include "mail/mime/Charsets.h"

#include "mail/mime/CharsetGuesser.h"
#include "mail/mime/SingleByteTables.h"

#include <QStringDecoder>


namespace Mail {

namespace {

// label is matched against the cleaned label, which is lowercase, so every entry's label must be
// lowercase.
struct Alias
{
    const char *label;
    const char *canonical;
};

// Labels seen in real mail that QStringDecoder does not know, or knows under another name.
constexpr Alias kAliases[] = {
    {"utf8", "UTF-8"},           {"utf-8", "UTF-8"},          {"unicode-1-1-utf-8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"}, {"cp1251", "windows-1251"},  {"cp-1251", "windows-1251"},
    {"win-1251", "windows-1251"}, {"win1251", "windows-1251"}, {"windows1251", "windows-1251"},
    {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"}, {"x-win1251", "windows-1251"},
    {"ms-cyrl", "windows-1251"},  {"1251", "windows-1251"},    {"koi8-r", "KOI8-R"},
    {"koi8r", "KOI8-R"},          {"koi8", "KOI8-R"},          {"koi-8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"},         {"x-koi8-r", "KOI8-R"},      {"cskoi8r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},         {"koi8u", "KOI8-U"},         {"ibm866", "IBM866"},
    {"cp866", "IBM866"},          {"cp-866", "IBM866"},        {"866", "IBM866"},
    {"ibm-866", "IBM866"},        {"dos-866", "IBM866"},       {"x-cp866", "IBM866"},
    {"iso-8859-5", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso_8859-5", "ISO-8859-5"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"mac-cyrillic", "x-mac-cyrillic"},
    {"maccyrillic", "x-mac-cyrillic"}, {"us-ascii", "US-ASCII"}, {"ascii", "US-ASCII"},
};

// Worked example: ` "KOI8-R*ru" ` is trimmed and lowercased, loses its surrounding quotes, and is
// cut at '*', giving "koi8-r".
QByteArray cleanLabel(QByteArrayView label)
{
    QByteArray clean = label.trimmed().toByteArray().toLower();
    if (clean.size() >= 2 && (clean.front() == '"' || clean.front() == '\''))
        clean = clean.mid(1, clean.size() - 2).trimmed();
    // RFC 2231 allows a language after the charset: "koi8-r*ru".
    const qsizetype star = clean.indexOf('*');
    if (star >= 0)
        clean.truncate(star);
    return clean;
}

QByteArray nameQtKnows(const QByteArray &label)
{
    // An empty result means no decoder knows the label. QStringDecoder's own name for the encoding
    // becomes the canonical one.
    if (label.isEmpty() || label.size() > 40)
        return {};
    QStringDecoder decoder(label.constData());
    return decoder.isValid() ? QByteArray(decoder.name()) : QByteArray();
}

} // namespace

QByteArray Charsets::canonicalName(QByteArrayView label)
{
    const QByteArray clean = cleanLabel(label);
    // Aliases come first, so labels QStringDecoder rejects or names differently still map to one
    // name.
    for (const Alias &alias : kAliases) {
        if (clean == alias.label)
            return alias.canonical;
    }
    return nameQtKnows(clean);
}

bool Charsets::isUtf8(QByteArrayView canonical)
{
    return canonical == "UTF-8";
}

bool Charsets::isCyrillicSingleByte(QByteArrayView canonical)
{
    return SingleByteTables::find(canonical) != nullptr;
}

bool Charsets::isCarelessLabel(QByteArrayView canonical)
{
    return canonical == "US-ASCII" || canonical == "ISO-8859-1" || canonical == "windows-1252";
}

bool Charsets::isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool Charsets::isValidUtf8(QByteArrayView bytes)
{
    // Rejects stray continuation bytes and lead bytes above 0xF7, truncated sequences, overlong
    // forms (C0 80 gives code 0, below the minimum 0x80), surrogates and code points above
    // 0x10FFFF. Empty input counts as valid.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow = 0;
        unsigned int minimum = 0;
        unsigned int code = 0;
        if ((c & 0xE0) == 0xC0) {
            follow = 1, minimum = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2, minimum = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3, minimum = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte needs follow more bytes after it, so the bytes left from p must exceed
        // follow.
        if (end - p <= follow)
            return false;
        for (int i = 1; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += follow + 1;
    }
    return true;
}

QString Charsets::decode(QByteArrayView bytes, QByteArrayView canonical)
{
    // UTF-16/32 text can have every byte below 0x80 and still not be ASCII, so these skip the
    // Latin-1 fast path.
    const bool wide = canonical.startsWith("UTF-16") || canonical.startsWith("UTF-32");
    if (isAscii(bytes) && !wide)
        return QString::fromLatin1(bytes.data(), bytes.size());
    if (isUtf8(canonical))
        return QString::fromUtf8(bytes.data(), bytes.size());
    if (const SingleByteTables::Table *table = SingleByteTables::find(canonical))
        return SingleByteTables::decode(*table, bytes);
    // An empty name means no known label: the content decides.
    if (canonical.isEmpty())
        return decodeUnlabelled(bytes);
    QStringDecoder decoder(canonical.toByteArray().constData());
    if (!decoder.isValid())
        return decodeUnlabelled(bytes);
    return decoder.decode(bytes);
}

QString Charsets::decodeUnlabelled(QByteArrayView bytes, QByteArray *usedCharset)
{
    QByteArray charset;
    if (isAscii(bytes))
        charset = "US-ASCII";
    else if (isValidUtf8(bytes))
        charset = "UTF-8";
    else
        charset = CharsetGuesser::guess(bytes);
    if (usedCharset)
        *usedCharset = charset;
    return decode(bytes, charset);
}

QByteArray Charsets::effectiveCharset(QByteArrayView bytes, QByteArrayView label)
{
    const QByteArray canonical = canonicalName(label);
    if (canonical.startsWith("UTF-16") || canonical.startsWith("UTF-32"))
        return canonical;
    // With no 8-bit bytes there is nothing to guess. The label is kept, or US-ASCII is used when
    // there is none.
    if (isAscii(bytes))
        return canonical.isEmpty() ? QByteArray("US-ASCII") : canonical;
    const bool validUtf8 = isValidUtf8(bytes);
    if (canonical.isEmpty())
        return validUtf8 ? QByteArray("UTF-8") : CharsetGuesser::guess(bytes);
    // A UTF-8 label on bytes that are not valid UTF-8 is dropped in favour of the Cyrillic guess.
    if (isUtf8(canonical))
        return validUtf8 ? canonical : CharsetGuesser::guess(bytes);
    // Non-ASCII bytes that form valid UTF-8 almost never occur in Cyrillic single-byte text.
    if (validUtf8 && (isCyrillicSingleByte(canonical) || isCarelessLabel(canonical)))
        return "UTF-8";
    // A Cyrillic label on bytes that are not UTF-8 can still give way to a clearly better Cyrillic
    // reading.
    if (isCyrillicSingleByte(canonical))
        return CharsetGuesser::betterReading(bytes, canonical);
    if (isCarelessLabel(canonical)) {
        const QByteArray guessed = CharsetGuesser::guess(bytes);
        int letters = 0;
        const int score = CharsetGuesser::russianScore(bytes, guessed, &letters);
        // Mostly 8-bit letters that read well as Russian: a Russian text under a Latin label.
        qsizetype asciiLetters = 0;
        for (const char c : bytes)
            asciiLetters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Worked example: 10 Cyrillic letters in the guessed reading, 3 Latin letters and a score
        // of 50 (more than 4 × 10) give the guess. A score of 40 or less keeps the Latin label.
        if (letters >= 4 && letters > asciiLetters && score > 4 * letters)
            return guessed;
    }
    // Other labels, such as ISO-8859-2, are taken as they are.
    return canonical;
}

QString Charsets::decodeLabelled(QByteArrayView bytes, QByteArrayView label,
                                 QByteArray *usedCharset)
{
    const QByteArray charset = effectiveCharset(bytes, label);
    if (usedCharset)
        *usedCharset = charset;
    return decode(bytes, charset);
}

} // namespace Mail
