#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Mail {

// Names and conversion of the character sets mail arrives in. Labels are normalised to one
// canonical name each; the Cyrillic single-byte sets convert through tables built once from
// QStringDecoder, everything else through QStringDecoder itself.
class Charsets
{
public:
    // The canonical name for a label as found in mail ("cp1251", "KOI8R", "utf8", ...), or an
    // empty array for a label no decoder knows.
    static QByteArray canonicalName(QByteArrayView label);

    static bool isUtf8(QByteArrayView canonical);
    // KOI8-R, windows-1251, IBM866, ISO-8859-5, KOI8-U, x-mac-cyrillic.
    static bool isCyrillicSingleByte(QByteArrayView canonical);
    // Labels that mailers put on Russian text they did not look at (US-ASCII, Latin-1, 1252).
    static bool isCarelessLabel(QByteArrayView canonical);

    static bool isAscii(QByteArrayView bytes);
    static bool isValidUtf8(QByteArrayView bytes);

    // Converts with a canonical name; an unknown name converts as unlabelled text.
    static QString decode(QByteArrayView bytes, QByteArrayView canonical);

    // Text with no label: UTF-8 when it is valid UTF-8, else the likeliest Cyrillic set.
    // usedCharset, when given, receives the name chosen.
    static QString decodeUnlabelled(QByteArrayView bytes, QByteArray *usedCharset = nullptr);

    // Text with a label that may be wrong: an unknown label falls back to the guess, bytes that
    // plainly read as another Cyrillic set (or as UTF-8) are read that way.
    static QString decodeLabelled(QByteArrayView bytes, QByteArrayView label,
                                  QByteArray *usedCharset = nullptr);

    // The charset decodeLabelled would use for these bytes and this label.
    static QByteArray effectiveCharset(QByteArrayView bytes, QByteArrayView label);
};

} // namespace Mail
