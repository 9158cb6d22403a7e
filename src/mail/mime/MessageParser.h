#pragma once

#include "mail/mime/CharsetOverride.h"
#include "mail/mime/GMimeObjectPtr.h"
#include "mail/mime/ParsedMessage.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace Mail {

// Reads one raw message for display: GMime gives the structure and undoes transfer encodings;
// header words, parameters and charsets are decoded by our own code. The raw bytes are shared,
// never copied: GMime reads them in place and keeps only offsets into them.
class MessageParser
{
public:
    explicit MessageParser(const QByteArray &raw, CharsetOverride charset = CharsetOverride::Auto);
    ~MessageParser();
    MessageParser(const MessageParser &) = delete;
    MessageParser &operator=(const MessageParser &) = delete;
    MessageParser(MessageParser &&) = default;

    const ParsedMessage &message() const { return m_message; }

    // The decoded bytes of attachment number index (as listed); empty for a wrong index.
    QByteArray attachmentData(int index) const;

    // Only the structure, for taking one attachment out: no text, no sizes (each size costs a
    // decoding of its attachment).
    static MessageParser structureOnly(const QByteArray &raw);

private:
    enum class Detail { Full, Structure };
    MessageParser(const QByteArray &raw, CharsetOverride charset, Detail detail);

    struct Walk;
    void readHeaders();
    void readStructure();
    void walk(GMimeObject *object, int depth, Walk &state);
    void addLeaf(GMimePart *part, Walk &state);
    void addAttachedMessage(GMimeMessagePart *part);
    void fallBackToRawText();

    QByteArray m_raw;
    QByteArray m_forcedCharset;
    Detail m_detail = Detail::Full;
    std::unique_ptr<GByteArray> m_view; // GMime's window on m_raw, owned by us, not by GMime
    GMimeObjectPtr<GMimeStream> m_stream;
    GMimeObjectPtr<GMimeMessage> m_gmimeMessage;
    QList<GMimeObject *> m_attachmentObjects; // owned by m_gmimeMessage
    ParsedMessage m_message;
};

// The message parsed for display.
ParsedMessage parseMessage(const QByteArray &raw, CharsetOverride charset = CharsetOverride::Auto);
// The decoded bytes of one attachment of a raw message, by its index in ParsedMessage.
QByteArray attachmentData(const QByteArray &raw, int index);

} // namespace Mail
