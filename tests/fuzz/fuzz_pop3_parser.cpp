// libFuzzer target: the POP3 response parser and its list helpers on arbitrary server bytes.
// The first byte chooses which responses are expected (bit set: multi-line), the second the
// size of the pieces the rest is fed in, so splits and pipelining are explored too.
#include "mail/pop3/Pop3Parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t kinds = data[0];
    const size_t piece = size_t(data[1]) + 1;
    data += 2;
    size -= 2;

    Mail::Pop3Parser parser(256, 64 * 1024);
    for (int i = 0; i < 8; ++i)
        parser.expect((kinds >> i) & 1 ? Mail::Pop3Parser::Kind::MultiLine
                                       : Mail::Pop3Parser::Kind::SingleLine);
    for (size_t offset = 0; offset < size; offset += piece) {
        const size_t length = size - offset < piece ? size - offset : piece;
        parser.feed(reinterpret_cast<const char *>(data + offset), qint64(length));
        while (parser.hasResponse()) {
            const Mail::Pop3Response response = parser.takeResponse();
            QVector<QPair<int, QByteArray>> uidls;
            QVector<QPair<int, qint64>> sizes;
            Mail::Pop3Capabilities capabilities;
            Mail::Pop3Parser::parseUidlList(response.body, &uidls);
            Mail::Pop3Parser::parseSizeList(response.body, &sizes);
            Mail::Pop3Parser::parseCapabilities(response.body, &capabilities);
            if (response.body.size() > 64 * 1024 + 2)
                __builtin_trap();   // the message bound was not kept
        }
    }
    return 0;
}
