/*
 * Sorts a MIME leaf part into readable text or attachment from its Content-Type and
 * Content-Disposition, and turns a text part's decoded bytes into display text. describe() yields
 * the Leaf that textOf() later reads: its charset label and html flag choose the decoding and
 * whether HtmlToText runs. safeFileName() cleans the name describe() stores, and any remaining
 * name makes the part an attachment.
 */
#include "mail/mime/PartRules.h"

#include "mail/mime/Charsets.h"
#include "mail/mime/HeaderDecoder.h"
#include "mail/mime/HtmlToText.h"
#include "mail/mime/MimeParameters.h"

namespace Mail {

namespace {

// <meta charset="koi8-r"> or <meta http-equiv=... content="text/html; charset=koi8-r">.
QByteArray htmlMetaCharset(QByteArrayView html)
{
    // Only the first 4096 bytes are searched, lower-cased, so the returned label is lower case and
    // the first "charset=" anywhere there wins.
    const QByteArray head = html.first(qMin<qsizetype>(html.size(), 4096)).toByteArray().toLower();
    const qsizetype at = head.indexOf("charset=");
    if (at < 0)
        return {};
    // Skips the 8 characters of "charset=" and any opening quote; for content="text/html;
    // charset=windows-1251" the label ends at the closing quote, giving "windows-1251".
    qsizetype begin = at + 8;
    while (begin < head.size() && (head[begin] == '"' || head[begin] == '\''))
        ++begin;
    qsizetype end = begin;
    while (end < head.size() && head[end] != '"' && head[end] != '\'' && head[end] != ';'
           && head[end] != '>' && head[end] != ' ' && head[end] != '/')
        ++end;
    return head.mid(begin, end - begin);
}

void dropNuls(QString &text)
{
    text.remove(QChar(0));
}

} // namespace

PartRules::Leaf PartRules::describe(QByteArrayView rawContentType, QByteArrayView rawDisposition,
                                    const HeaderDecoder &decoder)
{
    const MimeParameters type = MimeParameters::parse(rawContentType, decoder);
    const MimeParameters disposition = MimeParameters::parse(rawDisposition, decoder);
    Leaf leaf;
    // A missing type, or one with no slash such as "text", becomes text/plain.
    leaf.mimeType = type.token().isEmpty() || !type.token().contains('/') ? QByteArray("text/plain")
                                                                           : type.token();
    leaf.charset = type.rawValue("charset");
    // The disposition's filename wins over the type's name parameter.
    QString name = disposition.value("filename");
    if (name.isEmpty())
        name = type.value("name");
    leaf.fileName = safeFileName(name);
    const bool attached = disposition.token() == "attachment";
    leaf.html = leaf.mimeType == "text/html";
    // Any file name makes even a text/plain part an attachment, as does disposition "attachment".
    leaf.readable = (leaf.mimeType == "text/plain" || leaf.html) && !attached && leaf.fileName.isEmpty();
    return leaf;
}

QString PartRules::safeFileName(const QString &name)
{
    QString clean = name;
    // Cuts after whichever separator comes last, so "C:\docs\a.pdf" and "x/y/a.pdf" both give
    // "a.pdf".
    const qsizetype slash = qMax(clean.lastIndexOf(QLatin1Char('/')), clean.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        clean = clean.mid(slash + 1);
    for (QChar &c : clean) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    clean = clean.trimmed();
    // A bare "." or ".." left after stripping counts as no name.
    if (clean == QLatin1String(".") || clean == QLatin1String(".."))
        clean.clear();
    return clean;
}

QString PartRules::textOf(QByteArrayView bytes, const Leaf &leaf, const QByteArray &forcedCharset,
                          QByteArray *usedCharset)
{
    QByteArray label = leaf.charset;
    if (label.isEmpty() && leaf.html)
        label = htmlMetaCharset(bytes);
    QByteArray charset;
    QString text;
    // A forced charset skips the label and meta tag, and is reported as used exactly as given.
    if (!forcedCharset.isEmpty()) {
        charset = forcedCharset;
        text = Charsets::decode(bytes, charset);
    } else {
        text = Charsets::decodeLabelled(bytes, label, &charset);
    }
    if (usedCharset)
        *usedCharset = charset;
    dropNuls(text);
    // Runs before HtmlToText, which therefore sees only LF line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return leaf.html ? HtmlToText::convert(text) : text;
}

} // namespace Mail
