// The header decoders on arbitrary bytes: words, parameters, addresses, dates and charsets.
#include "mail/mime/AddressParser.h"
#include "mail/mime/CharsetGuesser.h"
#include "mail/mime/Charsets.h"
#include "mail/mime/HeaderDecoder.h"
#include "mail/mime/MailDate.h"
#include "mail/mime/MimeParameters.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Mail::HeaderDecoder decoder;
    // The check fails on any character below U+0020, tab and line breaks included, so decodeText
    // must leave none in its result.
    const QString text = decoder.decodeText(raw);
    for (const QChar c : text) {
        if (c.unicode() < 0x20) {
            std::fprintf(stderr, "a control character survived header decoding\n");
            std::abort();
        }
    }
    // The remaining decoders only have to return without crashing; their results are not checked.
    Mail::HeaderDecoder("KOI8-R").decodeText(raw);
    Mail::MimeParameters::parse(raw, decoder);
    Mail::AddressParser::parse(raw, decoder);
    Mail::MailDate::Value date;
    Mail::MailDate::parse(raw, &date);
    Mail::Charsets::decodeLabelled(raw, "windows-1251");
    // For any input, empty included, the guesser must name one of these three charsets.
    const QByteArray guessed = Mail::CharsetGuesser::guess(raw);
    if (guessed != "windows-1251" && guessed != "KOI8-R" && guessed != "IBM866")
        std::abort();
    return 0;
}
