#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Mail {

// Decodes header text as mailers really write it: RFC 2047 encoded words (adjacent words of one
// charset joined before converting, so a character split between words survives; blanks between
// words dropped; missing blanks tolerated; unknown labels guessed) and raw 8-bit bytes.
class HeaderDecoder
{
public:
    // forcedCharset, when not empty, is the charset raw 8-bit bytes are read in (the user's
    // choice for the shown message); without it they are UTF-8 or guessed.
    explicit HeaderDecoder(QByteArray forcedCharset = {});

    // An unstructured field (Subject, a display name, a parameter value): unfolded, words
    // decoded, control characters turned into blanks, outer blanks trimmed.
    QString decodeText(QByteArrayView raw) const;

    // Raw bytes with no encoded words in them (8-bit headers, RFC 2231 values with no charset).
    QString decodeRawBytes(QByteArrayView bytes) const;

    // Joins folded lines and drops the line breaks themselves.
    static QByteArray unfold(QByteArrayView raw);

private:
    QByteArray m_forcedCharset;
};

} // namespace Mail
