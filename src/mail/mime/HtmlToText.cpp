/*
 * Turns HTML into plain text in one left-to-right pass. It decodes entities, skips comments and
 * dropped elements such as script, style and head along with their content, turns block tags into
 * line breaks, list items into bullets and table cells into blanks, and removes other tags. Line
 * breaks and no-break spaces in the source become blanks. tidy then collapses blank runs and keeps
 * at most one empty line. Attributes are ignored, and a tag ends at the first '>' after its '<'.
 */
#include "mail/mime/HtmlToText.h"

#include <QHash>

namespace Mail {

namespace {

const QHash<QString, char32_t> &namedEntities()
{
    // Built once. Names not listed here stay as literal text, with the '&' kept.
    static const QHash<QString, char32_t> entities{
        {QStringLiteral("nbsp"), 0xA0},   {QStringLiteral("amp"), '&'},
        {QStringLiteral("lt"), '<'},      {QStringLiteral("gt"), '>'},
        {QStringLiteral("quot"), '"'},    {QStringLiteral("apos"), '\''},
        {QStringLiteral("laquo"), 0xAB},  {QStringLiteral("raquo"), 0xBB},
        {QStringLiteral("mdash"), 0x2014}, {QStringLiteral("ndash"), 0x2013},
        {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("copy"), 0xA9},
        {QStringLiteral("reg"), 0xAE},    {QStringLiteral("trade"), 0x2122},
        {QStringLiteral("euro"), 0x20AC}, {QStringLiteral("bull"), 0x2022},
        {QStringLiteral("middot"), 0xB7}, {QStringLiteral("shy"), 0xAD},
        {QStringLiteral("ldquo"), 0x201C}, {QStringLiteral("rdquo"), 0x201D},
        {QStringLiteral("bdquo"), 0x201E}, {QStringLiteral("lsquo"), 0x2018},
        {QStringLiteral("rsquo"), 0x2019}, {QStringLiteral("sbquo"), 0x201A},
        {QStringLiteral("deg"), 0xB0},    {QStringLiteral("times"), 0xD7},
        {QStringLiteral("numero"), 0x2116}, {QStringLiteral("sect"), 0xA7},
        {QStringLiteral("thinsp"), 0x2009}, {QStringLiteral("ensp"), 0x2002},
        {QStringLiteral("emsp"), 0x2003}, {QStringLiteral("rarr"), 0x2192},
        {QStringLiteral("larr"), 0x2190}, {QStringLiteral("zwnj"), 0x200C},
    };
    return entities;
}

bool isBlockTag(const QString &name)
{
    static const QStringList blocks{
        QStringLiteral("p"),       QStringLiteral("div"),     QStringLiteral("br"),
        QStringLiteral("tr"),      QStringLiteral("table"),   QStringLiteral("ul"),
        QStringLiteral("ol"),      QStringLiteral("li"),      QStringLiteral("h1"),
        QStringLiteral("h2"),      QStringLiteral("h3"),      QStringLiteral("h4"),
        QStringLiteral("h5"),      QStringLiteral("h6"),      QStringLiteral("blockquote"),
        QStringLiteral("pre"),     QStringLiteral("hr"),      QStringLiteral("section"),
        QStringLiteral("article"), QStringLiteral("header"),  QStringLiteral("footer"),
        QStringLiteral("dl"),      QStringLiteral("dt"),      QStringLiteral("dd"),
        QStringLiteral("address"), QStringLiteral("center"),  QStringLiteral("form"),
        QStringLiteral("body"),    QStringLiteral("html"),    QStringLiteral("nav"),
    };
    return blocks.contains(name);
}

bool isDroppedTag(const QString &name)
{
    return name == QLatin1String("script") || name == QLatin1String("style")
        || name == QLatin1String("head") || name == QLatin1String("title")
        || name == QLatin1String("template") || name == QLatin1String("noscript");
}

void appendCodePoint(QString &out, char32_t code)
{
    // NUL, surrogates and values above 0x10FFFF become U+FFFD.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = QChar::ReplacementCharacter;
    if (code == 0xAD || code == 0x200C)
        return; // soft hyphen and zero-width joiners only break words apart in plain text
    out += QString::fromUcs4(&code, 1);
}

// Decodes the entity starting at html[i] ('&'); returns the index after it, or i + 1 when
// the '&' starts none.
qsizetype decodeEntity(const QString &html, qsizetype i, QString &out)
{
    const qsizetype semicolon = html.indexOf(QLatin1Char(';'), i + 1);
    // An entity needs a ';' within 12 characters of the '&'. Otherwise the '&' is kept and the
    // rest copies as text: "&amp" with no ';' stays "&amp".
    if (semicolon < 0 || semicolon - i > 12) {
        out += QLatin1Char('&');
        return i + 1;
    }
    const QString name = html.mid(i + 1, semicolon - i - 1);
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        // "&#x41;" is read as hex and "&#65;" as decimal; both give 'A'. A number that does not
        // parse, as in "&#;", leaves the '&' literal.
        const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
        const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (ok) {
            appendCodePoint(out, code);
            return semicolon + 1;
        }
    } else {
        const auto found = namedEntities().constFind(name);
        if (found != namedEntities().constEnd()) {
            appendCodePoint(out, *found);
            return semicolon + 1;
        }
    }
    out += QLatin1Char('&');
    return i + 1;
}

// Ends the text so far with at least `count` line breaks; a run of block tags makes one break.
void ensureBreaks(QString &out, int count)
{
    int have = 0;
    // Counts the line breaks already at the end, looking past other blanks. Worked example: out
    // ending "x\n \n" already has 2 breaks for a count of 2, while out ending "x" gets two added.
    for (qsizetype i = out.size() - 1; i >= 0 && have < count; --i) {
        if (out.at(i) == QLatin1Char('\n'))
            ++have;
        else if (!out.at(i).isSpace())
            break;
    }
    for (; have < count; ++have)
        out += QLatin1Char('\n');
}

QString tagName(const QString &html, qsizetype from, bool *closing)
{
    qsizetype i = from;
    *closing = i < html.size() && html[i] == QLatin1Char('/');
    if (*closing)
        ++i;
    const qsizetype start = i;
    // Only letters and digits form the name, so "<h1 class=a>" gives "h1" and "<!DOCTYPE html>"
    // gives an empty name.
    while (i < html.size() && (html[i].isLetterOrNumber()))
        ++i;
    return html.mid(start, i - start).toLower();
}

// Collapses blank runs and keeps at most one empty line between paragraphs.
QString tidy(const QString &text)
{
    QString out;
    out.reserve(text.size());
    int newlines = 0;
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            ++newlines;
            pendingSpace = false;
            continue;
        }
        if (c.isSpace()) {
            pendingSpace = true;
            continue;
        }
        // Two or more line breaks give one empty line, and blanks next to a line break vanish.
        // Worked example: "a \n\n\n b" becomes "a\n\nb". Leading blanks and breaks are dropped
        // because out is still empty.
        if (newlines > 0 && !out.isEmpty())
            out += newlines > 1 ? QStringLiteral("\n\n") : QStringLiteral("\n");
        else if (pendingSpace && !out.isEmpty() && newlines == 0)
            out += QLatin1Char(' ');
        newlines = 0;
        pendingSpace = false;
        out += c;
    }
    return out;
}

} // namespace

QString HtmlToText::convert(const QString &html)
{
    QString out;
    out.reserve(html.size() / 2);
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == QLatin1Char('&')) {
            i = decodeEntity(html, i, out);
            continue;
        }
        if (c != QLatin1Char('<')) {
            // Line breaks in HTML source are blanks; non-breaking ones are blanks here too.
            out += (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0xA0)
                       ? QLatin1Char(' ')
                       : c;
            ++i;
            continue;
        }
        // The whole comment is skipped; one with no "-->" swallows the rest of the input.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? html.size() : end + 3;
            continue;
        }
        bool closing = false;
        const QString name = tagName(html, i + 1, &closing);
        qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
        if (end < 0)
            end = html.size();
        // A '<' with no name that is not followed by '/', '!' or '?' is text, as in "a < b".
        // "<!DOCTYPE>" and "<?xml ...?>" are still skipped as tags.
        if (name.isEmpty() && !closing && i + 1 < html.size() && html[i + 1] != QLatin1Char('!')
            && html[i + 1] != QLatin1Char('?')) {
            out += c; // a lone '<' in text
            ++i;
            continue;
        }
        i = end + 1;
        // Only an opening dropped tag skips content. A stray "</script>" falls through and
        // vanishes like any unknown tag.
        if (!closing && isDroppedTag(name)) {
            // The content is skipped up to the matching close tag, found without regard to case.
            const qsizetype close = html.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive);
            if (close < 0) {
                // An unclosed head still ends where the body begins.
                const qsizetype body = name == QLatin1String("head")
                    ? html.indexOf(QLatin1String("<body"), i, Qt::CaseInsensitive)
                    : -1;
                // Every other unclosed dropped element swallows the rest of the input.
                i = body < 0 ? html.size() : body;
            } else {
                const qsizetype closeEnd = html.indexOf(QLatin1Char('>'), close);
                i = closeEnd < 0 ? html.size() : closeEnd + 1;
            }
            continue;
        }
        // An opening li starts a new line with a bullet; the closing li is a block tag and gives
        // one break.
        if (name == QLatin1String("li") && !closing) {
            ensureBreaks(out, 1);
            out += QStringLiteral("• ");
        } else if (name == QLatin1String("br")) {
            out += QLatin1Char('\n');
        } else if (name == QLatin1String("p") || (name.size() == 2 && name[0] == QLatin1Char('h') && name[1].isDigit())) {
            ensureBreaks(out, 2);
        } else if (isBlockTag(name)) {
            ensureBreaks(out, 1);
        } else if ((name == QLatin1String("td") || name == QLatin1String("th")) && !closing)
            out += QLatin1Char(' ');
    }
    return tidy(out).trimmed();
}

} // namespace Mail
