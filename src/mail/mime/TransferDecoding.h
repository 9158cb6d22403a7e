#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Mail {

// Content transfer decodings done without GMime: for header words and for the summary, which
// decodes only the start of a body. All of them skip what they cannot read instead of failing.
class TransferDecoding
{
public:
    // Base64 ignoring characters outside the alphabet and stopping at padding.
    static QByteArray decodeBase64(QByteArrayView text);
    // Quoted-printable of bodies: soft line breaks joined, broken escapes kept as they are.
    static QByteArray decodeQuotedPrintable(QByteArrayView text);
    // The "Q" encoding of header words: quoted-printable with '_' for a blank.
    static QByteArray decodeQEncoding(QByteArrayView text);
};

} // namespace Mail
