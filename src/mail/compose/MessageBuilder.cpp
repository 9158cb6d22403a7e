// GMime (through GIO) names a struct member "signals", which Qt defines as a macro: GMime first.
#include "GMimeHandle.h"

#include "AddressListParser.h"
#include "HeaderEncoder.h"
#include "MessageBuilder.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QUuid>

namespace Mail {

namespace {

// This is the charset parameter of the text part; HeaderEncoder writes UTF-8 too, so headers and
// body share one charset.
const char kUtf8[] = "utf-8";

// Puts our own encoding of a header in place of GMime's (see HeaderEncoder for why).
void setRawHeader(GMimeObject *object, const char *name, const QByteArray &raw)
{
    // A missing header is appended empty first, so that a GMimeHeader exists to hold the raw
    // value; an existing header is reused and keeps its place. raw must already be in
    // HeaderEncoder's form, with a leading blank and a closing newline.
    GMimeHeaderList *headers = g_mime_object_get_header_list(object);
    GMimeHeader *header = g_mime_header_list_get_header(headers, name);
    if (!header) {
        g_mime_header_list_append(headers, name, "", nullptr);
        header = g_mime_header_list_get_header(headers, name);
    }
    if (header)
        g_mime_header_set_raw_value(header, raw.constData());
}

void setAddressHeader(GMimeObject *object, const char *name, const QList<OutgoingAddress> &addresses)
{
    // An empty list writes no header, so Reply-To or Cc never appear blank.
    if (!addresses.isEmpty())
        setRawHeader(object, name, HeaderEncoder::addressList(name, addresses));
}

ComposeError addressError(const QString &role, const OutgoingAddress &address, const QString &problem)
{
    // role is the Russian field label, such as Кому, and it leads the text before the address and
    // the reason.
    return {ComposeError::Code::BadAddress,
            QStringLiteral("%1: адрес «%2» неверен: %3.").arg(role, address.address, problem)};
}


void setContent(GMimePart *part, const QByteArray &bytes)
{
    // GMIME_CONTENT_ENCODING_DEFAULT marks the bytes as not yet encoded, so the transfer encoding
    // set later is applied when the message is written. The handles release only this function's
    // references.
    GMimeHandle<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), bytes.size()));
    GMimeHandle<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
}

QByteArray withCrlf(const QByteArray &lfText)
{
    // It expects LF-only text, as makeTextPart leaves it: "a\r\nb" would come out as "a\r\r\nb".
    QByteArray out = lfText;
    out.replace("\n", "\r\n");
    return out;
}

// Text goes out as UTF-8 in a 7-bit transfer encoding. Base64 carries the canonical CRLF line
// ends inside; quoted-printable gets them from the writer's newline filter.
GMimeHandle<GMimeObject> makeTextPart(const QString &text)
{
    QString normalised = text;
    // CRLF pairs are folded before lone CRs; the other order would turn each "\r\n" into "\n\n"
    // and double every line break.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray utf8 = normalised.toUtf8();

    GMimeTextPart *part = g_mime_text_part_new_with_subtype("plain");
    GMimeHandle<GMimeObject> handle(GMIME_OBJECT(part));
    setContent(GMIME_PART(part), utf8);
    g_mime_object_set_content_type_parameter(handle.get(), "charset", kUtf8);
    // The encoding is judged on the LF text. Under the 7-bit constraint, non-ASCII text gets
    // quoted-printable or base64.
    const GMimeContentEncoding encoding =
        g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT);
    // Base64 hides line ends from the writer's newline filter, so the content is swapped for its
    // CRLF form before the encoding is set.
    if (encoding == GMIME_CONTENT_ENCODING_BASE64)
        setContent(GMIME_PART(part), withCrlf(utf8));
    g_mime_part_set_content_encoding(GMIME_PART(part), encoding);
    return handle;
}

bool readAttachmentBytes(const OutgoingAttachment &attachment, QByteArray *bytes)
{
    // Without a path, the in-memory data is the attachment. A readable empty file gives an empty
    // attachment and still succeeds.
    if (attachment.filePath.isEmpty()) {
        *bytes = attachment.data;
        return true;
    }
    QFile file(attachment.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    // A read error counts as failure too, not only a failed open.
    return file.error() == QFileDevice::NoError;
}

GMimeHandle<GMimeObject> makeAttachmentPart(const OutgoingAttachment &attachment, const QByteArray &bytes)
{
    // The type is trimmed and lowercased. " Image/PNG" gives image/png, while "pdf" or "/x" (no
    // slash, or a leading one) falls back to application/octet-stream.
    QByteArray type = attachment.mimeType.trimmed().toLower();
    const int slash = type.indexOf('/');
    const QByteArray major = slash > 0 ? type.left(slash) : QByteArray("application");
    const QByteArray minor = slash > 0 ? type.mid(slash + 1) : QByteArray("octet-stream");

    GMimePart *part = g_mime_part_new_with_type(major.constData(), minor.constData());
    GMimeHandle<GMimeObject> handle(GMIME_OBJECT(part));
    setContent(part, bytes);
    // GMime's own filename and 7-bit encoding are set first. The two raw headers after them
    // replace the Content-Type and Content-Disposition text with names cut into whole UTF-8
    // characters.
    g_mime_part_set_filename(part, attachment.fileName.toUtf8().constData());
    g_mime_part_set_content_encoding(
        part, g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT));
    setRawHeader(handle.get(), "Content-Type",
                 HeaderEncoder::withFileName("Content-Type", major + '/' + minor, "name", attachment.fileName));
    setRawHeader(handle.get(), "Content-Disposition",
                 HeaderEncoder::withFileName("Content-Disposition", "attachment", "filename", attachment.fileName));
    return handle;
}

QByteArray angleBracketed(const QString &id)
{
    // At most one bracket is stripped from each end before rewrapping, so "id@host" and
    // "<id@host>" both give "<id@host>".
    QString bare = id.trimmed();
    if (bare.startsWith(QLatin1Char('<')))
        bare.remove(0, 1);
    if (bare.endsWith(QLatin1Char('>')))
        bare.chop(1);
    return '<' + bare.toUtf8() + '>';
}

QByteArray writeMessage(GMimeMessage *message, bool crlf)
{
    GMimeFormatOptionsHandle format(g_mime_format_options_new());
    g_mime_format_options_set_newline_format(format.get(),
                                             crlf ? GMIME_NEWLINE_FORMAT_DOS : GMIME_NEWLINE_FORMAT_UNIX);
    // Parameters GMime formats itself use RFC 2231, the same method HeaderEncoder uses for file
    // names.
    g_mime_format_options_set_param_encoding_method(format.get(), GMIME_PARAM_ENCODING_METHOD_RFC2231);
    GMimeHandle<GMimeStream> stream(g_mime_stream_mem_new());
    // On a failed write the empty array is returned, which is how build detects the failure.
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message), format.get(), stream.get()) < 0)
        return {};
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The copy is taken while the stream, which owns these bytes, is still alive.
    return QByteArray(reinterpret_cast<const char *>(bytes->data), int(bytes->len));
}

} // namespace

MessageBuilder::MessageBuilder(BuildOptions options)
    : m_options(std::move(options))
{
    // Each builder initialises GMime before any GMime call; call_once makes repeated construction
    // harmless.
    ensureGMimeInitialised();
}

QByteArray MessageBuilder::formatDate(const QDateTime &when)
{
    // The C locale keeps day and month names in English whatever the user's locale.
    const QLocale c = QLocale::c();
    const int offset = when.offsetFromUtc();
    // The offset is in seconds. Minutes come from its absolute value and the sign is written
    // separately, so 10800 gives +0300, -16200 gives -0430, and UTC gives +0000.
    const int minutes = qAbs(offset) / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(when, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

QString MessageBuilder::generateMessageId(const OutgoingAddress &from)
{
    // The domain comes from the sender's ASCII address through a nameless temporary; without a
    // domain, the id ends in @localhost. Id128 gives 32 hex digits with no braces or hyphens.
    QString domain = OutgoingAddress{QString(), from.asciiAddress()}.domain();
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");
    const QString unique = QUuid::createUuid().toString(QUuid::Id128);
    return unique + QLatin1Char('@') + domain;
}

ComposeError MessageBuilder::validate(const OutgoingMessage &message) const
{
    // The checks stop at the first failure, in this order: missing sender, bad sender, no
    // recipient, then each address of To, Cc, Bcc and Reply-To.
    if (message.from.isEmpty())
        return {ComposeError::Code::NoSender, QStringLiteral("Не указан адрес отправителя.")};
    QString problem = AddressListParser::addressProblem(message.from.address);
    if (!problem.isEmpty())
        return addressError(QStringLiteral("От"), message.from, problem);
    // Reply-To alone does not count as a recipient, though its addresses are still checked below.
    if (message.to.isEmpty() && message.cc.isEmpty() && message.bcc.isEmpty())
        return {ComposeError::Code::NoRecipients, QStringLiteral("Не указан ни один получатель.")};
    const std::pair<QString, const QList<OutgoingAddress> *> fields[] = {
        {QStringLiteral("Кому"), &message.to},
        {QStringLiteral("Копия"), &message.cc},
        {QStringLiteral("Скрытая копия"), &message.bcc},
        {QStringLiteral("Ответить"), &message.replyTo},
    };
    for (const auto &[role, list] : fields) {
        for (const OutgoingAddress &address : *list) {
            problem = AddressListParser::addressProblem(address.address);
            if (!problem.isEmpty())
                return addressError(role, address, problem);
        }
    }
    return {};
}

Envelope MessageBuilder::makeEnvelope(const OutgoingMessage &message) const
{
    Envelope envelope;
    envelope.mailFrom = message.from.asciiAddress().toUtf8();
    QSet<QString> seen;
    for (const auto *list : {&message.to, &message.cc, &message.bcc}) {
        for (const OutgoingAddress &address : *list) {
            const QString ascii = address.asciiAddress();
            if (seen.contains(ascii.toLower()))
                continue;
            seen.insert(ascii.toLower());
            envelope.recipients.append(ascii.toUtf8());
        }
    }
    return envelope;
}

BuiltMessage MessageBuilder::build(const OutgoingMessage &message) const
{
    BuiltMessage built;
    built.error = validate(message);
    if (built.error)
        return built;

    QList<QByteArray> attachmentBytes;
    // All attachments are read before any GMime object exists, so an unreadable file stops the
    // build with nothing built. attachmentBytes stays index-aligned with message.attachments for
    // the loop further down.
    for (const OutgoingAttachment &attachment : message.attachments) {
        QByteArray bytes;
        if (!readAttachmentBytes(attachment, &bytes)) {
            built.error = {ComposeError::Code::AttachmentUnreadable,
                           QStringLiteral("Не удалось прочитать вложение «%1».").arg(attachment.filePath)};
            return built;
        }
        attachmentBytes.append(bytes);
    }

    GMimeHandle<GMimeMessage> mime(g_mime_message_new(TRUE));
    GMimeObject *object = GMIME_OBJECT(mime.get());
    // Address headers go through setRawHeader, so the written text is HeaderEncoder's and not
    // GMime's own encoding.
    setAddressHeader(object, "From", {message.from});
    setAddressHeader(object, "Reply-To", message.replyTo);
    setAddressHeader(object, "To", message.to);
    setAddressHeader(object, "Cc", message.cc);
    // With only Bcc recipients, To becomes the empty group, written in the same raw form with a
    // leading blank and a closing newline.
    if (message.to.isEmpty() && message.cc.isEmpty())
        setRawHeader(object, "To", " undisclosed-recipients:;\n");
    setRawHeader(object, "Subject", HeaderEncoder::unstructured("Subject", message.subject));

    // A valid date in the options takes the place of the current time.
    const QDateTime date = m_options.date.isValid() ? m_options.date : QDateTime::currentDateTime();
    g_mime_object_set_header(object, "Date", formatDate(date).constData(), nullptr);
    // The result keeps the id as generated, without angle brackets.
    built.messageId = generateMessageId(message.from);
    g_mime_message_set_message_id(mime.get(), built.messageId.toUtf8().constData());
    if (!message.inReplyTo.isEmpty())
        g_mime_object_set_header(object, "In-Reply-To", angleBracketed(message.inReplyTo).constData(), nullptr);
    // Each reference is bracketed, and all go on one unfolded line separated by single blanks.
    if (!message.references.isEmpty()) {
        QList<QByteArray> ids;
        for (const QString &id : message.references)
            ids.append(angleBracketed(id));
        g_mime_object_set_header(object, "References", ids.join(' ').constData(), nullptr);
    }
    // The name and version are joined by a blank and trimmed. If both are empty there is no
    // User-Agent header; if one is empty, only the other is written.
    const QString agent = (m_options.programName + QLatin1Char(' ') + m_options.programVersion).trimmed();
    if (!agent.isEmpty())
        setRawHeader(object, "User-Agent", HeaderEncoder::unstructured("User-Agent", agent));

    GMimeHandle<GMimeObject> text = makeTextPart(message.text);
    // Without attachments, the text part is the whole body. Otherwise it is the first part of
    // multipart/mixed, followed by the attachments in their given order.
    if (message.attachments.isEmpty()) {
        g_mime_message_set_mime_part(mime.get(), text.get());
    } else {
        GMimeHandle<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), text.get());
        for (int i = 0; i < message.attachments.size(); ++i) {
            GMimeHandle<GMimeObject> part = makeAttachmentPart(message.attachments.at(i), attachmentBytes.at(i));
            g_mime_multipart_add(mixed.get(), part.get());
        }
        g_mime_message_set_mime_part(mime.get(), GMIME_OBJECT(mixed.get()));
    }

    built.data = writeMessage(mime.get(), m_options.crlf);
    // An empty result is the only sign of a failed write, and the envelope is made only for a
    // message that was built.
    if (built.data.isEmpty()) {
        built.error = {ComposeError::Code::BuildFailed, QStringLiteral("Не удалось собрать письмо.")};
        return built;
    }
    built.envelope = makeEnvelope(message);
    return built;
}

} // namespace Mail
