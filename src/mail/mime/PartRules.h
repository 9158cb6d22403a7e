#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Mail {

class HeaderDecoder;
class MimeParameters;

// What a leaf part is to the reader, decided the same way by the full parse and by the summary:
// readable text (text/plain or text/html, inline, with no file name) or an attachment.
class PartRules
{
public:
    // Deepest nesting of multiparts and attached messages that is followed.
    static constexpr int kMaxDepth = 32;

    struct Leaf
    {
        QByteArray mimeType; // lower case; text/plain when the part has none
        QByteArray charset;  // the label, as written
        QString fileName;    // decoded and stripped of folders
        bool readable = false;
        bool html = false;
    };

    static Leaf describe(QByteArrayView rawContentType, QByteArrayView rawDisposition,
                         const HeaderDecoder &decoder);

    // A received name stripped of folders and control characters, safe to offer for saving.
    static QString safeFileName(const QString &name);

    // The readable text of a part's decoded bytes: the charset comes from forcedCharset when
    // set, else from the label (checked against the bytes), else from an HTML meta tag, else the
    // guess. usedCharset receives the one used.
    static QString textOf(QByteArrayView bytes, const Leaf &leaf, const QByteArray &forcedCharset,
                          QByteArray *usedCharset);
};

} // namespace Mail
