#pragma once

#include "platform/actions/TActionClient.h"

#include <QByteArray>
#include <QString>
#include <functional>

class TAction;

// The byte format of a saved arrangement of bars, both ways, with no file access.
//
// Header, 20 bytes: magic "\x89TKB\r\n\x1a\n" (mangled line ends or a text transfer show at
// once), then as 32-bit little-endian numbers the format version, the payload length and the
// payload's CRC-32 (the zlib one). The file ends exactly where the payload ends.
//
// Payload, one CBOR array, every array of definite length, fields by position:
//   arrangement: [sessionCount, showHints, hintShortCuts, menuAnimation, [bar...],
//                 designVersion]  (format version 1 has no designVersion: it reads as 1)
//   bar:   [barName, caption, visible, captionOptions, hideUnused, autoHotKeys, smallIcons,
//           [entry...]]
//   entry: [command name or null, caption, imageIndex, shortCut, visible, showCaption,
//           usageCount, lastSession, [entry...]]
// Commands are named by their object names. Reading checks every field (type, range, the
// caps below, that the named command exists) and returns only a complete arrangement; any
// fault throws EReadError and nothing of the file is used.
class TActionBarsFile
{
public:
    using FindCommand = std::function<TAction *(const QString &name)>;
    using CommandName = std::function<QString(const TAction *action)>;

    // Written by Write; Read also takes the versions from OldestFormatVersion on.
    static constexpr quint32 FormatVersion = 2;
    static constexpr quint32 OldestFormatVersion = 1;
    static constexpr int HeaderSize = 20;
    static constexpr qint64 MaxPayloadSize = 16 * 1024 * 1024;
    static constexpr qint64 MaxFileSize = HeaderSize + MaxPayloadSize;
    static constexpr int MaxBars = 64;
    static constexpr int MaxEntries = 250000; // all bars and drop-downs together
    static constexpr int MaxDepth = 8;        // drop-downs within drop-downs
    static constexpr int MaxTextBytes = 1024; // a name or caption, UTF-8
    static constexpr int MaxImageIndex = 0xFFFF;

    // Throws Exception when the arrangement exceeds the caps, so that nothing is written that
    // the next start would reject.
    static QByteArray Write(const TActionBars &arrangement, const CommandName &commandName);
    static TActionBars Read(const QByteArray &bytes, const FindCommand &findCommand);

    // CRC-32 as zlib computes it (reflected polynomial 0xEDB88320).
    static quint32 Crc32(const char *data, qsizetype size);
};
