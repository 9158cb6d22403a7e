/*
 * Turns one raw message into a ParsedMessage. The constructor runs readHeaders() and then
 * readStructure(), and the order matters, since readStructure() falls back to raw text when
 * readHeaders() found no header. readStructure() lets GMime parse m_raw in place, and walk()
 * descends the tree. Readable leaves on the chosen path add text; other leaves and attached
 * messages become attachments, and their GMime objects are kept for attachmentData(). Structure
 * mode walks the same tree without text or sizes, so attachment indexes match those of a full
 * parse.
 */
#include "mail/mime/MessageParser.h"

#include "mail/mime/AddressParser.h"
#include "mail/mime/Charsets.h"
#include "mail/mime/HeaderDecoder.h"
#include "mail/mime/MailDate.h"
#include "mail/mime/MessageIds.h"
#include "mail/mime/PartRules.h"
#include "mail/mime/RawHeaders.h"

#include <QStringList>

#include <limits>

namespace Mail {

namespace {

// The value as written, undecoded; empty when the field is absent, so all decoding stays in our
// own code.
QByteArray rawHeader(GMimeObject *object, const char *name)
{
    GMimeHeaderList *list = g_mime_object_get_header_list(object);
    GMimeHeader *header = list ? g_mime_header_list_get_header(list, name) : nullptr;
    const char *value = header ? g_mime_header_get_raw_value(header) : nullptr;
    return value ? QByteArray(value) : QByteArray();
}

PartRules::Leaf describeObject(GMimeObject *object, const HeaderDecoder &decoder)
{
    return PartRules::describe(rawHeader(object, "Content-Type"),
                               rawHeader(object, "Content-Disposition"), decoder);
}

QByteArray subtypeOf(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    const char *subtype = type ? g_mime_content_type_get_media_subtype(type) : nullptr;
    // Lower-cased so walk() can compare it with "alternative".
    return subtype ? QByteArray(subtype).toLower() : QByteArray();
}

// Undoes a leaf's transfer encoding in one pass over the encoded bytes (which GMime keeps as
// a window on the raw message). With out, the bytes go there in one allocation; without, they
// are only counted. Returns the decoded size.
qint64 decodeContent(GMimePart *part, QByteArray *out)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    GMimeStream *source = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!source)
        return 0;
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, g_mime_data_wrapper_get_encoding(content));
    // Rewound first because the same stream may already have been read, for example when its size
    // was counted.
    g_mime_stream_reset(source);
    constexpr size_t kChunk = 65536;
    QByteArray input(kChunk, Qt::Uninitialized);
    QByteArray scratch;
    if (out) {
        // Sized from the encoded length; append() still grows the buffer when a step needs more
        // room.
        const qint64 encodedLength = qMax<qint64>(g_mime_stream_length(source), 0);
        out->clear();
        out->reserve(qsizetype(encodedLength + 16));
    }
    qint64 total = 0;
    const auto append = [&](const char *bytes, size_t length, bool last) {
        // outlen gives worst-case room. With out, the bytes land after what is already there and
        // the array is then cut to what was written; without out, scratch is overwritten from its
        // start each time and only counted.
        const size_t room = g_mime_encoding_outlen(&state, length);
        QByteArray &target = out ? *out : scratch;
        const qsizetype at = out ? out->size() : 0;
        if (target.size() < at + qsizetype(room))
            target.resize(at + qsizetype(room));
        char *output = target.data() + at;
        const size_t written = last ? g_mime_encoding_flush(&state, bytes, length, output)
                                    : g_mime_encoding_step(&state, bytes, length, output);
        if (out)
            out->resize(at + qsizetype(written));
        total += qint64(written);
    };
    ssize_t read = 0;
    while ((read = g_mime_stream_read(source, input.data(), kChunk)) > 0)
        append(input.constData(), size_t(read), false);
    // A last call with no input flushes what the decoder held back between chunks.
    append(input.constData(), 0, true);
    // Rewound again so the next reader of this part starts at its beginning.
    g_mime_stream_reset(source);
    return total;
}

QByteArray decodedContent(GMimePart *part)
{
    QByteArray bytes;
    decodeContent(part, &bytes);
    return bytes;
}

// The decoded size, counted without keeping the bytes.
qint64 decodedSize(GMimePart *part)
{
    return decodeContent(part, nullptr);
}

QByteArray writtenObject(GMimeObject *object)
{
    GMimeObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
    // Serialises the whole object; used for attached messages, whose bytes are handed out as a
    // complete message.
    g_mime_object_write_to_stream(object, nullptr, memory.get());
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), static_cast<qsizetype>(bytes->len));
}

// Which child of a multipart/alternative to read: the plain text, else the richest (last)
// alternative we can read.
int chooseAlternative(GMimeMultipart *multipart, const HeaderDecoder &decoder)
{
    const int count = g_mime_multipart_get_count(multipart);
    int fallback = 0;
    // Nested multiparts count as fallbacks: [text/plain, text/html] gives 0, [text/html,
    // multipart/related] gives 1, and nothing readable gives 0.
    for (int i = 0; i < count; ++i) {
        GMimeObject *child = g_mime_multipart_get_part(multipart, i);
        if (GMIME_IS_MULTIPART(child)) {
            fallback = i;
            continue;
        }
        const PartRules::Leaf leaf = describeObject(child, decoder);
        if (leaf.readable && !leaf.html)
            return i;
        if (leaf.readable)
            fallback = i;
    }
    return fallback;
}

} // namespace

struct MessageParser::Walk
{
    HeaderDecoder decoder;
    QStringList texts;
    // False inside the alternatives not chosen, so their readable leaves are dropped.
    bool wantText = true;
    // firstFromHtml and charset describe the first text part only.
    bool firstFromHtml = false;
    QByteArray charset;
};

MessageParser::MessageParser(const QByteArray &raw, CharsetOverride charset)
    : MessageParser(raw, charset, Detail::Full)
{
}

MessageParser MessageParser::structureOnly(const QByteArray &raw)
{
    return MessageParser(raw, CharsetOverride::Auto, Detail::Structure);
}

MessageParser::MessageParser(const QByteArray &raw, CharsetOverride charset, Detail detail)
    : m_raw(raw)
    , m_forcedCharset(charsetOverrideName(charset))
    , m_detail(detail)
{
    m_message.raw = raw;
    readHeaders();
    readStructure();
}

MessageParser::~MessageParser() = default;

void MessageParser::readHeaders()
{
    const RawHeaders headers = RawHeaders::parse(m_raw);
    m_message.parseFailed = headers.isEmpty();
    const HeaderDecoder decoder(m_forcedCharset);
    m_message.subject = decoder.decodeText(headers.value("Subject"));
    QByteArrayView from = headers.value("From");
    if (from.isNull())
        from = headers.value("Sender");
    const AddressList fromList = AddressParser::parse(from, decoder);
    if (!fromList.isEmpty())
        m_message.from = fromList.first();
    m_message.to = AddressParser::parse(headers.value("To"), decoder);
    m_message.cc = AddressParser::parse(headers.value("Cc"), decoder);
    m_message.replyTo = AddressParser::parse(headers.value("Reply-To"), decoder);
    m_message.date = MailDate::toDateTime(headers.value("Date"));
    m_message.messageId = MessageIds::first(headers.value("Message-ID"));
    m_message.inReplyTo = MessageIds::first(headers.value("In-Reply-To"));
    m_message.references = MessageIds::all(headers.value("References"));
}

void MessageParser::readStructure()
{
    // With no header there is no structure to find: GMime would take text lines for fields.
    if (m_message.parseFailed || m_raw.size() >= std::numeric_limits<guint>::max()) {
        fallBackToRawText();
        return;
    }
    ensureGMimeInitialized();
    // GMime reads a GByteArray's data and len only; this one points into m_raw, which it
    // never owns (set_byte_array leaves ownership with us), so nothing is copied.
    m_view = std::make_unique<GByteArray>();
    m_view->data = reinterpret_cast<guint8 *>(const_cast<char *>(m_raw.constData()));
    // The size check above keeps this cast from truncating.
    m_view->len = static_cast<guint>(m_raw.size());
    // Kept as members because the parts keep windows on this stream that attachmentData reads
    // later; the class declares them before m_gmimeMessage, so the message is destroyed first.
    m_stream = GMimeObjectPtr<GMimeStream>(g_mime_stream_mem_new());
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(m_stream.get()), m_view.get());
    GMimeObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(m_stream.get()));
    m_gmimeMessage = GMimeObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
    GMimeObject *body = m_gmimeMessage ? g_mime_message_get_mime_part(m_gmimeMessage.get()) : nullptr;
    // No body from GMime: the message is shown as raw text, as when no header was found.
    if (!body) {
        fallBackToRawText();
        return;
    }
    Walk state{HeaderDecoder(m_forcedCharset), {}, true, false, {}};
    walk(body, 0, state);
    m_message.text = state.texts.join(QLatin1String("\n\n"));
    m_message.textFromHtml = state.firstFromHtml;
    m_message.charset = state.charset;
}

void MessageParser::walk(GMimeObject *object, int depth, Walk &state)
{
    if (!object)
        return;
    // Too deep a tree marks the parse failed and leaves that subtree unread; what was found so far
    // is kept.
    if (depth > PartRules::kMaxDepth) {
        m_message.parseFailed = true;
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        const bool alternative = subtypeOf(object) == "alternative";
        const int chosen = alternative ? chooseAlternative(multipart, state.decoder) : -1;
        const bool wanted = state.wantText;
        // With three alternatives and 1 chosen, children 0 and 2 are walked with wantText false,
        // so only their non-readable leaves are listed.
        for (int i = 0; i < count; ++i) {
            // The alternatives not chosen still carry attachments, never text.
            state.wantText = wanted && (!alternative || i == chosen);
            walk(g_mime_multipart_get_part(multipart, i), depth + 1, state);
        }
        // Restored so siblings after this multipart see the caller's setting.
        state.wantText = wanted;
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        addAttachedMessage(GMIME_MESSAGE_PART(object));
    } else if (GMIME_IS_PART(object)) {
        addLeaf(GMIME_PART(object), state);
    }
}

void MessageParser::addLeaf(GMimePart *part, Walk &state)
{
    const PartRules::Leaf leaf = describeObject(GMIME_OBJECT(part), state.decoder);
    if (leaf.readable) {
        // A readable leaf is never an attachment in either mode, which keeps attachment indexes
        // the same in both.
        if (!state.wantText || m_detail == Detail::Structure)
            return;
        QByteArray charset;
        const QString text = PartRules::textOf(decodedContent(part), leaf, m_forcedCharset, &charset);
        // The first text part sets firstFromHtml and charset even when it is blank.
        if (state.texts.isEmpty()) {
            state.firstFromHtml = leaf.html;
            state.charset = charset;
        }
        // Blank texts after the first are dropped; the first is kept so texts is not empty once a
        // text part was seen.
        if (!text.trimmed().isEmpty() || state.texts.isEmpty())
            state.texts.append(text);
        return;
    }
    AttachmentInfo info;
    info.name = leaf.fileName;
    info.mimeType = leaf.mimeType;
    // Only a full parse pays for a decoding just to learn the size.
    info.size = m_detail == Detail::Full ? decodedSize(part) : 0;
    // The index is the position in both m_attachmentObjects and m_message.attachments, which grow
    // together.
    info.index = static_cast<int>(m_attachmentObjects.size());
    m_attachmentObjects.append(GMIME_OBJECT(part));
    m_message.attachments.append(info);
}

void MessageParser::addAttachedMessage(GMimeMessagePart *part)
{
    GMimeMessage *inner = g_mime_message_part_get_message(part);
    AttachmentInfo info;
    info.mimeType = "message/rfc822";
    if (inner && m_detail == Detail::Full) {
        const QString subject = HeaderDecoder(m_forcedCharset)
                                    .decodeText(rawHeader(GMIME_OBJECT(inner), "Subject"));
        // An empty subject passes an empty name rather than a bare ".eml".
        info.name = PartRules::safeFileName(subject.isEmpty() ? QString() : subject + QLatin1String(".eml"));
        // Writing into a null stream counts the inner message's bytes without keeping them.
        GMimeObjectPtr<GMimeStream> counter(g_mime_stream_null_new());
        g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, counter.get());
        info.size = static_cast<qint64>(GMIME_STREAM_NULL(counter.get())->written);
    }
    info.index = static_cast<int>(m_attachmentObjects.size());
    // The message part itself is stored; attachmentData writes out its inner message.
    m_attachmentObjects.append(GMIME_OBJECT(part));
    m_message.attachments.append(info);
}

void MessageParser::fallBackToRawText()
{
    m_message.parseFailed = true;
    qsizetype bodyOffset = 0;
    // Only the body offset is wanted here.
    RawHeaders::parse(m_raw, &bodyOffset);
    const QByteArrayView body = QByteArrayView(m_raw).sliced(bodyOffset);
    QByteArray charset = m_forcedCharset;
    // With no forced charset, the body's charset is guessed and reported back through charset.
    QString text = charset.isEmpty() ? Charsets::decodeUnlabelled(body, &charset)
                                     : Charsets::decode(body, charset);
    text.remove(QChar(0));
    m_message.text = text;
    m_message.charset = charset;
}

QByteArray MessageParser::attachmentData(int index) const
{
    if (index < 0 || index >= m_attachmentObjects.size())
        return {};
    GMimeObject *object = m_attachmentObjects.at(index);
    // An attached message comes back as its written bytes, a leaf as its decoded content.
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        return inner ? writtenObject(GMIME_OBJECT(inner)) : QByteArray();
    }
    return decodedContent(GMIME_PART(object));
}

ParsedMessage parseMessage(const QByteArray &raw, CharsetOverride charset)
{
    return MessageParser(raw, charset).message();
}

// A structure-only parse is enough because it lists attachments in the same order as parseMessage.
QByteArray attachmentData(const QByteArray &raw, int index)
{
    return MessageParser::structureOnly(raw).attachmentData(index);
}

} // namespace Mail
