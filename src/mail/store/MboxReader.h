#pragma once

#include "mail/store/MaildirFlags.h"

#include <QByteArray>

class QIODevice;

namespace Mail {

struct MboxMessage
{
    QByteArray raw;
    MaildirFlags flags; // from Status/X-Status (mutt) or X-Mozilla-Status (Thunderbird)
};

// Reads messages out of an mbox file one at a time: mboxo and mboxrd (">From " lines lose one
// '>'), Thunderbird's and mutt's. A damaged file yields what can be read; text that is not a
// message is counted as skipped, and messages Thunderbird marked deleted are left out.
class MboxReader
{
public:
    explicit MboxReader(QIODevice *device);

    bool next(MboxMessage *message);
    int skipped() const { return m_skipped; }
    qint64 position() const;

private:
    bool readLine();
    static bool isSeparator(const QByteArray &line);
    static bool looksLikeHeader(const QByteArray &raw);
    static MaildirFlags flagsOf(const QByteArray &raw, bool *deleted);

    QIODevice *m_device;
    QByteArray m_line;
    bool m_haveLine = false;
    bool m_atStart = true;
    int m_skipped = 0;
};

} // namespace Mail
