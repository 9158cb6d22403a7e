/*
 * Fills a MessageSummary from a raw message: the header fields are read as the full parser reads
 * them, but without a forced charset. BodyScanner, given kPreviewLength, supplies the attachment
 * count and the preview.
 */
#include "mail/mime/MessageSummary.h"

#include "mail/mime/AddressParser.h"
#include "mail/mime/BodyScanner.h"
#include "mail/mime/HeaderDecoder.h"
#include "mail/mime/MailDate.h"
#include "mail/mime/MessageIds.h"
#include "mail/mime/RawHeaders.h"

namespace Mail {

namespace {

constexpr int kPreviewLength = 200;

} // namespace

MessageSummary summarizeMessage(const QByteArray &raw)
{
    MessageSummary summary;
    summary.size = raw.size();
    const RawHeaders headers = RawHeaders::parse(raw);
    const HeaderDecoder decoder;
    summary.subject = decoder.decodeText(headers.value("Subject"));
    QByteArrayView from = headers.value("From");
    // Sender stands in only when From gives a null view.
    if (from.isNull())
        from = headers.value("Sender");
    const AddressList fromList = AddressParser::parse(from, decoder);
    if (!fromList.isEmpty()) {
        summary.fromName = fromList.first().name;
        summary.fromAddr = fromList.first().address;
    }
    summary.toText = AddressParser::formatNames(AddressParser::parse(headers.value("To"), decoder));
    MailDate::Value date;
    // The date stays 0 when Date: can't be read, and the sender's offset is dropped.
    if (MailDate::parse(headers.value("Date"), &date))
        summary.date = date.unixSeconds;
    summary.messageId = MessageIds::first(headers.value("Message-ID"));

    BodyScanner scanner(decoder, kPreviewLength);
    scanner.scan(raw);
    summary.attachments = scanner.attachments();
    summary.preview = scanner.preview().trimmed();
    return summary;
}

} // namespace Mail
