/*
 * Walks a raw MIME entity to count attachments and build a short one-line text preview. scanEntity
 * parses headers and either splits a multipart body with splitParts and recurses, letting only one
 * part of a multipart/alternative add text, or treats the part as a leaf: unreadable leaves count
 * as attachments, readable ones feed readText while the preview has room. readText decodes only a
 * prefix of the body, turns it into text through PartRules and appends it to m_collapsed with
 * whitespace runs folded; preview trims the result to the requested length.
 */
#include "mail/mime/BodyScanner.h"

#include "mail/mime/HeaderDecoder.h"
#include "mail/mime/MimeParameters.h"
#include "mail/mime/PartRules.h"
#include "mail/mime/RawHeaders.h"
#include "mail/mime/TransferDecoding.h"

namespace Mail {

namespace {

// Encoded bytes read for a preview: plain text needs little; HTML may open with a long head.
constexpr qsizetype kPlainPrefix = 4096;
// The caps apply to encoded bytes, so a base64 body decodes to about three quarters of them.
constexpr qsizetype kHtmlPrefix = 65536;

bool onlyBlanksUntil(QByteArrayView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
            return false;
    }
    return true;
}

// The start of body that decodes to whole characters: cut after a line end when possible.
QByteArrayView prefixOf(QByteArrayView body, qsizetype limit)
{
    if (body.size() <= limit)
        return body;
    const qsizetype lineEnd = body.first(limit).lastIndexOf('\n');
    // The cut falls after the last line end only if that keeps more than half the limit; e.g. with
    // limit 4096 and the last '\n' at 1000, the cut is at 4096 instead.
    return lineEnd > limit / 2 ? body.first(lineEnd + 1) : body.first(limit);
}

// A prefix cut inside a UTF-8 character would no longer be valid UTF-8 and be guessed wrong.
void dropCutCharacter(QByteArray &bytes)
{
    // Checks at most the last three bytes: a lead byte whose sequence is longer than the bytes
    // from it to the end is chopped with them; e.g. an ending E2 82 gives length 3 > back 2, so
    // both bytes go.
    for (int back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back)
            bytes.chop(back);
        return;
    }
}

} // namespace

BodyScanner::BodyScanner(const HeaderDecoder &decoder, int previewLength)
    : m_decoder(decoder)
    , m_previewLength(previewLength)
{
}

void BodyScanner::scan(QByteArrayView entity)
{
    scanEntity(entity, 0, true);
}

QString BodyScanner::preview() const
{
    QString text = m_collapsed.left(m_previewLength);
    // Cutting at m_previewLength may split a surrogate pair; its lone high half is dropped.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

QList<QByteArrayView> BodyScanner::splitParts(QByteArrayView body, QByteArrayView boundary)
{
    QList<QByteArrayView> parts;
    if (boundary.isEmpty())
        return parts;
    const QByteArray marker = "--" + boundary.toByteArray();
    qsizetype position = 0;
    qsizetype partStart = -1;
    while (position <= body.size()) {
        const qsizetype at = body.indexOf(marker, position);
        if (at < 0)
            break;
        const qsizetype after = at + marker.size();
        // A marker counts only at the start of a line; elsewhere it is body text and the search
        // goes on past it.
        if (at != 0 && body[at - 1] != '\n') {
            position = after;
            continue;
        }
        const bool closing = body.sliced(after).startsWith("--");
        const qsizetype newline = body.indexOf('\n', after);
        const qsizetype lineEnd = newline < 0 ? body.size() : newline;
        // After the marker (and a closing "--") only blanks may follow up to the line end, so a
        // longer boundary that merely starts with this one is skipped.
        if (!onlyBlanksUntil(body, closing ? after + 2 : after, lineEnd)) {
            position = after;
            continue;
        }
        // Text before the first boundary line never becomes a part, since partStart is still -1
        // there.
        if (partStart >= 0) {
            // The line break before a boundary line belongs to the boundary.
            qsizetype end = at;
            if (end > partStart && body[end - 1] == '\n')
                --end;
            if (end > partStart && body[end - 1] == '\r')
                --end;
            parts.append(body.sliced(partStart, qMax<qsizetype>(end - partStart, 0)));
        }
        if (closing) {
            partStart = -1;
            break;
        }
        partStart = newline < 0 ? body.size() : newline + 1;
        position = partStart;
    }
    // A body with no closing boundary keeps its last part running to the end.
    if (partStart >= 0 && partStart < body.size())
        parts.append(body.sliced(partStart));
    return parts;
}

void BodyScanner::scanEntity(QByteArrayView entity, int depth, bool wantText)
{
    // Nesting deeper than PartRules::kMaxDepth is ignored entirely, neither counted nor read.
    if (depth > PartRules::kMaxDepth)
        return;
    qsizetype bodyOffset = 0;
    const RawHeaders headers = RawHeaders::parse(entity, &bodyOffset);
    const QByteArrayView body = entity.sliced(bodyOffset);
    const QByteArrayView contentType = headers.value("Content-Type");
    const MimeParameters type = MimeParameters::parse(contentType, m_decoder);
    if (type.token().startsWith("multipart/")) {
        scanMultipart(body, type.rawValue("boundary"), type.token() == "multipart/alternative",
                      depth, wantText);
        return;
    }
    const PartRules::Leaf leaf =
        PartRules::describe(contentType, headers.value("Content-Disposition"), m_decoder);
    if (!leaf.readable) {
        ++m_attachments;
        return;
    }
    if (wantText && !previewFull())
        readText(body, headers.value("Content-Transfer-Encoding"), leaf.html, leaf.charset);
}

void BodyScanner::scanMultipart(QByteArrayView body, QByteArrayView boundary, bool alternative,
                                int depth, bool wantText)
{
    const QList<QByteArrayView> parts = splitParts(body, boundary);
    const int chosen = alternative ? chooseAlternative(parts) : -1;
    for (int i = 0; i < parts.size(); ++i)
        scanEntity(parts.at(i), depth + 1, wantText && (!alternative || i == chosen));
}

int BodyScanner::chooseAlternative(const QList<QByteArrayView> &parts) const
{
    // Prefers the first readable non-HTML part; otherwise the last readable HTML or nested
    // multipart part; otherwise part 0.
    int fallback = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const RawHeaders headers = RawHeaders::parse(parts.at(i));
        const QByteArrayView contentType = headers.value("Content-Type");
        const MimeParameters type = MimeParameters::parse(contentType, m_decoder);
        if (type.token().startsWith("multipart/")) {
            fallback = i;
            continue;
        }
        const PartRules::Leaf leaf =
            PartRules::describe(contentType, headers.value("Content-Disposition"), m_decoder);
        if (leaf.readable && !leaf.html)
            return i;
        if (leaf.readable)
            fallback = i;
    }
    return fallback;
}

void BodyScanner::readText(QByteArrayView body, QByteArrayView transferEncoding, bool html,
                           const QByteArray &charset)
{
    const QByteArrayView prefix = prefixOf(body, html ? kHtmlPrefix : kPlainPrefix);
    const QByteArray encoding = transferEncoding.trimmed().toByteArray().toLower();
    QByteArray bytes;
    if (encoding == "base64")
        bytes = TransferDecoding::decodeBase64(prefix);
    else if (encoding == "quoted-printable")
        bytes = TransferDecoding::decodeQuotedPrintable(prefix);
    else
        bytes = prefix.toByteArray();
    // Only a truncated body can end in the middle of a character, so whole bodies are left as
    // decoded.
    if (prefix.size() < body.size())
        dropCutCharacter(bytes);
    PartRules::Leaf leaf;
    leaf.html = html;
    leaf.charset = charset;
    const QString text = PartRules::textOf(bytes, leaf, {}, nullptr);
    // blank starts true on an empty preview or one ending in a space, so leading whitespace adds
    // nothing and no two spaces meet across parts.
    bool blank = m_collapsed.isEmpty() || m_collapsed.back() == QLatin1Char(' ');
    for (const QChar c : text) {
        if (previewFull())
            break;
        // Control characters fold like whitespace, e.g. "a\t\n b" becomes "a b".
        if (c.isSpace() || c.unicode() < 0x20) {
            if (!blank)
                m_collapsed += QLatin1Char(' ');
            blank = true;
        } else {
            m_collapsed += c;
            blank = false;
        }
    }
}

} // namespace Mail
