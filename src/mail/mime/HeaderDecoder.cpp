/*
 * Decodes unstructured header values. The unfolded value is split into plain stretches and RFC
 * 2047 encoded words. Plain bytes collect in one buffer and convert through decodeRawBytes, with
 * the forced charset or a guess. Encoded words of one charset that are separated only by blanks
 * collect in a WordRun and are converted once through Charsets::decodeLabelled. flushRun and
 * flushPlain are called so that the text keeps the order of the source. Control characters become
 * blanks at the end.
 */
#include "mail/mime/HeaderDecoder.h"

#include "mail/mime/Charsets.h"
#include "mail/mime/TransferDecoding.h"

#include <utility>

namespace Mail {

namespace {

// One "=?charset?B|Q?text?=" found in a header.
struct EncodedWord
{
    qsizetype begin = 0;
    // begin is the index of the word's "=?" in the unfolded value.
    qsizetype end = 0; // one past "?="
    QByteArray charset;
    bool base64 = false;
    QByteArrayView text;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads an encoded word starting at from (which holds "=?"); false when it is not one.
bool readEncodedWord(QByteArrayView raw, qsizetype from, EncodedWord *word)
{
    const qsizetype charsetEnd = raw.indexOf('?', from + 2);
    // The charset must be non-empty and end within 80 bytes of the "=?".
    if (charsetEnd < 0 || charsetEnd == from + 2 || charsetEnd - from > 80)
        return false;
    // After the charset must come "?X?", where X is the encoding letter.
    if (charsetEnd + 2 >= raw.size() || raw[charsetEnd + 2] != '?')
        return false;
    const char encoding = raw[charsetEnd + 1];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q')
        return false;
    const qsizetype textBegin = charsetEnd + 3;
    // The text ends at the first "?=" after it, so encoded text can never contain "?=".
    const qsizetype textEnd = raw.indexOf("?=", textBegin);
    if (textEnd < 0)
        return false;
    const QByteArrayView charset = raw.sliced(from + 2, charsetEnd - from - 2);
    // A blank or '=' in the charset means this "=?" was not the start of a word, as in "=? x".
    for (const char c : charset) {
        if (isBlank(c) || c == '=')
            return false;
    }
    word->begin = from;
    word->end = textEnd + 2;
    word->charset = charset.toByteArray();
    word->base64 = encoding == 'B' || encoding == 'b';
    word->text = raw.sliced(textBegin, textEnd - textBegin);
    return true;
}

bool onlyBlanks(QByteArrayView text)
{
    for (const char c : text) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

void cleanControls(QString &text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
}

// Decoded bytes of a run of adjacent encoded words in one charset. Base64 text is carried over
// from word to word while it is not a whole number of quanta, for mailers that split it anywhere.
class WordRun
{
public:
    void add(const EncodedWord &word)
    {
        // Worked example: a 6-character base64 piece waits, a following 2-character piece brings
        // the total to 8, and both decode together as two whole quanta.
        if (word.base64) {
            m_pendingBase64.append(word.text.data(), word.text.size());
            if (m_pendingBase64.size() % 4 == 0)
                flushBase64();
        } else {
            // Pending base64 is flushed before Q text so that the bytes stay in order.
            flushBase64();
            m_bytes += TransferDecoding::decodeQEncoding(word.text);
        }
    }

    QByteArray take()
    {
        // A leftover that is not a whole quantum goes to decodeBase64 as it is.
        flushBase64();
        return std::exchange(m_bytes, {});
    }

private:
    void flushBase64()
    {
        if (!m_pendingBase64.isEmpty())
            m_bytes += TransferDecoding::decodeBase64(m_pendingBase64);
        m_pendingBase64.clear();
    }

    QByteArray m_bytes;
    QByteArray m_pendingBase64;
};

} // namespace

HeaderDecoder::HeaderDecoder(QByteArray forcedCharset)
    : m_forcedCharset(std::move(forcedCharset))
{
}

QByteArray HeaderDecoder::unfold(QByteArrayView raw)
{
    // Single-line values are returned unchanged. Otherwise only CR and LF are removed, and the
    // blank that starts a continuation line stays as the separator.
    if (!raw.contains('\n') && !raw.contains('\r'))
        return raw.toByteArray();
    QByteArray out;
    out.reserve(raw.size());
    for (const char c : raw) {
        if (c != '\r' && c != '\n')
            out.append(c);
    }
    return out;
}

QString HeaderDecoder::decodeRawBytes(QByteArrayView bytes) const
{
    // The forced charset applies only to 8-bit bytes; pure ASCII goes through decodeUnlabelled as
    // US-ASCII.
    if (!m_forcedCharset.isEmpty() && !Charsets::isAscii(bytes))
        return Charsets::decode(bytes, m_forcedCharset);
    return Charsets::decodeUnlabelled(bytes);
}

QString HeaderDecoder::decodeText(QByteArrayView rawValue) const
{
    const QByteArray raw = unfold(rawValue);
    QString text;
    QByteArray plain;      // raw bytes between encoded words, converted together
    QByteArray runCharset; // charset of the encoded words being joined
    WordRun run;
    qsizetype position = 0;

    const auto flushPlain = [&] {
        if (!plain.isEmpty())
            text += decodeRawBytes(plain);
        plain.clear();
    };
    const auto flushRun = [&] {
        // A null runCharset means no run is open. flushRun resets it to null, not to empty, so an
        // open run is told apart from no run.
        if (!runCharset.isNull()) {
            const QByteArray bytes = run.take();
            text += Charsets::decodeLabelled(bytes, runCharset);
        }
        runCharset = QByteArray();
    };

    while (position < raw.size()) {
        const qsizetype start = raw.indexOf("=?", position);
        EncodedWord word;
        qsizetype searchFrom = start;
        bool found = false;
        // Tries each "=?" in turn until one starts a valid word. Any false "=?" before it stays in
        // the plain text, because position has not moved past it.
        while (searchFrom >= 0) {
            if (readEncodedWord(raw, searchFrom, &word)) {
                found = true;
                break;
            }
            searchFrom = raw.indexOf("=?", searchFrom + 2);
        }
        if (!found) {
            flushRun();
            plain += QByteArrayView(raw).sliced(position);
            break;
        }
        const QByteArrayView between = QByteArrayView(raw).sliced(position, word.begin - position);
        // Blanks are dropped only between two encoded words, even when their charsets differ. Text
        // in between closes the run and is kept.
        const bool adjacent = !runCharset.isNull() && onlyBlanks(between);
        if (!adjacent) {
            flushRun();
            plain += between;
        }
        flushPlain();
        const QByteArray canonical = Charsets::canonicalName(word.charset);
        // Canonical names let "koi8r" and "KOI8-R" words join into one run. Unknown labels join
        // only when spelled alike apart from case.
        const QByteArray key = canonical.isEmpty() ? word.charset.toLower() : canonical;
        if (runCharset != key) {
            flushRun();
            runCharset = key;
        }
        run.add(word);
        position = word.end;
    }
    // The run is flushed before the plain buffer; by this point the plain buffer holds only the
    // tail after the last word.
    flushRun();
    flushPlain();
    cleanControls(text);
    return text.trimmed();
}

} // namespace Mail
