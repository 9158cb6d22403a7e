// The message parser and the summary on arbitrary bytes: neither may crash, hang or leak, and
// both must agree on what they can both see.
#include "mail/mime/MessageParser.h"
#include "mail/mime/MessageSummary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // The summary must report the raw size exactly and keep its preview to at most 200 UTF-16
    // units.
    const Mail::MessageSummary summary = Mail::summarizeMessage(raw);
    if (summary.size != raw.size() || summary.preview.size() > 200) {
        std::fprintf(stderr, "summary size %lld, preview %lld characters\n",
                     static_cast<long long>(summary.size), static_cast<long long>(summary.preview.size()));
        std::abort();
    }
    const Mail::MessageParser parser(raw, Mail::CharsetOverride::Auto);
    const Mail::ParsedMessage &message = parser.message();
    // For every attachment except an embedded message/rfc822, the bytes attachmentData returns
    // must match the size the parse listed; embedded messages are left out of the check.
    for (const Mail::AttachmentInfo &attachment : message.attachments) {
        const QByteArray bytes = parser.attachmentData(attachment.index);
        if (attachment.mimeType != "message/rfc822" && bytes.size() != attachment.size) {
            std::fprintf(stderr, "attachment %d listed as %lld bytes, taken as %lld\n", attachment.index,
                         static_cast<long long>(attachment.size), static_cast<long long>(bytes.size()));
            std::abort();
        }
    }
    // A second parse with a fixed Cp866 override only needs to return.
    Mail::parseMessage(raw, Mail::CharsetOverride::Cp866);
    return 0;
}
