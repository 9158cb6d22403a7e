/*
 * Decodes base64, body quoted-printable and the header Q encoding by hand, skipping malformed
 * input instead of failing. Both quoted forms share decodeQuoted(), which differs only in reading
 * '_' as a blank and in what happens to a '=' at the very end.
 */
#include "mail/mime/TransferDecoding.h"

namespace Mail {

namespace {

int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    // Both alphabets are accepted: '+' or '-' is 62, '/' or '_' is 63.
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuoted(QByteArrayView text, bool underscoreIsBlank)
{
    // Output never outgrows the input, since a three-character escape gives one byte.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *write = out.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '_' && underscoreIsBlank) {
            *write++ = ' ';
        } else if (c != '=') {
            *write++ = c;
        } else if (i + 2 < size && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            *write++ = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // Skips the two hex digits: "=41" gives 'A', "=3D" gives '='.
            i += 2;
        } else {
            // A soft line break: '=' then blanks to the end of the line.
            qsizetype j = i + 1;
            while (j < size && (text[j] == ' ' || text[j] == '\t'))
                ++j;
            if (j < size && text[j] == '\r')
                ++j;
            // Blanks, an optional CR and the LF are consumed, so "a= \r\nb" gives "ab"; a '=' at
            // the end is dropped in bodies but kept in Q encoding, and any other stray '=' such as
            // "=4G" stays as written.
            if (j < size && text[j] == '\n')
                i = j;
            else if (j >= size && !underscoreIsBlank)
                i = j;
            else
                *write++ = c;
        }
    }
    out.truncate(write - out.constData());
    return out;
}

} // namespace

QByteArray TransferDecoding::decodeBase64(QByteArrayView text)
{
    // Four alphabet characters give three bytes, plus 3 for a partial group; skipped characters
    // only shrink the result.
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char *write = out.data();
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : text) {
        // Everything after the first '=' is ignored.
        if (c == '=')
            break;
        const int value = base64Value(static_cast<unsigned char>(c));
        if (value < 0)
            continue;
        buffer = (buffer << 6) | static_cast<quint32>(value);
        bits += 6;
        if (bits >= 8) {
            // Once 8 bits are buffered the top 8 are written; leftover bits at the end are
            // dropped. "TWFu" gives 24 bits and the bytes "Man".
            bits -= 8;
            *write++ = static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    out.truncate(write - out.constData());
    return out;
}

QByteArray TransferDecoding::decodeQuotedPrintable(QByteArrayView text)
{
    return decodeQuoted(text, false);
}

QByteArray TransferDecoding::decodeQEncoding(QByteArrayView text)
{
    return decodeQuoted(text, true);
}

} // namespace Mail
