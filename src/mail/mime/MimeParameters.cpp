/*
 * Splits a Content-Type or Content-Disposition value into its token and parameters. parse()
 * unfolds the value, lower-cases the token before the first ';', then reads up to kMaxParameters
 * name=value pairs. Plain pairs go to plainValues, where the first of a name wins; RFC 2231 pairs
 * are grouped by name and section in continuations. Plain values are decoded with decodeText,
 * while each continuation is joined by joinContinuation and replaces any plain value of its name
 * in m_values.
 */
#include "mail/mime/MimeParameters.h"

#include "mail/mime/Charsets.h"
#include "mail/mime/HeaderDecoder.h"

#include <map>

namespace Mail {

namespace {

constexpr int kMaxParameters = 256;
// A section above this, or one that isn't a number, leaves section at -1.
constexpr int kMaxSection = 999;

struct RawParameter
{
    QByteArray name; // lower case, without the RFC 2231 '*' parts
    int section = -1;
    bool extended = false;
    QByteArray value;
};

// The sections of one RFC 2231 parameter, in order.
struct Continuation
{
    // std::map keeps sections in ascending number, the order in which they are joined.
    std::map<int, RawParameter> sections;
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 lower-cases ASCII letters, so 'A'..'F' match too.
    c = static_cast<char>(c | 0x20);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray percentDecode(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "%C3%A9" gives the bytes 0xC3 0xA9; a '%' not followed by two hex digits is copied as it
        // is.
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0
            && hexDigit(text[i + 2]) >= 0) {
            out.append(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

void skipBlanks(QByteArrayView text, qsizetype &i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
}

QByteArray readValue(QByteArrayView text, qsizetype &i)
{
    QByteArray value;
    if (i < text.size() && text[i] == '"') {
        // Inside quotes a backslash takes the next byte literally, so "a\"b" gives a"b.
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value.append(text[i]);
        }
        if (i < text.size())
            ++i; // the closing quote
        // Anything after the closing quote, up to the next ';', is skipped.
        while (i < text.size() && text[i] != ';')
            ++i;
        return value;
    }
    const qsizetype end = text.indexOf(';', i);
    const qsizetype stop = end < 0 ? text.size() : end;
    // An unquoted value runs to the next ';' and is trimmed.
    value = text.sliced(i, stop - i).trimmed().toByteArray();
    i = stop;
    return value;
}

// "name*1*" -> name, section 1, extended.
RawParameter splitName(QByteArrayView fullName)
{
    RawParameter parameter;
    QByteArray name = fullName.trimmed().toByteArray().toLower();
    if (name.endsWith('*')) {
        parameter.extended = true;
        name.chop(1);
    }
    const qsizetype star = name.indexOf('*');
    if (star >= 0) {
        bool ok = false;
        // "filename*x" fails toInt: the name is still cut at '*', but section stays -1, and
        // without a trailing '*' the parameter is treated as plain.
        const int section = name.mid(star + 1).toInt(&ok);
        if (ok && section >= 0 && section <= kMaxSection)
            parameter.section = section;
        name.truncate(star);
    }
    parameter.name = name;
    return parameter;
}

QString joinContinuation(const Continuation &continuation, const HeaderDecoder &decoder)
{
    QByteArray charset;
    QByteArray bytes;
    bool anyExtended = false;
    bool first = true;
    for (const auto &entry : continuation.sections) {
        const RawParameter &part = entry.second;
        QByteArrayView value = part.value;
        if (part.extended) {
            anyExtended = true;
            // Only the lowest section carries charset'language'; the language is skipped, and
            // without two quotes the whole value stays as text.
            if (first) {
                // charset'language'text
                const qsizetype quote1 = value.indexOf('\'');
                const qsizetype quote2 = quote1 < 0 ? -1 : value.indexOf('\'', quote1 + 1);
                if (quote2 >= 0) {
                    charset = value.first(quote1).toByteArray();
                    value = value.sliced(quote2 + 1);
                }
            }
            bytes += percentDecode(value);
        } else {
            bytes += value;
        }
        first = false;
    }
    // With no extended section, the bytes are decoded as header text.
    if (!anyExtended)
        return decoder.decodeText(bytes);
    // Extended but without a charset: decodeRawBytes decides the charset.
    if (charset.isEmpty())
        return decoder.decodeRawBytes(bytes);
    return Charsets::decodeLabelled(bytes, charset);
}

} // namespace

MimeParameters MimeParameters::parse(QByteArrayView rawValue, const HeaderDecoder &decoder)
{
    MimeParameters result;
    const QByteArray text = HeaderDecoder::unfold(rawValue);
    qsizetype i = text.indexOf(';');
    result.m_token = (i < 0 ? QByteArrayView(text) : QByteArrayView(text).first(i))
                         .trimmed()
                         .toByteArray()
                         .toLower();
    if (i < 0)
        return result;

    std::map<QByteArray, Continuation> continuations;
    QMap<QByteArray, QByteArray> plainValues;
    int count = 0;
    while (i < text.size() && count < kMaxParameters) {
        // Skips separators and blanks before each name.
        while (i < text.size() && (text[i] == ';' || text[i] == ' ' || text[i] == '\t'))
            ++i;
        const qsizetype equals = text.indexOf('=', i);
        if (equals < 0)
            break;
        const qsizetype nextSemicolon = text.indexOf(';', i);
        // In "; junk; b=1" the ';' after "junk" comes before '=', so "junk" is skipped.
        if (nextSemicolon >= 0 && nextSemicolon < equals) {
            i = nextSemicolon; // a stray word without '='
            continue;
        }
        RawParameter parameter = splitName(QByteArrayView(text).sliced(i, equals - i));
        i = equals + 1;
        skipBlanks(text, i);
        parameter.value = readValue(text, i);
        // Nameless parameters still count toward kMaxParameters.
        ++count;
        if (parameter.name.isEmpty())
            continue;
        if (parameter.section >= 0 || parameter.extended) {
            Continuation &continuation = continuations[parameter.name];
            // "name*" has section -1 and is stored as section 0; emplace keeps the first of a
            // repeated section.
            const int section = qMax(parameter.section, 0);
            continuation.sections.emplace(section, parameter);
        } else if (!plainValues.contains(parameter.name)) {
            plainValues.insert(parameter.name, parameter.value);
        }
    }
    for (auto it = plainValues.cbegin(); it != plainValues.cend(); ++it) {
        result.m_rawValues.insert(it.key(), it.value());
        result.m_values.insert(it.key(), decoder.decodeText(it.value()));
    }
    // RFC 2231 values win over plain ones of the same name: mailers send both for old readers.
    for (const auto &entry : continuations) {
        result.m_values.insert(entry.first, joinContinuation(entry.second, decoder));
        // The raw bytes of an RFC 2231 name come from its lowest section only when no plain value
        // was given.
        if (!result.m_rawValues.contains(entry.first))
            result.m_rawValues.insert(entry.first, entry.second.sections.begin()->second.value);
    }
    return result;
}

} // namespace Mail
