#include "HeaderEncoder.h"

#include <QStringList>

namespace Mail {

namespace {

// 39 bytes make 52 base64 characters: with "=?UTF-8?B?" and "?=" a word of 64, so that even
// the first word after "Subject: " stays within 78 columns.
const int kBytesPerWord = 39;
const int kBytesPerSegment = 24;   // percent-encoded up to 72 characters
const int kBytesPerQWord = 17;     // "=XX" each: a "Q" word of at most 63 characters

// RFC 2047 "Q" with only the characters a word in a phrase may hold left as they are.
QByteArray qEncoded(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '!' || c == '*' || c == '+' || c == '-' || c == '/';
        if (plain)
            out += c;
        else if (c == ' ')
            out += '_';
        else
            out += '=' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
    }
    return out;
}

bool needsEncoding(const QString &word)
{
    for (const QChar c : word) {
        if (c.unicode() >= 0x7f || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return true;
    }
    return word.contains(QStringLiteral("=?"));
}

bool isAtext(QChar c)
{
    if (c.unicode() >= 0x7f || c.unicode() <= 0x20)
        return false;
    return c.isLetterOrNumber() || QStringLiteral("!#$%&'*+-/=?^_`{|}~").contains(c);
}

bool isAttributeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArray("!#$&+-.^_`|~").contains(c);
}

// The string cut into pieces of whole characters (surrogate pairs kept together), each at
// most maxBytes in UTF-8. With wholeTriples, a piece ends where its length is a multiple of
// three whenever such a place exists: base64 words then carry no "=" padding in the middle,
// which GMime 3.2.13 needs to read adjacent words whole.
QList<QByteArray> utf8Chunks(const QString &text, int maxBytes, bool wholeTriples)
{
    QList<QByteArray> chunks;
    QByteArray current;
    int lastTriple = 0;
    for (int i = 0; i < text.size(); ++i) {
        int length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray character = text.mid(i, length).toUtf8();
        i += length - 1;
        if (!current.isEmpty() && current.size() + character.size() > maxBytes) {
            int cut = (wholeTriples && lastTriple > 0) ? lastTriple : int(current.size());
            if (current.size() - cut + character.size() > maxBytes)
                cut = int(current.size());
            chunks.append(current.left(cut));
            current.remove(0, cut);
            lastTriple = current.size() % 3 == 0 ? int(current.size()) : 0;
        }
        current += character;
        if (current.size() % 3 == 0)
            lastTriple = int(current.size());
    }
    if (!current.isEmpty())
        chunks.append(current);
    return chunks;
}

QByteArray quotedString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

QList<QByteArray> HeaderEncoder::encodedWords(const QString &text)
{
    // Base64 words; a word that cannot end on a whole triple of bytes before the last goes in
    // "Q" instead, since a padded base64 word followed by another loses the rest in GMime 3.2.13.
    QList<QByteArray> words;
    const QList<QByteArray> chunks = utf8Chunks(text, kBytesPerWord, true);
    for (int i = 0; i < chunks.size(); ++i) {
        const QByteArray &chunk = chunks.at(i);
        if (i + 1 == chunks.size() || chunk.size() % 3 == 0) {
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
            continue;
        }
        for (const QByteArray &piece : utf8Chunks(QString::fromUtf8(chunk), kBytesPerQWord, false))
            words.append("=?UTF-8?Q?" + qEncoded(piece) + "?=");
    }
    return words;
}

QByteArray HeaderEncoder::fold(const QByteArray &headerName, const QList<QByteArray> &tokens)
{
    QByteArray out;
    int column = int(headerName.size()) + 1;
    bool lineHasToken = false;
    for (const QByteArray &token : tokens) {
        if (lineHasToken && column + 1 + token.size() > kFoldAt) {
            out += '\n';
            column = 0;
        }
        out += ' ' + token;
        column += 1 + int(token.size());
        lineHasToken = true;
    }
    return out + '\n';
}

QByteArray HeaderEncoder::unstructured(const QByteArray &headerName, const QString &text)
{
    // Words that need it are encoded in runs, the blanks between them inside the encoding;
    // the rest stays readable.
    const QStringList words = text.split(QLatin1Char(' '));
    QList<QByteArray> tokens;
    QStringList run;
    auto flushRun = [&] {
        if (!run.isEmpty())
            tokens += encodedWords(run.join(QLatin1Char(' ')));
        run.clear();
    };
    for (const QString &word : words) {
        if (needsEncoding(word)) {
            run.append(word);
        } else {
            flushRun();
            tokens.append(word.toLatin1());
        }
    }
    flushRun();
    return fold(headerName, tokens);
}

QList<QByteArray> HeaderEncoder::phraseTokens(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool nonAscii = false;
    bool plainAtoms = true;
    for (const QChar c : trimmed) {
        nonAscii = nonAscii || c.unicode() >= 0x7f || c.unicode() < 0x20;
        plainAtoms = plainAtoms && (c == QLatin1Char(' ') || isAtext(c));
    }
    if (nonAscii || trimmed.contains(QStringLiteral("=?")))
        return encodedWords(trimmed);
    if (!plainAtoms)
        return {quotedString(trimmed)};
    QList<QByteArray> tokens;
    for (const QString &word : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        tokens.append(word.toLatin1());
    return tokens;
}

QByteArray HeaderEncoder::addressList(const QByteArray &headerName, const QList<OutgoingAddress> &addresses)
{
    QList<QByteArray> tokens;
    for (int i = 0; i < addresses.size(); ++i) {
        const OutgoingAddress &address = addresses.at(i);
        const QList<QByteArray> phrase = phraseTokens(address.name);
        const QByteArray ascii = address.asciiAddress().toLatin1();
        tokens += phrase;
        tokens.append(phrase.isEmpty() ? ascii : '<' + ascii + '>');
        if (i + 1 < addresses.size())
            tokens.last() += ',';
    }
    return fold(headerName, tokens);
}

QList<QByteArray> HeaderEncoder::parameterTokens(const QByteArray &parameter, const QString &value)
{
    bool plain = value.size() <= 60;
    for (const QChar c : value)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain)
        return {parameter + '=' + quotedString(value)};

    // RFC 2231: utf-8'' and percent-encoding, cut into continuations of whole characters.
    QList<QByteArray> segments;
    for (const QByteArray &chunk : utf8Chunks(value, kBytesPerSegment, false)) {
        QByteArray encoded;
        for (const char c : chunk) {
            if (isAttributeChar(c))
                encoded += c;
            else
                encoded += '%' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
        }
        segments.append(encoded);
    }
    if (segments.size() == 1)
        return {parameter + "*=utf-8''" + segments.first()};
    QList<QByteArray> tokens;
    for (int i = 0; i < segments.size(); ++i)
        tokens.append(parameter + '*' + QByteArray::number(i) + "*=" + (i == 0 ? "utf-8''" : "") + segments.at(i));
    return tokens;
}

QByteArray HeaderEncoder::withFileName(const QByteArray &headerName, const QByteArray &value,
                                       const QByteArray &parameter, const QString &fileName)
{
    QList<QByteArray> tokens = {value};
    const QList<QByteArray> params = parameterTokens(parameter, fileName);
    for (const QByteArray &param : params) {
        tokens.last() += ';';
        tokens.append(param);
    }
    return fold(headerName, tokens);
}

} // namespace Mail
